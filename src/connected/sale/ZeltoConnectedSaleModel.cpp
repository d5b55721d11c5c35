#include "connected/sale/ZeltoConnectedSaleModel.h"

#include <algorithm>
#include <cstring>

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/ZeltoConnectedCheckoutPayment.h"
#include "connected/sale/ZeltoConnectedSaleCashCheck.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using SaleError = ZeltoConnectedSaleError;
using Draft = ZeltoConnectedOrderDraft;
using Phase = ZeltoConnectedCheckoutTerminalPhase;

constexpr int64_t kLargestQuantity = 9'999;
constexpr size_t kLargestLineCount = 200;
constexpr size_t kLargestHeldCount = 100;
constexpr int64_t kLargestMoney = 1'000'000'000'000;

const char* const kQuantityMessage = "La cantidad debe ser de 1 a 9,999.";
const char* const kQuickProductMessage = "Revisa el nombre, precio, costo y cantidad del producto rápido.";
const char* const kServiceMessage = "Revisa el responsable y la cita del servicio.";
const char* const kRecoverByOrder = "Zelto consultará el pedido registrado en Quembino.";
const char* const kRecoverByResend = "Zelto usará la misma solicitud si el turno original sigue abierto.";

SaleError saleError(SaleError::Case kind)
{
    return SaleError::make(kind);
}

ZeltoError invalid(const char* message)
{
    return ZeltoError::invalid(QString::fromUtf8(message));
}

QUuid randomUuid()
{
    const QByteArray bytes = ZeltoCrypto::randomBytes(16);
    std::array<uchar, 16> raw{};
    std::memcpy(raw.data(), bytes.constData(), raw.size());
    raw[6] = uchar((raw[6] & 0x0F) | 0x40);
    raw[8] = uchar((raw[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size())));
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

bool hasDiscount(const std::vector<ZeltoConnectedSaleItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.discountCents.value_or(0) > 0; });
}

// Whether the kiosk order is the one this register and operator reserved.
void validateKiosk(const ZeltoConnectedKioskOrder& order, const ZeltoConnectedKioskHandoff& handoff,
                   const ZeltoConnectedOwner& owner)
{
    const bool ours = order.documentId == handoff.documentId &&
                      order.branchDocumentId == owner.destination.branchId &&
                      handoff.registerDocumentId == owner.destination.registerId && order.claim &&
                      order.claim->claimId == handoff.claimId && order.claim->actorId == owner.destination.userId &&
                      order.claim->registerDocumentId == handoff.registerDocumentId;
    if (!ours)
        throw ZeltoConnectedKioskReservationError(ZeltoConnectedKioskReservationError::Case::belongsToAnotherRegister);
}

// A model closed while one of its operations waited: the operation ends
// there and touches nothing more.
void ensureAlive(const QPointer<ZeltoConnectedSaleModel>& model)
{
    if (!model)
        throw ZeltoCancelled();
}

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
        shown.name = line.name;
        shown.quantity = line.quantity;
        shown.lineTotalCents = line.totalCents;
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

ZeltoConnectedSaleQuoteDisplay ZeltoConnectedSaleModel::Review::display() const
{
    std::optional<bool> included;
    if (quote.pricingMode)
        included = *quote.pricingMode == ZeltoConnectedSaleQuote::PricingMode::taxInclusive;
    int64_t discount = 0;
    for (const ZeltoConnectedSaleItem& item : items)
        discount += item.discountCents.value_or(0);
    return {id, quote.subtotalCents, quote.taxCents, quote.totalCents, quote.tipCents, quote.taxSummary, included,
            discount};
}

// MARK: Construction and observed values

ZeltoConnectedSaleModel::AuthorizeCash ZeltoConnectedSaleModel::defaultAuthorizeCash(const ZeltoClock& clock)
{
    return [&clock](const ZeltoConnectedOwner& owner) { ZeltoConnectedSaleCashCheck::authorize(owner, clock); };
}

ZeltoConnectedSaleModel::ZeltoConnectedSaleModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_transport(dependencies.transport), m_journal(std::move(dependencies.journal)),
      m_authorizeCash(std::move(dependencies.authorizeCash)), m_scope(std::move(dependencies.scope)),
      m_discountClient(std::move(dependencies.discountClient)), m_locale(std::move(dependencies.locale)),
      m_timeZone(std::move(dependencies.timeZone)), m_draftStore(std::move(dependencies.draftStore)),
      m_recordEstimate(std::move(dependencies.recordEstimate)),
      m_clock(dependencies.clock ? dependencies.clock : &ZeltoClock::system())
{
    if (!m_authorizeCash)
        m_authorizeCash = defaultAuthorizeCash(*m_clock);
    m_drafts = ZeltoConnectedOrderDrafts::make(*m_clock);
    m_drafts.active = freshDraft();
    m_counterID = randomUuid();
}

ZeltoConnectedSaleModel::~ZeltoConnectedSaleModel() = default;

void ZeltoConnectedSaleModel::setDrafts(ZeltoConnectedOrderDrafts drafts)
{
    if (assign(m_drafts, std::move(drafts)))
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
    if (assign(m_pendingSale, std::move(pending)))
        Q_EMIT pendingSaleChanged();
}

QDateTime ZeltoConnectedSaleModel::now() const
{
    return m_clock->now();
}

ZeltoConnectedOwner ZeltoConnectedSaleModel::owner() const
{
    return m_transport->saleOwner(m_scope);
}

ZeltoConnectedSaleJournal ZeltoConnectedSaleModel::openJournal() const
{
    return m_journal().withClock(*m_clock);
}

ZeltoConnectedOrderDraft ZeltoConnectedSaleModel::freshDraft() const
{
    Draft draft = Draft::make(*m_clock);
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
        shown.unitPriceCents = line.unitPriceOverride.value_or(line.product.priceCents);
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
    return ZeltoConnectedServeDiscountApproval::title(m_drafts.active.approval->effectiveStatus(now()));
}

bool ZeltoConnectedSaleModel::hasEditableState() const
{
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
    if (m_counter)
        return !m_counter->items().empty();
    return !m_draftStorageError && !m_drafts.active.lines.empty();
}

bool ZeltoConnectedSaleModel::canChangeWorkspace() const
{
    return !m_busy && m_drafts.active.lines.empty() && !m_counter && !m_unavailableReason &&
           m_state == ZeltoConnectedSaleState::editing();
}

std::optional<QUuid> ZeltoConnectedSaleModel::quoteDraftID() const
{
    const auto& lines = m_drafts.active.lines;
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
    try {
        items = checkoutItems();
    } catch (const std::exception&) {
        return {};
    }
    std::vector<ZeltoConnectedQuoteItem> result;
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
    if (serveAccountID() == accountID)
        return serveCustomer();
    for (const ZeltoConnectedHeldCounterOrder& held : heldCounters())
        if (held.kind == ZeltoConnectedHeldCounterOrder::Kind::serve && held.reference == accountID)
            return held.customer;
    return std::nullopt;
}

bool ZeltoConnectedSaleModel::canChooseCounterOrder() const
{
    return !m_counter && hasEditableState();
}

bool ZeltoConnectedSaleModel::canLeaveCounter() const
{
    return m_counter && hasEditableState();
}

int64_t ZeltoConnectedSaleModel::stockLimit(const ZeltoConnectedProduct& product, bool ignoresQuoteOnly) const
{
    if (!product.trackStock || product.isService() || (quoteOnly() && !ignoresQuoteOnly))
        return kLargestQuantity;
    const auto found = m_availability.find(product.documentID);
    const ZeltoConnectedStockAvailability* record = found == m_availability.end() ? nullptr : &found->second;
    if (m_drafts.active.stockException == true && record && record->reservedQuantity == 0)
        return kLargestQuantity;
    const int64_t quantity = record && record->availableQuantity ? *record->availableQuantity : product.stock;
    return std::clamp<int64_t>(quantity, 0, kLargestQuantity);
}

// MARK: Shift

QCoro::Task<ZeltoConnectedShift> ZeltoConnectedSaleModel::activeShift(ZeltoConnectedOwner owner,
                                                                      std::optional<QString> expected)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    auto read = m_transport->saleCurrentShift(owner);
    const QByteArray body = co_await read;
    ensureAlive(self);
    const std::optional<ZeltoConnectedCashSession> session = ZeltoConnectedCashWire::session(body);
    if (!session)
        throw saleError(SaleError::Case::shiftRequired);
    const ZeltoConnectedShift& shift = session->shift;
    const bool open = shift.isOpen() && shift.registerID && shift.registerID == m_scope.registerID &&
                      (!expected || shift.documentID == *expected) &&
                      (!shift.branchID || *shift.branchID == m_scope.branchID) &&
                      (!shift.registerBranchID || *shift.registerBranchID == m_scope.branchID);
    if (!open)
        throw saleError(SaleError::Case::shiftRequired);
    if (this->owner() != owner)
        throw ZeltoConnectedError::scopeChanged();
    co_return shift;
}

// MARK: Receipt and terminal panel

void ZeltoConnectedSaleModel::show(const Journal::Receipt& receipt, const Journal::Entry& entry)
{
    setPendingSale(std::nullopt);
    setUnavailableReason(std::nullopt);
    setCanDiscardUnsent(false);
    setTerminalStatus(std::nullopt);
    ZeltoConnectedSaleReceiptDisplay display;
    display.folio = receipt.folio;
    display.totalCents = receipt.totalCents;
    display.receivedCents = entry.receivedCents();
    display.changeCents = entry.receivedCents() - entry.cashAppliedCents();
    const QByteArray method = entry.method().toUtf8();
    display.method = fromRaw<ZeltoConnectedCheckoutMethod>(std::string_view(method.constData(), size_t(method.size())))
                         .value_or(ZeltoConnectedCheckoutMethod::cash);
    display.paidCents = receipt.paidCents;
    display.remainingCents = receipt.remainingCents;
    display.documentID = receipt.documentID;
    setState(ZeltoConnectedSaleState::receipt(std::move(display)));
}

void ZeltoConnectedSaleModel::presentTerminal(const Journal::Entry& entry, std::optional<Phase> phase,
                                              std::optional<QString> message)
{
    const std::optional<Journal::Terminal> record = entry.terminal();
    if (!record)
        return;
    const bool linked = entry.serverOrderID().has_value();
    Phase computed = Phase::pending;
    QString text;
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
        computed = Phase::uncertain;
        text = QStringLiteral("Quembino aún no confirma el pago. Si el lector ya cobró, consulta de nuevo el pedido cuando "
                              "se sincronice.");
    } else if (record->cancelRequested) {
        text = QStringLiteral("Se solicitó cancelar el cobro. Consulta el resultado antes de volver a intentarlo.");
    } else {
        text = QStringLiteral("Consulta el estado del intento original en Quembino.");
    }
    ZeltoConnectedCheckoutTerminalStatus status;
    status.phase = phase.value_or(computed);
    status.message = message.value_or(text);
    status.orderFolio = record->orderFolio;
    status.terminalLabel = record->label;
    status.amountCents = record->amountCents;
    status.canCheck = true;
    status.canCancel = record->providerIntentID && !record->cancelRequested && !record->confirmedNoCharge;
    status.canRetry = (linked && !record->sendClaimed) || record->confirmedNoCharge;
    const QString shown = status.message;
    setTerminalStatus(std::move(status));
    // The panel's ways out follow the record just shown.
    setPendingSale(describePending({entry, true, true}));
    // The first send from the checkout keeps its charging state and review.
    if (m_busy && message && phase == Phase::pending && m_state.kind() == ZeltoConnectedSaleState::Case::charging)
        return;
    setReview(std::nullopt);
    setState(ZeltoConnectedSaleState::recovery(shown));
}

void ZeltoConnectedSaleModel::publish(const Journal::Entry& entry, std::optional<Phase> phase,
                                      std::optional<QString> message)
{
    if (entry.receipt())
        show(*entry.receipt(), entry);
    else
        presentTerminal(entry, phase, std::move(message));
}

// MARK: Counter orders

ZeltoConnectedOwner ZeltoConnectedSaleModel::counterOwner(const std::optional<QString>& replacingServeAccountID)
{
    const bool again = replacingServeAccountID && serveAccountID() == replacingServeAccountID && canLeaveCounter();
    if (!canChooseCounterOrder() && !again)
        throw saleError(SaleError::Case::pending);
    const ZeltoConnectedOwner current = owner();
    if (openJournal().pending(current))
        throw saleError(SaleError::Case::pending);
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
    try {
        if (grant.applies(quoteResponse, order->serve()->handoff, owner, now()))
            return grant.approval().documentId;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void ZeltoConnectedSaleModel::beginServe(const ZeltoConnectedServePrepared& prepared)
{
    const ZeltoConnectedOwner current = counterOwner(prepared.handoff.accountId);
    const CounterOrder order(prepared);
    const std::optional<QString> approvalID = serveDiscountApprovalID(prepared.quoteResponse, order, current);
    const ZeltoConnectedSaleQuote quote =
        ZeltoConnectedSaleWire::quote(prepared.quoteResponse, prepared.lines, prepared.handoff, approvalID);
    const bool consistent = prepared.handoff.registerDocumentId == current.destination.registerId &&
                            !prepared.handoff.terminalCardCents &&
                            (!prepared.customer || ZeltoConnectedOrderWire::validID(prepared.customer->id)) &&
                            (!prepared.precheck.discountRequiresApproval || approvalID) &&
                            quote.quoteHash == prepared.quoteHash && prepared.precheck.totalCents == quote.totalCents;
    if (!consistent)
        throw saleError(SaleError::Case::invalidResponse);
    setCounter(order);
    setCounterID(randomUuid());
    setReview(std::nullopt);
    setTerminalStatus(std::nullopt);
    setState(ZeltoConnectedSaleState::editing());
}

void ZeltoConnectedSaleModel::beginKiosk(const ZeltoConnectedKioskCheckout& checkout)
{
    const ZeltoConnectedOwner current = counterOwner(std::nullopt);
    validateKiosk(checkout.order, checkout.handoff, current);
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
    co_await shift;
    ensureAlive(self);
    if (counterOwner(std::nullopt) != before)
        throw ZeltoConnectedError::scopeChanged();
    co_return before;
}

QCoro::Task<ZeltoConnectedKioskOrder> ZeltoConnectedSaleModel::kioskOrder(ZeltoConnectedKioskHandoff handoff,
                                                                          ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    auto read = m_transport->saleKioskOrder(handoff.documentId, owner);
    const std::optional<ZeltoConnectedKioskOrder> order = co_await read;
    ensureAlive(self);
    if (!order)
        throw saleError(SaleError::Case::unverified);
    validateKiosk(*order, handoff, owner);
    co_return *order;
}

// MARK: Working orders

void ZeltoConnectedSaleModel::saveDrafts(ZeltoConnectedOrderDrafts drafts, bool completing)
{
    if (!m_draftStore) {
        setDrafts(std::move(drafts));
        return;
    }
    const ZeltoConnectedOwner current = owner();
    if (!completing && openJournal().pending(current))
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedOrderDrafts saved;
    try {
        saved = m_draftStore(current).save(std::move(drafts));
    } catch (const std::exception& error) {
        setDraftStorageError(ZeltoDescribedError::shown(error));
        throw;
    }
    setDrafts(std::move(saved));
    setDraftsLoaded(true);
    setDraftStorageError(std::nullopt);
}

void ZeltoConnectedSaleModel::updateDraft(bool invalidateApproval, const std::function<void(Draft&)>& change)
{
    ZeltoConnectedOrderDrafts copy = m_drafts;
    change(copy.active);
    if (invalidateApproval)
        copy.active.approval.reset();
    copy.active.updatedAt = ZeltoDate::fromDateTime(now());
    saveDrafts(std::move(copy), false);
    clearReview();
}

void ZeltoConnectedSaleModel::clearReview()
{
    setReview(std::nullopt);
    setTerminalStatus(std::nullopt);
    setState(ZeltoConnectedSaleState::editing());
}

void ZeltoConnectedSaleModel::reloadDrafts()
{
    if (!m_draftStore)
        return;
    try {
        ZeltoConnectedOrderDrafts loaded = m_draftStore(owner()).load();
        setDrafts(std::move(loaded));
        setDraftsLoaded(true);
        setDraftStorageError(std::nullopt);
    } catch (const std::exception& error) {
        setDraftStorageError(ZeltoDescribedError::shown(error));
    }
}

void ZeltoConnectedSaleModel::restore()
{
    if (m_busy)
        return;
    if (!m_draftsLoaded || m_draftStorageError)
        reloadDrafts();
    restoreFromJournal();
}

void ZeltoConnectedSaleModel::noteRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SaleError& error) {
        if (error.kind() == SaleError::Case::shiftRequired)
            Q_EMIT shiftRefused();
    } catch (...) {
    }
}

void ZeltoConnectedSaleModel::restoreFromJournal()
{
    setCanDiscardUnsent(false);
    setTerminalStatus(std::nullopt);
    try {
        const ZeltoConnectedOwner current = owner();
        setUnavailableReason(std::nullopt);
        const Journal journal = openJournal();
        if (const std::optional<Journal::RegisterEntry> found = journal.registerPending(current)) {
            const Journal::Entry& entry = found->entry;
            setPendingSale(entry.receipt() && found->own ? std::nullopt : std::optional(describePending(*found)));
            if (!found->own) {
                // Another operator's sale blocks this register: shown with
                // whose it is and what can be done, never hidden.
                setCanDiscardUnsent(found->actionable && entry.state == Journal::State::prepared
                                    && m_transport->saleOperator(m_scope).canAuthorize());
                setReview(std::nullopt);
                setState(ZeltoConnectedSaleState::recovery(othersSentence(*found)));
            } else if (entry.receipt()) {
                show(*entry.receipt(), entry);
            } else if (entry.terminal()) {
                setCanDiscardUnsent(entry.state == Journal::State::prepared);
                presentTerminal(entry, std::nullopt, std::nullopt);
            } else {
                setCanDiscardUnsent(entry.state == Journal::State::prepared);
                setReview(std::nullopt);
                setState(ZeltoConnectedSaleState::recovery(
                    QString::fromUtf8(entry.serverOrderID() ? kRecoverByOrder : kRecoverByResend)));
            }
            return;
        }
        setPendingSale(std::nullopt);
        m_finding.reset();
        if (m_counter) {
            setCounterID(randomUuid());
        } else if (journal.record(m_drafts.active.id, current)) {
            // The order's identity already names a recorded sale: the same
            // lines go on under a new one, without the approval of that sale.
            ZeltoConnectedOrderDrafts copy = m_drafts;
            copy.active.id = randomUuid();
            copy.active.approval.reset();
            copy.active.updatedAt = ZeltoDate::fromDateTime(now());
            saveDrafts(std::move(copy), false);
        }
        clearReview();
    } catch (const std::exception& error) {
        setUnavailableReason(ZeltoDescribedError::shown(error));
        clearReview();
    }
}

namespace {

// A sale sent, whose order a read of the sales list may find: one awaiting
// its order, or linked to one without a card charge that may have left.
bool searchable(const Journal::Entry& entry)
{
    if (entry.state == Journal::State::awaitingOrder)
        return true;
    const auto terminal = entry.terminal();
    return entry.state == Journal::State::orderLinked && !(terminal && terminal->sendClaimed);
}

}  // namespace

QString ZeltoConnectedSaleModel::shownMoment(const QDateTime& moment) const
{
    const QLocale locale(m_locale.value_or(QStringLiteral("es_MX")));
    return locale.toString(moment.toTimeZone(ZeltoTimeZone::branch(m_timeZone.value_or(QString()))),
                           QLocale::ShortFormat);
}

ZeltoConnectedSaleModel::PendingSale ZeltoConnectedSaleModel::describePending(const Journal::RegisterEntry& found) const
{
    const Journal::Entry& entry = found.entry;
    PendingSale pending;
    pending.own = found.own;
    if (!found.own) {
        const auto& recorder = entry.payload.recordedBy;
        pending.recordedBy = recorder && recorder->name ? *recorder->name : QStringLiteral("Otro operador");
    }
    pending.totalCents = entry.totalCents();
    const auto terminal = entry.terminal();
    pending.handBackCents = entry.totalCents() - entry.remainingCents() - (terminal ? terminal->amountCents : 0);
    pending.preparedAt = entry.preparedAt();
    pending.canSearch = found.actionable && searchable(entry);
    pending.canEnd = !found.own && found.actionable && entry.receipt().has_value();
    if (terminal && found.actionable && entry.state == Journal::State::orderLinked
        && (!terminal->providerIntentID || terminal->confirmedNoCharge)) {
        pending.canLeaveUnpaid = found.own || m_transport->saleOperator(m_scope).canAuthorize();
        pending.unpaidCents = terminal->amountCents;
    }
    const QDateTime provable = entry.lastSentAt().addSecs(std::chrono::seconds(ZeltoConnectedSaleSearch::kInFlight).count());
    // Only a search that found nothing, or too much, has something to say;
    // one that found the order has settled or linked the sale already.
    if (m_finding && m_finding->id == entry.id && m_finding->revision == entry.revision && pending.canSearch
        && m_finding->kind != ZeltoConnectedSaleSearch::Outcome::Kind::settled) {
        using Kind = ZeltoConnectedSaleSearch::Outcome::Kind;
        const bool proves = m_finding->startedAt >= provable;
        const bool mayAbandon = found.own || m_transport->saleOperator(m_scope).canAuthorize();
        if (m_finding->kind == Kind::several) {
            pending.finding = QStringLiteral("Quembino tiene %1 ventas que coinciden con este cobro. Revisa la sección de "
                                             "ventas de Quembino para saber cuál es.")
                                  .arg(m_finding->count);
        } else if (!proves) {
            pending.finding = QStringLiteral("Quembino aún no tiene esta venta. Si no aparece, vuelve a buscarla a partir "
                                             "de %1.")
                                  .arg(shownMoment(provable));
        } else if (!mayAbandon) {
            pending.finding = QStringLiteral("Quembino no tiene esta venta. Solo %1 o un supervisor puede anular el cobro.")
                                  .arg(pending.recordedBy);
        } else {
            pending.canAbandon = true;
            pending.finding = QStringLiteral("Quembino no tiene esta venta. Puedes anular el cobro pendiente y devolver "
                                             "%1 al cliente.")
                                  .arg(ZeltoMoney::formatted(pending.handBackCents));
        }
    }
    return pending;
}

QString ZeltoConnectedSaleModel::othersSentence(const Journal::RegisterEntry& found) const
{
    const Journal::Entry& entry = found.entry;
    const PendingSale pending = describePending(found);
    const QString amount = ZeltoMoney::formatted(entry.totalCents());
    const QString when = shownMoment(entry.preparedAt());
    if (entry.receipt())
        return QStringLiteral("%1 registró la venta %2 por %3 y no la terminó en su pantalla. Termínala para vender en esta "
                              "caja.")
            .arg(pending.recordedBy, entry.receipt()->folio, amount);
    if (!found.actionable)
        return QStringLiteral("Hay una venta pendiente de otro operador por %1, registrada el %2. Pídele que la recupere "
                              "en esta caja.")
            .arg(amount, when);
    if (entry.state == Journal::State::prepared)
        return QStringLiteral("%1 dejó sin enviar una venta por %2, registrada el %3. Puede enviarla al volver, o un "
                              "supervisor puede descartarla.")
            .arg(pending.recordedBy, amount, when);
    if (!pending.canSearch)
        return QStringLiteral("%1 tiene un cobro con tarjeta por %2 sin confirmar, registrado el %3. Solo esa persona "
                              "puede consultarlo en la terminal.")
            .arg(pending.recordedBy, amount, when);
    return QStringLiteral("%1 tiene una venta por %2 sin confirmar, registrada el %3. Búscala en Quembino para "
                          "continuar.")
        .arg(pending.recordedBy, amount, when);
}

void ZeltoConnectedSaleModel::pause()
{
    if (!canEdit() || m_drafts.active.lines.empty())
        throw saleError(SaleError::Case::pending);
    if (m_drafts.held.size() >= kLargestHeldCount)
        throw invalid("Recupera una de las 100 órdenes en espera.");
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.active.updatedAt = ZeltoDate::fromDateTime(now());
    copy.held.insert(copy.held.begin(), copy.active);
    copy.active = freshDraft();
    saveDrafts(std::move(copy), false);
    clearReview();
}

void ZeltoConnectedSaleModel::resume(const QUuid& id)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    const auto found =
        std::find_if(copy.held.begin(), copy.held.end(), [&](const Draft& draft) { return draft.id == id; });
    if (found == copy.held.end())
        throw saleError(SaleError::Case::pending);
    Draft resumed = *found;
    copy.held.erase(found);
    if (!copy.active.lines.empty()) {
        copy.active.updatedAt = ZeltoDate::fromDateTime(now());
        copy.held.insert(copy.held.begin(), copy.active);
    }
    copy.active = std::move(resumed);
    saveDrafts(std::move(copy), false);
    clearReview();
}

void ZeltoConnectedSaleModel::pauseCounter()
{
    if (!canLeaveCounter())
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedHeldCounterOrder held;
    if (const ZeltoConnectedServePrepared* serve = m_counter->serve()) {
        held.kind = ZeltoConnectedHeldCounterOrder::Kind::serve;
        held.reference = serve->handoff.accountId;
        held.customer = serve->customer;
    } else {
        held.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
        held.reference = m_counter->kiosk()->order.folio;
    }
    held.label = m_counter->title();
    held.heldAt = ZeltoDate::fromDateTime(now());
    std::vector<ZeltoConnectedHeldCounterOrder> others;
    for (const ZeltoConnectedHeldCounterOrder& order : heldCounters())
        if (order.id() != held.id())
            others.push_back(order);
    if (others.size() >= kLargestHeldCount)
        throw invalid("Recupera un pedido en espera antes de guardar otro.");
    others.insert(others.begin(), held);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.heldCounters = std::move(others);
    saveDrafts(std::move(copy), false);
    leaveCounter();
}

void ZeltoConnectedSaleModel::leaveCounter()
{
    if (!canLeaveCounter())
        throw saleError(SaleError::Case::pending);
    setCounter(std::nullopt);
    clearReview();
}

void ZeltoConnectedSaleModel::removeHeldCounter(const QString& id)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    std::vector<ZeltoConnectedHeldCounterOrder> kept;
    for (const ZeltoConnectedHeldCounterOrder& order : heldCounters())
        if (order.id() != id)
            kept.push_back(order);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.heldCounters = std::move(kept);
    saveDrafts(std::move(copy), false);
}

// MARK: Lines

ZeltoConnectedSaleItem ZeltoConnectedSaleModel::item(const Draft::Line& line, int64_t orderDiscount) const
{
    const ZeltoConnectedProduct& product = line.product;
    const QString category = product.taxCategoryCode.value_or(QString()).trimmed().toLower();
    const std::optional<int64_t> id = line.quickID ? line.quickID : product.numericID;
    if (!id || category.isEmpty() || !(product.isGlobal || product.branchID == m_scope.branchID))
        throw saleError(SaleError::Case::unavailableProduct);
    const int64_t quantity = line.quantity;
    if (quantity < 1 || quantity > kLargestQuantity)
        throw invalid(kQuantityMessage);
    if (quantity > stockLimit(product, false))
        throw saleError(SaleError::Case::stockExceeded);
    const int64_t unit = line.unitPriceOverride.value_or(product.priceCents);
    const int64_t base = std::max({unit, product.priceCents, line.importedBasePriceCents.value_or(0)});
    const int64_t discount = (base - unit) * quantity + orderDiscount;
    ZeltoConnectedSaleItem result{*id,     product.sku, product.name, base, quantity, category,
                                  std::nullopt, line.costCents};
    if (discount >= 1)
        result.discountCents = discount;
    result.discountedBase();
    return result;
}

std::vector<ZeltoConnectedSaleItem> ZeltoConnectedSaleModel::checkoutItems() const
{
    if (m_counter)
        return m_counter->items();
    const Draft& draft = m_drafts.active;
    std::vector<int64_t> shares(draft.lines.size(), 0);
    if (draft.discount) {
        std::vector<int64_t> gross;
        for (const Draft::Line& line : draft.lines)
            gross.push_back(line.unitPriceOverride.value_or(line.product.priceCents) * line.quantity);
        shares = draft.discount->shares(gross);
    }
    std::vector<ZeltoConnectedSaleItem> items;
    for (size_t i = 0; i < draft.lines.size(); ++i)
        items.push_back(item(draft.lines[i], shares[i]));
    return items;
}

std::optional<size_t> ZeltoConnectedSaleModel::lineIndex(const QString& documentID) const
{
    const auto& lines = m_drafts.active.lines;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].product.documentID == documentID)
            return i;
    return std::nullopt;
}

int64_t ZeltoConnectedSaleModel::quickID() const
{
    constexpr uint64_t kSpan = (uint64_t(1) << 48) - 1;
    for (;;) {
        const QByteArray bytes = ZeltoCrypto::randomBytes(8);
        uint64_t value = 0;
        std::memcpy(&value, bytes.constData(), sizeof value);
        const uint64_t drawn = value & kSpan;
        if (drawn == kSpan)
            continue;
        const int64_t id = -(1 + int64_t(drawn));
        const auto& lines = m_drafts.active.lines;
        if (std::none_of(lines.begin(), lines.end(), [&](const Draft::Line& line) { return line.quickID == id; }))
            return id;
    }
}

void ZeltoConnectedSaleModel::add(const ZeltoConnectedProduct& product, int64_t quantity)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    if (quantity < 1 || quantity > kLargestQuantity)
        throw invalid(kQuantityMessage);
    if (const std::optional<size_t> index = lineIndex(product.documentID)) {
        setQuantity(product.documentID, m_drafts.active.lines[*index].quantity + quantity);
        return;
    }
    Draft::Line line;
    line.product = product;
    line.quantity = quantity;
    item(line, 0);
    if (m_drafts.active.lines.size() >= kLargestLineCount)
        throw invalid("La orden admite hasta 200 productos distintos.");
    updateDraft(true, [&](Draft& draft) { draft.lines.push_back(line); });
}

void ZeltoConnectedSaleModel::setQuantity(const QString& documentID, int64_t quantity)
{
    const std::optional<size_t> index = lineIndex(documentID);
    if (!canEdit() || !index)
        throw saleError(SaleError::Case::pending);
    if (quantity == 0) {
        updateDraft(true, [&](Draft& draft) { draft.lines.erase(draft.lines.begin() + std::ptrdiff_t(*index)); });
        return;
    }
    Draft::Line line = m_drafts.active.lines[*index];
    line.quantity = quantity;
    item(line, 0);
    updateDraft(true, [&](Draft& draft) { draft.lines[*index] = line; });
}

void ZeltoConnectedSaleModel::addQuickProduct(const QString& name, const QString& sku, int64_t cents, int64_t quantity,
                                              int64_t costCents)
{
    if (!canEdit() || m_drafts.active.lines.size() >= kLargestLineCount)
        throw saleError(SaleError::Case::pending);
    const QString trimmedName = name.trimmed();
    const QString trimmedSKU = sku.trimmed();
    const bool fits = !trimmedName.isEmpty() && trimmedName.size() <= 160 && trimmedSKU.size() <= 100 && cents >= 1 &&
                      cents <= 100'000'000 && costCents >= 0 && costCents <= 100'000'000 && quantity >= 1 &&
                      quantity <= kLargestQuantity;
    if (!fits)
        throw invalid(kQuickProductMessage);
    if (m_drafts.active.quoteOnly)
        throw invalid("Agrega un producto del catálogo para crear la cotización.");
    const JsonValue json(JsonValue::Object{
        {"documentId", JsonValue(QStringLiteral("quick-") + uuidText(randomUuid()).toLower())},
        {"name", JsonValue(trimmedName)},
        {"sku", JsonValue(trimmedSKU)},
        {"price", JsonValue::decimal(cents, 2)},
        {"stock", JsonValue(int64_t(0))},
        {"kind", JsonValue("product")},
        {"trackStock", JsonValue(false)},
        {"isGlobal", JsonValue(false)},
        {"branchDocumentId", JsonValue(m_scope.branchID)},
        {"taxCategoryCode", JsonValue("standard")},
    });
    Draft::Line line;
    line.product = ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
    line.quantity = quantity;
    line.quickID = quickID();
    line.costCents = costCents;
    item(line, 0);
    updateDraft(true, [&](Draft& draft) { draft.lines.push_back(line); });
}

void ZeltoConnectedSaleModel::editLine(const QString& documentID, int64_t quantity, int64_t unitPriceCents,
                                       const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment)
{
    const std::optional<size_t> index = lineIndex(documentID);
    if (!canEdit() || !index || unitPriceCents < 0 || unitPriceCents > 2'147'483'647)
        throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems);
    Draft::Line line = m_drafts.active.lines[*index];
    line.quantity = quantity;
    line.unitPriceOverride =
        unitPriceCents == line.product.priceCents ? std::nullopt : std::optional<int64_t>(unitPriceCents);
    if (!line.product.isService() && (staffID || appointment))
        throw invalid(kServiceMessage);
    if (appointment && !std::isfinite(appointment->secondsSinceReference))
        throw invalid(kServiceMessage);
    line.serviceStaffID = staffID;
    line.serviceAppointment = appointment;
    item(line, 0);
    updateDraft(true, [&](Draft& draft) { draft.lines[*index] = line; });
}

QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> ZeltoConnectedSaleModel::serviceStaff()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    const ZeltoConnectedOwner before = owner();
    auto read = m_transport->saleServiceStaff(before);
    std::vector<ZeltoConnectedServiceStaff> staff = co_await read;
    ensureAlive(self);
    if (owner() != before)
        throw ZeltoConnectedError::scopeChanged();
    co_return staff;
}

// MARK: Stock and flags

QCoro::Task<> ZeltoConnectedSaleModel::refreshStock(QStringList ids, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (ids.isEmpty())
        co_return;
    bool failed = false;
    try {
        const ZeltoConnectedOwner before = owner();
        auto read = m_transport->saleStock(ids, before);
        const Availability result = co_await read;
        ensureAlive(self);
        if (token.isCancelled())
            co_return;
        if (owner() == before)
            recordStock(ids, result);
        co_return;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception&) {
        failed = true;
    }
    // A reading that could not be renewed is no reading: the limits fall
    // back to the catalog's stock.
    if (failed && self && !token.isCancelled())
        recordStock(ids, {});
}

void ZeltoConnectedSaleModel::recordStock(const QStringList& ids, const Availability& result)
{
    Availability copy = m_availability;
    for (const QString& id : ids) {
        const auto found = result.find(id);
        if (found != result.end())
            copy[id] = found->second;
        else
            copy.erase(id);
    }
    setAvailability(std::move(copy));
}

void ZeltoConnectedSaleModel::toggleStockException()
{
    if (!canEdit() || m_drafts.active.quoteOnly)
        throw saleError(SaleError::Case::pending);
    const bool on = m_drafts.active.stockException == true;
    if (on && !m_drafts.active.lines.empty())
        throw invalid("Pausa o vacía la orden antes de desactivar la venta sin existencias.");
    updateDraft(true, [&](Draft& draft) { draft.stockException = !on; });
}

void ZeltoConnectedSaleModel::toggleQuoteOnly()
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    const Draft& active = m_drafts.active;
    if (!active.quoteOnly) {
        if (std::any_of(active.lines.begin(), active.lines.end(), [](const Draft::Line& line) { return line.quickID; }))
            throw invalid("Quita los productos rápidos antes de convertir esta orden en cotización.");
    } else {
        for (const Draft::Line& line : active.lines)
            if (line.quantity > stockLimit(line.product, true))
                throw invalid("Ajusta las cantidades a la existencia disponible antes de cobrar.");
    }
    updateDraft(true, [](Draft& draft) { draft.quoteOnly = !draft.quoteOnly; });
}

// MARK: Customer, note and discount

void ZeltoConnectedSaleModel::setCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    if (customer == m_drafts.active.customer)
        return;
    updateDraft(false, [&](Draft& draft) { draft.customer = customer; });
}

void ZeltoConnectedSaleModel::saveNote(const QString& note)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    const QString trimmed = note.trimmed();
    const bool control = std::any_of(trimmed.begin(), trimmed.end(), [](QChar ch) {
        return ch.category() == QChar::Other_Control && ch != QLatin1Char('\n') && ch != QLatin1Char('\t');
    });
    if (trimmed.size() > 2'000 || control)
        throw invalid("La nota admite hasta 2,000 caracteres.");
    // The note does not change what is sold, so the approval stays.
    updateDraft(false, [&](Draft& draft) { draft.note = trimmed; });
}

void ZeltoConnectedSaleModel::applyDiscount(const std::optional<ZeltoConnectedOrderDiscount>& discount,
                                            const QString& reason)
{
    if (!canEdit() || m_drafts.active.lines.empty())
        throw saleError(SaleError::Case::pending);
    const QString trimmed = reason.trimmed();
    if (trimmed.size() > 500)
        throw ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::needsReason);
    if (discount) {
        std::vector<int64_t> gross;
        for (const Draft::Line& line : m_drafts.active.lines)
            gross.push_back(line.unitPriceOverride.value_or(line.product.priceCents) * line.quantity);
        discount->shares(gross);
    }
    if (discount == m_drafts.active.discount && trimmed == m_drafts.active.discountReason.value_or(QString()))
        return;
    updateDraft(true, [&](Draft& draft) {
        draft.discount = discount;
        draft.discountReason = trimmed;
    });
}

QCoro::Task<QString> ZeltoConnectedSaleModel::requestDiscount()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canEdit() || m_drafts.active.quoteOnly || !m_discountClient)
        throw saleError(SaleError::Case::pending);
    setBusy(true);
    try {
        const std::vector<ZeltoConnectedSaleItem> items = checkoutItems();
        if (!hasDiscount(items))
            throw invalid("Aplica un descuento a esta orden antes de solicitar autorización.");
        const ZeltoConnectedOwner before = owner();
        if (m_discountClient->owner() != before)
            throw ZeltoConnectedError::scopeChanged();
        auto request = m_discountClient->requestForSale(items, m_drafts.active.discountReason.value_or(QString()));
        const std::optional<ZeltoConnectedServeDiscountApproval> approval = co_await request;
        ensureAlive(self);
        if (owner() != before || checkoutItems() != items)
            throw ZeltoConnectedError::scopeChanged();
        // Stored while busy: the edit path itself refuses nothing for it.
        setBusy(false);
        updateDraft(false, [&](Draft& draft) { draft.approval = approval; });
        if (!approval)
            co_return QStringLiteral("El descuento está dentro del límite de tu rol.");
        co_return ZeltoConnectedServeDiscountApproval::title(approval->effectiveStatus(now()));
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
}

QCoro::Task<std::optional<QString>> ZeltoConnectedSaleModel::validatedSaleDiscount(
    std::vector<ZeltoConnectedSaleItem> items, ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_counter || !hasDiscount(items))
        co_return std::nullopt;
    if (!m_discountClient || m_discountClient->owner() != owner)
        throw ZeltoConnectedError::invalidScope();
    auto validation = m_discountClient->validateForSale(items, m_drafts.active.approval);
    std::optional<QString> approvalID = co_await validation;
    ensureAlive(self);
    co_return approvalID;
}

// MARK: Notes

QString ZeltoConnectedSaleModel::appointmentText(const ZeltoDate& appointment) const
{
    return shownMoment(appointment.toDateTime());
}

QCoro::Task<ZeltoConnectedSaleModel::SaleNotes> ZeltoConnectedSaleModel::saleNotes(ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_counter)
        co_return SaleNotes{m_counter->note(), std::nullopt};
    const Draft draft = m_drafts.active;
    std::vector<size_t> services;
    bool namesStaff = false;
    for (size_t i = 0; i < draft.lines.size(); ++i)
        if (draft.lines[i].serviceStaffID || draft.lines[i].serviceAppointment) {
            services.push_back(i);
            namesStaff = namesStaff || draft.lines[i].serviceStaffID.has_value();
        }
    std::vector<ZeltoConnectedServiceStaff> staff;
    if (namesStaff) {
        auto read = serviceStaff();
        staff = co_await read;
        ensureAlive(self);
    }
    QStringList noteLines;
    if (!draft.note.isEmpty())
        noteLines.push_back(draft.note);
    Journal::ReceiptDetails details{draft.note, {}};
    for (const size_t index : services) {
        const Draft::Line& line = draft.lines[index];
        if (!line.product.isService() || this->owner() != owner)
            throw ZeltoConnectedError::invalidScope();
        QStringList parts{line.product.name};
        std::optional<QString> responsible;
        if (line.serviceStaffID) {
            const auto found = std::find_if(staff.begin(), staff.end(),
                                            [&](const auto& member) { return member.id == *line.serviceStaffID; });
            if (found == staff.end())
                throw ZeltoError::invalid(QStringLiteral("Elige un responsable vigente para %1.").arg(line.product.name));
            parts.push_back(QStringLiteral("Staff: ") + found->name);
            responsible = found->name;
        }
        if (line.serviceAppointment)
            parts.push_back(QStringLiteral("Cita: ") + appointmentText(*line.serviceAppointment));
        noteLines.push_back(parts.join(QStringLiteral(" | ")));
        details.services.push_back(
            {int64_t(index), responsible,
             line.serviceAppointment ? std::optional(line.serviceAppointment->toDateTime()) : std::nullopt});
    }
    SaleNotes notes{noteLines.join(QLatin1Char('\n')), std::nullopt};
    if (notes.wire.size() > 4'000)
        throw invalid("Las notas y citas superan el largo de una sola orden.");
    if (!services.empty())
        notes.receipt = std::move(details);
    co_return notes;
}

// MARK: Quote

QCoro::Task<ZeltoConnectedSaleModel::FetchedQuote> ZeltoConnectedSaleModel::fetchQuote(
    std::vector<ZeltoConnectedSaleItem> items, std::optional<QString> customerID, ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    const std::optional<CounterOrder> counter = m_counter;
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
    const std::optional<QString> approvalID = serveDiscountApprovalID(reply.body, counter, owner);
    ZeltoConnectedSaleQuote quote = ZeltoConnectedSaleWire::quote(reply.body, items, serve, approvalID);
    if (!quote.quoteHash || quote.quoteHash->isEmpty())
        throw saleError(SaleError::Case::invalidResponse);
    if (counter && counter->serve()) {
        const ZeltoConnectedServePrepared& prepared = *counter->serve();
        if (*quote.quoteHash != prepared.quoteHash || quote.totalCents != prepared.precheck.totalCents)
            throw saleError(SaleError::Case::quoteChanged);
    }
    co_return FetchedQuote{reply.body, std::move(quote)};
}

QCoro::Task<> ZeltoConnectedSaleModel::confirmStock(ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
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
    recordStock(ids, readings);
    for (const Draft::Line& line : tracked) {
        if (stockException() && line.product.stock < line.quantity) {
            const auto found = readings.find(line.product.documentID);
            if (readings.empty() || found == readings.end() || !found->second.reservedQuantity)
                throw invalid("Confirma las reservas de inventario antes de vender sin existencias.");
        }
        if (stockLimit(line.product, false) < line.quantity)
            throw saleError(SaleError::Case::stockExceeded);
    }
}

QCoro::Task<> ZeltoConnectedSaleModel::quote(std::optional<QString> customerID)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canQuote())
        throw saleError(SaleError::Case::quoteRequired);
    setBusy(true);
    setState(ZeltoConnectedSaleState::quoting());
    try {
        const ZeltoConnectedOwner current = owner();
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
        if (serveAccountID())
            customer = serveCustomer() ? std::optional(serveCustomer()->id) : std::nullopt;
        auto fetch = fetchQuote(items, customer, current);
        FetchedQuote fetched = co_await fetch;
        ensureAlive(self);
        auto validation = validatedSaleDiscount(items, current);
        const std::optional<QString> approvalID = co_await validation;
        ensureAlive(self);
        Review review{uuidText(randomUuid()), shift.documentID, customer, items, std::move(fetched.quote), approvalID};
        const ZeltoConnectedSaleQuoteDisplay display = review.display();
        setReview(std::move(review));
        setState(ZeltoConnectedSaleState::quoted(display));
        setBusy(false);
    } catch (...) {
        if (self) {
            restoreFromJournal();
            setBusy(false);
            noteRefusal(std::current_exception());
        }
        throw;
    }
}

QCoro::Task<ZeltoConnectedSaleQuoteDisplay> ZeltoConnectedSaleModel::previewOrder(std::optional<QString> customerID,
                                                                                  ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canQuote())
        throw saleError(SaleError::Case::quoteRequired);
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
    if (!current)
        throw ZeltoCancelled();
    const std::optional<QString> draftCustomer =
        m_drafts.active.customer ? std::optional(m_drafts.active.customer->id) : std::nullopt;
    if (!m_counter && m_draftStore && m_recordEstimate && draftCustomer == customerID) {
        try {
            m_recordEstimate(before, m_drafts.active, fetched.quote, items, now());
        } catch (const std::exception&) {
        }
    }
    Review shown{uuidText(randomUuid()), {}, {}, items, fetched.quote, {}};
    co_return shown.display();
}

void ZeltoConnectedSaleModel::clearOrder()
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    if (m_drafts.active.lines.empty())
        return;
    const Draft fresh = freshDraft();
    updateDraft(true, [&](Draft& draft) { draft = fresh; });
}

// MARK: End of sale

void ZeltoConnectedSaleModel::done()
{
    if (m_busy || m_state.kind() != ZeltoConnectedSaleState::Case::receipt)
        return;
    try {
        const ZeltoConnectedOwner current = owner();
        const Journal journal = openJournal();
        const std::optional<Journal::Entry> entry = journal.pending(current);
        if (!entry || !entry->receipt())
            throw saleError(SaleError::Case::unverified);
        const ZeltoConnectedSaleCreateRequest intent =
            ZeltoConnectedSaleWire::intent(entry->body(), entry->stockException());
        const auto& serve = intent.serveHandoff;
        const auto& kiosk = intent.kioskHandoff;
        bool settledHeld = false;
        if (!serve && !kiosk) {
            if (entry->draftID() == m_drafts.active.id) {
                ZeltoConnectedOrderDrafts copy = m_drafts;
                copy.active = freshDraft();
                saveDrafts(std::move(copy), true);
            }
        } else if (serve && !serve->portion && !serve->fixedAmountCents) {
            const std::vector<ZeltoConnectedHeldCounterOrder> held = heldCounters();
            std::vector<ZeltoConnectedHeldCounterOrder> kept;
            for (const ZeltoConnectedHeldCounterOrder& order : held)
                if (!(order.kind == ZeltoConnectedHeldCounterOrder::Kind::serve && order.reference == serve->accountId))
                    kept.push_back(order);
            if (kept.size() != held.size()) {
                ZeltoConnectedOrderDrafts copy = m_drafts;
                copy.heldCounters = std::move(kept);
                saveDrafts(std::move(copy), true);
                settledHeld = true;
            }
        }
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
        journal.acknowledge(*entry);
        if (serve || kiosk)
            setCounter(std::nullopt);
        setUnavailableReason(std::nullopt);
        setReview(std::nullopt);
        setTerminalStatus(std::nullopt);
        setState(ZeltoConnectedSaleState::editing());
    } catch (const std::exception& error) {
        setUnavailableReason(ZeltoDescribedError::shown(error));
    }
}

void ZeltoConnectedSaleModel::discardUnsent()
{
    if (m_busy || m_state.kind() != ZeltoConnectedSaleState::Case::recovery)
        throw saleError(SaleError::Case::busy);
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, owner());
    if (found.entry.state != Journal::State::prepared)
        throw saleError(SaleError::Case::unverified);
    if (!found.own && !m_transport->saleOperator(m_scope).canAuthorize())
        throw invalid("Solo quien registró la venta o un supervisor puede descartarla.");
    journal.discardPrepared(found.entry);
    restoreFromJournal();
}

Journal::RegisterEntry ZeltoConnectedSaleModel::actionablePending(const Journal& journal, const ZeltoConnectedOwner& reader) const
{
    std::optional<Journal::RegisterEntry> found = journal.registerPending(reader);
    if (!found || !found->actionable)
        throw saleError(SaleError::Case::unverified);
    return std::move(*found);
}

QCoro::Task<> ZeltoConnectedSaleModel::searchPending(ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    setBusy(true);
    try {
        const ZeltoConnectedOwner reader = owner();
        const Journal journal = openJournal();
        const Journal::RegisterEntry found = actionablePending(journal, reader);
        if (!searchable(found.entry))
            throw saleError(SaleError::Case::unverified);
        const QDateTime startedAt = now();
        auto searching = ZeltoConnectedSaleSearch::search(saleContext(journal, std::move(token)), reader, found.entry);
        const ZeltoConnectedSaleSearch::Outcome outcome = co_await searching;
        ensureAlive(self);
        m_finding = Finding{found.entry.id, found.entry.revision, startedAt, outcome.kind, outcome.count};
        if (outcome.entry && found.own)
            publish(*outcome.entry, std::nullopt, std::nullopt);
        else
            restoreFromJournal();
        setBusy(false);
    } catch (...) {
        if (self) {
            restoreFromJournal();
            setBusy(false);
        }
        throw;
    }
}

void ZeltoConnectedSaleModel::abandonPending(const QString& reason)
{
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const QString why = givenReason(reason, "Escribe el motivo para anular el cobro pendiente.");
    const ZeltoConnectedOwner reader = owner();
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, reader);
    requireMayEnd(found, "Solo quien registró la venta o un supervisor puede anular el cobro pendiente.");
    if (!describePending(found).canAbandon)
        throw invalid("Busca la venta en Quembino antes de anular el cobro pendiente.");
    Journal::Claim claim = journal.claimToSettle(found.entry);
    journal.abandon(claim, {reader.destination.userId, m_transport->saleOperatorName(),
                            double(now().toMSecsSinceEpoch()) / 1000.0, why, std::nullopt, false});
    m_finding.reset();
    restoreFromJournal();
}

QString ZeltoConnectedSaleModel::givenReason(const QString& reason, const char* missing)
{
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw invalid(missing);
    if (why.size() > Journal::kLongestAbandonReason)
        throw invalid("El motivo admite hasta 500 caracteres.");
    return why;
}

void ZeltoConnectedSaleModel::requireMayEnd(const Journal::RegisterEntry& found, const char* refusal) const
{
    if (!found.own && !m_transport->saleOperator(m_scope).canAuthorize())
        throw invalid(refusal);
}

QCoro::Task<QString> ZeltoConnectedSaleModel::leaveUnpaid(QString reason)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const QString why = givenReason(reason, "Escribe el motivo para dejar el pedido con saldo pendiente.");
    setBusy(true);
    try {
        const ZeltoConnectedOwner reader = owner();
        const Journal journal = openJournal();
        const Journal::RegisterEntry found = actionablePending(journal, reader);
        requireMayEnd(found, "Solo quien registró la venta o un supervisor puede dejar el pedido con saldo pendiente.");
        const Journal::Entry& entry = found.entry;
        const std::optional<Journal::Terminal> terminal = entry.terminal();
        if (entry.state != Journal::State::orderLinked || !terminal
            || (terminal->providerIntentID && !terminal->confirmedNoCharge))
            throw invalid("Consulta el cobro en la terminal antes de dejar el pedido con saldo pendiente.");
        const QString orderID = *entry.serverOrderID();
        std::optional<QString> folio = terminal->orderFolio;
        if (terminal->sendClaimed && !terminal->confirmedNoCharge) {
            // The charge left and the provider never named it: only the
            // order's payments can tell, once no answer can still come.
            const QDateTime provable =
                entry.lastSentAt().addSecs(std::chrono::seconds(ZeltoConnectedSaleSearch::kInFlight).count());
            if (now() < provable)
                throw ZeltoError::invalid(
                    QStringLiteral("El cobro se envió a la terminal hace menos de 10 minutos. Podrás dejar el pedido con "
                                   "saldo pendiente a partir de %1 si Quembino no registra el pago.")
                        .arg(shownMoment(provable)));
            ZeltoConnectedTerminalTransport* terminals = terminalTransport();
            if (!terminals)
                throw saleError(SaleError::Case::unverified);
            auto reading = terminals->terminalReceipts(orderID, reader);
            const QByteArray payments = co_await reading;
            ensureAlive(self);
            if (ZeltoConnectedTerminalWire::receipt(payments, reader, orderID, entry.totalCents(), terminal->amountCents))
                throw invalid("Quembino ya registró el pago con tarjeta de este pedido. Consulta el cobro en la terminal.");
        } else if (!folio) {
            auto reading = m_transport->saleOrder(orderID, reader);
            const QByteArray data = co_await reading;
            ensureAlive(self);
            folio = ZeltoConnectedSaleWire::orderNumber(data);
        }
        Journal::Claim claim = journal.claimToSettle(entry);
        journal.leaveUnpaid(claim, {reader.destination.userId, m_transport->saleOperatorName(),
                                    double(now().toMSecsSinceEpoch()) / 1000.0, why, std::nullopt, true});
        // The goods went with the customer: the sold order is put away as
        // after any sale.
        if (entry.draftID() == m_drafts.active.id) {
            ZeltoConnectedOrderDrafts copy = m_drafts;
            copy.active = freshDraft();
            saveDrafts(std::move(copy), true);
        }
        setCounter(std::nullopt);
        m_finding.reset();
        restoreFromJournal();
        setBusy(false);
        co_return QStringLiteral("El pedido %1 quedó en Quembino con %2 por cobrar. Cóbralo desde la sección de ventas.")
            .arg(folio.value_or(orderID), ZeltoMoney::formatted(terminal->amountCents));
    } catch (...) {
        if (self) {
            restoreFromJournal();
            setBusy(false);
        }
        throw;
    }
}

void ZeltoConnectedSaleModel::endPendingSale()
{
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, owner());
    if (found.own || !found.entry.receipt())
        throw saleError(SaleError::Case::unverified);
    journal.acknowledge(found.entry);
    restoreFromJournal();
}

QCoro::Task<std::optional<QString>> ZeltoConnectedSaleModel::recoverCounterOrder(ZeltoConnectedSaleCreateRequest intent,
                                                                                 Journal::Entry entry)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (intent.serveHandoff) {
        auto lookup = m_transport->saleServeLookup(entry.body(), entry.owner);
        const QByteArray data = co_await lookup;
        ensureAlive(self);
        co_return ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedSaleWire::checkoutLookup(data); });
    }
    if (intent.kioskHandoff) {
        auto read = kioskOrder(*intent.kioskHandoff, entry.owner);
        const ZeltoConnectedKioskOrder order = co_await read;
        ensureAlive(self);
        // A card-terminal kiosk sale is never adopted from the kiosk order:
        // its stored request is sent again instead.
        if (entry.terminal())
            co_return std::nullopt;
        co_return order.orderDocumentId;
    }
    co_return std::nullopt;
}

QCoro::Task<> ZeltoConnectedSaleModel::verifyCounterSettlement(ZeltoConnectedSaleCreateRequest intent,
                                                               Journal::Entry entry, QString orderID)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (intent.serveHandoff) {
        auto lookup = m_transport->saleServeLookup(entry.body(), entry.owner);
        const QByteArray data = co_await lookup;
        ensureAlive(self);
        if (ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedSaleWire::checkoutLookup(data); }) != orderID)
            throw saleError(SaleError::Case::unverified);
    }
    if (intent.kioskHandoff) {
        auto read = kioskOrder(*intent.kioskHandoff, entry.owner);
        const ZeltoConnectedKioskOrder order = co_await read;
        ensureAlive(self);
        const bool settled = entry.remainingCents() == 0 || !entry.payload.paymentPlan;
        const auto expected =
            settled ? ZeltoConnectedKioskOrder::Status::completed : ZeltoConnectedKioskOrder::Status::claimed;
        if (order.orderDocumentId != orderID || order.status != expected)
            throw saleError(SaleError::Case::unverified);
    }
}

// MARK: Submission

ZeltoConnectedTerminalTransport* ZeltoConnectedSaleModel::terminalTransport() const
{
    return dynamic_cast<ZeltoConnectedTerminalTransport*>(m_transport);
}

bool ZeltoConnectedSaleModel::tableService() const
{
    return m_counter && m_counter->serve();
}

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
    context.presentTerminal = [self](const Journal::Entry& entry, std::optional<Phase> phase,
                                     std::optional<QString> message) {
        if (self)
            self->presentTerminal(entry, phase, std::move(message));
    };
    return context;
}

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

QCoro::Task<> ZeltoConnectedSaleModel::charge(QString quoteID, int64_t receivedCents, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!m_review || m_review->id != quoteID)
        throw saleError(SaleError::Case::quoteRequired);
    const int64_t total = m_review->quote.totalCents;
    ZeltoConnectedCheckoutInput input{ZeltoConnectedCheckoutMethod::cash, {}, m_review->customerID};
    if (total > 0) {
        if (receivedCents < total || receivedCents > kLargestMoney)
            throw saleError(SaleError::Case::cashInsufficient);
        input.parts.push_back({ZeltoConnectedCheckoutTender::cash, total, receivedCents, std::nullopt, std::nullopt});
    } else if (receivedCents != 0) {
        throw invalid("Para una venta de importe cero, deja el efectivo recibido en cero.");
    }
    auto submission = submit(quoteID, std::move(input), std::nullopt, std::move(token));
    co_await submission;
    ensureAlive(self);
}

QCoro::Task<> ZeltoConnectedSaleModel::submit(QString quoteID, ZeltoConnectedCheckoutInput input,
                                              std::optional<ZeltoConnectedTerminal> terminal, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    if (!m_review || m_review->id != quoteID || m_review->customerID != input.customerID)
        throw saleError(SaleError::Case::quoteRequired);
    if (m_state.kind() != ZeltoConnectedSaleState::Case::quoted)
        throw saleError(SaleError::Case::quoteRequired);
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
        auto firstShift = activeShift(current, review.shiftID);
        co_await firstShift;
        ensureAlive(self);
        auto normalize = ZeltoConnectedCheckoutPayment::normalizedPayment(
            m_transport, terminalTransport(), input, review.quote.totalCents, current, terminal, tableService(),
            m_scope.branchID);
        const ZeltoConnectedSalePaymentInput payment = co_await normalize;
        ensureAlive(self);
        const bool working = !m_counter.has_value();
        if (working) {
            auto stock = confirmStock(current);
            co_await stock;
            ensureAlive(self);
        }
        auto fetch = fetchQuote(review.items, input.customerID, current);
        const FetchedQuote fresh = co_await fetch;
        ensureAlive(self);
        if (fresh.quote != review.quote)
            throw saleError(SaleError::Case::quoteChanged);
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
        int64_t paidNow = 0;
        for (const ZeltoConnectedSalePaymentPart& part : payment.parts)
            if (part.method != ZeltoConnectedSalePaymentMethod::credit)
                paidNow += part.amountCents;
        plan.remainingCents = fresh.quote.totalCents - paidNow;
        if (terminal)
            plan.terminal = Journal::Terminal{rawValue(terminal->provider), terminal->key, terminal->label,
                                              payment.cardAmountCents(), std::nullopt, false, std::nullopt, false, false};
        auto notesTask = saleNotes(current);
        const SaleNotes notes = co_await notesTask;
        ensureAlive(self);
        token.throwIfCancelled();
        if (working && m_draftStore && m_draftStore(current).load().revision != m_drafts.revision)
            throw ZeltoConnectedOrderDraftStore::Failure(ZeltoConnectedOrderDraftStore::Failure::Case::conflictingEdit);
        const bool outOfStock = stockException();
        Journal::Preparation preparation;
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
        const Journal::Entry entry = journal.prepare(preparation);
        auto finish =
            finishPrepared(entry, journal, false, terminal ? TerminalAction::send : TerminalAction::check, token);
        co_await finish;
        ensureAlive(self);
        setBusy(false);
    } catch (...) {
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
    auto loading = ZeltoConnectedCheckoutPayment::paymentOptions(m_transport, terminalTransport(), m_scope, tableService());
    co_return co_await loading;
}

QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> ZeltoConnectedSaleModel::searchCustomers(QString query)
{
    auto searching = ZeltoConnectedCheckoutPayment::searchCustomers(m_transport, m_scope, std::move(query));
    co_return co_await searching;
}

QCoro::Task<int64_t> ZeltoConnectedSaleModel::uploadAttachment(ZeltoConnectedTransferAttachment attachment)
{
    auto uploading = ZeltoConnectedCheckoutPayment::uploadAttachment(m_transport, m_scope, std::move(attachment));
    co_return co_await uploading;
}

QCoro::Task<> ZeltoConnectedSaleModel::reconcile(ZeltoCancelToken token)
{
    auto settling = settle(std::nullopt, std::move(token));
    co_await settling;
}

QCoro::Task<> ZeltoConnectedSaleModel::performTerminal(TerminalAction action, ZeltoCancelToken token)
{
    auto settling = settle(action, std::move(token));
    co_await settling;
}

QCoro::Task<> ZeltoConnectedSaleModel::settle(std::optional<TerminalAction> action, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    setBusy(true);
    try {
        ZeltoConnectedSaleContext context = saleContext(openJournal(), std::move(token));
        std::optional<ZeltoConnectedSaleOutcome> outcome;
        if (action) {
            auto pressing = ZeltoConnectedSaleFinish::performTerminal(std::move(context), m_scope, *action);
            outcome = co_await pressing;
        } else {
            auto recovering = ZeltoConnectedSaleFinish::reconcile(std::move(context), m_scope);
            outcome = co_await recovering;
        }
        ensureAlive(self);
        if (outcome)
            publish(outcome->entry, outcome->phase, outcome->message);
        setBusy(false);
    } catch (...) {
        if (self) {
            // A failed poll leaves the panel as it was; it only looked.
            if (action != TerminalAction::poll)
                restoreFromJournal();
            setBusy(false);
            noteRefusal(std::current_exception());
        }
        throw;
    }
}
