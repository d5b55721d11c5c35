/*
 * Runs the sheet that adds articles by quick number. What the person types goes to the capture,
 * whose changed signal brings its state back through render(), so the widgets only mirror that
 * state. The button and Return both end in submit(), which starts one step of the capture and
 * ignores further calls until that step has ended. The capture's state decides whether the number
 * or the quantity entry is shown, and closing the dialog cancels the capture.
 */
#include "entry/ZeltoQuickNumberBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

namespace {

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    return label;
}

// One step at a time: the flag is the bar's "task running", cleared when the
// step ends, also when the bar has gone meanwhile.
QCoro::Task<> runStep(QPointer<ZeltoQuickNumberBar> bar, QPointer<ZeltoQuickNumberCapture> capture,
                      ZeltoQuickNumberCapture::Resolve resolve, bool* submitting)
{
    // The dialog may be destroyed while the step is suspended here. The flag is a member of the
    // bar, so it may be written only after the QPointer shows that the bar still exists.
    co_await capture->submit(std::move(resolve));
    if (bar)
        *submitting = false;
}

}  // namespace

// Both entries are built at once, and render() shows one of them at a time. The capture is a child
// of the bar and is destroyed with it.
ZeltoQuickNumberBar::ZeltoQuickNumberBar(ZeltoQuickNumberCapture::Resolve resolve, QWidget* parent)
    : QDialog(parent), m_resolve(std::move(resolve)), m_capture(new ZeltoQuickNumberCapture(this))
{
    setObjectName(QStringLiteral("zelto-quick-number-bar"));
    setWindowTitle(QStringLiteral("Agregar por número"));
    setModal(true);
    setFixedWidth(425);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    QLabel* title = textLabel(QStringLiteral("Agregar por número"),
                              ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold), this);
    title->setAccessibleDescription(QStringLiteral("Encabezado"));
    column->addWidget(title);

    m_numberEntry = new QWidget(this);
    auto* numberColumn = new QVBoxLayout(m_numberEntry);
    numberColumn->setContentsMargins(0, 0, 0, 0);
    m_number = new QLineEdit(m_numberEntry);
    m_number->setPlaceholderText(QStringLiteral("Número rápido del artículo"));
    ZeltoAccessibility::identify(m_number, QStringLiteral("zelto-quick-number-lookup"), m_number->placeholderText());
    numberColumn->addWidget(m_number);
    column->addWidget(m_numberEntry);

    m_quantityEntry = new QWidget(this);
    auto* quantityColumn = new QVBoxLayout(m_quantityEntry);
    quantityColumn->setContentsMargins(0, 0, 0, 0);
    quantityColumn->setSpacing(14);
    auto* itemRow = new QHBoxLayout;
    m_name = textLabel(QString(), ZeltoTypography::zelto(ZeltoTextStyle::headline), m_quantityEntry);
    m_name->setObjectName(QStringLiteral("zelto-quick-number-item"));
    m_name->setWordWrap(true);
    itemRow->addWidget(m_name, 1, Qt::AlignTop);
    itemRow->addSpacing(12);
    QFont digits = ZeltoTypography::zelto(ZeltoTextStyle::body);
    m_price = textLabel(QString(), digits, m_quantityEntry);
    m_price->setObjectName(QStringLiteral("zelto-quick-number-price"));
    itemRow->addWidget(m_price, 0, Qt::AlignTop);
    quantityColumn->addLayout(itemRow);
    m_quantity = new QLineEdit(m_quantityEntry);
    m_quantity->setPlaceholderText(QStringLiteral("Cantidad"));
    ZeltoAccessibility::identify(m_quantity, QStringLiteral("zelto-quick-number-quantity"), m_quantity->placeholderText());
    quantityColumn->addWidget(m_quantity);
    column->addWidget(m_quantityEntry);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zelto-quick-number-error"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_error->setPalette(red);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_loading = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as the length of a lookup is not known.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedSize(16, 16);
    ZeltoAccessibility::label(m_loading, QStringLiteral("Buscando artículo"));
    // The row's buttons stay where they are while the lookup runs.
    QSizePolicy keep = m_loading->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_loading->setSizePolicy(keep);
    buttons->addWidget(m_loading);
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("zelto-quick-number-close"));
    // QDialog would otherwise let a button answer Return, past the repeat check in eventFilter().
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    m_action = new QPushButton(QStringLiteral("Agregar"), this);
    m_action->setObjectName(QStringLiteral("zelto-quick-number-submit"));
    m_action->setAutoDefault(false);
    // Wide enough for either title, so the row does not shift between them.
    m_action->setMinimumWidth(m_action->sizeHint().width());
    connect(m_action, &QPushButton::clicked, this, &ZeltoQuickNumberBar::submit);
    buttons->addWidget(m_action);
    column->addLayout(buttons);

    // Return belongs to the fields, which see whether the key repeats.
    m_number->installEventFilter(this);
    m_quantity->installEventFilter(this);
    // textEdited reports typing but not setText(), so what render() writes into a field is not
    // sent back to the capture.
    connect(m_number, &QLineEdit::textEdited, m_capture, &ZeltoQuickNumberCapture::setNumber);
    connect(m_quantity, &QLineEdit::textEdited, m_capture, &ZeltoQuickNumberCapture::setQuantity);
    connect(m_capture, &ZeltoQuickNumberCapture::changed, this, [this] { render(m_capture->state()); });
    render(m_capture->state());
    // The first focus is set here because render() moves it only when the shown entry changes.
    m_number->setFocus();
}

void ZeltoQuickNumberBar::submit()
{
    if (m_submitting)
        return;
    // The flag goes up before the step starts, because a QCoro task runs at once and may finish
    // before runStep() returns. Raised afterwards, it would stay set and block every later step.
    // The resolve function is passed as a copy, so the bar keeps its own for the next article.
    m_submitting = true;
    runStep(this, m_capture, m_resolve, &m_submitting);
}

// Handles Return and the keypad's Enter for both fields; other keys and events go on to QDialog.
bool ZeltoQuickNumberBar::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_number || watched == m_quantity) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Holding Return down must not add the article again and again.
            if (!key->isAutoRepeat())
                submit();
            // Repeats are swallowed too, so neither the field nor the dialog acts on them.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end here, so the capture is canceled whichever way the dialog
// finishes.
void ZeltoQuickNumberBar::done(int result)
{
    m_capture->cancel();
    QDialog::done(result);
}

// Brings every widget in line with the state; it may run after each keystroke and so must not
// disturb the typing.
void ZeltoQuickNumberBar::render(const ZeltoQuickNumberCapture::State& state)
{
    const bool hasItem = state.item.has_value();
    // Setting the text moves the cursor to the end, so a field that already matches is left alone.
    // Otherwise a correction in the middle of a number would lose its place.
    if (m_number->text() != state.number)
        m_number->setText(state.number);
    if (m_quantity->text() != state.quantity)
        m_quantity->setText(state.quantity);
    if (hasItem) {
        m_name->setText(state.item->name);
        m_price->setText(state.item->price);
    }
    m_numberEntry->setVisible(!hasItem);
    m_quantityEntry->setVisible(hasItem);
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());
    m_loading->setVisible(state.loading);
    m_action->setText(hasItem ? QStringLiteral("Agregar") : QStringLiteral("Buscar"));
    // This covers the button only; Return during a lookup is held back by the check in submit().
    m_action->setEnabled(!state.loading);
    // Focus and selection change only when the entry switches. If the quantity were selected on
    // each call, typing "12" would end as "2", the second digit replacing the first.
    if (hasItem != m_showedItem) {
        m_showedItem = hasItem;
        if (hasItem) {
            // Typing replaces the "1".
            m_quantity->setFocus();
            m_quantity->selectAll();
        } else {
            m_number->setFocus();
        }
    }
    // The entries and the error come and go, so the height is fitted again; the width is fixed.
    adjustSize();
}
