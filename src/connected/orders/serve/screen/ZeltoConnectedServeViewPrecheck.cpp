// The table screen's pre-check: whether it still matches the table, the
// hand-off to checkout, and its PDF and printed ticket.
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"

#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"
#include "connected/orders/serve/screen/ZeltoConnectedServePrecheckPDF.h"
#include "connected/orders/serve/screen/ZeltoServeFailure.h"
#include "domain/ZeltoError.h"
#include "printing/ZeltoConnectedPDFSheet.h"

using View = ZeltoConnectedServeView;

namespace {

// These are UTF-8 bytes, some with accented letters as in "cambió", so they become text through
// QString::fromUtf8; read as Latin-1 the accents would be garbled.
const char* const kChanged = "Actualiza la cuenta y vuelve a calcular la precuenta.";
const char* const kChangedForPrint = "La mesa o la precuenta cambió. Actualízala antes de imprimir.";
const char* const kChangedForPDF = "La mesa o la precuenta cambió. Actualízala antes de abrir el PDF.";
const char* const kPrinterChanged = "Cambió el destino de impresión o la precuenta. Verifica la mesa y la impresora.";

}  // namespace

// MARK: Pre-check

bool View::isCurrent(const ZeltoConnectedServePrepared& prepared) const
{
    // Equality with the shown preview is not enough: the options may differ from those it was made
    // with, or the selected account may have moved on. A pre-check made at revision 7 is no longer
    // current once that account is at 8. Where there are no receipt actions, their check is passed
    // over.
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    return m_state.preview == prepared && m_state.previewOptions == m_state.options && account
        && account->accountId == prepared.handoff.accountId && account->revision == prepared.handoff.revision
        && !account->hasPendingTerminal() && (!m_inputs.receiptActions || m_inputs.receiptActions->isCurrent());
}

bool View::hasRequiredApproval(const ZeltoConnectedServePrepared& prepared) const
{
    // A pre-check that needs no approval passes with neither client nor grant. Otherwise the grant
    // is weighed against this quote, the client's owner and the present time, so an earlier yes
    // must not be kept for later use.
    if (!prepared.precheck.discountRequiresApproval)
        return true;
    if (!m_inputs.discountClient || !m_state.discountGrant)
        return false;
    return m_state.discountGrant->applies(prepared.quoteResponse, prepared.handoff, m_inputs.discountClient->owner(),
                                          m_clock.now());
}

void View::continueToCheckout(const ZeltoConnectedServePrepared& prepared)
{
    // Repeats the comparisons of isCurrent without the receipt actions, and adds three conditions:
    // the account is the one checkout is bound to, if it is bound; a required approval is held;
    // and there is a callback to receive the hand-off.
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    const bool fits = m_state.preview == prepared && m_state.previewOptions == m_state.options && account
        && account->accountId == prepared.handoff.accountId && account->revision == prepared.handoff.revision
        && (!m_inputs.checkoutAccountID || *m_inputs.checkoutAccountID == account->accountId)
        && !account->hasPendingTerminal() && hasRequiredApproval(prepared) && m_inputs.onCheckout;
    if (!fits) {
        update([](State& state) { state.previewError = QString::fromUtf8(kChanged); });
        return;
    }
    // The pre-check as shown, with the approval the screen holds now.
    ZeltoConnectedServePrepared handed = prepared;
    handed.discountGrant = m_state.discountGrant;
    try {
        m_inputs.onCheckout(handed);
    } catch (...) {
        const QString message = ZeltoServeFailure::text(std::current_exception());
        update([&](State& state) { state.previewError = message; });
        return;
    }
    // Reached only when onCheckout returned without throwing. After an exception the screen stays
    // open with the message, so the hand-off can be tried again.
    accept();
}

// Reads the account again, prepares the pre-check a second time from the same recipe and returns
// the fresh account only if the result equals what is shown. Both arguments are taken by value
// because the copies live in the coroutine's frame, where they outlast every suspension.
QCoro::Task<ZeltoServeAccount> View::validatedPrecheck(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    const auto changed = [] { return ZeltoError::invalid(QString::fromUtf8(kChangedForPrint)); };
    if (!self || !self->isCurrent(prepared) || !self->m_state.previewRecipe)
        throw changed();
    // Copied before the first co_await, so a change to the screen's state meanwhile cannot leak
    // into the second calculation.
    const PreviewJob recipe = *self->m_state.previewRecipe;
    const ZeltoConnectedServeClient client = self->client();
    auto reading = client.accounts(prepared.handoff.accountId);
    const ZeltoServeAccounts answer = co_await reading;
    // The screen can be destroyed while the coroutine is suspended, so self is tested first after
    // each co_await, before anything is read through it.
    if (!self || !answer.enabled || answer.accounts.empty())
        throw changed();
    const ZeltoServeAccount fresh = answer.accounts.front();
    if (fresh.revision != prepared.handoff.revision || fresh.hasPendingTerminal() || !self->isCurrent(prepared))
        throw changed();
    auto preparing = client.prepare(fresh, recipe.selection, recipe.tip, recipe.discount, recipe.options.customer);
    const ZeltoConnectedServePrepared again = co_await preparing;
    // An unchanged revision is not taken as proof. If the total now came to 11500 cents where the
    // screen shows 11600, the pre-checks would differ and the call would throw.
    if (!self || !self->isCurrent(prepared) || again.precheck != prepared.precheck || again.quoteHash != prepared.quoteHash
        || again.handoff != prepared.handoff)
        throw changed();
    if (again.precheck.discountRequiresApproval) {
        // The approval is read again too: the grant goes with what the
        // service says of it now.
        const auto unavailable = [] {
            return ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::approvalUnavailable);
        };
        // Holding a shared pointer of its own keeps the client alive through the refresh, even if
        // the screen goes away meanwhile.
        const std::shared_ptr<ZeltoConnectedServeDiscountClient> discounts = self->m_inputs.discountClient;
        if (!discounts || !self->m_state.discountGrant || !self->hasRequiredApproval(again))
            throw unavailable();
        const ZeltoConnectedServeDiscountQuote quote = ZeltoConnectedServeDiscountQuote::make(again.quoteResponse, again.handoff);
        const std::optional<ZeltoConnectedServeDiscountApproval> tracked = discounts->tracked(quote);
        // The tracked approval must be the very document behind the held grant; another approval
        // for the same quote does not count.
        if (!tracked || tracked->documentId != self->m_state.discountGrant->approval().documentId)
            throw unavailable();
        auto refreshing = discounts->refresh(*tracked, quote);
        const ZeltoConnectedServeDiscountApproval refreshed = co_await refreshing;
        // With the screen gone there is nowhere to show a message; printPrecheck catches
        // ZeltoCancelled silently.
        if (!self)
            throw ZeltoCancelled();
        const std::optional<ZeltoConnectedServeDiscountGrant> renewed = discounts->grant(quote, refreshed);
        // The renewed grant replaces the held one only if it applies at this moment. Otherwise the
        // held one is dropped, so hasRequiredApproval refuses a pre-check that needs approval
        // until another grant is set.
        if (self->isCurrent(prepared) && renewed
            && renewed->applies(again.quoteResponse, again.handoff, discounts->owner(), self->m_clock.now())) {
            self->update([&](State& state) { state.discountGrant = renewed; });
        } else {
            self->update([](State& state) { state.discountGrant.reset(); });
            throw unavailable();
        }
    }
    co_return fresh;
}

QCoro::Task<> View::preparePDF(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    if (!self || self->working() || !self->isCurrent(prepared) || !self->selectedAccount())
        co_return;
    // Taken before the first co_await, since the selection may be different by the time the
    // business data arrives.
    const QString table = self->selectedAccount()->tableName;
    self->beginDocument();
    std::optional<QString> failure;
    try {
        std::optional<ZeltoThermalTicket::ConnectedBusiness> business;
        if (self->m_inputs.receiptActions) {
            const ZeltoConnectedReceiptActions actions = *self->m_inputs.receiptActions;
            auto reading = actions.business(actions.currentOwner(), true, true, true);
            business = co_await reading;
        }
        if (!self)
            co_return;
        // Loading the business data may have suspended this coroutine, so the check made on entry
        // is repeated before the document is built.
        if (!self->isCurrent(prepared))
            throw ZeltoError::invalid(QString::fromUtf8(kChangedForPDF));
        ZeltoConnectedDocument document = ZeltoConnectedServePrecheckPDF::make(
            prepared.precheck, self->m_state.previewOptions && self->m_state.previewOptions->mode == Mode::amount, table,
            self->m_inputs.branchName, self->m_state.previewMethod, business,
            [view = self.data()](int64_t cents) { return view->money(cents); }, self->m_clock.now());
        // Printing from the sheet asks again that the pre-check is current.
        const QPointer<View> screen = self;
        // The sheet can call these two functions long after this coroutine has ended. They
        // therefore hold a QPointer and their own copy of the pre-check, and the first answers
        // false once the screen is destroyed.
        auto* sheet = new ZeltoConnectedPDFSheet(
            std::move(document),
            [screen, prepared] { return screen && screen->isCurrent(prepared) && screen->hasRequiredApproval(prepared); },
            [screen, prepared]() -> QCoro::Task<> {
                auto validating = validatedPrecheck(screen, prepared);
                co_await validating;
            },
            self);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        self->m_document = sheet;
        self->m_state.showingDocument = true;
        // With self as the context object, Qt drops the connection when the screen is destroyed.
        QObject::connect(sheet, &QDialog::finished, self, [screen] {
            if (screen)
                screen->update([](State& state) { state.showingDocument = false; });
        });
        // open() returns at once, so endDocument runs below while the sheet is still showing;
        // showingDocument stays true until the sheet finishes.
        sheet->open();
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        failure = ZeltoServeFailure::text(std::current_exception());
    }
    if (self)
        self->endDocument(failure);
}

QCoro::Task<> View::printPrecheck(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    // This path sends the ticket bytes to the printer itself, so the system route is turned away,
    // as is a printer already busy.
    if (!self || self->working() || !self->isCurrent(prepared) || !self->m_printer || !self->m_inputs.receiptActions
        || self->m_printer->configuration().route == ZeltoPrinterConfiguration::Route::system || self->m_printer->isBusy())
        co_return;
    self->beginDocument();
    // One copy of the configuration serves the logo choice, the ticket layout and the later
    // comparison, so a ticket laid out for one printer setup is not sent to another.
    const ZeltoPrinterConfiguration snapshot = self->m_printer->configuration();
    std::optional<QString> failure;
    try {
        const ZeltoConnectedReceiptActions actions = *self->m_inputs.receiptActions;
        auto reading = actions.business(actions.currentOwner(), true, true, snapshot.supportsRasterLogo());
        const ZeltoThermalTicket::ConnectedBusiness business = co_await reading;
        // Validated after the business data is read, so that no other wait falls between the
        // service's answer and the sending of the ticket.
        auto validating = validatedPrecheck(self, prepared);
        const ZeltoServeAccount fresh = co_await validating;
        if (!self)
            co_return;
        ZeltoThermalTicket::Precheck ticket;
        const bool byAmount = self->m_state.previewOptions && self->m_state.previewOptions->mode == Mode::amount;
        for (const auto& line : prepared.precheck.lines)
            ticket.lines.push_back({ZeltoConnectedServePrecheckPDF::lineText(line, byAmount), line.totalCents});
        ticket.subtotalCents = prepared.precheck.subtotalCents;
        ticket.taxCents = prepared.precheck.taxCents;
        ticket.tipCents = prepared.precheck.tipCents;
        ticket.totalCents = prepared.precheck.totalCents;
        ticket.discountCents = prepared.precheck.discountCents;
        ticket.remainingCents = prepared.precheck.remainingCents;
        const QByteArray data = ZeltoThermalTicket::servePrecheck(ticket, fresh.tableName, self->m_state.previewMethod,
                                                                  business, snapshot.thermal, self->m_clock.now());
        // The waits above leave time for the printer to be reconfigured, removed or given another
        // job. Nothing suspends between this check and send.
        if (!self->m_printer || !(self->m_printer->configuration() == snapshot) || self->m_printer->isBusy()
            || !self->isCurrent(prepared))
            throw ZeltoError::invalid(QString::fromUtf8(kPrinterChanged));
        auto sending = self->m_printer->send(data);
        const ZeltoThermalPrinter::Outcome outcome = co_await sending;
        // The outcome is kept in the state as it is, whatever it says; only an exception ends up
        // in previewError.
        if (self)
            self->m_state.ticketOutcome = outcome;
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        failure = ZeltoServeFailure::text(std::current_exception());
    }
    if (self)
        self->endDocument(failure);
}

void View::beginDocument()
{
    // Must be paired with endDocument on each path where the screen survives, because reject()
    // refuses to close while preparingDocument is set.
    update([](State& state) {
        state.preparingDocument = true;
        state.previewError.reset();
    });
}

void View::endDocument(const std::optional<QString>& failure)
{
    // Without a failure previewError is left alone, as beginDocument has already cleared the
    // earlier one.
    update([&](State& state) {
        state.preparingDocument = false;
        if (failure)
            state.previewError = failure;
    });
}

void View::reject()
{
    // QDialog sends Escape and the window's close button through reject(), so neither closes the
    // screen while a document is being prepared.
    if (m_state.preparingDocument)
        return;
    QDialog::reject();
}
