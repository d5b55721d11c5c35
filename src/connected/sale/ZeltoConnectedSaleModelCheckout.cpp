// The sale model's checkout: the quote held for it, the sale's notes, the
// charge and its payment options, and the end of a finished sale.
#include "connected/sale/ZeltoConnectedSaleModel.h"

#include <algorithm>

#include <QPointer>

#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/sale/ZeltoConnectedCheckoutPayment.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/ZeltoConnectedSaleModelParts.h"
#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using SaleError = ZeltoConnectedSaleError;
using Draft = ZeltoConnectedOrderDraft;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using ZeltoConnectedSaleModelParts::ensureAlive;
using ZeltoConnectedSaleModelParts::invalid;
using ZeltoConnectedSaleModelParts::randomUuid;
using ZeltoConnectedSaleModelParts::saleError;
using ZeltoConnectedSaleModelParts::uuidText;

// Highest cash received, in cents, that charge accepts for a sale with a total above zero, equal
// to 10,000,000,000.00; the bound itself still passes.
constexpr int64_t kLargestMoney = 1'000'000'000'000;

}  // namespace

// MARK: Notes

QString ZeltoConnectedSaleModel::appointmentText(const ZeltoDate& appointment) const
{
    return shownMoment(appointment.toDateTime());
}

// Builds two forms of the same notes: one text that goes into the sale request, and structured
// details for the receipt. An open counter order returns its own note at once, with no receipt
// details.
QCoro::Task<ZeltoConnectedSaleModel::SaleNotes> ZeltoConnectedSaleModel::saleNotes(ZeltoConnectedOwner owner)
{
    // The model can be destroyed while a coroutine is suspended, so every await here is followed
    // by ensureAlive before a member is touched again.
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_counter)
        co_return SaleNotes{m_counter->note(), std::nullopt};
    // Works on a copy, so the indexes gathered below stay valid even if the active draft is edited
    // while the staff list is being read.
    const Draft draft = m_drafts.active;
    std::vector<size_t> services;
    bool namesStaff = false;
    for (size_t i = 0; i < draft.lines.size(); ++i)
        if (draft.lines[i].serviceStaffID || draft.lines[i].serviceAppointment) {
            services.push_back(i);
            namesStaff = namesStaff || draft.lines[i].serviceStaffID.has_value();
        }
    std::vector<ZeltoConnectedServiceStaff> staff;
    // The staff list is needed only to turn ids into names; a draft with appointments alone skips
    // the request.
    if (namesStaff) {
        auto read = serviceStaff();
        staff = co_await read;
        ensureAlive(self);
    }
    QStringList noteLines;
    if (!draft.note.isEmpty())
        noteLines.push_back(draft.note);
    // The receipt keeps the draft's note apart from the service lines, while the request text
    // joins them all.
    Journal::ReceiptDetails details{draft.note, {}};
    for (const size_t index : services) {
        const Draft::Line& line = draft.lines[index];
        // Staff or an appointment on a product that is not a service is refused. The owner is
        // compared again because it may have changed during the staff read.
        if (!line.product.isService() || this->owner() != owner)
            throw ZeltoConnectedError::invalidScope();
        QStringList parts{line.product.name};
        std::optional<QString> responsible;
        if (line.serviceStaffID) {
            // A staff id chosen earlier may no longer be in the list just read; the sale then
            // stops and asks for a current person instead of sending an unknown name.
            const auto found = std::find_if(staff.begin(), staff.end(),
                                            [&](const auto& member) { return member.id == *line.serviceStaffID; });
            if (found == staff.end())
                throw ZeltoError::invalid(QStringLiteral("Elige un responsable vigente para %1.").arg(line.product.name));
            parts.push_back(QStringLiteral("Staff: ") + found->name);
            responsible = found->name;
        }
        if (line.serviceAppointment)
            parts.push_back(QStringLiteral("Cita: ") + appointmentText(*line.serviceAppointment));
        // One line per service, for example "Corte | Staff: Ana | Cita: ..."; parts that the line
        // does not have are left out.
        noteLines.push_back(parts.join(QStringLiteral(" | ")));
        // The index is the line's position in the draft, not among the services, so the second
        // entry of {1, 2} is stored as 2.
        details.services.push_back(
            {int64_t(index), responsible,
             line.serviceAppointment ? std::optional(line.serviceAppointment->toDateTime()) : std::nullopt});
    }
    SaleNotes notes{noteLines.join(QLatin1Char('\n')), std::nullopt};
    // The limit covers the whole joined text, separators included: 4,000 passes and 4,001 is
    // refused. A counter order's note returned earlier and is not measured here.
    if (notes.wire.size() > 4'000)
        throw invalid("Las notas y citas superan el largo de una sola orden.");
    // Without service lines the receipt details stay empty, even when the draft has a note; the
    // note still travels in the request text.
    if (!services.empty())
        notes.receipt = std::move(details);
    co_return notes;
}

// MARK: Quote

QCoro::Task<ZeltoConnectedSaleModel::FetchedQuote> ZeltoConnectedSaleModel::fetchQuote(
    std::vector<ZeltoConnectedSaleItem> items, std::optional<QString> customerID, ZeltoConnectedOwner owner)
{
    // Shared by quote, previewOrder and submit, so the same checks apply each time an order is
    // priced. It changes no busy flag, state or review; callers do that.
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // The copy keeps one counter order for the whole fetch, even if m_counter is replaced during
    // an await.
    const std::optional<CounterOrder> counter = m_counter;
    // A kiosk order is read again before pricing. It must still be claimed, have no order document
    // yet and match the request held in the checkout; otherwise it counts as changed and no quote
    // is requested.
    if (counter && counter->kiosk()) {
        const ZeltoConnectedKioskCheckout checkout = *counter->kiosk();
        auto read = kioskOrder(checkout.handoff, owner);
        const ZeltoConnectedKioskOrder order = co_await read;
        ensureAlive(self);
        if (order.status != ZeltoConnectedKioskOrder::Status::claimed || order.orderDocumentId ||
            !order.matchesRequest(checkout.order))
            throw ZeltoConnectedKioskReservationError::changed();
    }
    const std::optional<ZeltoConnectedServeHandoff> serve = counter ? counter->serveHandoff() : std::nullopt;
    const QByteArray body = ZeltoConnectedSaleWire::quoteRequest(items, customerID, serve);
    auto send = m_transport->saleQuote(body, owner);
    const ZeltoConnectedResponse reply = co_await send;
    ensureAlive(self);
    if (reply.status < 200 || reply.status > 299)
        throw ZeltoConnectedError::status(reply.status);
    // The approval id is taken from the raw reply first because parsing the quote needs it as an
    // input.
    const std::optional<QString> approvalID = serveDiscountApprovalID(reply.body, counter, owner);
    ZeltoConnectedSaleQuote quote = ZeltoConnectedSaleWire::quote(reply.body, items, serve, approvalID);
    // A quote without a hash is unusable: the hash is what the serve comparison below relies on.
    if (!quote.quoteHash || quote.quoteHash->isEmpty())
        throw saleError(SaleError::Case::invalidResponse);
    // A serve order was already prepared with a hash and a total. If the new quote differs in
    // either one, even by a cent, it is refused instead of replacing the prepared figures.
    if (counter && counter->serve()) {
        const ZeltoConnectedServePrepared& prepared = *counter->serve();
        if (*quote.quoteHash != prepared.quoteHash || quote.totalCents != prepared.precheck.totalCents)
            throw saleError(SaleError::Case::quoteChanged);
    }
    // The raw reply is returned beside the parsed quote because submit stores those exact bytes in
    // the journal entry and reads the serve approval from them again.
    co_return FetchedQuote{reply.body, std::move(quote)};
}

// Checks the active draft against fresh stock readings and throws on the first line that cannot be
// sold. Counter orders never reach it, since quote and submit call it only when no counter is
// open.
QCoro::Task<> ZeltoConnectedSaleModel::confirmStock(ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // Services and products without stock tracking are left out. The lines are copied because the
    // draft may change while the readings are fetched.
    std::vector<Draft::Line> tracked;
    for (const Draft::Line& line : m_drafts.active.lines)
        if (line.product.trackStock && !line.product.isService())
            tracked.push_back(line);
    if (tracked.empty())
        co_return;
    QStringList ids;
    for (const Draft::Line& line : tracked)
        ids.push_back(line.product.documentID);
    auto read = m_transport->saleStock(ids, owner);
    const Availability readings = co_await read;
    ensureAlive(self);
    // The readings are recorded before the loop, so they are kept even when a line is then
    // refused.
    recordStock(ids, readings);
    for (const Draft::Line& line : tracked) {
        // With the stock exception on, a line that asks for more than its stock needs a reading
        // that includes the reserved quantity. With stock 2 and quantity 5, a missing reading or
        // missing reservation figure refuses the sale; with stock 5 and quantity 5 this step is
        // skipped.
        if (stockException() && line.product.stock < line.quantity) {
            const auto found = readings.find(line.product.documentID);
            if (readings.empty() || found == readings.end() || !found->second.reservedQuantity)
                throw invalid("Confirma las reservas de inventario antes de vender sin existencias.");
        }
        // A limit equal to the quantity passes: limit 3 allows 3 and refuses 4.
        if (stockLimit(line.product, false) < line.quantity)
            throw saleError(SaleError::Case::stockExceeded);
    }
}

// Produces the review that charge and submit later work from. In order, it rules out a pending
// sale, reads the active shift, checks stock, prices the items and validates the sale discount,
// and only then stores the review.
QCoro::Task<> ZeltoConnectedSaleModel::quote(std::optional<QString> customerID)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // Thrown before the try block, so this refusal leaves the busy flag and the state as they
    // were.
    if (!canQuote())
        throw saleError(SaleError::Case::quoteRequired);
    setBusy(true);
    setState(ZeltoConnectedSaleState::quoting());
    try {
        const ZeltoConnectedOwner current = owner();
        // A sale still pending in the journal blocks new quotes for this owner until it is
        // settled, for example by done acknowledging its entry.
        if (openJournal().pending(current))
            throw saleError(SaleError::Case::pending);
        auto readShift = activeShift(current, std::nullopt);
        const ZeltoConnectedShift shift = co_await readShift;
        ensureAlive(self);
        if (!m_counter) {
            auto stock = confirmStock(current);
            co_await stock;
            ensureAlive(self);
        }
        const std::vector<ZeltoConnectedSaleItem> items = checkoutItems();
        std::optional<QString> customer = customerID;
        // For a serve account the account's own customer replaces the one passed in; if the
        // account has none, the quote goes without a customer.
        if (serveAccountID())
            customer = serveCustomer() ? std::optional(serveCustomer()->id) : std::nullopt;
        auto fetch = fetchQuote(items, customer, current);
        FetchedQuote fetched = co_await fetch;
        ensureAlive(self);
        auto validation = validatedSaleDiscount(items, current);
        const std::optional<QString> approvalID = co_await validation;
        ensureAlive(self);
        // The fresh random id names this quote: charge and submit refuse any other id. The shift,
        // customer and discount approval are stored so that submit can compare them again.
        Review review{uuidText(randomUuid()), shift.documentID, customer, items, std::move(fetched.quote), approvalID};
        // Must be taken before the next line moves the review away.
        const ZeltoConnectedSaleQuoteDisplay display = review.display();
        setReview(std::move(review));
        setState(ZeltoConnectedSaleState::quoted(display));
        setBusy(false);
    } catch (...) {
        // If the model is gone, only the exception goes on. Otherwise the state is restored from
        // the journal, which ends the quoting state, before the busy flag is cleared.
        if (self) {
            restoreFromJournal();
            setBusy(false);
            noteRefusal(std::current_exception());
        }
        throw;
    }
}

// Prices the order for display only. It sets no review, state or busy flag and reads neither shift
// nor stock, so nothing can be charged from its result.
QCoro::Task<ZeltoConnectedSaleQuoteDisplay> ZeltoConnectedSaleModel::previewOrder(std::optional<QString> customerID,
                                                                                  ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canQuote())
        throw saleError(SaleError::Case::quoteRequired);
    // The owner, the order's id, its kind and its items are remembered here and compared after the
    // await, to tell whether the price still belongs to what is open.
    const ZeltoConnectedOwner before = owner();
    const QUuid target = m_counter ? m_counterID : m_drafts.active.id;
    const bool counterOpen = m_counter.has_value();
    const std::vector<ZeltoConnectedSaleItem> items = checkoutItems();
    std::optional<QString> customer = customerID;
    if (serveAccountID())
        customer = serveCustomer() ? std::optional(serveCustomer()->id) : std::nullopt;
    auto fetch = fetchQuote(items, customer, before);
    const FetchedQuote fetched = co_await fetch;
    ensureAlive(self);
    token.throwIfCancelled();
    // The order on the screen may have changed while the service priced it.
    const bool current = canQuote() && owner() == before && m_counter.has_value() == counterOpen &&
                         (m_counter ? m_counterID : m_drafts.active.id) == target && checkoutItems() == items;
    // An outdated price ends as a cancellation rather than an error, since the order merely moved
    // on.
    if (!current)
        throw ZeltoCancelled();
    const std::optional<QString> draftCustomer =
        m_drafts.active.customer ? std::optional(m_drafts.active.customer->id) : std::nullopt;
    // The estimate is recorded only for a draft, and only when it was priced for the draft's own
    // customer. A draft without a customer previewed for customer X is shown but not recorded.
    if (!m_counter && m_draftStore && m_recordEstimate && draftCustomer == customerID) {
        // Recording is optional: a standard exception from it is dropped and the preview is still
        // returned.
        try {
            m_recordEstimate(before, m_drafts.active, fetched.quote, items, now());
        } catch (const std::exception&) {
        }
    }
    // A throwaway review with empty shift, customer and approval, built just to get its display.
    // It never becomes m_review, so its id cannot be used to charge.
    Review shown{uuidText(randomUuid()), {}, {}, items, fetched.quote, {}};
    co_return shown.display();
}

// MARK: End of sale

void ZeltoConnectedSaleModel::done()
{
    // Acts only on a finished sale that shows its receipt; in any other state, or while busy, the
    // call does nothing.
    if (m_busy || m_state.kind() != ZeltoConnectedSaleState::Case::receipt)
        return;
    try {
        const ZeltoConnectedOwner current = owner();
        const Journal journal = openJournal();
        const std::optional<Journal::Entry> entry = journal.pending(current);
        // The journal, not the screen, decides whether the sale is finished: an entry without a
        // receipt is not closed.
        if (!entry || !entry->receipt())
            throw saleError(SaleError::Case::unverified);
        // The stored request body is decoded to learn which kind of order was sold, so the cleanup
        // follows what was sent and not what is open now.
        const ZeltoConnectedSaleCreateRequest intent =
            ZeltoConnectedSaleWire::intent(entry->body(), entry->stockException());
        const auto& serve = intent.serveHandoff;
        const auto& kiosk = intent.kioskHandoff;
        bool settledHeld = false;
        if (!serve && !kiosk) {
            // The active draft is replaced only if it is the one that was sold. If another draft
            // has become active since, it is left alone.
            if (entry->draftID() == m_drafts.active.id) {
                ZeltoConnectedOrderDrafts copy = m_drafts;
                copy.active = freshDraft();
                saveDrafts(std::move(copy), true);
            }
        } else if (serve && !serve->portion && !serve->fixedAmountCents) {
            // Reached only for a serve sale with neither a portion nor a fixed amount. A partial
            // payment keeps its held order so that the rest can still be charged.
            const std::vector<ZeltoConnectedHeldCounterOrder> held = heldCounters();
            std::vector<ZeltoConnectedHeldCounterOrder> kept;
            for (const ZeltoConnectedHeldCounterOrder& order : held)
                if (!(order.kind == ZeltoConnectedHeldCounterOrder::Kind::serve && order.reference == serve->accountId))
                    kept.push_back(order);
            // A shorter list means something was removed; otherwise there is nothing to save.
            if (kept.size() != held.size()) {
                ZeltoConnectedOrderDrafts copy = m_drafts;
                copy.heldCounters = std::move(kept);
                saveDrafts(std::move(copy), true);
                settledHeld = true;
            }
        }
        // A held kiosk order is dropped only once nothing remains to be paid: 0 removes it by its
        // folio, while 500 cents outstanding keeps it.
        if (!settledHeld && kiosk && entry->receipt()->remainingCents == 0 && m_counter && m_counter->kiosk()) {
            const QString folio = m_counter->kiosk()->order.folio;
            const std::vector<ZeltoConnectedHeldCounterOrder> held = heldCounters();
            std::vector<ZeltoConnectedHeldCounterOrder> kept;
            for (const ZeltoConnectedHeldCounterOrder& order : held)
                if (!(order.kind == ZeltoConnectedHeldCounterOrder::Kind::kiosk && order.reference == folio))
                    kept.push_back(order);
            if (kept.size() != held.size()) {
                ZeltoConnectedOrderDrafts copy = m_drafts;
                copy.heldCounters = std::move(kept);
                saveDrafts(std::move(copy), true);
            }
        }
        // Acknowledged only after the drafts are saved. If a save throws, the entry is not
        // acknowledged and the receipt state stays, so done can be called again.
        journal.acknowledge(*entry);
        // The counter order is closed after any serve or kiosk sale, even a partial one whose held
        // order was kept.
        if (serve || kiosk)
            setCounter(std::nullopt);
        setUnavailableReason(std::nullopt);
        setReview(std::nullopt);
        setTerminalStatus(std::nullopt);
        setState(ZeltoConnectedSaleState::editing());
    } catch (const std::exception& error) {
        // Errors are shown as the unavailable reason instead of thrown, and the state is left on
        // the receipt.
        setUnavailableReason(ZeltoDescribedError::shown(error));
    }
}

// MARK: Submission

ZeltoConnectedTerminalTransport* ZeltoConnectedSaleModel::terminalTransport() const
{
    // Gives null when the transport does not also implement the terminal interface; callers pass
    // that null on as it is.
    return dynamic_cast<ZeltoConnectedTerminalTransport*>(m_transport);
}

// True only for a serve counter order; a kiosk order or a plain draft gives false.
bool ZeltoConnectedSaleModel::tableService() const
{
    return m_counter && m_counter->serve();
}

// Wraps activeShift for callers that need only its check: the shift itself is dropped, and a
// failure reaches the caller through the await.
QCoro::Task<> ZeltoConnectedSaleModel::requireShift(ZeltoConnectedOwner owner, std::optional<QString> expected)
{
    auto reading = activeShift(std::move(owner), std::move(expected));
    co_await reading;
}

ZeltoConnectedSaleContext ZeltoConnectedSaleModel::saleContext(Journal journal, ZeltoCancelToken token)
{
    // The steps run while this model awaits them; a model closed meanwhile
    // ends them as cancelled.
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // The callbacks below go through this instead of capturing the model directly, so one that
    // runs after the model closed throws rather than using a dead pointer.
    const auto alive = [self] {
        ensureAlive(self);
        return self.data();
    };
    ZeltoConnectedSaleContext context;
    context.transport = m_transport;
    context.terminal = terminalTransport();
    context.journal = std::move(journal);
    context.token = std::move(token);
    context.authorizeCash = m_authorizeCash;
    context.activeShift = [alive](ZeltoConnectedOwner owner, std::optional<QString> expected) {
        return alive()->requireShift(std::move(owner), std::move(expected));
    };
    context.recoverCounterOrder = [alive](ZeltoConnectedSaleCreateRequest intent, Journal::Entry entry) {
        return alive()->recoverCounterOrder(std::move(intent), std::move(entry));
    };
    context.verifyCounterSettlement = [alive](ZeltoConnectedSaleCreateRequest intent, Journal::Entry entry,
                                              QString orderID) {
        return alive()->verifyCounterSettlement(std::move(intent), std::move(entry), std::move(orderID));
    };
    // Unlike the other callbacks this one skips quietly when the model is gone, as there is no
    // screen left to update.
    context.presentTerminal = [self](const Journal::Entry& entry, std::optional<Phase> phase,
                                     std::optional<QString> message) {
        if (self)
            self->presentTerminal(entry, phase, std::move(message));
    };
    return context;
}

// Runs the finishing steps for an entry already in the journal and publishes the outcome. It does
// not touch the busy flag and lets exceptions through; submit handles both.
QCoro::Task<> ZeltoConnectedSaleModel::finishPrepared(Journal::Entry entry, Journal journal, bool allowRetry,
                                                      TerminalAction action, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    auto finishing =
        ZeltoConnectedSaleFinish::finish(saleContext(std::move(journal), std::move(token)), std::move(entry), allowRetry, action);
    const ZeltoConnectedSaleOutcome outcome = co_await finishing;
    ensureAlive(self);
    publish(outcome.entry, outcome.phase, outcome.message);
}

// The cash-only way into submit: it turns one received amount into a payment input, using the
// total and customer of the current review.
QCoro::Task<> ZeltoConnectedSaleModel::charge(QString quoteID, int64_t receivedCents, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!m_review || m_review->id != quoteID)
        throw saleError(SaleError::Case::quoteRequired);
    const int64_t total = m_review->quote.totalCents;
    ZeltoConnectedCheckoutInput input{ZeltoConnectedCheckoutMethod::cash, {}, m_review->customerID};
    if (total > 0) {
        // For a total of 12,500 cents, receiving 20,000 gives a part with 12,500 applied and
        // 20,000 received, while 12,499 is refused.
        if (receivedCents < total || receivedCents > kLargestMoney)
            throw saleError(SaleError::Case::cashInsufficient);
        input.parts.push_back({ZeltoConnectedCheckoutTender::cash, total, receivedCents, std::nullopt, std::nullopt});
    } else if (receivedCents != 0) {
        // A zero total sends no payment parts at all, so any received amount would have nowhere to
        // go.
        throw invalid("Para una venta de importe cero, deja el efectivo recibido en cero.");
    }
    auto submission = submit(quoteID, std::move(input), std::nullopt, std::move(token));
    co_await submission;
    ensureAlive(self);
}

// Checks everything again that may have changed since the quote, writes the sale to the journal,
// and then finishes it. A mismatch on the way stops the sale before an entry exists.
QCoro::Task<> ZeltoConnectedSaleModel::submit(QString quoteID, ZeltoConnectedCheckoutInput input,
                                              std::optional<ZeltoConnectedTerminal> terminal, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // These refusals come before the try block, so a second call during a running sale cannot
    // reset that sale's state or busy flag.
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    if (!m_review || m_review->id != quoteID || m_review->customerID != input.customerID)
        throw saleError(SaleError::Case::quoteRequired);
    if (m_state.kind() != ZeltoConnectedSaleState::Case::quoted)
        throw saleError(SaleError::Case::quoteRequired);
    // Copied because m_review may be replaced during the awaits; all later comparisons use the
    // quote the user accepted.
    const Review review = *m_review;
    setBusy(true);
    setState(ZeltoConnectedSaleState::charging(review.display()));
    try {
        // The journal dates every sale; a date before 1970 cannot be kept.
        if (now().toMSecsSinceEpoch() <= 0)
            throw invalid("La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del sistema antes de "
                          "cobrar.");
        const ZeltoConnectedOwner current = owner();
        const Journal journal = openJournal();
        if (journal.pending(current))
            throw saleError(SaleError::Case::pending);
        m_authorizeCash(current);
        // Requires the shift the quote was made in, not just any active one.
        auto firstShift = activeShift(current, review.shiftID);
        co_await firstShift;
        ensureAlive(self);
        // The payment is checked against the accepted total first; the comparison of fresh and
        // accepted quotes below keeps that total valid.
        auto normalize = ZeltoConnectedCheckoutPayment::normalizedPayment(
            m_transport, terminalTransport(), input, review.quote.totalCents, current, terminal, tableService(),
            m_scope.branchID);
        const ZeltoConnectedSalePaymentInput payment = co_await normalize;
        ensureAlive(self);
        // True when the active draft is being sold and no counter order is open; it decides the
        // stock check, the revision check and the entry's draft id.
        const bool working = !m_counter.has_value();
        if (working) {
            auto stock = confirmStock(current);
            co_await stock;
            ensureAlive(self);
        }
        auto fetch = fetchQuote(review.items, input.customerID, current);
        const FetchedQuote fresh = co_await fetch;
        ensureAlive(self);
        // The whole quote is compared, not just the total, so a change in its other compared
        // contents also sends the user back to a new quote.
        if (fresh.quote != review.quote)
            throw saleError(SaleError::Case::quoteChanged);
        // The shift and cash authorization are checked a second time because payment, stock and
        // pricing each awaited, and either could have changed meanwhile.
        auto secondShift = activeShift(current, review.shiftID);
        co_await secondShift;
        ensureAlive(self);
        m_authorizeCash(current);
        token.throwIfCancelled();
        auto validation = validatedSaleDiscount(review.items, current);
        const std::optional<QString> saleApproval = co_await validation;
        ensureAlive(self);
        if (saleApproval != review.saleDiscountApprovalID)
            throw saleError(SaleError::Case::quoteChanged);
        const std::optional<CounterOrder> counter = m_counter;
        const std::optional<QString> serveApproval = serveDiscountApprovalID(fresh.data, counter, current);
        const std::optional<ZeltoConnectedServeHandoff> serve = counter ? counter->serveHandoff() : std::nullopt;
        if (serve)
            ZeltoConnectedSaleWire::quote(fresh.data, review.items, serve, serveApproval);
        Journal::PaymentPlan plan;
        const std::string_view method = rawValue(input.method);
        plan.method = QString::fromLatin1(method.data(), qsizetype(method.size()));
        plan.cashAppliedCents = payment.cashAmountCents();
        // Credit is not money received now. For a total of 10,000 with 4,000 in cash and 6,000 on
        // credit, paidNow is 4,000 and remainingCents is 6,000.
        int64_t paidNow = 0;
        for (const ZeltoConnectedSalePaymentPart& part : payment.parts)
            if (part.method != ZeltoConnectedSalePaymentMethod::credit)
                paidNow += part.amountCents;
        plan.remainingCents = fresh.quote.totalCents - paidNow;
        // Only the card part is planned for the terminal; cash or other parts of a mixed payment
        // are not included in its amount.
        if (terminal)
            plan.terminal = Journal::Terminal{rawValue(terminal->provider), terminal->key, terminal->label,
                                              payment.cardAmountCents(), std::nullopt, false, std::nullopt, false, false};
        auto notesTask = saleNotes(current);
        const SaleNotes notes = co_await notesTask;
        ensureAlive(self);
        token.throwIfCancelled();
        // Refuses the sale if the stored drafts have another revision than the ones in memory. It
        // comes after the last await before prepare, so no other work on this thread can slip in
        // between.
        if (working && m_draftStore && m_draftStore(current).load().revision != m_drafts.revision)
            throw ZeltoConnectedOrderDraftStore::Failure(ZeltoConnectedOrderDraftStore::Failure::Case::conflictingEdit);
        const bool outOfStock = stockException();
        Journal::Preparation preparation;
        // This is the id done compares with the active draft to decide whether to replace it.
        preparation.draftID = working ? m_drafts.active.id : m_counterID;
        preparation.owner = current;
        preparation.shiftID = review.shiftID;
        preparation.totalCents = fresh.quote.totalCents;
        preparation.receivedCents = payment.cashReceivedCents();
        preparation.quoteResponse = fresh.data;
        preparation.paymentPlan = plan;
        preparation.stockException = outOfStock;
        preparation.receiptDetails = notes.receipt;
        preparation.operatorName = m_transport->saleOperatorName();
        const std::optional<ZeltoConnectedKioskHandoff> kiosk = counter ? counter->kioskHandoff() : std::nullopt;
        // Builds the request around the key it is given. It captures locals by reference, so it
        // must not be called once this block has ended.
        preparation.makeBody = [&](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest({.items = review.items,
                                                          .quote = fresh.quote,
                                                          .payment = payment,
                                                          .terminalCardCents = plan.terminal ? plan.terminal->amountCents : 0,
                                                          .notes = notes.wire,
                                                          .idempotencyKey = key,
                                                          .serve = serve,
                                                          .kiosk = kiosk,
                                                          .serveDiscountApprovalID = serveApproval,
                                                          .allowOutOfStock = outOfStock,
                                                          .saleDiscountApprovalID = saleApproval});
        };
        // The entry is written before any finishing step runs, so a failure afterwards leaves a
        // record from which the catch block can restore the state.
        const Journal::Entry entry = journal.prepare(preparation);
        // A sale with a terminal starts by sending to it; the others only check. Retrying is off
        // for this first attempt.
        auto finish =
            finishPrepared(entry, journal, false, terminal ? TerminalAction::send : TerminalAction::check, token);
        co_await finish;
        ensureAlive(self);
        setBusy(false);
    } catch (...) {
        // After prepare, the restored state may reflect the new entry rather than the old quote,
        // so a failed call does not by itself mean that nothing was recorded.
        if (self) {
            restoreFromJournal();
            setBusy(false);
            noteRefusal(std::current_exception());
        }
        throw;
    }
}

// MARK: Checkout payment and recovery

QCoro::Task<ZeltoConnectedCheckoutOptions> ZeltoConnectedSaleModel::paymentOptions()
{
    // Whether a serve order is open is read at the time of the call; options loaded earlier do not
    // follow a later change of counter.
    auto loading = ZeltoConnectedCheckoutPayment::paymentOptions(m_transport, terminalTransport(), m_scope, tableService());
    co_return co_await loading;
}

QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> ZeltoConnectedSaleModel::searchCustomers(QString query)
{
    // Neither checks nor sets the busy flag or the review, so a search can run while a quote is on
    // screen.
    auto searching = ZeltoConnectedCheckoutPayment::searchCustomers(m_transport, m_scope, std::move(query));
    co_return co_await searching;
}

QCoro::Task<int64_t> ZeltoConnectedSaleModel::uploadAttachment(ZeltoConnectedTransferAttachment attachment)
{
    // Uploads on its own, apart from any sale: the returned number is not stored here, so the
    // caller has to keep it.
    auto uploading = ZeltoConnectedCheckoutPayment::uploadAttachment(m_transport, m_scope, std::move(attachment));
    co_return co_await uploading;
}
