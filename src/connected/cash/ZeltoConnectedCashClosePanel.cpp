/*
 * Builds the sheet that closes a shift in two steps, counting and review, and keeps what it shows
 * in line with the cash counted. Edits, a change of method or step and the progress of a request
 * end in update(), which works the figures out anew and sets texts, visibility and enabled states
 * from them. The coroutines save, restoreCount and storeCount share m_saving: none starts while it
 * is set, so one request runs at a time. They hold the panel through a QPointer and test it again
 * after waiting, since the sheet may have been destroyed meanwhile.
 */
#include "connected/cash/ZeltoConnectedCashClosePanel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashBankDepositFields.h"
#include "connected/cash/ZeltoCashSheetAttempt.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCashDenominationGrid.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoWindowFrame.h"

using namespace ZeltoOperationWidgets;
using CountMethod = ZeltoConnectedCashClosePanel::CountMethod;

namespace {

// Fixed in the constructor and used again by fitToWindow() to find the width at which the inputs
// wrap.
constexpr int kWidth = 520;
constexpr int kMargin = 24;
constexpr int kSpacing = 14;
constexpr int kGridHeight = 245;
// The inputs never shrink below this, however small the window.
constexpr int kFewestInputsHeight = 120;
// Measured on the trimmed note, in UTF-16 units, with the limit itself allowed: 500 passes, 501
// does not.
constexpr int kLongestNote = 500;
// Counts only while the difference makes the note obligatory; otherwise an empty note passes.
constexpr int kShortestNote = 3;

// A threshold of the branch is reached by a difference of at least its size;
// an absent or negative one never is, one of 0 always is.
bool reached(std::optional<int64_t> threshold, std::optional<int64_t> difference)
{
    if (!threshold || *threshold < 0 || !difference)
        return false;
    // The size of the difference, without overflowing at its most negative.
    const uint64_t size = *difference < 0 ? uint64_t(0) - uint64_t(*difference) : uint64_t(*difference);
    // Neither side is negative here, so the unsigned comparison is exact: a threshold of 5000 is
    // reached by 5000 and by -5000 (size 5000), but not by -4999.
    return size >= uint64_t(*threshold);
}

// The saved count, once loaded, into `count`, which outlives the load.
QCoro::Task<> into(QCoro::Task<std::vector<ZeltoCashDenomination>> loading, std::vector<ZeltoCashDenomination>& count)
{
    // The task is taken by value and so lives in this coroutine's frame until it answers. If the
    // load throws, the assignment is not reached and `count` stays as it was.
    count = co_await loading;
}

}  // namespace

QString ZeltoConnectedCashClosePanel::rawValue(CountMethod method)
{
    return method == CountMethod::amount ? QStringLiteral("Importe total") : QStringLiteral("Denominaciones");
}

ZeltoConnectedCashClosePanel::ZeltoConnectedCashClosePanel(ZeltoConnectedCashSummary summary, LoadCount loadCount,
                                                           SaveCount saveCount, Submit submit,
                                                           ZeltoCashBankDepositInput deposit, QWidget* parent)
    : QDialog(parent), m_summary(std::move(summary)), m_loadCount(std::move(loadCount)),
      m_saveCount(std::move(saveCount)), m_submit(std::move(submit))
{
    setWindowTitle(QStringLiteral("Cerrar turno"));
    setFixedWidth(kWidth);

    // fitToWindow() casts the dialog's layout back to QVBoxLayout and adds up its items, so the
    // outer layout has to remain one.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    m_title = heading(QStringLiteral("Cerrar turno"), TextSize::title2, this);
    column->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(m_scroll);
    auto* rows = new QVBoxLayout(m_body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kSpacing);

    // Counting: the method, then the total or the denominations.
    m_counting = new QWidget(m_body);
    auto* counting = new QVBoxLayout(m_counting);
    counting->setContentsMargins(0, 0, 0, 0);
    counting->setSpacing(kSpacing);
    auto* methods = new QWidget(m_counting);
    ZeltoAccessibility::identify(methods, QStringLiteral("zelto-connected-cash-count-method"),
                                 QStringLiteral("Conteo de efectivo"));
    auto* methodRow = new QHBoxLayout(methods);
    methodRow->setContentsMargins(0, 0, 0, 0);
    methodRow->addWidget(new QLabel(QStringLiteral("Conteo de efectivo"), methods));
    auto* group = new QButtonGroup(this);
    for (CountMethod method : {CountMethod::amount, CountMethod::denominations}) {
        auto* segment = new QPushButton(rawValue(method), methods);
        segment->setCheckable(true);
        // Push buttons in a dialog are auto-default, and a focused one would take Return away from
        // the primary button; the secondary buttons made here turn that off.
        segment->setAutoDefault(false);
        group->addButton(segment, int(method));
        methodRow->addWidget(segment);
        // The enum's value is both the button's id in the group, which idClicked hands to
        // setMethod(), and its index in m_methods. A further method needs a larger array as well
        // as a place in this loop.
        m_methods[size_t(method)] = segment;
    }
    methodRow->addStretch(1);
    counting->addWidget(methods);

    m_amountRow = new QWidget(m_counting);
    auto* amountLine = new QHBoxLayout(m_amountRow);
    amountLine->setContentsMargins(0, 0, 0, 0);
    amountLine->addWidget(new QLabel(QStringLiteral("Efectivo contado"), m_amountRow));
    amountLine->addStretch(1);
    m_amount = new QLineEdit(m_amountRow);
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setFixedWidth(160);
    m_amount->setFont(monospaced(m_amount->font()));
    ZeltoAccessibility::identify(m_amount, QStringLiteral("zelto-connected-cash-counted"),
                                 QStringLiteral("Efectivo contado"));
    amountLine->addWidget(m_amount);
    counting->addWidget(m_amountRow);

    m_denominationArea = new QWidget(m_counting);
    auto* denominations = new QVBoxLayout(m_denominationArea);
    denominations->setContentsMargins(0, 0, 0, 0);
    auto* gridScroll = new QScrollArea(m_denominationArea);
    gridScroll->setWidgetResizable(true);
    gridScroll->setFixedHeight(kGridHeight);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new ZeltoCashDenominationGrid(QStringLiteral("zelto-connected-denomination-"), gridScroll);
    gridScroll->setWidget(m_grid);
    denominations->addWidget(gridScroll);
    auto* countRow = new QHBoxLayout;
    m_loadButton = new QPushButton(QStringLiteral("Cargar conteo guardado"), m_denominationArea);
    m_loadButton->setAutoDefault(false);
    m_loadButton->setObjectName(QStringLiteral("zelto-connected-cash-count-load"));
    countRow->addWidget(m_loadButton);
    m_saveButton = new QPushButton(QStringLiteral("Guardar conteo"), m_denominationArea);
    m_saveButton->setAutoDefault(false);
    m_saveButton->setObjectName(QStringLiteral("zelto-connected-cash-count-save"));
    countRow->addWidget(m_saveButton);
    m_countNoticeLabel = secondary(QString(), m_denominationArea);
    m_countNoticeLabel->setObjectName(QStringLiteral("zelto-connected-cash-count-notice"));
    countRow->addWidget(m_countNoticeLabel, 1);
    denominations->addLayout(countRow);
    counting->addWidget(m_denominationArea);
    rows->addWidget(m_counting);

    // The cash against what is expected, in both steps.
    auto* check = new QGroupBox(QStringLiteral("Arqueo"), m_body);
    auto* checkRows = new QVBoxLayout(check);
    checkRows->setContentsMargins(7, 7, 7, 7);
    checkRows->setSpacing(7);
    // The expected cash comes from the summary given at construction and is written once; the two
    // rows below are filled by update() as the count changes.
    checkRows->addWidget(amountRow(QStringLiteral("Efectivo esperado"), ZeltoMoney::formatted(m_summary.expectedCents),
                                   check));
    m_countedRow = amountRow(QStringLiteral("Efectivo contado"), QString(), check, nullptr, &m_countedValue);
    m_countedValue->setObjectName(QStringLiteral("zelto-connected-cash-close-counted"));
    checkRows->addWidget(m_countedRow);
    m_differenceRow = amountRow(QStringLiteral("Diferencia"), QString(), check, nullptr, &m_differenceValue);
    m_differenceValue->setObjectName(QStringLiteral("zelto-connected-cash-close-difference"));
    QFont emphasized = m_differenceValue->font();
    emphasized.setWeight(QFont::DemiBold);
    m_differenceValue->setFont(emphasized);
    checkRows->addWidget(m_differenceRow);
    m_countHint = secondary(QStringLiteral("Usa cantidades enteras de 0 a 1,000,000 por denominación."), check);
    m_countHint->setObjectName(QStringLiteral("zelto-connected-cash-count-hint"));
    checkRows->addWidget(m_countHint);
    rows->addWidget(check);

    m_note = growingTextBox(2, 4, m_body);
    ZeltoAccessibility::identify(m_note, QStringLiteral("zelto-connected-cash-close-note"));
    rows->addWidget(m_note);
    m_noteHint = secondary(QString(), m_body);
    m_noteHint->setObjectName(QStringLiteral("zelto-connected-cash-close-note-hint"));
    rows->addWidget(m_noteHint);
    // The hint comes and goes as the note is typed; its room stays, so that
    // the buttons below do not move under the pointer.
    QSizePolicy kept = m_noteHint->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_noteHint->setSizePolicy(kept);

    m_review = new QWidget(m_body);
    m_reviewLayout = new QVBoxLayout(m_review);
    m_reviewLayout->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(m_review);

    m_deposit = new ZeltoCashBankDepositFields(std::move(deposit), m_body);
    rows->addWidget(m_deposit);

    m_approval = symbolNotice(QStringLiteral("La diferencia requiere la autorización de un supervisor o administrador."),
                              QStringLiteral("person.badge.shield.checkmark"), m_body);
    m_approval->setObjectName(QStringLiteral("zelto-connected-cash-close-approval"));
    rows->addWidget(m_approval);
    rows->addStretch(1);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Volver al conteo"), this);
    m_back->setAutoDefault(false);
    m_back->setObjectName(QStringLiteral("zelto-connected-cash-close-back"));
    buttons->addWidget(m_back);
    m_primary = prominentButton(QStringLiteral("Revisar cierre"), this);
    m_primary->setDefault(true);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    // Connected only now because update() reaches nearly all the widgets through raw pointers that
    // hold nothing usable until assigned above. A signal arriving earlier would have it follow one
    // of those.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setMethod(CountMethod(id)); });
    connect(m_amount, &QLineEdit::textChanged, this, &ZeltoConnectedCashClosePanel::update);
    connect(m_grid, &ZeltoCashDenominationGrid::changed, this, &ZeltoConnectedCashClosePanel::update);
    connect(m_note, &QPlainTextEdit::textChanged, this, &ZeltoConnectedCashClosePanel::update);
    connect(m_deposit, &ZeltoCashBankDepositFields::changed, this, &ZeltoConnectedCashClosePanel::update);
    connect(m_loadButton, &QPushButton::clicked, this, [this] { restoreCount(this); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { storeCount(this); });
    connect(m_cancel, &QPushButton::clicked, this, &ZeltoConnectedCashClosePanel::reject);
    // Going back clears the last failure but not the count, the note or the deposit, whose fields
    // were merely hidden during the review.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_saving)
            return;
        showFailure(m_failure, QString());
        setReviewing(false);
    });
    // One button serves both steps: while counting it only opens the review, and from the review
    // it sends. save() repeats the checks for itself.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_reviewing) {
            if (valid() && !m_saving)
                setReviewing(true);
            return;
        }
        save(this);
    });
    // Checks the first segment and runs the first update(), which gives the sheet its opening
    // state: the amount field shown, the denominations and the review hidden.
    setMethod(CountMethod::amount);
    ZeltoTabOrder::openOn(m_amount);
}

std::optional<int64_t> ZeltoConnectedCashClosePanel::countedCents() const
{
    // Changing the method leaves both inputs filled, but only the chosen one is read, so a
    // half-typed total does not hold up a count by denominations.
    if (m_method == CountMethod::denominations)
        return m_grid->countedCents();
    return ZeltoMoney::cents(m_amount->text());
}

std::optional<int64_t> ZeltoConnectedCashClosePanel::difference() const
{
    const std::optional<int64_t> counted = countedCents();
    int64_t difference = 0;
    // Counted 95000 against 100000 expected gives -5000, a shortage; a surplus is positive. The
    // builtin reports an overflow instead of wrapping, and the close is then not valid because
    // there is no difference to judge.
    if (!counted || __builtin_sub_overflow(*counted, m_summary.expectedCents, &difference))
        return std::nullopt;
    return difference;
}

bool ZeltoConnectedCashClosePanel::noteRequired() const
{
    // A threshold of 0 asks for a note even when the count is exact, since 0 >= 0. Without a
    // readable count there is no difference, and no note is demanded yet.
    return reached(m_summary.noteRequiredDifferenceCents, difference());
}

bool ZeltoConnectedCashClosePanel::needsApproval() const
{
    // Comes before the thresholds: whoever may authorise is not sent to ask for it, whatever the
    // difference.
    if (m_summary.canAuthorize)
        return false;
    const std::optional<int64_t> gap = difference();
    // Two separate grounds: the threshold is reached, or the flag asks for approval of any
    // difference but 0. With the flag set and no threshold, a gap of -1 needs approval and an
    // exact count does not.
    return reached(m_summary.approvalRequiredDifferenceCents, gap) || (m_summary.approvalRequired && gap && *gap != 0);
}

QString ZeltoConnectedCashClosePanel::trimmedNote() const
{
    // The length checks, the review and the request all use this trimmed text, so blanks at the
    // ends cannot make up the three characters of an obligatory note.
    return m_note->toPlainText().trimmed();
}

bool ZeltoConnectedCashClosePanel::depositAcceptable() const
{
    // A close that goes for authorisation leaves its deposit to the one who
    // authorises it.
    if (!m_deposit->input().enabled || needsApproval())
        return true;
    // Once switched on, a deposit that does not read as a value blocks the close just as one
    // outside its limits does.
    const std::optional<ZeltoConnectedCashBankDeposit> deposit = m_deposit->input().value();
    return deposit && deposit->valid();
}

bool ZeltoConnectedCashClosePanel::valid() const
{
    const qsizetype note = trimmedNote().size();
    // The two optionals are tested for presence, not for their amount: a count of 0 is still a
    // count, and a difference of 0 is still a difference. The upper limit on the note holds even
    // when the note is optional; an obligatory one of 2 characters fails and one of 3 passes.
    return countedCents() && difference() && note <= kLongestNote && (!noteRequired() || note >= kShortestNote)
           && depositAcceptable();
}

void ZeltoConnectedCashClosePanel::reject()
{
    // Escape, the window's close button and "Cancelar" all arrive here, so this one test keeps the
    // sheet open until the request has answered and its outcome can be shown.
    if (m_saving)
        return;
    QDialog::reject();
}

void ZeltoConnectedCashClosePanel::showEvent(QShowEvent* event)
{
    // Sized before it is placed, then centred over the register's window
    // by that size: left to the window system, it opens in the screen's
    // corner on some of them.
    fitToWindow();
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and must not pull back a sheet the operator has moved.
    if (parentWidget() && !event->spontaneous()) {
        const QRect bounds = parentWidget()->window()->geometry();
        QRect place = geometry();
        place.moveCenter(bounds.center());
        // Centring a sheet taller than the window would start it above the window's top. With a
        // window from 100 to 500 and a sheet 500 high, the centred top is about 50 and is brought
        // down to 100.
        if (place.top() < bounds.top())
            place.moveTop(bounds.top());
        move(place.topLeft());
    }
    QDialog::showEvent(event);
}

void ZeltoConnectedCashClosePanel::setMethod(CountMethod method)
{
    m_method = method;
    // The group is exclusive, so checking this segment unchecks the other. Checking from code does
    // not emit idClicked, so setMethod() is not entered again.
    m_methods[size_t(method)]->setChecked(true);
    update();
}

void ZeltoConnectedCashClosePanel::setReviewing(bool reviewing)
{
    m_reviewing = reviewing;
    // The review is a copy of the fields as they are now. It stays true because those fields are
    // hidden until the operator goes back, and it is built before update() so that the height
    // measured there includes its rows.
    if (reviewing)
        rebuildReview();
    update();
}

void ZeltoConnectedCashClosePanel::rebuildReview()
{
    // Taking an item out of a layout does not destroy its widget, which is still a child of
    // m_review. Without discarding it, the previous review would remain beside the new one.
    while (QLayoutItem* item = m_reviewLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discard(widget);
        delete item;
    }
    auto* values = new QWidget(m_review);
    auto* form = new QFormLayout(values);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    const auto add = [&](const QString& title, const QString& value) {
        QLabel* shown = new QLabel(value, values);
        // The sheet's width is fixed and a note may run to 500 characters, so values wrap instead
        // of being cut off.
        shown->setWordWrap(true);
        ZeltoAccessibility::label(shown, title);
        form->addRow(title, shown);
    };
    // The counted cash and the difference are not repeated here, because the "Arqueo" box stays in
    // view in both steps.
    const QString note = trimmedNote();
    if (!note.isEmpty())
        add(QStringLiteral("Nota de cierre"), note);
    const std::optional<ZeltoConnectedCashBankDeposit> deposit = m_deposit->input().value();
    // The same condition as in save(): a deposit left out of a request for authorisation is not
    // shown as if it were going with it.
    if (!needsApproval() && deposit) {
        add(QStringLiteral("Depósito informado"), ZeltoMoney::formatted(deposit->amountCents));
        add(QStringLiteral("Fecha del depósito"), deposit->date);
        if (!deposit->reference.isEmpty())
            add(QStringLiteral("Referencia bancaria"), deposit->reference);
        if (!deposit->note.isEmpty())
            add(QStringLiteral("Nota del depósito"), deposit->note);
    }
    m_reviewLayout->addWidget(values);
}

// Hides QWidget::update(): within this class the call brings the widgets in line with the state
// and does not merely ask for a repaint. It runs on each edit, so it must not write back into the
// fields whose signals lead here, or it would call itself again.
void ZeltoConnectedCashClosePanel::update()
{
    const bool denominations = m_method == CountMethod::denominations;
    const std::optional<int64_t> counted = countedCents();
    const std::optional<int64_t> gap = difference();
    const bool approval = needsApproval();
    const bool required = noteRequired();
    const qsizetype note = trimmedNote().size();

    m_title->setText(m_reviewing ? QStringLiteral("Revisar cierre") : QStringLiteral("Cerrar turno"));
    m_counting->setVisible(!m_reviewing);
    m_amountRow->setVisible(!denominations);
    m_denominationArea->setVisible(denominations);
    for (QAbstractButton* segment : m_methods)
        segment->setEnabled(!m_saving);
    m_amount->setEnabled(!m_saving);
    m_grid->setEditable(!m_saving);
    m_loadButton->setEnabled(!m_saving);
    // The conditions storeCount() tests again before sending: the rows must read, and they must
    // also have a total.
    m_saveButton->setEnabled(!m_saving && m_grid->denominations() && m_grid->countedCents());
    m_countNoticeLabel->setText(m_countNotice.value_or(QString()));
    m_countNoticeLabel->setVisible(m_countNotice.has_value());

    // The gap can be missing although there is a count, when the subtraction overflowed; both rows
    // are hidden then too.
    const bool figures = counted && gap;
    m_countedRow->setVisible(figures);
    m_differenceRow->setVisible(figures);
    if (figures) {
        m_countedValue->setText(ZeltoMoney::formatted(*counted));
        m_differenceValue->setText(ZeltoMoney::formatted(*gap));
    }
    m_countHint->setVisible(!figures && denominations);

    const QString noteTitle = required ? QStringLiteral("Nota de cierre (obligatoria)") : QStringLiteral("Nota de cierre");
    m_note->setPlaceholderText(noteTitle);
    m_note->setAccessibleName(noteTitle);
    m_note->setVisible(!m_reviewing);
    m_note->setEnabled(!m_saving);
    QString noteHint;
    // The two cases exclude each other. Too short matters only for an obligatory note, too long
    // for any; 3 to 500 characters leave the hint empty.
    if (required && note < kShortestNote)
        noteHint = QStringLiteral("Explica la diferencia en la nota.");
    else if (note > kLongestNote)
        noteHint = QStringLiteral("La nota admite hasta 500 caracteres.");
    m_noteHint->setText(noteHint);
    m_noteHint->setVisible(!m_reviewing && !noteHint.isEmpty());

    m_review->setVisible(m_reviewing);
    // The fields are hidden, not cleared, when the difference starts to need approval. If the
    // count is then corrected, the deposit typed before comes back.
    m_deposit->setVisible(!m_reviewing && !approval);
    m_deposit->setEditable(!m_saving);
    m_approval->setVisible(approval);

    m_cancel->setEnabled(!m_saving);
    m_back->setVisible(m_reviewing);
    m_back->setEnabled(!m_saving);
    if (m_reviewing) {
        m_primary->setText(approval ? QStringLiteral("Solicitar autorización") : QStringLiteral("Confirmar cierre"));
        // The same button changes its identifier with the step, so whatever looks it up by
        // identifier has to know which step is showing.
        ZeltoAccessibility::identify(m_primary, QStringLiteral("zelto-connected-cash-close-submit"));
    } else {
        m_primary->setText(QStringLiteral("Revisar cierre"));
        ZeltoAccessibility::identify(m_primary, QStringLiteral("zelto-connected-cash-close-review"));
    }
    m_primary->setEnabled(valid() && !m_saving);
    // Comes last because the texts and the visibility set above decide how tall the sheet has to
    // be.
    fitToWindow();
}

void ZeltoConnectedCashClosePanel::fitToWindow()
{
    // As tall as the inputs ask, but never taller, title bar included, than
    // the register's window (nor the screen): the inputs scroll then, and
    // the title, the failure line and the buttons keep their place in view.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    const QMargins frame = ZeltoWindowFrame::margins(*this);
    QRect bounds = screen() ? screen()->availableGeometry() : anchor->frameGeometry();
    // Only the part of the window that is also on the screen counts as room.
    if (parentWidget())
        bounds &= anchor->frameGeometry();
    // The bounds include the window frame while a widget's height does not. With 700 available, a
    // title bar of 30 and a lower border of 5, the contents may take 665.
    const int tallest = bounds.height() - frame.top() - frame.bottom();
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QMargins margins = column->contentsMargins();
    // Gathers the height of everything except the scrolling inputs.
    int rest = margins.top() + margins.bottom();
    for (int index = 0; index < column->count(); ++index) {
        QLayoutItem* item = column->itemAt(index);
        if (item->widget() == m_scroll)
            continue;
        // Asks isHidden() and not whether the widget is visible: before the sheet is first shown
        // none of its children is visible, though they will take up room. A hidden failure line
        // takes neither height nor spacing.
        if (item->widget() && item->widget()->isHidden())
            continue;
        // One spacing for each item other than the inputs gives exactly the gaps of the column:
        // title, inputs and buttons are three items with two gaps, and two of them are counted
        // here.
        rest += item->sizeHint().height() + column->spacing();
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // The scroll bar's width is taken off whether or not it shows, so the text is measured at the
    // narrower width and still fits if the bar appears. With a bar of 16 this is 520 - 24 - 24 -
    // 16 = 456.
    const int inner = kWidth - margins.left() - margins.right() - bar;
    // Has the layout take in the visibility and texts just changed, so that the measurement below
    // does not rest on earlier sizes.
    m_body->layout()->activate();
    // Wrapped labels grow taller as they get narrower, so the height is asked for at the real
    // width where the layout can tell it.
    const int content = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    // With 665 available and 138 taken by the rest, 527 is left: content of 300 gets 300, and
    // content of 800 gets 527 and scrolls. If only 62 were left, the minimum of 120 wins and the
    // sheet grows past the window.
    const int inputs = std::max(std::min(content, tallest - rest), kFewestInputsHeight);
    if (m_scroll->minimumHeight() != inputs || m_scroll->maximumHeight() != inputs)
        m_scroll->setFixedHeight(inputs);
    const int height = rest + inputs;
    if (height != this->height())
        setFixedHeight(height);
    // Before the sheet is visible there is no position to correct, and without a parent there is
    // no window to keep it in.
    if (!isVisible() || !parentWidget())
        return;
    // Grown while shown, it stays inside the window it belongs to.
    ZeltoWindowFrame::keepInside(*this, bounds);
}

QCoro::Task<> ZeltoConnectedCashClosePanel::save(QPointer<ZeltoConnectedCashClosePanel> panel)
{
    // Nothing is sent from the counting step, during another request or once the entries no longer
    // hold.
    if (!panel || !panel->m_reviewing || panel->m_saving || !panel->valid())
        co_return;
    // Read without a test because valid() has just found a count. The values are taken before the
    // wait, so what is sent is what was reviewed.
    const int64_t counted = *panel->countedCents();
    const QString note = panel->trimmedNote();
    // The breakdown goes along only when it is the chosen method; a total typed as an amount goes
    // without one, even if the grid still holds figures.
    const std::optional<std::vector<ZeltoCashDenomination>> denominations =
        panel->m_method == CountMethod::denominations ? panel->m_grid->denominations() : std::nullopt;
    const std::optional<ZeltoConnectedCashBankDeposit> deposit =
        panel->needsApproval() ? std::nullopt : panel->m_deposit->input().value();
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // This copy of the QPointer turns null when the sheet is destroyed, and then there is
        // nothing left to unlock.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->update();
    };
    // Captures by reference, which holds because the locals live in this coroutine's frame and the
    // frame waits for `confirming` to finish.
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_submit(counted, note, denominations, deposit); };
    QCoro::Task<> confirming = ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_failure, showSaving, start);
    co_await confirming;
}

QCoro::Task<> ZeltoConnectedCashClosePanel::restoreCount(QPointer<ZeltoConnectedCashClosePanel> panel)
{
    if (!panel || panel->m_saving)
        co_return;
    // Set before the wait: from here until the answer, closing the sheet, sending the close and
    // storing a count are all refused.
    panel->m_saving = true;
    showFailure(panel->m_failure, QString());
    panel->update();
    std::vector<ZeltoCashDenomination> count;
    const ZeltoCashSheetAttempt::Start start = [&] { return into(panel->m_loadCount(), count); };
    QCoro::Task<ZeltoCashSheetAttempt> loading = ZeltoCashSheetAttempt::of(start);
    const ZeltoCashSheetAttempt attempt = co_await loading;
    if (!panel)
        co_return;
    panel->m_saving = false;
    // An empty answer leaves the grid alone, so figures already typed are not wiped by a count
    // that was never saved. If the attempt reports neither a failure nor completion, only the lock
    // is lifted.
    if (attempt.failure) {
        showFailure(panel->m_failure, *attempt.failure);
    } else if (attempt.done && count.empty()) {
        panel->m_countNotice = QStringLiteral("Todavía no hay un conteo guardado.");
    } else if (attempt.done) {
        panel->m_grid->setDenominations(count);
        panel->m_countNotice = QStringLiteral("Conteo cargado.");
    }
    panel->update();
}

QCoro::Task<> ZeltoConnectedCashClosePanel::storeCount(QPointer<ZeltoConnectedCashClosePanel> panel)
{
    if (!panel || panel->m_saving)
        co_return;
    const std::optional<std::vector<ZeltoCashDenomination>> count = panel->m_grid->denominations();
    // A list that reads but has no total is not stored; nothing is locked yet, so leaving here
    // needs no undoing.
    if (!count || !panel->m_grid->countedCents())
        co_return;
    panel->m_saving = true;
    showFailure(panel->m_failure, QString());
    panel->update();
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_saveCount(*count); };
    QCoro::Task<ZeltoCashSheetAttempt> storing = ZeltoCashSheetAttempt::of(start);
    const ZeltoCashSheetAttempt attempt = co_await storing;
    // The sheet may have gone while the count was being stored; touching its members would then be
    // use after destruction.
    if (!panel)
        co_return;
    // Cleared on failure as on success, before update(), which would otherwise leave the fields
    // disabled.
    panel->m_saving = false;
    if (attempt.failure)
        showFailure(panel->m_failure, *attempt.failure);
    else if (attempt.done)
        panel->m_countNotice = QStringLiteral("Conteo guardado.");
    panel->update();
}
