/*
 * Turns a kiosk order into a checkout: it reads the order again, prices its lines, claims it under
 * the journal's id and checks the claimed order before handing it over. reserve copies its inputs
 * into run, which holds the whole sequence. The owner is read three times, before the order is
 * read, before the claim and before the checkout is built, and has to stay the same. Pricing comes
 * before the claim, so an order the catalog cannot price is not claimed. A check that fails
 * throws, so there is no partial checkout.
 */
#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using KioskReservationError = ZeltoConnectedKioskReservationError;
using KioskOrder = ZeltoConnectedKioskOrder;

// Asks for the acting owner and accepts it only if it fits the scope and operator this reservation
// was built for. Cancellation is tested on both sides because the authorisation can suspend for a
// while.
QCoro::Task<ZeltoConnectedOwner> currentOwner(const ZeltoConnectedKioskReservation& self)
{
    self.cancel.throwIfCancelled();
    auto authorizing = self.authorize();
    ZeltoConnectedOwner owner = co_await authorizing;
    self.cancel.throwIfCancelled();
    const auto& to = owner.destination;
    // Tenant, branch, register and user must all agree; a scope without a register fails here too.
    if (to.tenantId != self.scope.tenantID || to.tenantDocumentId != self.scope.tenantDocumentID
        || to.branchId != self.scope.branchID || !self.scope.registerID || *self.scope.registerID != to.registerId
        || to.userId != self.operatorID)
        throw ZeltoConnectedError::scopeChanged();
    co_return owner;
}

// Applied to the order as passed in, as read again and as claimed. An unclaimed order passes, and
// so does one already reserved by this operator and register, which lets an interrupted
// reservation be taken up again.
void validate(const ZeltoConnectedKioskReservation& self, const KioskOrder& order, const ZeltoConnectedOwner& owner)
{
    if (order.branchDocumentId != owner.destination.branchId)
        throw ZeltoConnectedError::scopeChanged();
    if (order.status == KioskOrder::Status::completed)
        throw KioskReservationError(KioskReservationError::Case::completed);
    if (order.claim && !order.reservedBy(self.operatorID, self.scope.registerID))
        throw KioskReservationError(KioskReservationError::Case::belongsToAnotherRegister);
}

// The order as the service holds it after the claim: its answer, or when
// that is lost or unclear a reading that shows it claimed. A claim that
// never left needs no reading.
QCoro::Task<KioskOrder> confirmClaim(const ZeltoConnectedKioskReservation& self, QByteArray body,
                                ZeltoConnectedKioskWire::Selection selection)
{
    // Kept in a variable because C++ does not allow co_await inside a catch handler, and the
    // reading below has to be awaited.
    std::exception_ptr failure;
    try {
        auto claiming = self.claim(body);
        const QByteArray response = co_await claiming;
        self.cancel.throwIfCancelled();
        const auto decoded = ZeltoConnectedKioskWire::read(response, selection, self.scope);
        // An answer without a claim proves nothing either way. Throwing inside the try leads to
        // the reading below instead of ending the reservation.
        if (!decoded || !decoded->claim)
            throw KioskReservationError(KioskReservationError::Case::uncertain);
        co_return *decoded;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing reached the service, so the caller gets the original error and may treat the order
    // as not claimed by this attempt.
    if (ZeltoConnectedSaleError::isNotSent(failure))
        std::rethrow_exception(failure);
    self.cancel.throwIfCancelled();
    std::optional<KioskOrder> again;
    try {
        auto reading = self.read(selection);
        again = co_await reading;
    } catch (const ZeltoCancelled&) {
        throw ZeltoCancelled();
    } catch (const ZeltoConnectedError& error) {
        // A changed scope or a cancellation keeps its own meaning. Any other reading error becomes
        // uncertain, because the claim may have been accepted although nothing could confirm it.
        if (error.kind() == ZeltoConnectedError::Case::scopeChanged)
            throw;
        throw KioskReservationError(KioskReservationError::Case::uncertain);
    } catch (...) {
        throw KioskReservationError(KioskReservationError::Case::uncertain);
    }
    // A reading that shows no claim is still reported as uncertain, not as a refusal.
    if (!again || !again->claim)
        throw KioskReservationError(KioskReservationError::Case::uncertain);
    co_return *again;
}

// Takes both arguments by value so that they live in the coroutine's frame; the helpers hold
// references into it and are awaited before it ends.
QCoro::Task<ZeltoConnectedKioskCheckout> run(ZeltoConnectedKioskReservation self, KioskOrder order)
{
    using Selection = ZeltoConnectedKioskWire::Selection;
    auto first = currentOwner(self);
    const ZeltoConnectedOwner owner = co_await first;
    // The order as passed in is checked first, which spares a reading when it is already completed
    // or held elsewhere.
    validate(self, order, owner);

    auto reading = self.read(Selection::documentID(order.documentId));
    const std::optional<KioskOrder> freshRead = co_await reading;
    // From here on the fresh reading is used; the passed order only serves to detect that
    // something changed since the operator confirmed it.
    if (!freshRead || !freshRead->matchesRequest(order))
        throw KioskReservationError(KioskReservationError::Case::changed);
    const KioskOrder& fresh = *freshRead;
    validate(self, fresh, owner);
    // A claim the operator saw must still be the same one. If there was none and one has appeared
    // since, it passes only because validate found it to be this operator's and register's.
    if (order.claim && fresh.claim != order.claim)
        throw KioskReservationError(KioskReservationError::Case::changed);
    // The same rule for the sale order: a known link may not change, while a new one is accepted
    // and makes pricing unnecessary.
    if (order.orderDocumentId && fresh.orderDocumentId != order.orderDocumentId)
        throw KioskReservationError(KioskReservationError::Case::changed);

    // Stays empty when the order already has a sale order, so that checkout carries no items or
    // lines.
    std::vector<std::pair<ZeltoConnectedSaleItem, ZeltoConnectedSaleLine>> resolved;
    if (!fresh.orderDocumentId) {
        auto loading = self.loadProducts();
        const std::vector<ZeltoConnectedProduct> products = co_await loading;
        resolved = ZeltoConnectedKioskReservation::resolve(fresh, products, self.scope.branchID);
    }

    // Loading the catalog may have taken long enough for the shift or register to change; the
    // whole owner is compared, not just the ids checked in currentOwner.
    auto second = currentOwner(self);
    if (co_await second != owner)
        throw ZeltoConnectedError::scopeChanged();

    const ZeltoConnectedKioskClaimJournal journal =
        self.journal ? self.journal() : ZeltoConnectedKioskClaimJournal::inApplicationSupport();
    // An existing claim passes its id to the journal; without one the id to send comes from the
    // lease.
    const std::optional<QUuid> canonical = fresh.claim ? std::optional(fresh.claim->claimId) : std::nullopt;
    // Held until this reservation ends, however it ends.
    const auto lease = journal.acquire(owner, fresh.documentId, canonical);

    KioskOrder confirmed = fresh;
    // An order that already carries a claim sends nothing and goes through the same final checks
    // as a new one.
    if (!fresh.claim) {
        const QByteArray body = ZeltoConnectedKioskWire::claimInput(fresh.documentId, lease.claimID(), self.scope);
        auto confirming = confirmClaim(self, body, Selection::documentID(order.documentId));
        confirmed = co_await confirming;
    }
    validate(self, confirmed, owner);
    if (confirmed.status != KioskOrder::Status::claimed || !confirmed.matchesRequest(fresh))
        throw KioskReservationError(KioskReservationError::Case::changed);
    // The claim must carry the lease's id, whether it was just made or already there. A claim by
    // the same operator and register under another id is rejected.
    if (!confirmed.claim || confirmed.claim->claimId != lease.claimID())
        throw KioskReservationError(KioskReservationError::Case::changed);

    // Asked again after the claim, so a checkout is not handed to an owner who changed while the
    // claim was being confirmed. The claim itself is not withdrawn when this throws.
    auto third = currentOwner(self);
    if (co_await third != owner)
        throw ZeltoConnectedError::scopeChanged();

    ZeltoConnectedKioskCheckout checkout;
    // The hand-off and the note are built before confirmed is moved into the checkout; reading it
    // after the move would give unspecified contents.
    checkout.handoff = {confirmed.documentId, lease.claimID(), owner.destination.registerId};
    checkout.note = ZeltoConnectedKioskReservation::note(confirmed);
    checkout.order = std::move(confirmed);
    // Both lists are filled from the same pair, so an item and its display line share one index.
    for (auto& [item, display] : resolved) {
        checkout.items.push_back(std::move(item));
        checkout.lines.push_back(std::move(display));
    }
    co_return checkout;
}

}  // namespace

QCoro::Task<ZeltoConnectedKioskCheckout> ZeltoConnectedKioskReservation::reserve(ZeltoConnectedKioskOrder order) const
{
    // The work keeps its own copy: the caller may drop this value meanwhile.
    return run(*this, std::move(order));
}

QString ZeltoConnectedKioskReservation::note(const ZeltoConnectedKioskOrder& order)
{
    QString handOver;
    switch (order.fulfillment) {
    case KioskOrder::Fulfillment::none:
        handOver = QStringLiteral("Zuzud");
        break;
    case KioskOrder::Fulfillment::takeaway:
        handOver = QStringLiteral("Zuzud · Para llevar");
        break;
    case KioskOrder::Fulfillment::dineIn:
        handOver = QStringLiteral("Zuzud · Comer aquí");
        break;
    }
    QStringList parts{QStringLiteral("Pedido ") + order.folio, handOver, order.note.trimmed()};
    // In Qt a null string equals an empty one, so this also drops a note that was only spaces.
    // With folio K-12 and a blank note, two lines remain: the folio and the hand-over.
    parts.removeAll(QString());
    return parts.join(QLatin1Char('\n'));
}

std::vector<std::pair<ZeltoConnectedSaleItem, ZeltoConnectedSaleLine>> ZeltoConnectedKioskReservation::resolve(
    const ZeltoConnectedKioskOrder& order, const std::vector<ZeltoConnectedProduct>& catalog, const QString& branchID)
{
    // One pass over the catalog; a document id listed twice is marked so
    // that a line naming it cannot pick one of the two.
    constexpr qsizetype kAmbiguous = -1;
    // Maps a document id to its position in the catalog. Ids A, B, A give A = -1 and B = 1, and a
    // third A leaves the -1 in place.
    QHash<QString, qsizetype> index;
    index.reserve(static_cast<qsizetype>(catalog.size()));
    for (qsizetype i = 0; i < static_cast<qsizetype>(catalog.size()); ++i) {
        const QString& id = catalog[static_cast<size_t>(i)].documentID;
        const auto slot = index.find(id);
        if (slot == index.end())
            index.insert(id, i);
        else
            *slot = kAmbiguous;
    }
    // Numeric ids already taken by earlier lines. A repeat fails instead of being merged, even
    // when the two lines name different document ids.
    QSet<int64_t> used;
    std::vector<std::pair<ZeltoConnectedSaleItem, ZeltoConnectedSaleLine>> resolved;
    resolved.reserve(order.lines.size());
    for (const auto& line : order.lines) {
        // A doubled id matters only when a line names it; other duplicates in the catalog do no
        // harm to this order.
        const auto found = index.constFind(line.productDocumentId);
        if (found == index.constEnd() || *found == kAmbiguous)
            throw KioskReservationError(KioskReservationError::Case::catalogUnavailable);
        const ZeltoConnectedProduct& product = catalog[static_cast<size_t>(*found)];
        // A global product is accepted in any branch; another one must belong to the branch passed
        // in.
        if (!product.isGlobal && product.branchID != branchID)
            throw KioskReservationError(KioskReservationError::Case::catalogUnavailable);
        if (!product.numericID || used.contains(*product.numericID))
            throw KioskReservationError(KioskReservationError::Case::catalogUnavailable);
        used.insert(*product.numericID);
        // A missing code and a blank one fail alike. A usable one is sent trimmed and in lower
        // case, so " ABC " becomes "abc".
        const QString tax = product.taxCategoryCode.value_or(QString()).trimmed();
        if (tax.isEmpty())
            throw KioskReservationError(KioskReservationError::Case::catalogUnavailable);
        // The price comes from the catalog and only the quantity from the order. The display line
        // below takes the same values, so what is shown agrees with what is sold.
        ZeltoConnectedSaleItem item{*product.numericID, product.sku, product.name, product.priceCents, line.quantity,
                                    tax.toLower(), std::nullopt, std::nullopt};
        ZeltoConnectedSaleLine display;
        display.id = product.documentID;
        display.name = product.name;
        display.quantity = line.quantity;
        display.sku = product.sku;
        display.unitPriceCents = product.priceCents;
        display.photoSource = product.photoSource;
        display.isService = product.isService();
        resolved.emplace_back(std::move(item), std::move(display));
    }
    return resolved;
}
