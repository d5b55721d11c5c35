/*
 * Builds and updates the small widgets, fonts and texts that forms and sheets are put together
 * from. Most functions here are independent factories: they return a widget owned by the parent
 * passed in, or by the caller when there is none. The failure line links three of them:
 * failureLabel() makes it hidden, attempt() runs an action and catches its exception, and
 * showFailure() puts the text in and reveals it. Dates pass through a time zone first and are then
 * formatted in the one locale taken from ZeltoMoney.
 */
#include "ui/ZeltoOperationWidgets.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>

#include <QHBoxLayout>

#include <QDialog>

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>

#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoCatalogSymbol.h"

namespace ZeltoOperationWidgets {

namespace {

// Follows a label's width: its least height is that of the tallest of the
// texts it may show, laid out at that width.
class TallestText final : public QObject {
public:
    // The label is also the parent, so the filter lives exactly as long as the label it watches.
    TallestText(QLabel* label, QStringList texts) : QObject(label), m_label(label), m_texts(std::move(texts))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A new width changes where the texts wrap and a new font changes their height; either
        // makes the earlier minimum stale.
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            fit();
        // The event is only observed: returning true would keep it from the label.
        return false;
    }

private:
    void fit()
    {
        // The width left for text, without the contents margins and the label's own margin on both
        // sides. The height, 1 << 20, is just large enough not to limit the wrapped text.
        const QRect room(0, 0, m_label->contentsRect().width() - 2 * m_label->margin(), 1 << 20);
        // Before the first layout there may be no width to wrap in; a later resize brings the
        // measure.
        if (room.width() <= 0)
            return;
        int tallest = 0;
        for (const QString& text : m_texts)
            tallest = std::max(tallest, m_label->fontMetrics().boundingRect(room, Qt::TextWordWrap, text).height());
        const QMargins margins = m_label->contentsMargins();
        // What was taken off for measuring is added back. A text 40 high with a margin of 2 and no
        // contents margins gives 44.
        m_label->setMinimumHeight(tallest + margins.top() + margins.bottom() + 2 * m_label->margin());
    }

    QLabel* m_label;
    QStringList m_texts;
};


// Each TextSize has its case; the return after the switch serves only a value outside the
// enumeration, at the body size.
int layoutUnits(TextSize size)
{
    switch (size) {
    case TextSize::largeTitle:
        return 26;
    case TextSize::title2:
        return 17;
    case TextSize::body:
        return 13;
    case TextSize::callout:
        return 12;
    case TextSize::caption:
        return 10;
    }
    return 13;
}

void resizeToLines(QPlainTextEdit* box, int minimumLines, int maximumLines)
{
    // A plain text document's layout reports its height in lines, not pixels. With limits 2 and 5,
    // one line gives 2 and nine give 5. The minimum must not exceed the maximum, as std::clamp
    // requires.
    const int lines = std::clamp(int(box->document()->documentLayout()->documentSize().height()), minimumLines,
                                 maximumLines);
    const QFontMetrics metrics(box->font());
    // All that surrounds the text vertically. Left out, the last line would be partly cut and the
    // box would scroll too early.
    const int frame = box->frameWidth() * 2 + int(box->document()->documentMargin() * 2)
                      + box->contentsMargins().top() + box->contentsMargins().bottom();
    box->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

// "14 mar 2026, 5:05 p.m." of a moment already in the zone it is read in.
QString abbreviated(const QDateTime& local)
{
    const QLocale& locale = ZeltoMoney::locale();
    // Some locales' short time carries seconds; the screens show minutes.
    QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds: "h:mm:ss ap" becomes "h:mm ap".
    shortTime.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    return locale.toString(local, QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), shortTime);
}

}  // namespace

QLabel* label(const QString& text, TextSize size, bool semibold, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    // The type scale is in layout units, pixels at 96 dpi: 72/96 of them
    // make a point, as the application's typography counts them.
    font.setPointSizeF(layoutUnits(size) * 0.75);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    result->setFont(font);
    return result;
}

QWidget* symbolNotice(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* notice = new QWidget(parent);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* words = secondary(text, notice);
    auto* mark = new QLabel(notice);
    // The symbol is as tall as one line of the words and is aligned to the top, so it stays beside
    // the first line when they wrap.
    const int size = words->fontMetrics().height();
    mark->setPixmap(ZeltoCatalogSymbol::icon(symbol, size, words->palette().color(QPalette::PlaceholderText))
                        .pixmap(size, size));
    ZeltoAccessibility::hide(mark);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return notice;
}

QFont monospaced(QFont font)
{
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QFont styled(const QFont& base, qreal scale, QFont::Weight weight)
{
    QFont font = base;
    // pointSizeF() is -1 for a font sized in pixels; such a font keeps its size and takes only the
    // weight.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

void discard(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden before it loses its parent, since a widget without one is a window of its own.
    // deleteLater() waits for the event loop, so a handler of this widget that is still running
    // can return first.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QString failureText(const std::exception& error)
{
    return ZeltoDescribedError::shown(error);
}

QLabel* heading(const QString& text, TextSize size, QWidget* parent)
{
    // Spoken by its text, whatever it later reads.
    return label(text, size, true, parent);
}

QLabel* secondaryLine(const QString& text, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    // A palette role rather than a fixed colour, so the label follows a change of palette.
    result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    QLabel* result = secondaryLine(text, parent);
    result->setWordWrap(true);
    return result;
}

void keepTallestOf(QLabel* label, const QStringList& texts)
{
    // A shorter text at the top of the room kept, where the taller starts.
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // Not lost: the label owns it. Nothing is measured until the label is next resized or changes
    // font. Call this once per label, as each call adds another filter that sets the same minimum
    // height.
    new TallestText(label, texts);
}

QWidget* amountRow(const QString& title, const QString& value, QWidget* parent, QLabel** titleLabel,
                   QLabel** valueLabel)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(title, row);
    auto* amount = new ZeltoAmountLabel(value, row);
    // The amount takes the title as its name, so that the figure isn't announced without saying
    // what it is.
    ZeltoAccessibility::label(amount, title);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(amount);
    // Both labels belong to the row, so the pointers handed out are good only while it lives.
    if (titleLabel)
        *titleLabel = name;
    if (valueLabel)
        *valueLabel = amount;
    return row;
}

std::vector<std::pair<QString, int64_t>> amountRows(const ZeltoTotals& totals)
{
    std::vector<std::pair<QString, int64_t>> rows{{QStringLiteral("Subtotal"), totals.subtotalCents()}};
    // Amounts are whole cents. A subtotal of 10000, a discount of 1500 and taxes of 1379 give
    // 10000, -1500 and 1379; with no discount there are two rows.
    if (totals.discountCents() >= 1)
        rows.emplace_back(QStringLiteral("Descuento"), -totals.discountCents());
    rows.emplace_back(QStringLiteral("Impuestos incluidos"), totals.taxCents());
    return rows;
}

void addAmountRows(QVBoxLayout* rows, const ZeltoTotals& totals,
                   const std::function<QWidget*(const QString& title, int64_t cents)>& makeRow)
{
    for (const auto& [title, cents] : amountRows(totals))
        rows->addWidget(makeRow(title, cents));
}

QLabel* failureLabel(QWidget* parent)
{
    auto* result = new QLabel(parent);
    result->setObjectName(QStringLiteral("zelto-failure"));
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->setStyleSheet(QStringLiteral("color: #d70015;"));
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The line keeps its place while hidden, two lines high, so the buttons
    // under it stay where the pointer found them when a failure appears.
    QSizePolicy policy = result->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    result->setSizePolicy(policy);
    result->setMinimumHeight(2 * result->fontMetrics().lineSpacing());
    // Hidden explicitly, so showing the parent doesn't show the empty line with it.
    result->hide();
    return result;
}

void showFailure(QLabel* label, const QString& message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

void showOutcome(QLabel* line, const std::optional<QString>& text)
{
    // Worked out before the line changes, as it compares with the old text. Repeating a text
    // already on screen doesn't scroll again; the same text on a line that was hidden does.
    const bool fresh = text && (!line->isVisible() || line->text() != *text);
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value());
    if (!fresh)
        return;
    // Once the layout has given the line its place.
    QMetaObject::invokeMethod(
        line,
        [line] {
            // The call is queued, so the line may have been hidden again meanwhile. With the line
            // as its context, the call is dropped if the line is deleted first.
            if (!line->isVisible())
                return;
            // Climbs to the nearest scroll area whose content holds the line and stops there;
            // areas further out are not moved.
            for (QWidget* holder = line->parentWidget(); holder; holder = holder->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(holder); area && area->widget()
                                                                     && area->widget()->isAncestorOf(line)) {
                    area->ensureWidgetVisible(line);
                    return;
                }
        },
        Qt::QueuedConnection);
}

QPushButton* prominentButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setDefault(true);
    button->setAutoDefault(true);
    return button;
}

QWidget* textRow(const QString& title, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, row));
    layout->addStretch(1);
    auto* shown = new QLabel(value, row);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZeltoAccessibility::label(shown, title);
    layout->addWidget(shown, 1);
    return row;
}

QLineEdit* textField(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    return field;
}

void keepPlaceholderWhole(QLineEdit* field)
{
    // The line edit keeps 2 px on either side of its text and a pixel for
    // the cursor, inside its text margins.
    const QMargins margins = field->textMargins();
    // A placeholder 120 wide without text margins gives 120 + 4 + 1 = 125. It is measured once, so
    // set the font and placeholder before calling.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 2 * 2 + 1 +
                           margins.left() + margins.right());
}

QGroupBox* section(const QString& title, QWidget* parent)
{
    return new QGroupBox(title, parent);
}

QFont digitFont(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A base sized in pixels has no point size to copy; the system font then keeps its own.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF());
    font.setWeight(base.weight());
    return font;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* addSheetButtons(QVBoxLayout* column, QDialog* sheet, const QString& primaryTitle)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), sheet);
    // Buttons in a dialog are auto-default unless told otherwise. Left on, Enter would press
    // "Cancelar" while it has the focus instead of the primary button.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    QPushButton* primary = prominentButton(primaryTitle, sheet);
    buttons->addWidget(primary);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return primary;
}

QWidget* emptyState(const QString& title, const QString& text, QWidget* extra, QWidget* parent, QLabel** titleLabelOut)
{
    auto* frame = new QWidget(parent);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(frame);
    outer->addStretch(1);
    // Across the whole width and centred inside it: a wrapping label given
    // only its own preferred width gets too little height.
    QLabel* titleLabel = label(title, TextSize::title2, true, frame);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    outer->addWidget(titleLabel);
    if (titleLabelOut)
        *titleLabelOut = titleLabel;
    if (!text.isEmpty()) {
        QLabel* textLabel = secondary(text, frame);
        textLabel->setAlignment(Qt::AlignCenter);
        outer->addWidget(textLabel);
    }
    if (extra) {
        // The frame takes ownership of the control, whoever held it before.
        extra->setParent(frame);
        const auto* wrapping = qobject_cast<const QLabel*>(extra);
        // An alignment would hold a wrapping label to its preferred width, so it gets none and
        // fills the row; anything else is centred at its own size.
        outer->addWidget(extra, 0, wrapping && wrapping->wordWrap() ? Qt::Alignment() : Qt::AlignHCenter);
    }
    outer->addStretch(1);
    return frame;
}

// `failure` must not be null, since it is used as soon as the action throws. Only exceptions
// derived from std::exception are caught; others go on to the caller.
bool attempt(QLabel* failure, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        showFailure(failure, failureText(error));
    }
    return false;
}

QPlainTextEdit* growingTextBox(int minimumLines, int maximumLines, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    // Tab moves on to the next field instead of typing a tab character.
    box->setTabChangesFocus(true);
    resizeToLines(box, minimumLines, maximumLines);
    // Later changes arrive by this signal; the call above sets the first height. It is tied to the
    // current document's layout, so giving the box another document would end the growing.
    QObject::connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, box,
                     [box, minimumLines, maximumLines] { resizeToLines(box, minimumLines, maximumLines); });
    return box;
}

const QLocale& displayLocale()
{
    return ZeltoMoney::locale();
}

QString count(int64_t number, const QString& singular, const QString& plural)
{
    // Only exactly 1 takes the singular; 0 and negative numbers take the plural.
    return displayLocale().toString(qlonglong(number)) + QLatin1Char(' ') + (number == 1 ? singular : plural);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath() also answers true when the folder already exists.
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

QString abbreviatedDateTime(ZeltoDate date)
{
    return abbreviated(date.toDateTime().toTimeZone(ZeltoTimeZone::local()));
}

QString abbreviatedDateTime(ZeltoDate date, const QTimeZone& zone)
{
    return abbreviated(date.toDateTime().toTimeZone(zone));
}

QString dayMonthTime(ZeltoDate date)
{
    return dayMonthTime(date, ZeltoTimeZone::local());
}

QString dayMonthTime(ZeltoDate date, const QTimeZone& zone)
{
    const QLocale& locale = displayLocale();
    const QDateTime local = date.toDateTime().toTimeZone(zone);
    // The locale's own short time decides between a 12-hour clock with its
    // marker and a 24-hour clock.
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
    // At 17:05 the first pattern gives 5:05 with the locale's marker and the second 17:05. Neither
    // has seconds to remove.
    const QString time = locale.toString(local.time(), twelveHour ? QStringLiteral("h:mm ap") : QStringLiteral("HH:mm"));
    return locale.toString(local, QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

}  // namespace ZeltoOperationWidgets
