/*
 * Keeps the observable state of a register's sale, answers what the screen may do with it, and
 * takes over table and kiosk orders for charging. The setters store a value and then emit its
 * signal, while derived values are worked out from the stored ones at each call. A counter order
 * enters through beginServe or beginKiosk, which first pass counterOwner's checks; while it is
 * set, it stands in for the working order in lines() and canQuote(). A sale step comes back as a
 * journal entry through publish, which shows either its receipt or its card-terminal panel.
 * Coroutines that wait for the service check that the model still exists before they touch it
 * again.
 */
#include "connected/sale/ZeltoConnectedSaleModel.h"

#include <algorithm>

#include <QPointer>

#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/ZeltoConnectedSaleCashCheck.h"
#include "connected/sale/ZeltoConnectedSaleModelParts.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using SaleError = ZeltoConnectedSaleError;
using Draft = ZeltoConnectedOrderDraft;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using ZeltoConnectedSaleModelParts::ensureAlive;
using ZeltoConnectedSaleModelParts::randomUuid;
using ZeltoConnectedSaleModelParts::saleError;

// Whether the kiosk order is the one this register and operator reserved.
void validateKiosk(const ZeltoConnectedKioskOrder& order, const ZeltoConnectedKioskHandoff& handoff,
                   const ZeltoConnectedOwner& owner)
{
    // Register, branch, operator and claim must all agree. The claim is tested before it is
    // dereferenced, so an unclaimed order fails here like one held by another register.
    const bool ours = order.documentId == handoff.documentId &&
                      order.branchDocumentId == owner.destination.branchId &&
                      handoff.registerDocumentId == owner.destination.registerId && order.claim &&
                      order.claim->claimId == handoff.claimId && order.claim->actorId == owner.destination.userId &&
                      order.claim->registerDocumentId == handoff.registerDocumentId;
    if (!ours)
        throw ZeltoConnectedKioskReservationError(ZeltoConnectedKioskReservationError::Case::belongsToAnotherRegister);
}

// Stores the value only when it differs and answers whether it did. The setters emit on true,
// which keeps an equal write from waking the listeners.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

}  // namespace

// MARK: Counter order

std::vector<ZeltoConnectedSaleItem> ZeltoConnectedSaleModel::CounterOrder::items() const
{
    // The variant holds one of the two kinds, so when serve() is null kiosk() is not, and it can
    // be dereferenced without a further test. The other members of this class rely on the same
    // rule.
    return serve() ? serve()->lines : kiosk()->items;
}

std::vector<ZeltoConnectedSaleLine> ZeltoConnectedSaleModel::CounterOrder::lines() const
{
    if (const auto* kioskOrder = kiosk())
        return kioskOrder->lines;
    std::vector<ZeltoConnectedSaleLine> result;
    for (const ZeltoServePrecheck::Line& line : serve()->precheck.lines) {
        ZeltoConnectedSaleLine shown;
        shown.id = QStringLiteral("serve-") + QString::number(line.id);
        shown.name = line.named();
        shown.quantity = line.quantity;
        shown.lineTotalCents = line.totalCents;
        // An article's rest, like a part by amount, is its amount.
        shown.byAmount = serve()->handoff.fixedAmountCents.has_value() || (line.rest && line.quantity == 1);
        result.push_back(std::move(shown));
    }
    return result;
}

std::optional<ZeltoConnectedServeHandoff> ZeltoConnectedSaleModel::CounterOrder::serveHandoff() const
{
    return serve() ? std::optional(serve()->handoff) : std::nullopt;
}

std::optional<ZeltoConnectedKioskHandoff> ZeltoConnectedSaleModel::CounterOrder::kioskHandoff() const
{
    return kiosk() ? std::optional(kiosk()->handoff) : std::nullopt;
}

std::optional<ZeltoConnectedCheckoutCustomer> ZeltoConnectedSaleModel::CounterOrder::serveCustomer() const
{
    return serve() ? serve()->customer : std::nullopt;
}

QString ZeltoConnectedSaleModel::CounterOrder::title() const
{
    return serve() ? QStringLiteral("Vivid · ") + serve()->tableName : QStringLiteral("Zuzud · ") + kiosk()->order.folio;
}

QString ZeltoConnectedSaleModel::CounterOrder::note() const
{
    return kiosk() ? kiosk()->note : QString();
}

// The discount is summed from the items, not taken from the quote, so the items must be the ones
// the quote was made for.
ZeltoConnectedSaleQuoteDisplay ZeltoConnectedSaleModel::Review::display() const
{
    // Stays empty when the quote names no pricing mode, so that unknown is not shown as tax
    // excluded.
    std::optional<bool> included;
    if (quote.pricingMode)
        included = *quote.pricingMode == ZeltoConnectedSaleQuote::PricingMode::taxInclusive;
    int64_t discount = 0;
    // An item without a discount counts as zero: items with 150, none and 50 cents give 200.
    for (const ZeltoConnectedSaleItem& item : items)
        discount += item.discountCents.value_or(0);
    return {id, quote.subtotalCents, quote.taxCents, quote.totalCents, quote.tipCents, quote.taxSummary, included,
            discount};
}

// MARK: Construction and observed values

ZeltoConnectedSaleModel::AuthorizeCash ZeltoConnectedSaleModel::defaultAuthorizeCash(const ZeltoClock& clock)
{
    // The clock is captured by reference, so it must outlive the returned function.
    return [&clock](const ZeltoConnectedOwner& owner) { ZeltoConnectedSaleCashCheck::authorize(owner, clock); };
}

// The transport pointer is stored unchecked and owner() dereferences it, so the caller must pass
// one. A missing clock, by contrast, falls back to the system clock.
ZeltoConnectedSaleModel::ZeltoConnectedSaleModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_transport(dependencies.transport), m_journal(std::move(dependencies.journal)),
      m_authorizeCash(std::move(dependencies.authorizeCash)), m_scope(std::move(dependencies.scope)),
      m_discountClient(std::move(dependencies.discountClient)), m_locale(std::move(dependencies.locale)),
      m_timeZone(std::move(dependencies.timeZone)), m_draftStore(std::move(dependencies.draftStore)),
      m_recordEstimate(std::move(dependencies.recordEstimate)),
      m_readDraftQuote(std::move(dependencies.readDraftQuote)),
      m_clock(dependencies.clock ? dependencies.clock : &ZeltoClock::system())
{
    // Done in the body because m_clock is declared after m_authorizeCash and so is not yet set
    // when the latter is initialised.
    if (!m_authorizeCash)
        m_authorizeCash = defaultAuthorizeCash(*m_clock);
    // Written straight to the member rather than through setDrafts, so construction emits no
    // signal and starts no read of quotes or discount rules.
    m_drafts = ZeltoConnectedOrderDrafts::make(*m_clock);
    m_drafts.active = freshDraft();
    m_counterID = randomUuid();
}

ZeltoConnectedSaleModel::~ZeltoConnectedSaleModel() = default;

void ZeltoConnectedSaleModel::setDrafts(ZeltoConnectedOrderDrafts drafts)
{
    // The id is kept now because assign overwrites the active order, and the comparison below
    // needs the old one.
    const QUuid before = m_drafts.active.id;
    // Equal drafts end here: no signal, and no read or poll is started for them.
    if (!assign(m_drafts, std::move(drafts)))
        return;
    // Another working order on the counter: its own quote, if any.
    if (m_drafts.active.id != before) {
        // Cleared before the new read begins, so that the former order's quote is not shown under
        // the new order while the answer is awaited.
        setDraftQuote(std::nullopt);
        readDraftQuote();
    }
    // A discounted order, however it came (restored, resumed, a price
    // lowered), is judged as soon as the rules are known.
    const auto& active = m_drafts.active;
    // A line counts as discounted when its own price is below the product's: for a product at 1000
    // cents, 900 counts, while 1000 or 1100 does not. An order discount counts whatever the lines
    // hold.
    const bool discounted = active.discount || std::any_of(active.lines.begin(), active.lines.end(), [](const auto& line) {
                                return line.unitPriceOverride && *line.unitPriceOverride < line.product.priceCents;
                            });
    // The returned task is not awaited: a QCoro task starts at once and runs on when its Task
    // object is dropped. The flag keeps a second read from starting while one is under way.
    if (discounted && !m_discountRules && m_discountClient && !m_readingDiscountRules)
        rereadingDiscountRules(this);
    // Runs once the new drafts are in place, because whether there is an approval to follow
    // depends on the order now active.
    followApproval();
    Q_EMIT draftsChanged();
}

void ZeltoConnectedSaleModel::setDraftsLoaded(bool loaded)
{
    if (assign(m_draftsLoaded, loaded))
        Q_EMIT draftsLoadedChanged();
}

void ZeltoConnectedSaleModel::setDraftStorageError(std::optional<QString> error)
{
    if (assign(m_draftStorageError, std::move(error)))
        Q_EMIT draftStorageErrorChanged();
}

void ZeltoConnectedSaleModel::setAvailability(Availability availability)
{
    if (assign(m_availability, std::move(availability)))
        Q_EMIT availabilityChanged();
}

void ZeltoConnectedSaleModel::setCounterID(QUuid id)
{
    if (assign(m_counterID, id))
        Q_EMIT counterIDChanged();
}

void ZeltoConnectedSaleModel::setCounter(std::optional<CounterOrder> counter)
{
    m_counter = std::move(counter);
    Q_EMIT counterChanged();
}

void ZeltoConnectedSaleModel::setReview(std::optional<Review> review)
{
    m_review = std::move(review);
    Q_EMIT reviewChanged();
}

void ZeltoConnectedSaleModel::setBusy(bool busy)
{
    if (assign(m_busy, busy))
        Q_EMIT busyChanged();
}

void ZeltoConnectedSaleModel::setState(ZeltoConnectedSaleState state)
{
    if (assign(m_state, std::move(state)))
        Q_EMIT stateChanged();
}

void ZeltoConnectedSaleModel::setUnavailableReason(std::optional<QString> reason)
{
    if (assign(m_unavailableReason, std::move(reason)))
        Q_EMIT unavailableReasonChanged();
}

void ZeltoConnectedSaleModel::setCanDiscardUnsent(bool can)
{
    if (assign(m_canDiscardUnsent, can))
        Q_EMIT canDiscardUnsentChanged();
}

void ZeltoConnectedSaleModel::setTerminalStatus(std::optional<ZeltoConnectedCheckoutTerminalStatus> status)
{
    if (assign(m_terminalStatus, std::move(status)))
        Q_EMIT terminalStatusChanged();
}

void ZeltoConnectedSaleModel::setPendingSale(std::optional<PendingSale> pending)
{
    // The wait is looked at again only when the description changed. Describing the same sale
    // again with equal values leaves it alone.
    if (assign(m_pendingSale, std::move(pending))) {
        watchUnpaidWait();
        Q_EMIT pendingSaleChanged();
    }
}

void ZeltoConnectedSaleModel::setDraftQuote(std::optional<ZeltoConnectedDraftQuote> quoted)
{
    if (assign(m_draftQuote, std::move(quoted)))
        Q_EMIT draftQuoteChanged();
}

QDateTime ZeltoConnectedSaleModel::now() const
{
    return m_clock->now();
}

ZeltoConnectedOwner ZeltoConnectedSaleModel::owner() const
{
    // Asked of the transport each time, not cached. Comparing a fresh answer with one taken before
    // a wait is how the coroutines notice that the account or register changed meanwhile.
    return m_transport->saleOwner(m_scope);
}

ZeltoConnectedSaleJournal ZeltoConnectedSaleModel::openJournal() const
{
    // Each call opens a journal through the supplied function and gives it the model's clock, so
    // that the journal's times and the model's come from one source.
    return m_journal().withClock(*m_clock);
}

ZeltoConnectedOrderDraft ZeltoConnectedSaleModel::freshDraft() const
{
    Draft draft = Draft::make(*m_clock);
    // setDrafts tells one working order from another by this id, so each fresh order needs its
    // own.
    draft.id = randomUuid();
    return draft;
}

// MARK: Derived values

std::vector<ZeltoConnectedSaleLine> ZeltoConnectedSaleModel::catalogLines() const
{
    std::vector<ZeltoConnectedSaleLine> result;
    for (const Draft::Line& line : m_drafts.active.lines) {
        ZeltoConnectedSaleLine shown;
        shown.id = line.product.documentID;
        shown.name = line.product.name;
        shown.quantity = line.quantity;
        shown.sku = line.product.sku;
        // A price set on the line wins over the product's price, even when it is zero.
        shown.unitPriceCents = line.unitPriceOverride.value_or(line.product.priceCents);
        // The maximum is not allowed below what the line already holds: with 5 on the line and a
        // stock limit of 3 it is 5, so the line stays within its own range.
        shown.maximumQuantity = std::max(line.quantity, stockLimit(line.product, false));
        shown.photoSource = line.product.photoSource;
        shown.isService = line.product.isService();
        shown.serviceStaffID = line.serviceStaffID;
        shown.serviceAppointment = line.serviceAppointment;
        result.push_back(std::move(shown));
    }
    return result;
}

bool ZeltoConnectedSaleModel::quoteOnly() const
{
    // The flag belongs to the working order, so it is ignored while a counter order is being
    // charged.
    return !m_counter && m_drafts.active.quoteOnly;
}

bool ZeltoConnectedSaleModel::stockException() const
{
    return !m_counter && m_drafts.active.stockException == true;
}

std::optional<QString> ZeltoConnectedSaleModel::discountStatus() const
{
    if (!m_drafts.active.approval)
        return std::nullopt;
    // The status is asked for the present moment rather than read as stored, so the answer depends
    // on when this is called.
    return ZeltoConnectedServeDiscountApproval::title(m_drafts.active.approval->effectiveStatus(now()));
}

std::optional<ZeltoConnectedDiscountMark> ZeltoConnectedSaleModel::discountMark() const
{
    using Need = ZeltoConnectedServeDiscountClient::Standing::Need;
    using Status = ZeltoConnectedServeDiscountApproval::Status;
    // Cases are tried from the most final down: a discount above the organisation's maximum, then
    // no approval yet, then the state of the approval. The first flag after the text is true just
    // where the sentence tells the operator to request authorisation.
    const auto judged = discountStanding(m_drafts.active);
    if (!judged || judged->need == Need::none)
        return std::nullopt;
    const QString given = ZeltoMoney::percentText(judged->basisPoints);
    // Tested before the approval is looked at, because an approval does not lift the
    // organisation's maximum.
    if (judged->need == Need::refused)
        return ZeltoConnectedDiscountMark{
            QStringLiteral("El descuento de %1 supera el máximo permitido por la organización (%2). Cámbialo para cobrar.")
                .arg(given, ZeltoMoney::percentText(judged->maximumBasisPoints)),
            false, false};
    const QString beyond = QStringLiteral("El descuento de %1 supera tu límite de %2.")
                               .arg(given, ZeltoMoney::percentText(judged->ownLimitBasisPoints));
    const std::optional<ZeltoConnectedServeDiscountApproval>& approval = m_drafts.active.approval;
    if (!approval)
        return ZeltoConnectedDiscountMark{beyond + QStringLiteral(" Solicita autorización para cobrar."), true, false};
    // A used approval reads as consumed whatever its status says, so it falls through to the last
    // case and another has to be requested.
    const Status status = approval->consumedAt ? Status::consumed : approval->effectiveStatus(now());
    // What the supervisor wrote with the decision goes with it, ended once.
    QString comment = approval->decisionComment.value_or(QString()).trimmed();
    if (!comment.isEmpty()) {
        const bool ended = comment.endsWith(u'.') || comment.endsWith(u'!') || comment.endsWith(u'?');
        // A comment "ok" becomes "ok." while "¿Seguro?" keeps its own ending.
        comment = QStringLiteral(" Comentario: ") + comment + (ended ? QString() : QStringLiteral("."));
    }
    if (status == Status::approved)
        return ZeltoConnectedDiscountMark{beyond + QStringLiteral(" Autorizada: puedes cobrar.") + comment, false, false,
                                          true};
    const QString title = ZeltoConnectedServeDiscountApproval::title(status);
    // The comment is left out here because it belongs to a decision, and none has been made yet.
    if (status == Status::pending)
        return ZeltoConnectedDiscountMark{beyond + QStringLiteral(" Estado de la autorización: %1.").arg(title), false,
                                          true};
    return ZeltoConnectedDiscountMark{beyond + QStringLiteral(" Estado de la autorización: %1.").arg(title) + comment
                                          + QStringLiteral(" Solicita otra para cobrar."),
                                      true, false};
}

bool ZeltoConnectedSaleModel::hasEditableState() const
{
    // The common ground of canEdit, canQuote, canChooseCounterOrder and canLeaveCounter: nothing
    // running, no reason that blocks selling, and a sale still being edited or just quoted.
    // Loosening it loosens all four.
    const auto kind = m_state.kind();
    return !m_busy && !m_unavailableReason &&
           (kind == ZeltoConnectedSaleState::Case::editing || kind == ZeltoConnectedSaleState::Case::quoted);
}

bool ZeltoConnectedSaleModel::canEdit() const
{
    return !m_counter && !m_draftStorageError && hasEditableState();
}

bool ZeltoConnectedSaleModel::canQuote() const
{
    if (!hasEditableState() || quoteOnly())
        return false;
    // A counter order is judged by its own items before the draft storage error is looked at,
    // since that error concerns the working orders.
    if (m_counter)
        return !m_counter->items().empty();
    return !m_draftStorageError && !m_drafts.active.lines.empty();
}

bool ZeltoConnectedSaleModel::canChangeWorkspace() const
{
    // Stricter than canEdit: the order must be empty and the state exactly editing, so a quoted
    // sale blocks the change too.
    return !m_busy && m_drafts.active.lines.empty() && !m_counter && !m_unavailableReason &&
           m_state == ZeltoConnectedSaleState::editing();
}

std::optional<QUuid> ZeltoConnectedSaleModel::quoteDraftID() const
{
    const auto& lines = m_drafts.active.lines;
    // One line with a quickID rules out the whole order, not just that line.
    if (!canEdit() || lines.empty() ||
        std::any_of(lines.begin(), lines.end(), [](const Draft::Line& line) { return line.quickID.has_value(); }))
        return std::nullopt;
    return m_drafts.active.id;
}

std::vector<ZeltoConnectedQuoteItem> ZeltoConnectedSaleModel::quoteItems() const
{
    if (!quoteDraftID())
        return {};
    std::vector<ZeltoConnectedSaleItem> items;
    // Pricing can throw for an order that does not add up. The caller then gets an empty list, the
    // same answer as for an order that cannot be quoted.
    try {
        items = checkoutItems();
    } catch (const std::exception&) {
        return {};
    }
    std::vector<ZeltoConnectedQuoteItem> result;
    // Items and working-order lines are paired by position, so checkoutItems must give one item
    // per line in the same order. A skipped or moved item would carry another product's
    // documentID.
    for (size_t i = 0; i < items.size(); ++i) {
        const ZeltoConnectedSaleItem& item = items[i];
        result.push_back({item.id, m_drafts.active.lines[i].product.documentID, item.name, item.sku, item.qty, item.price,
                          item.taxCategory, item.discountCents.value_or(0)});
    }
    return result;
}

std::vector<ZeltoConnectedSaleLine> ZeltoConnectedSaleModel::lines() const
{
    return m_counter ? m_counter->lines() : catalogLines();
}

std::vector<ZeltoConnectedHeldCounterOrder> ZeltoConnectedSaleModel::heldCounters() const
{
    return m_drafts.heldCounters.value_or(std::vector<ZeltoConnectedHeldCounterOrder>{});
}

std::optional<QString> ZeltoConnectedSaleModel::counterTitle() const
{
    return m_counter ? std::optional(m_counter->title()) : std::nullopt;
}

bool ZeltoConnectedSaleModel::counterAllowsCustomer() const
{
    // Only a kiosk order lets the cashier choose the customer; a table brings its own, read
    // through serveCustomer.
    return m_counter && m_counter->kiosk();
}

std::optional<QString> ZeltoConnectedSaleModel::serveAccountID() const
{
    if (!m_counter || !m_counter->serve())
        return std::nullopt;
    return m_counter->serve()->handoff.accountId;
}

std::optional<ZeltoConnectedCheckoutCustomer> ZeltoConnectedSaleModel::serveCustomer() const
{
    return m_counter ? m_counter->serveCustomer() : std::nullopt;
}

std::optional<ZeltoConnectedCheckoutCustomer> ZeltoConnectedSaleModel::customerForServeAccount(
    const QString& accountID) const
{
    // The table at the counter is tried before the held ones. If it matches but has no customer,
    // the answer is none and the held orders are not searched.
    if (serveAccountID() == accountID)
        return serveCustomer();
    for (const ZeltoConnectedHeldCounterOrder& held : heldCounters())
        if (held.kind == ZeltoConnectedHeldCounterOrder::Kind::serve && held.reference == accountID)
            return held.customer;
    return std::nullopt;
}

bool ZeltoConnectedSaleModel::canChooseCounterOrder() const
{
    // Never true together with canLeaveCounter: one needs the counter free, the other needs it
    // taken.
    return !m_counter && hasEditableState();
}

bool ZeltoConnectedSaleModel::canLeaveCounter() const
{
    return m_counter && hasEditableState();
}

// MARK: Shift

QCoro::Task<ZeltoConnectedShift> ZeltoConnectedSaleModel::activeShift(ZeltoConnectedOwner owner,
                                                                      std::optional<QString> expected)
{
    // The model may be destroyed while the read is suspended. The guarded pointer is checked right
    // after the wait, before any member is used.
    const QPointer<ZeltoConnectedSaleModel> self(this);
    auto read = m_transport->saleCurrentShift(owner);
    const QByteArray body = co_await read;
    ensureAlive(self);
    const std::optional<ZeltoConnectedCashSession> session = ZeltoConnectedCashWire::session(body);
    if (!session)
        throw saleError(SaleError::Case::shiftRequired);
    const ZeltoConnectedShift& shift = session->shift;
    // The shift must be open and name this register. The two branch ids are compared only when
    // present, so a shift that leaves them out still passes, while one naming another branch does
    // not.
    const bool open = shift.isOpen() && shift.registerID && shift.registerID == m_scope.registerID &&
                      (!expected || shift.documentID == *expected) &&
                      (!shift.branchID || *shift.branchID == m_scope.branchID) &&
                      (!shift.registerBranchID || *shift.registerBranchID == m_scope.branchID);
    if (!open)
        throw saleError(SaleError::Case::shiftRequired);
    // The operator or register may have changed during the wait. The shift was read for the former
    // owner, so it must not be used for the new one.
    if (this->owner() != owner)
        throw ZeltoConnectedError::scopeChanged();
    co_return shift;
}

// MARK: Receipt and terminal panel

void ZeltoConnectedSaleModel::show(const Journal::Receipt& receipt, const Journal::Entry& entry)
{
    // What belonged to the unresolved sale is cleared before the state becomes a receipt, so a
    // listener to stateChanged finds no stale panel or reason beside it.
    setPendingSale(std::nullopt);
    setUnavailableReason(std::nullopt);
    setCanDiscardUnsent(false);
    setTerminalStatus(std::nullopt);
    ZeltoConnectedSaleReceiptDisplay display;
    display.folio = receipt.folio;
    display.totalCents = receipt.totalCents;
    display.receivedCents = entry.receivedCents();
    // Change is what was received less what was applied in cash: 50000 received and 43250 applied
    // give 6750 cents.
    display.changeCents = entry.receivedCents() - entry.cashAppliedCents();
    // The bytes are held in a named variable because the string_view below only points at them.
    const QByteArray method = entry.method().toUtf8();
    // A method name that is not recognised is shown as cash instead of failing the receipt.
    display.method = fromRaw<ZeltoConnectedCheckoutMethod>(std::string_view(method.constData(), size_t(method.size())))
                         .value_or(ZeltoConnectedCheckoutMethod::cash);
    display.paidCents = receipt.paidCents;
    display.remainingCents = receipt.remainingCents;
    display.documentID = receipt.documentID;
    try {
        // The payments as sent, the card charged on a terminal last.
        for (const auto& payment : ZeltoConnectedSaleWire::intent(entry.body(), entry.stockException()).payments)
            display.payments.push_back({ZeltoConnectedOrderPaymentMethods::title(payment.method),
                                        payment.amountCents().value_or(0)});
    } catch (const std::exception&) {
        // A body that no longer reads lists no payments; the totals stand.
        display.payments.clear();
    }
    if (const std::optional<Journal::Terminal> terminal = entry.terminal())
        display.payments.push_back({ZeltoConnectedOrderPaymentMethods::title(QStringLiteral("card")), terminal->amountCents});
    // A breakdown is listed only from two payments up: cash with a terminal charge gives two rows,
    // cash alone gives none, as the method already names it.
    if (display.payments.size() < 2)
        display.payments.clear();
    setState(ZeltoConnectedSaleState::receipt(std::move(display)));
}

void ZeltoConnectedSaleModel::presentTerminal(const Journal::Entry& entry, std::optional<Phase> phase,
                                              std::optional<QString> message)
{
    // An entry without a terminal record leaves the screen as it is, so publish changes nothing
    // for a sale that has neither receipt nor terminal charge.
    const std::optional<Journal::Terminal> record = entry.terminal();
    if (!record)
        return;
    // Linked means the entry already holds the service's order id. Without it the charge may not
    // be sent.
    const bool linked = entry.serverOrderID().has_value();
    Phase computed = Phase::pending;
    QString text;
    // The order of the branches matters. A confirmed absence of charge outranks everything; then
    // come an order ready but unsent, an order not yet known, and a charge sent without the
    // provider's id. The last two branches keep the pending phase set above and differ only in
    // their text.
    if (record->confirmedNoCharge) {
        computed = Phase::verifiedNoCharge;
        text = QStringLiteral("El proveedor confirmó que este intento no se cobró. Puedes autorizar otro intento para el "
                              "mismo pedido.");
    } else if (linked && !record->sendClaimed) {
        computed = Phase::readyToSend;
        text = QStringLiteral("El pedido está preparado. Confirma el envío del cobro a la terminal.");
    } else if (!linked) {
        computed = Phase::preparing;
        text = QStringLiteral("Consulta el pedido original antes de enviar el cobro a la terminal.");
    } else if (!record->providerIntentID) {
        // The send was claimed but the provider named no charge, so the card may or may not have
        // been charged and the phase stays uncertain.
        computed = Phase::uncertain;
        text = QStringLiteral("Quembino aún no confirma el pago. Si el lector ya cobró, consulta de nuevo el pedido cuando "
                              "se sincronice.");
    } else if (record->cancelRequested) {
        text = QStringLiteral("Se solicitó cancelar el cobro. Consulta el resultado antes de volver a intentarlo.");
    } else {
        // The provider took the charge: the terminal waits for the card.
        text = QStringLiteral("Esperando el pago en la terminal. La venta se completa en cuanto Quembino registre el "
                              "cobro.");
    }
    // A charge sent before the register started is named only once the
    // service answered about it.
    if (record->sendClaimed && !record->confirmedNoCharge && m_askingCharge)
        text = QStringLiteral("Consultando el cobro…");
    else if (record->sendClaimed && !record->confirmedNoCharge && m_chargeUnread)
        text = *m_chargeUnread;
    ZeltoConnectedCheckoutTerminalStatus status;
    // A phase or message passed in replaces the computed one, even the text about asking for the
    // charge. The buttons below still follow the record.
    status.phase = phase.value_or(computed);
    status.message = message.value_or(text);
    status.orderFolio = record->orderFolio;
    status.terminalLabel = record->label;
    status.amountCents = record->amountCents;
    status.canCheck = true;
    // Cancelling needs a charge the provider has named, and is offered only until it is requested
    // or the charge is confirmed as not made.
    status.canCancel = record->providerIntentID && !record->cancelRequested && !record->confirmedNoCharge;
    // Another attempt is allowed only when nothing was sent or the absence of a charge is
    // confirmed. A sent charge with no answer never qualifies, since retrying it could charge the
    // card twice.
    status.canRetry = (linked && !record->sendClaimed) || record->confirmedNoCharge;
    // Copied before the status is moved away on the next line, because the recovery state needs
    // the same text.
    const QString shown = status.message;
    setTerminalStatus(std::move(status));
    // The panel's ways out follow the record just shown.
    setPendingSale(describePending({entry, true, true}));
    // The first send from the checkout keeps its charging state and review.
    if (m_busy && message && phase == Phase::pending && m_state.kind() == ZeltoConnectedSaleState::Case::charging)
        return;
    // The held quote is dropped and the state becomes recovery, which hasEditableState does not
    // accept, so editing and quoting stay closed while this sale is unresolved.
    setReview(std::nullopt);
    setState(ZeltoConnectedSaleState::recovery(shown));
}

void ZeltoConnectedSaleModel::publish(const Journal::Entry& entry, std::optional<Phase> phase,
                                      std::optional<QString> message)
{
    // The receipt decides: when the entry has one, the phase and message passed in are ignored.
    if (entry.receipt())
        show(*entry.receipt(), entry);
    else
        presentTerminal(entry, phase, std::move(message));
}

// MARK: Counter orders

ZeltoConnectedOwner ZeltoConnectedSaleModel::counterOwner(const std::optional<QString>& replacingServeAccountID)
{
    // A table already at the counter may be taken over again under the same account id, which
    // replaces it with a newer preparation. Any other order at the counter blocks the takeover.
    const bool again = replacingServeAccountID && serveAccountID() == replacingServeAccountID && canLeaveCounter();
    if (!canChooseCounterOrder() && !again)
        throw saleError(SaleError::Case::pending);
    const ZeltoConnectedOwner current = owner();
    // An unresolved sale in the journal refuses a new order even when the screen looks free.
    if (openJournal().pending(current))
        throw saleError(SaleError::Case::pending);
    // Refuses by throwing. The owner returned is the one all the checks were made for, so callers
    // should go on with it instead of asking again.
    m_authorizeCash(current);
    return current;
}

std::optional<QString> ZeltoConnectedSaleModel::serveDiscountApprovalID(const QByteArray& quoteResponse,
                                                                        const std::optional<CounterOrder>& order,
                                                                        const ZeltoConnectedOwner& owner) const
{
    if (!order || !order->serve() || !order->serve()->discountGrant)
        return std::nullopt;
    const ZeltoConnectedServeDiscountGrant& grant = *order->serve()->discountGrant;
    // A failure while matching the grant counts as no approval. beginServe then refuses the table
    // if its pre-check requires one.
    try {
        if (grant.applies(quoteResponse, order->serve()->handoff, owner, now()))
            return grant.approval().documentId;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void ZeltoConnectedSaleModel::beginServe(const ZeltoConnectedServePrepared& prepared)
{
    // Every check comes before the first setter, so a refused table leaves the counter, review and
    // state as they were.
    const ZeltoConnectedOwner current = counterOwner(prepared.handoff.accountId);
    const CounterOrder order(prepared);
    // Worked out first because reading the quote takes the approval id as an input.
    const std::optional<QString> approvalID = serveDiscountApprovalID(prepared.quoteResponse, order, current);
    const ZeltoConnectedSaleQuote quote =
        ZeltoConnectedSaleWire::quote(prepared.quoteResponse, prepared.lines, prepared.handoff, approvalID);
    // The preparation must be for this register, carry no terminal card amount, have a valid
    // customer id if any, and hold an approval where one is required. Hash and total must match
    // the quote just read: a pre-check of 12500 cents against a quote of 12600 is refused.
    const bool consistent = prepared.handoff.registerDocumentId == current.destination.registerId &&
                            !prepared.handoff.terminalCardCents &&
                            (!prepared.customer || ZeltoConnectedOrderWire::validID(prepared.customer->id)) &&
                            (!prepared.precheck.discountRequiresApproval || approvalID) &&
                            quote.quoteHash == prepared.quoteHash && prepared.precheck.totalCents == quote.totalCents;
    if (!consistent)
        throw saleError(SaleError::Case::invalidResponse);
    setCounter(order);
    // Each takeover gets a new id, even of the same table, so two takeovers can be told apart. The
    // earlier review goes too, since it was quoted for another order or an older preparation.
    setCounterID(randomUuid());
    setReview(std::nullopt);
    setTerminalStatus(std::nullopt);
    setState(ZeltoConnectedSaleState::editing());
}

void ZeltoConnectedSaleModel::beginKiosk(const ZeltoConnectedKioskCheckout& checkout)
{
    const ZeltoConnectedOwner current = counterOwner(std::nullopt);
    validateKiosk(checkout.order, checkout.handoff, current);
    // The order must still be claimed, must not have produced an order at the service yet, and
    // must hold items. Otherwise it changed since it was reserved and is refused before anything
    // is set.
    if (checkout.order.status != ZeltoConnectedKioskOrder::Status::claimed || checkout.order.orderDocumentId ||
        checkout.items.empty())
        throw ZeltoConnectedKioskReservationError::changed();
    setCounter(CounterOrder(checkout));
    setCounterID(randomUuid());
    setReview(std::nullopt);
    setTerminalStatus(std::nullopt);
    setState(ZeltoConnectedSaleState::editing());
}

QCoro::Task<ZeltoConnectedOwner> ZeltoConnectedSaleModel::authorizeKioskClaim()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    const ZeltoConnectedOwner before = counterOwner(std::nullopt);
    auto shift = activeShift(before, std::nullopt);
    // The shift itself is not used. Waiting for it matters because a missing or foreign shift
    // throws and ends the authorisation.
    co_await shift;
    ensureAlive(self);
    // All the counter checks run again after the wait, since a sale or another counter order may
    // have begun meanwhile. Comparing the owners catches a change of operator or register.
    if (counterOwner(std::nullopt) != before)
        throw ZeltoConnectedError::scopeChanged();
    co_return before;
}

QCoro::Task<ZeltoConnectedKioskOrder> ZeltoConnectedSaleModel::kioskOrder(ZeltoConnectedKioskHandoff handoff,
                                                                          ZeltoConnectedOwner owner)
{
    // The handoff and owner are taken by value, so they live in the coroutine and remain valid for
    // validateKiosk after the wait.
    const QPointer<ZeltoConnectedSaleModel> self(this);
    auto read = m_transport->saleKioskOrder(handoff.documentId, owner);
    const std::optional<ZeltoConnectedKioskOrder> order = co_await read;
    ensureAlive(self);
    // An order the service does not return is reported as unverified, which differs from the error
    // for one that another register holds.
    if (!order)
        throw saleError(SaleError::Case::unverified);
    validateKiosk(*order, handoff, owner);
    co_return *order;
}
