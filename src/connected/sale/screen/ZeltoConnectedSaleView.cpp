/*
 * Holds the order panel's rules and its two background tasks. setInputs() replaces the values and
 * actions; the panel's operations call those actions, set or clear the failure texts and then
 * render. The quote runs in quoting(), one at a time under m_quoteStarting, and the live amounts
 * in previewing(), where a generation number marks a task overtaken by a newer order. Both tasks
 * are static and hold the panel through a QPointer, since it can be destroyed while they wait.
 * Live amounts are stored with the request they answer and count only while that request still
 * matches.
 */
#include "connected/sale/screen/ZeltoConnectedSaleView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleMoney.h"
#include "connected/sale/screen/ZeltoConnectedSaleViewParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace std::chrono_literals;
using State = ZeltoConnectedSaleState::Case;
using ZeltoConnectedSaleViewParts::attempt;

ZeltoConnectedSaleView::ZeltoConnectedSaleView(QWidget* parent, ZeltoClock& clock)
    : QWidget(parent), m_clock(clock), m_parts(std::make_unique<Parts>())
{
    build();
    render();
}

ZeltoConnectedSaleView::~ZeltoConnectedSaleView()
{
    // A task still waiting finds the generation moved and the view gone.
    ++m_previewGeneration;
}

// MARK: - Rules

bool ZeltoConnectedSaleView::allowsCartChanges(const ZeltoConnectedSaleState& state)
{
    return state.kind() == State::editing || state.kind() == State::quoted;
}

// A quote being started locks the lines too, so the order cannot change under the request that
// prices it.
bool ZeltoConnectedSaleView::canChangeLines() const
{
    return m_inputs.canEdit && allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_inputs.terminalStatus;
}

// An open counter order takes the customer picked here if it allows one, else the one it came
// with. The working order takes the owner's stored customer when the owner can store one, and
// m_customer only without that.
std::optional<ZeltoConnectedSaleView::Customer> ZeltoConnectedSaleView::checkoutCustomer() const
{
    if (m_inputs.counterTitle)
        return m_inputs.counterAllowsCustomer ? m_kioskCustomer : m_inputs.serveCustomer;
    return m_inputs.onStoreCustomer ? m_inputs.storedCustomer : m_customer;
}

bool ZeltoConnectedSaleView::canOpenCheckout() const
{
    // A marked discount would only be refused at the charge, unless authorised.
    return m_inputs.catalogActive && m_inputs.canQuote && !m_inputs.lines.empty() && !m_quoteStarting
           && allowsCartChanges(m_inputs.state) && (!m_inputs.discountMark || m_inputs.discountMark->granted);
}

ZeltoConnectedSaleView::PreviewRequest ZeltoConnectedSaleView::previewRequest() const
{
    const std::optional<Customer> customer = checkoutCustomer();
    return {m_inputs.lines, customer ? std::optional<QString>(customer->id) : std::nullopt, m_inputs.counterTitle,
            m_inputs.catalogRevision, m_inputs.draftRevision};
}

std::optional<ZeltoConnectedSaleView::PreviewRequest> ZeltoConnectedSaleView::previewWhileActive() const
{
    if (!m_inputs.catalogActive || !m_inputs.canQuote || m_checkoutPresented || m_inputs.lines.empty()
        || !m_inputs.onPreviewOrder)
        return std::nullopt;
    return previewRequest();
}

std::optional<ZeltoConnectedSaleQuoteDisplay> ZeltoConnectedSaleView::currentPreview() const
{
    // The whole request is compared, so amounts fetched for quantity 2 stop counting as soon as
    // the line says 3, before the new ones arrive.
    if (!m_preview || m_preview->first != previewRequest())
        return std::nullopt;
    return m_preview->second;
}

// Lines of 1000 and 2 × 250 cents give 1500; one line without an amount, or a sum beyond 64 bits,
// gives nothing instead of a partial sum. No lines give 0.
std::optional<int64_t> ZeltoConnectedSaleView::itemAmount(const std::vector<ZeltoConnectedSaleLine>& lines)
{
    int64_t sum = 0;
    for (const auto& line : lines) {
        const std::optional<int64_t> amount =
            ZeltoConnectedSaleMoney::lineAmount(line.lineTotalCents, line.unitPriceCents, line.quantity);
        if (!amount || __builtin_add_overflow(sum, *amount, &sum))
            return std::nullopt;
    }
    return sum;
}

QString ZeltoConnectedSaleView::moneyCurrencyCode() const
{
    return ZeltoConnectedSaleMoney::currencyCode(m_inputs.currencyCode);
}

QString ZeltoConnectedSaleView::formatMoney(int64_t cents) const
{
    return ZeltoConnectedSaleMoney::format(cents, m_inputs.currencyCode, m_inputs.localeIdentifier);
}

// MARK: - Inputs and reactions

void ZeltoConnectedSaleView::setInputs(Inputs inputs)
{
    // Both comparisons need the old inputs, so they come before the move. A receipt counts as
    // reached only when the state differs from the last one: the same receipt handed in again does
    // not reopen a closed sheet.
    const bool counterChanged = inputs.counterTitle != m_inputs.counterTitle;
    const bool reachedReceipt = inputs.state.kind() == State::receipt && inputs.state != m_inputs.state;
    m_inputs = std::move(inputs);
    if (counterChanged) {
        // These belong to the order being left: the customer would otherwise follow to the next
        // kiosk order, and an open picker would choose for the wrong one.
        m_kioskCustomer.reset();
        m_preview.reset();
        if (m_parts->customerPopover)
            m_parts->customerPopover->close();
        m_cartFailure.reset();
        m_quoteFailure.reset();
    }
    if (reachedReceipt) {
        // A sale finished while the sheet was closed (a recovery) shows its receipt.
        m_cartFailure.reset();
        m_checkoutPresented = true;
        presentCheckout();
    }
    render();
}

void ZeltoConnectedSaleView::editDraft(const std::function<void()>& change)
{
    // A refusal keeps the live amounts and the quote failure; they are dropped only once a change
    // has gone through.
    if (const std::optional<QString> refused = attempt(change)) {
        m_cartFailure = refused;
    } else {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
    }
    render();
}

void ZeltoConnectedSaleView::clearOrder()
{
    if (!canChangeLines() || m_inputs.lines.empty() || !m_inputs.onClearOrder)
        return;
    // Copied because the action may lead the owner to hand in new inputs, and setInputs() would
    // then destroy the function while it runs. The other actions called below are copied for the
    // same reason.
    const auto clear = m_inputs.onClearOrder;
    if (const std::optional<QString> refused = attempt(clear)) {
        m_cartFailure = refused;
    } else {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        m_customer.reset();
        if (const auto tell = m_inputs.onCustomerSelection)
            tell(std::nullopt);
    }
    render();
}

void ZeltoConnectedSaleView::finishSale()
{
    m_checkoutPresented = false;
    if (m_parts->checkoutSheet)
        m_parts->checkoutSheet->close();
    m_checkoutMethod.reset();
    m_quoteFailure.reset();
    m_cartFailure.reset();
    if (!m_inputs.counterTitle) {
        m_customer.reset();
        if (const auto tell = m_inputs.onCustomerSelection)
            tell(std::nullopt);
    }
    // Called after the panel's own state is cleared: it may bring the inputs of another order, and
    // the counterTitle test above must still describe the one just sold.
    if (const auto done = m_inputs.onDone)
        done();
    render();
}

void ZeltoConnectedSaleView::chooseCustomer(const std::optional<Customer>& customer)
{
    if (m_inputs.counterAllowsCustomer) {
        // Kept by the panel for the kiosk order only; the live amounts follow by themselves.
        m_kioskCustomer = customer;
    } else {
        std::optional<QString> refused;
        // Storing goes first: if it is refused, the earlier customer and the live amounts stay and
        // the owner is told of no selection. Without a store action the choice stands.
        if (const auto store = m_inputs.onStoreCustomer)
            refused = attempt([&] { store(customer); });
        if (refused) {
            m_cartFailure = refused;
        } else {
            m_customer = customer;
            if (const auto tell = m_inputs.onCustomerSelection)
                tell(customer ? std::optional<QString>(customer->id) : std::nullopt);
            m_cartFailure.reset();
            m_quoteFailure.reset();
            m_preview.reset();
        }
    }
    if (m_parts->customerPopover)
        m_parts->customerPopover->close();
    render();
}

// MARK: - Quote and checkout

void ZeltoConnectedSaleView::beginQuote()
{
    if (!m_inputs.canQuote || m_inputs.lines.empty() || m_quoteStarting || !allowsCartChanges(m_inputs.state))
        return;
    // Set before the task starts: a QCoro task runs at once up to its first wait, and a quote that
    // ended without waiting would lower the flag before it was raised, leaving it stuck.
    m_quoteStarting = true;
    m_quoteFailure.reset();
    quoting(this);
    render();
}

QCoro::Task<> ZeltoConnectedSaleView::quoting(QPointer<ZeltoConnectedSaleView> view)
{
    // The actions are copied: new inputs may replace them while the quote runs.
    const auto forCustomer = view->m_inputs.onQuoteForCustomer;
    const auto plain = view->m_inputs.onQuote;
    const std::optional<Customer> customer = view->checkoutCustomer();
    std::optional<QString> failure;
    try {
        if (forCustomer) {
            QCoro::Task<> quote = forCustomer(customer ? std::optional<QString>(customer->id) : std::nullopt);
            co_await quote;
        } else if (plain) {
            QCoro::Task<> quote = plain();
            co_await quote;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!view)
        co_return;
    view->m_quoteStarting = false;
    if (failure)
        view->m_quoteFailure = failure;
    view->render();
}

const ZeltoConnectedDraftQuote* ZeltoConnectedSaleView::shownDraftQuote() const
{
    // A table's or kiosk's order is not the working order.
    if (!m_inputs.draftQuote || m_inputs.counterTitle || m_inputs.lines.empty())
        return nullptr;
    // Points into m_inputs, so it holds only until the next setInputs().
    return &*m_inputs.draftQuote;
}

void ZeltoConnectedSaleView::openCheckout(const std::optional<ZeltoConnectedCheckoutMethod>& method)
{
    if (!canOpenCheckout())
        return;
    if (shownDraftQuote()) {
        confirmChargingQuoted(method);
        return;
    }
    startCheckout(method);
}

void ZeltoConnectedSaleView::startCheckout(const std::optional<ZeltoConnectedCheckoutMethod>& method)
{
    // Checked again, since confirmChargingQuoted() can put a question between the first check and
    // this call, and the order may have changed meanwhile.
    if (!canOpenCheckout())
        return;
    m_checkoutMethod = method;
    m_checkoutPresented = true;
    presentCheckout();
    beginQuote();
    render();
}

void ZeltoConnectedSaleView::presentCheckout()
{
    if (!m_checkoutSheet || m_parts->checkoutSheet)
        return;
    QDialog* sheet = m_checkoutSheet(*this);
    if (!sheet)
        return;
    m_parts->checkoutSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The order's buttons are out of reach while the sheet is open, and the
    // keyboard leaves them: closed with no sale, it comes back where it was.
    const QPointer<QWidget> returnTo = QApplication::focusWidget();
    connect(sheet, &QDialog::finished, this, [this, returnTo] {
        m_parts->checkoutSheet = nullptr;
        m_checkoutPresented = false;
        // Rendered first, so that the focus test below sees the controls as they are with the
        // checkout closed.
        render();
        if (returnTo && returnTo->isEnabled() && returnTo->isVisible())
            returnTo->setFocus(Qt::OtherFocusReason);
    });
    // open() returns at once, unlike exec(), so startCheckout() goes on to ask for the quote.
    sheet->open();
}

// MARK: - Live amounts

void ZeltoConnectedSaleView::updatePreviewTask()
{
    std::optional<PreviewRequest> key = previewWhileActive();
    // An unchanged key leaves things alone, whether its task is running, done or failed, so a
    // failed preview is not asked for again until the key changes.
    if (key == m_previewKey)
        return;
    m_previewKey = std::move(key);
    // The running task, if any, finds its generation gone and stops.
    const uint64_t generation = ++m_previewGeneration;
    if (m_previewKey)
        previewing(this, generation);
}

QCoro::Task<> ZeltoConnectedSaleView::previewing(QPointer<ZeltoConnectedSaleView> view, uint64_t generation)
{
    const std::optional<PreviewRequest> request = view->previewWhileActive();
    const auto preview = view->m_inputs.onPreviewOrder;
    if (!request || !preview)
        co_return;
    // No amount of another order stays on screen while this one is fetched.
    if (view->m_preview && view->m_preview->first != *request)
        view->m_preview.reset();
    // Taken before the wait: afterwards the view may be gone, and the clock has to outlive it.
    ZeltoClock& clock = view->m_clock;
    std::optional<ZeltoConnectedSaleQuoteDisplay> display;
    std::optional<QString> refusal;
    try {
        // A burst of changes asks once, for the order it ends with.
        QCoro::Task<> debounce = clock.sleep(300ms);
        co_await debounce;
        // Quantities 1, 2 and 3 within 300 ms start three tasks; the first two find a newer
        // generation here and stop, and only the third asks the service.
        if (!view || view->m_previewGeneration != generation)
            co_return;
        QCoro::Task<ZeltoConnectedSaleQuoteDisplay> asking = preview(request->customerID);
        display = co_await asking;
    } catch (const ZeltoConnectedError& error) {
        // The footer falls back to the amounts it can compute, silently,
        // unless the service no longer takes the session even after one
        // renewal: no amount comes back until the cashier acts on that.
        const bool sessionRefused = error.kind() == ZeltoConnectedError::Case::accountChanged
            || (error.kind() == ZeltoConnectedError::Case::status && (error.code() == 401 || error.code() == 403));
        if (sessionRefused)
            refusal = error.description();
    } catch (const std::exception&) {
    }
    if (!view || view->m_previewGeneration != generation)
        co_return;
    // The generation moves only in updatePreviewTask() and the destructor, so the inputs can
    // already differ while it still matches; an answer for the former order is dropped here.
    if (view->previewWhileActive() != request)
        co_return;
    // Kept with its request, which currentPreview() compares; without an answer the old amounts
    // go.
    if (display)
        view->m_preview = std::make_pair(*request, *display);
    else
        view->m_preview.reset();
    if (refusal)
        view->m_previewRefusal = std::make_pair(*request, *refusal);
    else
        view->m_previewRefusal.reset();
    view->render();
}
