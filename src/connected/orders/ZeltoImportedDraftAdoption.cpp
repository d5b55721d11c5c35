/*
 * Brings an imported record into this register's drafts. recover() builds the order from the
 * catalog, customer and staff, keeps it as a pending entry, claims the record at the service,
 * stores the order and then forgets the entry. That order matters: the entry is written before the
 * claim and dropped after the storing, so a run cut short in between can be finished by a later
 * recover(). Drafts and pending entries share one store, and its lock guards the entries against
 * other windows.
 */
#include "connected/orders/ZeltoImportedDraftAdoption.h"

#include <algorithm>
#include <set>

#include "connected/orders/ZeltoImportedDraftPending.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoError.h"

namespace {

using Adoption = ZeltoImportedDraftAdoption;
using Outcome = Adoption::Outcome;
using Record = ZeltoImportedDraftRecord;
using Failure = ZeltoConnectedOrderDraftStore::Failure;
using Pending = ZeltoImportedDraftPending;

ZeltoError noRoom()
{
    return ZeltoError::invalid(QStringLiteral("Recupera o resuelve una orden en espera antes de agregar otra."));
}

// An active draft without lines is a free place, so the drafts are full only when it has lines and
// the held list is at its limit.
bool full(const ZeltoConnectedOrderDrafts& drafts)
{
    return !drafts.active.lines.empty() && drafts.held.size() >= Adoption::kMostHeldOrders;
}

bool adopted(const ZeltoConnectedOrderDrafts& drafts, const QString& recordID)
{
    return drafts.importedOrders && drafts.importedOrders->contains(recordID);
}

// Forgets the adoption's record: this run's (`attempt`), or whichever is
// left (none). A record left behind by a failure here costs only the next
// recover()'s look: it finds the record adopted on this register and
// forgets it then, or claims again.
void forget(const ZeltoConnectedOrderDraftStore& store, const QString& recordID,
            const std::optional<QUuid>& attempt = std::nullopt) noexcept
{
    // Callers run this once their outcome is settled or just before they throw; an exception
    // escaping from here would replace that result, so it is swallowed.
    try {
        store.locked([&] {
            const Pending pending(store);
            if (const auto left = pending.find(recordID))
                pending.drop(recordID, attempt.value_or(left->attempt));
        });
    } catch (const std::exception&) {
    }
}

// The branch and register come from the owner, so the record is claimed for the register this
// adoption acts for.
ZeltoSettingsRequest claimRequest(const QString& recordID, const ZeltoConnectedOwner& owner)
{
    const JsonValue body(JsonValue::Object{{"branchDocumentId", owner.destination.branchId},
                                           {"registerDocumentId", owner.destination.registerId}});
    return {QStringLiteral("/api/mobile/zelto/imported-records/") + recordID + QStringLiteral("/claim"),
            QStringLiteral("POST"), {}, writeJsonBytes(body)};
}

}  // namespace

// The account is held by reference and must outlive this object.
ZeltoImportedDraftAdoption::ZeltoImportedDraftAdoption(ZeltoConnectedOwner owner, ZeltoImportedDraftAccount& account,
                                                       ZeltoConnectedCatalogClient catalog,
                                                       ZeltoConnectedSaleJournal journal, QString storeFolder,
                                                       const ZeltoClock& clock)
    : m_owner(std::move(owner)),
      m_account(account),
      m_catalog(std::move(catalog)),
      m_journal(std::move(journal)),
      m_storeFolder(std::move(storeFolder)),
      m_clock(clock)
{
}

// recover() repeats this after its waits, because the operator may change or a sale may become
// pending while a coroutine is suspended.
void ZeltoImportedDraftAdoption::verifyAvailable() const
{
    if (m_account.saleOwner(m_owner.scope()) != m_owner)
        throw ZeltoConnectedError::scopeChanged();
    if (m_journal.pending(m_owner))
        throw ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending);
}

QCoro::Task<std::optional<ZeltoConnectedCheckoutCustomer>> ZeltoImportedDraftAdoption::loadCustomer(
    std::optional<Record::Mapping> mapping, QString name)
{
    // No mapping means a sale without a customer, not an error; buildOrder() passes none for a
    // walk-in.
    if (!mapping)
        co_return std::nullopt;
    namespace Wire = ZeltoConnectedCheckoutCustomerWire;
    std::optional<Wire::Record> found;
    // C++ does not allow co_await inside a catch handler, so the refusal is noted here and the
    // search runs after the handler ends.
    bool refused = false;
    try {
        auto reading = m_account.saleCustomer(mapping->documentId, m_owner);
        const QByteArray body = co_await reading;
        found = ZeltoConnectedJson::decodedReply([&] { return Wire::single(body); });
    } catch (const ZeltoConnectedError& error) {
        // A cashier may be kept from reading a customer and still find it.
        if (error.kind() != ZeltoConnectedError::Case::status || error.code() != 403)
            throw;
        refused = true;
    }
    if (refused) {
        auto searching = m_account.saleCustomers(name, m_owner);
        const QByteArray body = co_await searching;
        std::vector<Wire::Record> records = ZeltoConnectedJson::decodedReply([&] { return Wire::list(body); });
        // The search goes by name and may return namesakes; only the mapped document id counts.
        // Three results with one matching id leave one record, while none or several matching stop
        // the adoption.
        std::erase_if(records, [&](const Wire::Record& record) { return record.documentId != mapping->documentId; });
        if (records.size() != 1)
            throw ZeltoError::invalid(QStringLiteral("Falta el cliente confirmado de la orden importada."));
        found = records.front();
    }
    std::optional<ZeltoConnectedCheckoutCustomer> customer;
    // Matters for the direct read, whose reply could carry another id; a searched record has
    // already passed this test. Another id, or no customer for this branch, leaves the result
    // empty and is refused below.
    if (found->documentId == mapping->documentId)
        customer = found->customer(m_owner.destination.branchId);
    if (!customer)
        throw ZeltoConnectedError::invalidResponse();
    co_return customer;
}

// Takes its arguments by reference across suspensions, so the caller must keep both alive until
// the task ends; recover() holds them in its own frame.
QCoro::Task<ZeltoConnectedOrderDraft> ZeltoImportedDraftAdoption::buildOrder(const Record& record,
                                                                            const Record::Original& original)
{
    auto reading = m_catalog.allProducts(m_owner.scope(), QString(), std::nullopt, false);
    const std::vector<ZeltoConnectedProduct> catalog = co_await reading;
    std::optional<Record::Mapping> mapping;
    if (!original.customer.isWalkIn())
        mapping = Record::matching(original.customer.id, record.mappings.customers);
    auto loading = loadCustomer(mapping, original.customer.name);
    const std::optional<ZeltoConnectedCheckoutCustomer> customer = co_await loading;
    std::set<QString> staff;
    const bool namesStaff = std::any_of(original.lines.begin(), original.lines.end(), [](const Record::Original::Line& line) {
        return line.responsibleId && ZeltoConnectedCheckoutCustomerWire::validID(*line.responsibleId);
    });
    // The staff list is requested only when a line names a responsible person with a valid id;
    // otherwise build() gets an empty set.
    if (namesStaff) {
        auto listing = m_account.saleServiceStaff(m_owner);
        for (const ZeltoConnectedServiceStaff& member : co_await listing)
            staff.insert(member.id);
    }
    co_return record.build(original, catalog, customer, m_owner.scope(), staff);
}

// The task uses members after each wait, so this object must outlive it.
QCoro::Task<Outcome> ZeltoImportedDraftAdoption::recover(Record record)
{
    const Record::Original original = record.originalOrder();
    verifyAvailable();
    const ZeltoConnectedOrderDraftStore store(m_storeFolder, m_owner, m_clock);
    const Pending pending(store);
    const ZeltoConnectedOrderDrafts drafts = store.load();
    if (adopted(drafts, record.id)) {
        forget(store, record.id);
        co_return Outcome::alreadyRecovered;
    }
    // Checked before the claim, so that a record is not claimed while there is no place for its
    // order. storeRecovered() checks again, since the drafts can change during the waits.
    if (full(drafts))
        throw noRoom();

    const std::optional<Pending::Entry> kept = store.locked([&] { return pending.find(record.id); });
    if (kept && record.state == QLatin1String("adopted") && kept->record.isConfirmedVersion(record)) {
        // The service already gave this register the record; only the
        // storing was left undone.
        verifyAvailable();
        const Outcome outcome = storeWithRuns(kept->order, record.id, store);
        forget(store, record.id, kept->attempt);
        co_return outcome;
    }

    // A kept order is the one the earlier claim was made for.
    Record source = kept ? kept->record : record;
    ZeltoConnectedOrderDraft order;
    if (kept) {
        // Reused as it was, without reading catalog, customer or staff again, so a repeat stores
        // the same order with the same id.
        order = kept->order;
    } else {
        auto building = buildOrder(record, original);
        order = co_await building;
    }
    verifyAvailable();

    // Each run gets a fresh attempt id, even when it resumes a kept entry; that is how another
    // window notices that the entry was taken over.
    const Pending::Entry entry{QUuid::createUuid(), source, order};
    // Looking and writing share one lock. If nothing was kept at the start but an entry exists
    // now, or its attempt differs, this run gives up before claiming.
    store.locked([&] {
        const std::optional<Pending::Entry> now = pending.find(record.id);
        // Another window began adopting the record meanwhile.
        if (now.has_value() != kept.has_value() || (now && now->attempt != kept->attempt))
            throw Failure(Failure::Case::conflictingEdit);
        pending.put(entry);
    });

    ZeltoConnectedResponse response;
    try {
        auto claiming = m_account.settingsRequest(claimRequest(record.id, m_owner), m_owner);
        response = co_await claiming;
    } catch (const ZeltoConnectedSaleError& error) {
        // Only notSent proves that the claim never reached the service. After other failures it
        // may have gone through, so the entry stays for the next recover().
        if (error.kind() == ZeltoConnectedSaleError::Case::notSent)
            forget(store, record.id, entry.attempt);
        throw;
    }
    if (response.status < 200 || response.status > 299) {
        // A repeat of a claim whose answer was lost may be refused because
        // that claim went through: the kept order waits for the service's
        // record to show it adopted.
        const bool refused = response.status >= 400 && response.status <= 499 && !(kept && response.status == 409);
        if (refused)
            forget(store, record.id, entry.attempt);
        throw ZeltoConnectedError::status(response.status);
    }
    // The answer must confirm the version the order was built from; on a mismatch nothing is
    // stored and the entry remains.
    if (!source.isConfirmedVersion(Record::claimed(response.body)))
        throw ZeltoConnectedError::invalidResponse();
    // If this throws, the record is already claimed but not stored; the kept entry lets a later
    // recover() finish without a new claim once the record shows as adopted.
    verifyAvailable();
    const Outcome outcome = storeWithRuns(order, record.id, store);
    forget(store, record.id, entry.attempt);
    co_return outcome;
}

// Repeats the storing when the drafts were edited meanwhile. Each run loads them afresh, so the
// order is placed according to their newest state; other failures, and a conflict in the last run,
// reach the caller.
Outcome ZeltoImportedDraftAdoption::storeWithRuns(const ZeltoConnectedOrderDraft& order, const QString& recordID,
                                                  const ZeltoConnectedOrderDraftStore& store) const
{
    for (int run = 1;; ++run) {
        try {
            return storeRecovered(order, recordID, store);
        } catch (const Failure& failure) {
            if (failure.kind() != Failure::Case::conflictingEdit || run == kStoreRuns)
                throw;
        }
    }
}

Outcome ZeltoImportedDraftAdoption::storeRecovered(const ZeltoConnectedOrderDraft& order, const QString& recordID,
                                                   const ZeltoConnectedOrderDraftStore& store)
{
    ZeltoConnectedOrderDrafts drafts = store.load();
    if (adopted(drafts, recordID))
        return Outcome::alreadyRecovered;
    Outcome outcome = Outcome::active;
    const bool present = drafts.active.id == order.id
                         || std::any_of(drafts.held.begin(), drafts.held.end(),
                                        [&](const ZeltoConnectedOrderDraft& held) { return held.id == order.id; });
    // The order is already among the drafts but the record is not noted as adopted: only the note
    // is added, which avoids a second copy.
    if (present) {
        outcome = Outcome::alreadyRecovered;
    } else if (!drafts.active.lines.empty()) {
        if (drafts.held.size() >= kMostHeldOrders)
            throw noRoom();
        drafts.held.push_back(order);
        outcome = Outcome::held;
    } else {
        // An active draft without lines is replaced, and the outcome stays active.
        drafts.active = order;
    }
    if (!drafts.importedOrders)
        drafts.importedOrders.emplace();
    (*drafts.importedOrders)[recordID] = order.id;
    // The order and its note under importedOrders go into the same save, so a later run that finds
    // the note can rely on the order having been stored with it.
    store.save(std::move(drafts));
    return outcome;
}
