// The register's sale: the order panel's values and actions over the sale
// model, its sheets and the checkout.
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/gateway/ZeltoConnectedAccountReceipts.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspaceParts.h"
#include "connected/workspace/ZeltoConnectedScannedOrder.h"
#include "printing/ZeltoThermalPrinter.h"

namespace {

using Sale = QPointer<ZeltoConnectedSaleModel>;
using ZeltoConnectedRegisterWorkspaceParts::alive;

// The checkout sheet shows what the order panel holds now: its inputs, its
// quote in progress and its customer; quoting and the end of the sale go
// through the panel, so that both stay in step.
ZeltoConnectedSaleCheckout::Inputs checkoutInputs(ZeltoConnectedSaleView& panel,
                                                  std::optional<ZeltoConnectedReceiptActions> receiptActions)
{
    // This reference serves only while the inputs are being built. What the sheet keeps is copied
    // out of it, and the callbacks that need the panel later hold it through the weak pointer
    // below.
    const ZeltoConnectedSaleView::Inputs& in = panel.inputs();
    const QPointer<ZeltoConnectedSaleView> view(&panel);
    ZeltoConnectedSaleCheckout::Inputs sheet;
    sheet.state = in.state;
    sheet.canCharge = in.canQuote;
    // A quote may already be under way, or have failed, before the sheet opens. Taking both from
    // the panel lets the sheet begin at that point instead of at a blank one.
    sheet.quoteStarting = panel.quoteStarting();
    sheet.quoteFailure = panel.quoteFailure();
    sheet.customer = panel.checkoutCustomer();
    // Once the panel is gone an amount reads as empty text instead of reaching a dead object.
    sheet.formatMoney = [view](int64_t cents) { return view ? view->formatMoney(cents) : QString(); };
    sheet.onQuote = [view] {
        if (view)
            view->beginQuote();
    };
    sheet.onCharge = in.onCharge;
    sheet.onReconcile = in.onReconcile;
    sheet.onDone = [view] {
        if (view)
            view->finishSale();
    };
    sheet.onDiscardUnsent = in.onDiscardUnsent;
    sheet.terminalStatus = in.terminalStatus;
    if (const std::optional<ZeltoConnectedPendingSale>& pending = in.pendingSale) {
        // The model's own waiting text stands unless four things hold together: the sale may be
        // left unpaid, the action for it is set, the card is unconfirmed and its charge is not
        // marked unread. Only then does the sentence below replace it and send the cashier back to
        // the order.
        sheet.terminalWait = pending->waiting;
        // The wait is over: the way out is on the order, behind the sheet.
        if (pending->canLeaveUnpaid && in.onLeaveUnpaid && pending->card == ZeltoConnectedPendingSale::Card::unconfirmed
            && !pending->chargeUnread)
            sheet.terminalWait = QStringLiteral("La terminal no respondió. Para seguir vendiendo, cierra esta ventana y elige "
                                                "«Dejar pedido con saldo pendiente» en la orden.");
    }
    sheet.onCompletePayment = in.onCompletePayment;
    sheet.onLoadPaymentOptions = in.onLoadPaymentOptions;
    sheet.onUploadAttachment = in.onUploadAttachment;
    sheet.onStartTerminal = in.onStartTerminal;
    sheet.onCheckTerminal = in.onCheckTerminal;
    sheet.onPollTerminal = in.onPollTerminal;
    sheet.onCancelTerminal = in.onCancelTerminal;
    sheet.onRetryTerminal = in.onRetryTerminal;
    sheet.initialMethod = panel.checkoutMethod();
    sheet.receiptActions = std::move(receiptActions);
    return sheet;
}

}  // namespace

// MARK: Sale

void ZeltoConnectedRegisterWorkspace::finishSale()
{
    // done() has to come first, because the state tested next is the one it leaves behind.
    m_sale->done();
    // The catalog revision rises only when the model is back to editing. If done() leaves the sale
    // in another state, the catalog is not told to reload, but focus is still asked for below.
    if (m_sale->state().kind() == ZeltoConnectedSaleState::Case::editing)
        update([](State& state) { ++state.catalogRevision; });
    focusCode();
}

// Does nothing outside the register section, so a sale that ends while another section is chosen
// does not pull the keyboard away from it.
void ZeltoConnectedRegisterWorkspace::focusCode()
{
    if (m_section == ZeltoSection::register_)
        m_catalog->codeRow().focusCode();
}

// Opens the quick product sheet only for an order that can be edited and is not in quote-only
// mode. Otherwise the request is dropped without a message.
void ZeltoConnectedRegisterWorkspace::openQuickProduct()
{
    if (!m_sale->canEdit() || m_sale->quoteOnly())
        return;
    setCounterSheet(ZeltoConnectedCounterSheet::of(ZeltoConnectedCounterSheet::Case::quickProduct));
}

// The weak pointer and the text are taken by value because the coroutine's frame must own them
// across the wait. The result is true when an order was found and its sheet set, false when the
// text matched none; a workspace that is gone ends the task with ZeltoCancelled, as does one that
// goes during the search.
QCoro::Task<bool> ZeltoConnectedRegisterWorkspace::openScannedOrder(QPointer<ZeltoConnectedRegisterWorkspace> self,
                                                                     QString text)
{
    if (!self)
        throw ZeltoCancelled();
    // The workspace is used here before the task first waits. After the wait it has to be tested
    // again, since the register may have been closed in between.
    auto finding = ZeltoConnectedScannedOrder::find(self->m_account, self->m_scope, std::move(text));
    const std::optional<QString> id = co_await finding;
    // A register closed meanwhile opens nothing.
    if (!self)
        throw ZeltoCancelled();
    // Nothing has been changed at this point, so the caller may still try the text as something
    // else.
    if (!id)
        co_return false;
    self->setCounterSheet(ZeltoConnectedCounterSheet::linkedOrder(*id, false));
    co_return true;
}

// Gives the sale panel three factories: for the checkout sheet, the customer picker and the new
// customer sheet. They run later, whenever the panel asks, so what they capture must last until
// then: the clock is held by reference and has to outlive the panel's use of them.
void ZeltoConnectedRegisterWorkspace::bindSheets(ZeltoClock& clock, ZeltoThermalPrinter* printer)
{
    // The receipt's print, PDF and sending act for the operator selling when
    // the sheet opened; a program without a thermal printer offers no print.
    auto receipts = std::make_shared<ZeltoConnectedAccountReceipts>(m_account, m_documents);
    // Account and printer are held weakly because a sheet may be opened after either has gone. The
    // sheet then gets no receipt actions, or a null printer.
    const QPointer<ZeltoConnectedAccount> account(&m_account);
    const QPointer<ZeltoThermalPrinter> thermal(printer);
    const ZeltoConnectedScope scope = m_scope;
    m_salePanel->setCheckoutSheet(
        [&clock, receipts, account, thermal, scope](ZeltoConnectedSaleView& panel) -> QDialog* {
            // Made once for each opening of the sheet and then copied into the refresh below, so
            // the sheet keeps the same receipt actions however often the panel changes.
            std::optional<ZeltoConnectedReceiptActions> actions;
            if (account)
                actions.emplace(*account, receipts, scope);
            auto* sheet = new ZeltoConnectedSaleCheckout(checkoutInputs(panel, actions), clock, thermal.data(),
                                                         std::make_shared<ZeltoConnectedProofDialog>(), &panel);
            // The sheet is the context of this connection, so Qt drops it when the sheet is
            // destroyed and the plain pointer in the lambda is not used after that. The panel is
            // the sender, hence alive whenever the lambda runs. Each change rebuilds the whole set
            // of inputs, so a field added to checkoutInputs is refreshed without further wiring.
            QObject::connect(&panel, &ZeltoConnectedSaleView::changed, sheet,
                             [sheet, &panel, actions] { sheet->setInputs(checkoutInputs(panel, actions)); });
            return sheet;
        });
    m_salePanel->setCustomerPicker([&clock](const std::optional<ZeltoConnectedCheckoutCustomer>& selection,
                                            const auto& search, const auto& choose, QWidget* parent) -> QWidget* {
        // Without a search function there is nothing to pick from, and the panel receives no
        // picker at all.
        if (!search)
            return nullptr;
        return new ZeltoConnectedSaleCustomers(selection, search, choose, clock, parent);
    });
    // One administration value serves both the editor and the permission passed at the end of the
    // call. The permission is therefore read when the sheets are bound, not when the editor opens.
    const ZeltoConnectedDirectoryAdministration customers = directory();
    m_salePanel->setNewCustomerSheet(
        [customers](std::function<void(const ZeltoConnectedCheckoutCustomer&)> choose, QWidget* parent) -> QDialog* {
            // No existing customer is handed to the editor. The record it saves is converted to
            // the form the checkout uses before choose receives it, so the panel does not have to
            // know the directory's own type.
            return new ZeltoConnectedCustomerEditor(
                customers, std::nullopt,
                [choose](const ZeltoDirectoryCustomer& saved) { choose(saved.checkoutCustomer()); }, parent);
        },
        customers.canManageCustomers());
}

// Hands the order panel and the catalog a fresh picture of the sale, then brings the counter up to
// date. The values are read from the model now; the actions look the model up again when they run.
void ZeltoConnectedRegisterWorkspace::showSale()
{
    m_salePanel->setInputs(panelInputs());
    ZeltoConnectedCatalogView::Inputs catalog;
    catalog.currency = m_context.tenant.currencyCode;
    catalog.locale = m_context.tenant.locale;
    catalog.isActive = m_section == ZeltoSection::register_;
    catalog.focusRequest = m_state.searchFocusRequest;
    catalog.canAdd = m_sale->canEdit();
    catalog.quoteOnly = m_sale->quoteOnly();
    catalog.stockException = m_sale->stockException();
    catalog.stock = m_sale->availability();
    // The catalog is given its own cart lines even while a counter order is open, whereas
    // panelInputs() shows the counter's lines in that case.
    catalog.cartLines = m_sale->catalogLines();
    // The views can hold these actions longer than the model lives, so they capture it weakly and
    // pass through alive() on each use.
    const Sale sale(m_sale.get());
    catalog.add = [sale](const ZeltoConnectedProduct& product) { alive(sale).add(product); };
    catalog.addScanned = [sale](const ZeltoConnectedProduct& product, int64_t quantity) {
        alive(sale).add(product, quantity);
    };
    // This lambda is not a coroutine itself. The check for a living model happens when it is
    // called, and a cancellation is thrown there, not when the returned task is awaited.
    catalog.refreshStock = [sale](QStringList ids) { return alive(sale).refreshStock(std::move(ids)); };
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    catalog.openScannedOrder = [self](QString text) { return openScannedOrder(self, std::move(text)); };
    m_catalog->setInputs(std::move(catalog));
    showCounter();
}

// Builds the panel's inputs from scratch: a snapshot of the model's values and the actions over
// it. Actions on the sale throw ZeltoCancelled when the model is gone, while those on the
// workspace quietly do nothing when the workspace is gone. Optional actions are left empty when
// the model does not allow them at this moment, so the inputs must be rebuilt when that changes.
ZeltoConnectedSaleView::Inputs ZeltoConnectedRegisterWorkspace::panelInputs()
{
    const ZeltoConnectedSaleModel& model = *m_sale;
    const Sale sale(m_sale.get());
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    ZeltoConnectedSaleView::Inputs in;
    // An open counter order takes the place of the catalog cart in the panel; without one the cart
    // lines are shown.
    in.lines = model.counter() ? model.counter()->lines() : model.catalogLines();
    in.state = model.state();
    in.canEdit = model.canEdit();
    in.canQuote = model.canQuote();
    in.unavailableReason = model.unavailableReason();
    in.currencyCode = m_context.tenant.currencyCode;
    in.localeIdentifier = m_context.tenant.locale;
    in.terminalStatus = model.terminalStatus();
    in.pendingSale = model.pendingSale();
    in.catalogActive = m_section == ZeltoSection::register_;
    in.catalogRevision = m_state.catalogRevision;
    in.draftRevision = model.draftRevision();
    in.storedCustomer = model.draftCustomer();
    // The zone of the toolbar's clock: the company's, else the default branch zone.
    in.branchTimeZone = ZeltoTimeZone::branch(m_context.tenant.timezone.value_or(QString()));
    in.discount = model.discount();
    in.discountReason = model.discountReason();
    in.discountStatus = model.discountStatus();
    in.draftNote = model.draftNote();
    in.heldDrafts = model.heldDrafts();
    in.heldCounters = model.heldCounters();
    in.quoteOnly = model.quoteOnly();
    in.stockException = model.stockException();
    in.draftStorageError = model.draftStorageError();
    in.counterTitle = model.counterTitle();
    in.counterAllowsCustomer = model.counterAllowsCustomer();
    in.serveCustomer = model.serveCustomer();

    // Each action is the model's operation of the same meaning, its
    // arguments passed on; asynchronous ones hand back the model's own task.
    in.onSetQuantity = [sale](const QString& id, int64_t quantity) { alive(sale).setQuantity(id, quantity); };
    // Quotes without naming a customer. onQuoteForCustomer below reaches the overload that takes
    // an optional customer id.
    in.onQuote = [sale]() { return alive(sale).quote(); };
    in.onCharge = [sale](const QString& quoteID, int64_t received) { return alive(sale).charge(quoteID, received); };
    in.onReconcile = [sale]() { return alive(sale).reconcile(); };
    in.onSearchPending = [sale]() { return alive(sale).searchPending(); };
    in.onAbandonPending = [sale](const QString& reason) { alive(sale).abandonPending(reason); };
    in.onEndPendingSale = [sale] { alive(sale).endPendingSale(); };
    in.onLeaveUnpaid = [sale](const QString& reason) { return alive(sale).leaveUnpaid(reason); };
    in.onSearchCustomers = [sale](const QString& text) { return alive(sale).searchCustomers(text); };
    in.onLoadPaymentOptions = [sale]() { return alive(sale).paymentOptions(); };
    in.onUploadAttachment = [sale](ZeltoConnectedTransferAttachment attachment) {
        return alive(sale).uploadAttachment(std::move(attachment));
    };
    using Terminal = ZeltoConnectedSaleModel::TerminalAction;
    in.onCheckTerminal = [sale]() { return alive(sale).performTerminal(Terminal::check); };
    in.onPollTerminal = [sale]() { return alive(sale).performTerminal(Terminal::poll); };
    in.onCancelTerminal = [sale]() { return alive(sale).performTerminal(Terminal::cancel); };
    // Trying again is the model's send action once more; there is no separate retry action behind
    // it.
    in.onRetryTerminal = [sale]() { return alive(sale).performTerminal(Terminal::send); };
    // Goes through the workspace instead of calling done() on the model, so that the catalog
    // revision and the focus on the code row follow the end of the sale.
    in.onDone = [self] {
        if (self)
            self->finishSale();
    };
    // Stays empty when the model has nothing unsent that may be discarded. checkoutInputs() copies
    // the field as it is, so the checkout sheet finds it empty as well.
    if (model.canDiscardUnsent())
        in.onDiscardUnsent = [sale] { alive(sale).discardUnsent(); };
    in.onQuoteForCustomer = [sale](const std::optional<QString>& customerID) {
        return alive(sale).quote(customerID);
    };
    in.onCompletePayment = [sale](const QString& quoteID, const ZeltoConnectedCheckoutInput& input) {
        return alive(sale).submit(quoteID, input);
    };
    // Shares submit() with onCompletePayment; the extra terminal argument is what sets a terminal
    // payment apart from the others.
    in.onStartTerminal = [sale](const QString& quoteID, const ZeltoConnectedCheckoutInput& input,
                                const ZeltoConnectedTerminal& terminal) {
        return alive(sale).submit(quoteID, input, terminal);
    };
    in.onPreviewOrder = [sale](const std::optional<QString>& customerID) {
        return alive(sale).previewOrder(customerID);
    };
    in.onStoreCustomer = [sale](const std::optional<ZeltoConnectedCheckoutCustomer>& customer) {
        alive(sale).setCustomer(customer);
    };
    in.onEditLine = [sale](const QString& id, int64_t quantity, int64_t unitPriceCents,
                           const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment) {
        alive(sale).editLine(id, quantity, unitPriceCents, staffID, appointment);
    };
    in.onLoadServiceStaff = [sale]() { return alive(sale).serviceStaff(); };
    in.onApplyDiscount = [sale](const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason) {
        return alive(sale).applyDiscountJudged(discount, reason);
    };
    in.onRequestDiscount = [sale]() { return alive(sale).requestDiscount(); };
    in.discountMark = model.discountMark();
    in.onReadDiscountRules = [sale]() { return alive(sale).readDiscountRules(); };
    in.discountClient = m_discounts;
    in.registerEvents = m_events.get();
    in.onRemoveHeldCounter = [sale](const QString& id) { alive(sale).removeHeldCounter(id); };
    // A held table or kiosk order reopens in its panel.
    in.onOpenCounter = [self](const ZeltoConnectedHeldCounterOrder& order) {
        if (self)
            self->setCounterSheet(ZeltoConnectedCounterSheet::heldCounter(order));
    };
    in.onOpenQuotes = [self] {
        // Copies: the update hands the panel new inputs, which drops this
        // action while it runs.
        const QPointer<ZeltoConnectedRegisterWorkspace> workspace = self;
        if (!workspace)
            return;
        // The flag must be set before the section changes: showSection() reads it while building
        // the sales hub, both to choose the quotes tab and to decide whether a quote is composed
        // on entry.
        workspace->update([](State& state) { state.openQuotesOnEntry = true; });
        if (workspace && workspace->m_selectSection)
            workspace->m_selectSection(ZeltoSection::sales);
    };
    // Read once for the three actions below. While the counter may not be left, editing the
    // table's customer, pausing and leaving all stay empty.
    const bool canLeaveCounter = model.canLeaveCounter();
    // The table account as it is now: the panel reopens on this one.
    if (const std::optional<QString> table = model.serveAccountID(); table && canLeaveCounter)
        in.onEditServeCustomer = [self, account = *table] {
            if (self)
                self->setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(account));
        };
    if (canLeaveCounter) {
        in.onPauseCounter = [sale] { alive(sale).pauseCounter(); };
        in.onLeaveCounter = [sale] { alive(sale).leaveCounter(); };
    }
    in.onToggleStockException = [sale] { alive(sale).toggleStockException(); };
    in.onReloadDrafts = [sale] { alive(sale).restore(); };
    in.onPause = [sale] { alive(sale).pause(); };
    in.onResume = [sale](const QUuid& id) { alive(sale).resume(id); };
    in.onSaveNote = [sale](const QString& note) { alive(sale).saveNote(note); };
    in.onToggleQuoteOnly = [sale] { alive(sale).toggleQuoteOnly(); };
    in.onClearOrder = [sale] { alive(sale).clearOrder(); };
    in.draftQuote = model.draftQuote();
    return in;
}
