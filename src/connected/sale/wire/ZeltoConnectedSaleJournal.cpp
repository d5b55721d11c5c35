/*
 * Keeps each sale as one SQLite row whose state, revision and payload change together, so that a
 * sale under way outlives the program. prepare() inserts the row; claim() or claimToSettle() then
 * takes the register's lock file and returns a Claim, which the later steps need. Changes to a
 * stored row go through transition(), which writes only if state and revision are still those last
 * read. Each step leaves the new entry in the Claim, so the next one starts from the current
 * revision. Rows are decoded and checked before they are returned.
 */
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"

#include <algorithm>
#include <limits>

#include <QFileInfo>

#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

using Failure = ZeltoConnectedSaleJournalFailure;

[[noreturn]] void failJournal(Failure::Case kind)
{
    throw Failure(kind);
}

}  // namespace

// States 0 to 3 are the open ones, and the partial unique index allows one such row per register
// while rows in 4 and 5 may pile up. prepare() relies on that index to refuse a second open sale.
// Synchronous FULL makes SQLite sync to disk on commit, so a recorded step should survive a power
// cut.
const char* const ZeltoConnectedSaleJournal::kSchema =
    "PRAGMA synchronous = FULL;\n"
    "CREATE TABLE IF NOT EXISTS sale_intents (\n"
    "    id TEXT PRIMARY KEY NOT NULL,\n"
    "    owner_key TEXT NOT NULL,\n"
    "    register_key TEXT NOT NULL,\n"
    "    state INTEGER NOT NULL CHECK (state BETWEEN 0 AND 5),\n"
    "    revision INTEGER NOT NULL CHECK (revision > 0),\n"
    "    payload BLOB NOT NULL\n"
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS sale_register_pending\n"
    "    ON sale_intents (register_key) WHERE state IN (0, 1, 2, 3);\n"
    "CREATE INDEX IF NOT EXISTS sale_owner_pending\n"
    "    ON sale_intents (owner_key, register_key) WHERE state IN (0, 1, 2, 3);";

// Beside the script: rows are never deleted and every reprint looks a
// finished sale up by its service order, so that look-up gets its own index
// instead of reading every payload of the operator.
const char* const ZeltoConnectedSaleJournal::kOrderIndex =
    "CREATE INDEX IF NOT EXISTS sale_owner_order\n"
    "    ON sale_intents (owner_key, register_key, json_extract(CAST(payload AS TEXT), '$.serverOrderID'))\n"
    "    WHERE state IN (3, 4);";

// A reply that names an order already linked to another sale of the
// register proves nothing about this one. The statements that link check
// it themselves; the index makes that check cheap and stops a slip. A file
// in which two sales already share an order (written before this check)
// cannot take the index, and the statements' own check still holds there.
const char* const kLinkedOrderIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS sale_register_order\n"
    "    ON sale_intents (register_key, json_extract(CAST(payload AS TEXT), '$.serverOrderID'))\n"
    "    WHERE json_extract(CAST(payload AS TEXT), '$.serverOrderID') IS NOT NULL;";

// Takes the register key, the sale's own id and the order id, in that order. The alias keeps its
// columns apart from those of the UPDATE that embeds it.
constexpr const char* kOtherLinked =
    "SELECT 1 FROM sale_intents AS other WHERE other.register_key = ? AND other.id <> ?\n"
    "AND json_extract(CAST(other.payload AS TEXT), '$.serverOrderID') = ?";

// UI tests get a file of their own in the same folder, so their sales do not land in the
// register's journal.
ZeltoConnectedSaleJournal ZeltoConnectedSaleJournal::inApplicationSupport(bool uiTesting)
{
    const QString relative = QString::fromUtf8(kRelativePath);
    const QString folder = ZeltoPaths::dataFolder(QFileInfo(relative).path());
    return ZeltoConnectedSaleJournal(folder + u'/'
                                     + (uiTesting ? QString::fromLatin1(kUITestingFileName) : QFileInfo(relative).fileName()));
}

// Operators at the same register share the register key and differ in the owner key, which adds
// user, tenant and device. The order of the fields is part of both keys: changing it would leave
// stored rows out of reach.
ZeltoConnectedSaleJournal::Keys ZeltoConnectedSaleJournal::keys(const ZeltoConnectedOwner& owner)
{
    if (!owner.destination.isValid() || !validIdentifier(owner.deviceID))
        failJournal(Failure::Case::invalidOwner);
    const auto& place = owner.destination;
    std::vector<std::string> fields{place.tenantDocumentId.toStdString(), place.branchId.toStdString(),
                                    place.registerId.toStdString()};
    // "/" escaped: the keys' text is fixed once rows are stored under them.
    const JsonWriteOptions options{.escapeSlashes = true};
    // Must be computed before the vector grows below, or the register key would depend on the
    // operator.
    const QString registerKey = QString::fromStdString(ZeltoCrypto::identityKey(fields, options));
    fields.insert(fields.end(), {place.userId.toStdString(), place.tenantId.toStdString(), owner.deviceID.toStdString()});
    return {QString::fromStdString(ZeltoCrypto::identityKey(fields, options)), registerKey};
}

// Derived from the draft and its owner, so preparing the same draft again gives the same key, and
// a row can be checked against its id. It is "zelto:" plus 64 hex digits, 70 characters. The id is
// in lower case here though rows store it in upper case; both forms must stay as they are.
QString ZeltoConnectedSaleJournal::key(const QUuid& draftID, const QString& ownerKey)
{
    return QStringLiteral("zelto:")
        + digest((ownerKey + u':' + draftID.toString(QUuid::WithoutBraces).toLower()).toUtf8());
}

QString ZeltoConnectedSaleJournal::digest(const QByteArray& bytes)
{
    return QString::fromLatin1(ZeltoCrypto::sha256(bytes).toHex());
}

bool ZeltoConnectedSaleJournal::validIdentifier(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Letters, digits, "-" and "_" only, from 1 to 200 of them. A character outside ASCII fails
    // because its UTF-8 bytes fall outside these ranges.
    return !bytes.isEmpty() && bytes.size() <= 200 && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool ZeltoConnectedSaleJournal::validFolio(const QString& text)
{
    // The length is counted in UTF-8 bytes, so 101 letters "ñ" make 202 and are refused. Inner
    // spaces are fine; a tab or line break is not.
    if (text.trimmed().isEmpty() || text.toUtf8().size() > 200)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Each register has its own lock file, so work on one does not block another. An error while
// making or opening it is reported as storage, a lock not obtained as inFlight. The lease owns the
// lock, so it must live as long as the work it covers.
ZeltoConnectedSaleJournal::WriteLease ZeltoConnectedSaleJournal::acquire(const QString& registerKey) const
{
    const QString folder = m_path + QStringLiteral(".locks");
    std::optional<ZeltoLockFile> lock;
    try {
        ZeltoFiles::ensureFolder(folder);
        lock = ZeltoLockFile::tryAcquire(folder + u'/' + registerKey);
    } catch (const std::exception&) {
        failJournal(Failure::Case::storage);
    }
    if (!lock)
        failJournal(Failure::Case::inFlight);
    return WriteLease(std::move(*lock));
}

ZeltoSqlite ZeltoConnectedSaleJournal::open() const
{
    ZeltoFiles::ensureFolder(QFileInfo(m_path).absolutePath());
    ZeltoSqlite db = ZeltoSqlite::open(m_path, {.schema = {kSchema, kOrderIndex}, .busyTimeoutMilliseconds = 500});
    try {
        // Run apart from the schema because its failure must not keep the journal from opening.
        // Each open tries again, which changes nothing once the index exists.
        db.exec(kLinkedOrderIndex);
    } catch (const ZeltoSqliteError&) {
    }
    return db;
}

// Wall-clock time with milliseconds as the fraction: 1500 ms gives 1.5.
double ZeltoConnectedSaleJournal::nowSeconds() const
{
    const ZeltoClock& clock = m_clock ? *m_clock : ZeltoClock::system();
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

namespace {

// SQLite compares this text case-sensitively, so every id bound to a query must have this one
// form. Binding the lower-case form would find no row.
QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Ends in AND, so a condition must follow; its first placeholder is number 3.
constexpr const char* kSelect = "SELECT id, state, revision, payload FROM sale_intents WHERE owner_key = ? AND register_key = ? AND ";

}  // namespace

// The condition goes into the SQL as it stands, so anything variable belongs in `values`, which
// are bound in order. No match gives an empty result, whereas a row that does not hold together is
// a storage failure.
std::optional<ZeltoConnectedSaleJournal::Entry> ZeltoConnectedSaleJournal::load(const ZeltoConnectedOwner& owner,
                                                                                const std::string& condition,
                                                                                const std::vector<QString>& values) const
{
    const Keys keys = ZeltoConnectedSaleJournal::keys(owner);
    return withDatabase([&](ZeltoSqlite& db) -> std::optional<Entry> {
        auto statement = db.prepare(kSelect + condition);
        statement.bind(1, keys.ownerKey).bind(2, keys.registerKey);
        int index = 3;
        for (const QString& value : values)
            statement.bind(index++, value);
        if (!statement.step())
            return std::nullopt;
        const QUuid id = QUuid::fromString(statement.text(0));
        const int64_t state = statement.int64(1);
        const int64_t revision = statement.int64(2);
        const auto payload = decode(statement.blob(3));
        // The key is computed again from the row's id and the owner, so a payload stored under
        // another id is noticed. The last step() asks for a second row: more than one match is
        // refused, not resolved by picking one.
        if (id.isNull() || state < 0 || state > 5 || revision < 1 || !payload || payload->key != key(id, keys.ownerKey)
            || !valid(*payload, State(state)) || statement.step())
            failJournal(Failure::Case::storage);
        return Entry{id, owner, State(state), revision, *payload};
    });
}

// Finds the register's open sale whoever recorded it, where pending() sees only the owner's own.
// The first flag says whether the row is the reader's, the second whether its owner is known.
std::optional<ZeltoConnectedSaleJournal::RegisterEntry> ZeltoConnectedSaleJournal::registerPending(
    const ZeltoConnectedOwner& reader) const
{
    const Keys keys = ZeltoConnectedSaleJournal::keys(reader);
    return withDatabase([&](ZeltoSqlite& db) -> std::optional<RegisterEntry> {
        auto statement = db.prepare("SELECT id, owner_key, state, revision, payload FROM sale_intents\n"
                                    "WHERE register_key = ? AND state IN (0, 1, 2, 3)");
        statement.bind(1, keys.registerKey);
        if (!statement.step())
            return std::nullopt;
        const QUuid id = QUuid::fromString(statement.text(0));
        const QString ownerKey = statement.text(1);
        const int64_t state = statement.int64(2);
        const int64_t revision = statement.int64(3);
        const auto payload = decode(statement.blob(4));
        // The key is checked against the owner key stored in the row, since the recorder may be
        // someone other than the reader.
        if (id.isNull() || state < 0 || state > 3 || revision < 1 || !payload || payload->key != key(id, ownerKey)
            || !valid(*payload, State(state)) || statement.step())
            failJournal(Failure::Case::storage);
        if (ownerKey == keys.ownerKey)
            return RegisterEntry{{id, reader, State(state), revision, *payload}, true, true};
        // The entry has to name the reader here, although the row is stored under another owner
        // key. load() and transition() would therefore not match the row through it, which the
        // false second flag announces.
        if (!payload->recordedBy)
            return RegisterEntry{{id, reader, State(state), revision, *payload}, false, false};
        // Tenant document, branch and register are taken from the reader, because the row was
        // found by the key made of them. Only the three fields that the owner key adds are
        // replaced.
        ZeltoConnectedOwner recorder = reader;
        recorder.destination.userId = payload->recordedBy->userId;
        recorder.destination.tenantId = payload->recordedBy->tenantId;
        recorder.deviceID = payload->recordedBy->deviceID;
        // The row names its recorder; the name must be the one its keys
        // were made from, or the row is not what it claims.
        if (!recorder.destination.isValid() || !validIdentifier(recorder.deviceID)
            || ZeltoConnectedSaleJournal::keys(recorder) != Keys{ownerKey, keys.registerKey})
            failJournal(Failure::Case::storage);
        return RegisterEntry{{id, recorder, State(state), revision, *payload}, false, true};
    });
}

// Looks at the register's other sales in any state. A sale given up no longer counts, because its
// order id has been moved out of serverOrderID.
bool ZeltoConnectedSaleJournal::linkedElsewhere(const Entry& entry, const QString& serverOrderID) const
{
    const Keys keys = ZeltoConnectedSaleJournal::keys(entry.owner);
    return withDatabase([&](ZeltoSqlite& db) {
        return db.prepare(kOtherLinked).bind(1, keys.registerKey).bind(2, canonical(entry.id)).bind(3, serverOrderID).step();
    });
}

std::optional<ZeltoConnectedSaleJournal::Entry> ZeltoConnectedSaleJournal::unconfirmedChargeLeftOwing(
    const QString& orderID, const ZeltoConnectedOwner& reader) const
{
    // A computer that never kept a sale has nothing to say of the order:
    // reading the journal must not make it.
    if (!validIdentifier(orderID) || !QFileInfo::exists(m_path))
        return std::nullopt;
    return withDatabase([&](ZeltoSqlite& db) -> std::optional<Entry> {
        // Rows given up are few and never indexed: the state is tested
        // before any payload is read.
        auto statement = db.prepare("SELECT id, owner_key, revision, payload FROM sale_intents\n"
                                    "WHERE state = 5 AND json_extract(CAST(payload AS TEXT), "
                                    "'$.abandonment.linkedOrderID') = ?");
        // The search is by order alone, across registers and operators; the company is compared
        // afterwards, from the payload.
        statement.bind(1, orderID);
        std::optional<Entry> found;
        while (statement.step()) {
            const QUuid id = QUuid::fromString(statement.text(0));
            const int64_t revision = statement.int64(2);
            const auto payload = decode(statement.blob(3));
            // One matching row that does not decode or check fails the whole look-up, so doubt
            // about an order is not passed over in silence.
            if (id.isNull() || revision < 1 || !payload || payload->key != key(id, statement.text(1))
                || !valid(*payload, State::rejected))
                failJournal(Failure::Case::storage);
            const auto& left = payload->abandonment;
            const auto terminal = payload->paymentPlan ? payload->paymentPlan->terminal : std::nullopt;
            // All of this must hold: the order stayed at the service, a charge was claimed for
            // sending, and it was not confirmed as not charged.
            const bool unconfirmed = left && left->orderKept && terminal && terminal->sendClaimed
                && !terminal->confirmedNoCharge;
            const bool sameCompany = payload->recordedBy && payload->recordedBy->tenantId == reader.destination.tenantId;
            // The latest one wins: of two given up at 100 and 250, the one at 250 is returned. The
            // entry names the reader as owner, not the operator who recorded the sale.
            if (unconfirmed && sameCompany && (!found || found->payload.abandonment->at < left->at))
                found = Entry{id, reader, State::rejected, revision, *payload};
        }
        return found;
    });
}

std::optional<ZeltoConnectedSaleJournal::Entry> ZeltoConnectedSaleJournal::pending(const ZeltoConnectedOwner& owner) const
{
    return load(owner, "state IN (0, 1, 2, 3)", {});
}

// Finds the draft's row in any state, finished or given up included, provided it belongs to this
// owner.
std::optional<ZeltoConnectedSaleJournal::Entry> ZeltoConnectedSaleJournal::record(const QUuid& id,
                                                                                  const ZeltoConnectedOwner& owner) const
{
    return load(owner, "id = ?", {canonical(id)});
}

std::optional<ZeltoConnectedSaleJournal::Entry> ZeltoConnectedSaleJournal::completedRecord(const QString& orderID,
                                                                                           const ZeltoConnectedOwner& owner) const
{
    // Called only for its check, so that a bad owner is reported before a bad order id.
    keys(owner);
    if (!validIdentifier(orderID))
        failJournal(Failure::Case::invalidIntent);
    return load(owner, "state IN (3, 4)\nAND json_extract(CAST(payload AS TEXT), '$.serverOrderID') = ?", {orderID});
}

// Writes the next state only over the row as it was read: an entry read at revision 3 writes 4
// while the row is still at 3, and fails once another writer has moved it on. The payload is
// checked against the target state, not the present one. The entry passed in is left unchanged.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::transition(const Entry& entry, State target,
                                                                       const Payload& payload) const
{
    if (entry.revision >= std::numeric_limits<int64_t>::max() || !valid(payload, target))
        failJournal(Failure::Case::storage);
    const Keys keys = ZeltoConnectedSaleJournal::keys(entry.owner);
    const QByteArray bytes = encode(payload);
    // One statement: the row unchanged since it was read and, for a linked
    // order, no other sale of the register linked to it.
    std::string sql = "UPDATE sale_intents SET state = ?, revision = ?, payload = ?\n"
                      "WHERE id = ? AND owner_key = ? AND register_key = ? AND state = ? AND revision = ?";
    // Being part of the same UPDATE, this check leaves no moment in which another connection could
    // link the order between test and write.
    if (payload.serverOrderID)
        sql += std::string("\nAND NOT EXISTS (") + kOtherLinked + ")";
    withDatabase([&](ZeltoSqlite& db) {
        auto statement = db.prepare(sql);
        statement.bind(1, int64_t(target))
            .bind(2, entry.revision + 1)
            .bindBlob(3, bytes)
            .bind(4, canonical(entry.id))
            .bind(5, keys.ownerKey)
            .bind(6, keys.registerKey)
            .bind(7, int64_t(entry.state))
            .bind(8, entry.revision);
        // Placeholders 9 to 11 exist only when the clause above was added, so both tests must stay
        // the same.
        if (payload.serverOrderID)
            statement.bind(9, keys.registerKey).bind(10, canonical(entry.id)).bind(11, *payload.serverOrderID);
        statement.run();
        // No row changed can mean two things, and the second query tells them apart: the order
        // belongs to another sale, or the row is no longer the one that was read.
        if (db.changes() != 1)
            failJournal(payload.serverOrderID
                         && db.prepare(kOtherLinked)
                                .bind(1, keys.registerKey)
                                .bind(2, canonical(entry.id))
                                .bind(3, *payload.serverOrderID)
                                .step()
                     ? Failure::Case::invalidReceipt
                     : Failure::Case::staleEntry);
    });
    return Entry{entry.id, entry.owner, target, entry.revision + 1, payload};
}

// If the write throws, the claim keeps its former entry, which still describes the last step known
// to be stored.
void ZeltoConnectedSaleJournal::advance(Claim& claim, State target, const Payload& payload) const
{
    claim.m_entry = transition(claim.m_entry, target, payload);
}

// Records a sale before anything is sent. The lock covers both the look-up and the insert.
// Repeating it for the same draft with the same contents returns the stored entry in whatever
// state it has reached, so callers must look at its state.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::prepare(const Preparation& preparation) const
{
    const Keys keys = ZeltoConnectedSaleJournal::keys(preparation.owner);
    const WriteLease lease = acquire(keys.registerKey);
    Payload payload;
    payload.key = key(preparation.draftID, keys.ownerKey);
    // The key has to exist first, because the body is built around it.
    payload.body = preparation.makeBody(payload.key);
    payload.shiftID = preparation.shiftID;
    payload.totalCents = preparation.totalCents;
    payload.receivedCents = preparation.receivedCents;
    payload.quoteResponse = preparation.quoteResponse;
    payload.preparedAt = nowSeconds();
    // Set only when true; absent means false, and the comparison below treats it that way.
    if (preparation.stockException)
        payload.stockException = true;
    payload.paymentPlan = preparation.paymentPlan;
    payload.receiptDetails = preparation.receiptDetails;
    const auto& place = preparation.owner.destination;
    // Keeps the parts of the owner key that cannot be read back from its text; registerPending()
    // rebuilds the recorder from them.
    payload.recordedBy = Recorder{place.userId, place.tenantId, preparation.owner.deviceID, preparation.operatorName};
    if (!valid(payload, State::prepared))
        failJournal(Failure::Case::invalidIntent);

    if (auto existing = record(preparation.draftID, preparation.owner)) {
        // A draft already stored may not change: 11500 recorded and 11600 now is changedIntent.
        // The time and the recorder are not compared, so a repeat made later still matches.
        const Payload& stored = existing->payload;
        if (stored.shiftID != payload.shiftID || stored.totalCents != payload.totalCents
            || stored.receivedCents != payload.receivedCents || stored.body != payload.body
            || stored.quoteResponse != payload.quoteResponse || stored.paymentPlan != payload.paymentPlan
            || (stored.stockException == true) != preparation.stockException || stored.receiptDetails != payload.receiptDetails)
            failJournal(Failure::Case::changedIntent);
        return *existing;
    }
    const QByteArray bytes = encode(payload);
    withDatabase([&](ZeltoSqlite& db) {
        // A new row starts in state 0 at revision 1. A conflict inserts nothing, so a change count
        // of 0 means that the id or the register's place for an open sale is taken, reported below
        // as unresolvedSale.
        db.prepare("INSERT INTO sale_intents (id, owner_key, register_key, state, revision, payload)\n"
                   "VALUES (?, ?, ?, 0, 1, ?) ON CONFLICT DO NOTHING")
            .bind(1, canonical(preparation.draftID))
            .bind(2, keys.ownerKey)
            .bind(3, keys.registerKey)
            .bindBlob(4, bytes)
            .run();
        if (db.changes() != 1)
            failJournal(Failure::Case::unresolvedSale);
    });
    return Entry{preparation.draftID, preparation.owner, State::prepared, 1, payload};
}

// Takes the lock first and reads afterwards, so the comparison is made while other lock holders
// are kept out. The whole entry must match, payload included, not just the revision.
ZeltoConnectedSaleJournal::WriteLease ZeltoConnectedSaleJournal::takeUnchanged(const Entry& entry) const
{
    WriteLease lease = acquire(keys(entry.owner).registerKey);
    const auto row = record(entry.id, entry.owner);
    if (!row || *row != entry)
        failJournal(Failure::Case::staleEntry);
    return lease;
}

// Takes a sale over for sending or for going on with it. The new state is stored before the Claim
// is returned, so a crash during the request leaves a row saying that it may have left.
ZeltoConnectedSaleJournal::Claim ZeltoConnectedSaleJournal::claim(const Entry& entry, bool allowUncertainResend) const
{
    WriteLease lease = takeUnchanged(entry);
    // A claim out of prepared or of an uncertain send may send the body:
    // the moment is kept, since no read can prove the sale absent while a
    // request could still be on its way.
    Payload sending = entry.payload;
    sending.sentAt = nowSeconds();
    switch (entry.state) {
    case State::completed:
    case State::acknowledged:
    case State::rejected:
        failJournal(Failure::Case::alreadyResolved);
    case State::prepared:
        // The true flag marks a first attempt, which releaseUnsent() and reject() require.
        return Claim(transition(entry, State::awaitingOrder, sending), true, m_path, std::move(lease));
    case State::awaitingOrder:
        // An earlier send may have reached the service, so sending again must be asked for
        // explicitly. The state stays the same but the revision and the send time move on.
        if (!allowUncertainResend)
            failJournal(Failure::Case::explicitRecoveryRequired);
        return Claim(transition(entry, State::awaitingOrder, sending), false, m_path, std::move(lease));
    // The order already exists, so nothing is sent: the row, its revision and its send time stay
    // untouched.
    case State::orderLinked:
        break;
    }
    return Claim(entry, false, m_path, std::move(lease));
}

// Takes over a sale already sent in order to resolve it without sending again. It writes nothing,
// so the last send time stays as it was. A prepared sale is refused, having no send to settle.
ZeltoConnectedSaleJournal::Claim ZeltoConnectedSaleJournal::claimToSettle(const Entry& entry) const
{
    WriteLease lease = takeUnchanged(entry);
    switch (entry.state) {
    case State::completed:
    case State::acknowledged:
    case State::rejected:
        failJournal(Failure::Case::alreadyResolved);
    case State::prepared:
        failJournal(Failure::Case::explicitRecoveryRequired);
    case State::awaitingOrder:
    case State::orderLinked:
        break;
    }
    return Claim(entry, false, m_path, std::move(lease));
}

// Finishes a sale straight from a receipt, whether or not an order was linked before.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::settle(Claim& claim, const Receipt& receipt) const
{
    const Entry& entry = claim.m_entry;
    // A claim made by a journal at another path is refused, since its lock and its row belong to a
    // different file.
    if (claim.m_journalPath != m_path
        || (entry.state != State::awaitingOrder && entry.state != State::orderLinked))
        failJournal(Failure::Case::staleEntry);
    // The receipt is measured against the totals recorded with the sale, not against figures
    // supplied by the caller.
    if (!valid(receipt, entry.totalCents(), entry.remainingCents()))
        failJournal(Failure::Case::invalidReceipt);
    Payload payload = entry.payload;
    // Replaces an order linked earlier, if there was one. transition() still refuses the id when
    // another sale of the register holds it.
    payload.serverOrderID = receipt.documentID;
    payload.receipt = receipt;
    advance(claim, State::completed, payload);
    return claim.m_entry;
}

// Unlike link(), this may replace an order already linked, but only for a sale with a terminal
// part whose charge has not been claimed for sending.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::linkFound(Claim& claim, const QString& serverOrderID) const
{
    const Entry& entry = claim.m_entry;
    if (claim.m_journalPath != m_path
        || (entry.state != State::awaitingOrder && entry.state != State::orderLinked))
        failJournal(Failure::Case::staleEntry);
    if (!validIdentifier(serverOrderID))
        failJournal(Failure::Case::invalidReceipt);
    // A charge that may have left was made on the order linked then.
    if (const auto terminal = entry.terminal(); !terminal || terminal->sendClaimed)
        failJournal(Failure::Case::explicitRecoveryRequired);
    // Finding the same order again writes nothing, so the revision does not move.
    if (entry.state == State::orderLinked && entry.payload.serverOrderID == serverOrderID)
        return entry;
    Payload payload = entry.payload;
    payload.serverOrderID = serverOrderID;
    advance(claim, State::orderLinked, payload);
    return claim.m_entry;
}

// Gives the sale up here while its order stays at the service, still owing the card part.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::leaveUnpaid(Claim& claim, const Abandonment& abandonment) const
{
    const Entry& entry = claim.m_entry;
    if (claim.m_journalPath != m_path || entry.state != State::orderLinked)
        failJournal(Failure::Case::staleEntry);
    const auto terminal = entry.terminal();
    // The caller's chargeInDoubt must agree with the record. A charge the provider has named but
    // not confirmed as uncharged counts as in doubt; hiding that, or claiming it without cause, is
    // refused.
    const bool unanswered = terminal && terminal->providerIntentID && !terminal->confirmedNoCharge;
    if (!terminal || unanswered != abandonment.chargeInDoubt)
        failJournal(Failure::Case::explicitRecoveryRequired);
    Payload payload = entry.payload;
    payload.abandonment = abandonment;
    // The order id moves into the abandonment before it is cleared below. From there
    // unconfirmedChargeLeftOwing() can still find it, while the register's link checks no longer
    // see it.
    payload.abandonment->linkedOrderID = payload.serverOrderID;
    payload.abandonment->orderKept = true;
    payload.serverOrderID.reset();
    if (!valid(payload, State::rejected))
        failJournal(Failure::Case::invalidIntent);
    advance(claim, State::rejected, payload);
    return claim.m_entry;
}

// Gives up a sale that is not known to be charged. A sale still awaiting its order can end here
// too, in which case there may be no order id to keep.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::abandon(Claim& claim, const Abandonment& abandonment) const
{
    const Entry& entry = claim.m_entry;
    if (claim.m_journalPath != m_path
        || (entry.state != State::awaitingOrder && entry.state != State::orderLinked))
        failJournal(Failure::Case::staleEntry);
    // A card charge that may have left has its own ways out on its panel.
    if (const auto terminal = entry.terminal(); terminal && terminal->sendClaimed)
        failJournal(Failure::Case::explicitRecoveryRequired);
    Payload payload = entry.payload;
    payload.abandonment = abandonment;
    payload.abandonment->linkedOrderID = payload.serverOrderID;
    // This is what sets it apart from leaveUnpaid(): with false, unconfirmedChargeLeftOwing()
    // passes the row over.
    payload.abandonment->orderKept = false;
    payload.serverOrderID.reset();
    if (!valid(payload, State::rejected))
        failJournal(Failure::Case::invalidIntent);
    advance(claim, State::rejected, payload);
    return claim.m_entry;
}

ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::link(Claim& claim, const QString& serverOrderID) const
{
    if (claim.m_journalPath != m_path || !validIdentifier(serverOrderID))
        failJournal(Failure::Case::invalidReceipt);
    const Entry& entry = claim.m_entry;
    // Repeating the same link is accepted without a write. A different id for a sale already
    // linked falls through to staleEntry below.
    if (entry.state == State::orderLinked && entry.payload.serverOrderID == serverOrderID)
        return entry;
    if (entry.state != State::awaitingOrder)
        failJournal(Failure::Case::staleEntry);
    Payload payload = entry.payload;
    payload.serverOrderID = serverOrderID;
    advance(claim, State::orderLinked, payload);
    return claim.m_entry;
}

// Stricter than settle(): the order must be linked already and the receipt must name that same
// order. A mismatch is invalidReceipt, and the row stays linked.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::complete(Claim& claim, const Receipt& receipt) const
{
    const Entry& entry = claim.m_entry;
    if (claim.m_journalPath != m_path || entry.state != State::orderLinked || entry.payload.serverOrderID != receipt.documentID
        || !valid(receipt, entry.totalCents(), entry.remainingCents()))
        failJournal(Failure::Case::invalidReceipt);
    Payload payload = entry.payload;
    payload.receipt = receipt;
    advance(claim, State::completed, payload);
    return claim.m_entry;
}

// Shared path for the steps of a terminal charge. The change works on a copy and returns false to
// refuse, so a refusal leaves both the claim and the row as they were. The state stays orderLinked
// throughout; only payload and revision move.
void ZeltoConnectedSaleJournal::updateTerminal(Claim& claim, const std::function<bool(Terminal&)>& change,
                                               Failure::Case refusal, bool sends) const
{
    const Entry& entry = claim.m_entry;
    if (claim.m_journalPath != m_path || entry.state != State::orderLinked || !entry.terminal())
        failJournal(Failure::Case::staleEntry);
    Payload payload = entry.payload;
    if (!change(*payload.paymentPlan->terminal))
        failJournal(refusal);
    // A charge claimed now may leave from now on: no read can prove it
    // absent while it could still reach the provider.
    if (sends)
        payload.sentAt = nowSeconds();
    advance(claim, State::orderLinked, payload);
}

// To be stored before the terminal is asked to charge, so that a crash in between leaves the
// charge marked as possibly sent.
void ZeltoConnectedSaleJournal::claimTerminalSend(Claim& claim, const QString& folio) const
{
    updateTerminal(
        claim,
        [&](Terminal& terminal) {
            // A new attempt is allowed only when none was claimed or the last one is confirmed as
            // not charged. The folio may not differ from one already recorded.
            if ((terminal.sendClaimed && !terminal.confirmedNoCharge) || (terminal.orderFolio && *terminal.orderFolio != folio))
                return false;
            terminal.orderFolio = folio;
            terminal.sendClaimed = true;
            // Traces of an earlier attempt are cleared, or its provider id would block
            // identifyTerminalSend() for the new one.
            terminal.providerIntentID.reset();
            terminal.cancelRequested = false;
            terminal.confirmedNoCharge = false;
            return true;
        },
        Failure::Case::explicitRecoveryRequired, true);
}

void ZeltoConnectedSaleJournal::identifyTerminalSend(Claim& claim, const QString& providerIntentID) const
{
    updateTerminal(
        claim,
        [&](Terminal& terminal) {
            // The same id may be recorded twice, which makes a repeated answer harmless; a second,
            // different id is refused.
            if (!terminal.sendClaimed || (terminal.providerIntentID && *terminal.providerIntentID != providerIntentID))
                return false;
            terminal.providerIntentID = providerIntentID;
            return true;
        },
        Failure::Case::staleEntry);
}

void ZeltoConnectedSaleJournal::claimTerminalCancel(Claim& claim) const
{
    updateTerminal(
        claim,
        [](Terminal& terminal) {
            // A cancel can be claimed once per attempt, and only when the provider's id is known
            // and the charge is not already ruled out.
            if (!terminal.providerIntentID || terminal.cancelRequested || terminal.confirmedNoCharge)
                return false;
            terminal.cancelRequested = true;
            return true;
        },
        Failure::Case::explicitRecoveryRequired);
}

void ZeltoConnectedSaleJournal::confirmTerminalNotCharged(Claim& claim, const QString& providerIntentID) const
{
    updateTerminal(
        claim,
        [&](Terminal& terminal) {
            // The id must be that of the current attempt, so a late answer about an earlier charge
            // cannot clear a newer one.
            if (!terminal.sendClaimed || terminal.providerIntentID != providerIntentID)
                return false;
            terminal.confirmedNoCharge = true;
            return true;
        },
        Failure::Case::staleEntry);
}

// Undoes a claim whose charge never left. Once a provider id is recorded this is refused. Clearing
// the folio lets the next attempt use another.
void ZeltoConnectedSaleJournal::releaseTerminalUnsent(Claim& claim) const
{
    updateTerminal(
        claim,
        [](Terminal& terminal) {
            if (!terminal.sendClaimed || terminal.providerIntentID)
                return false;
            terminal.orderFolio.reset();
            terminal.sendClaimed = false;
            return true;
        },
        Failure::Case::staleEntry);
}

void ZeltoConnectedSaleJournal::settleFirstAttempt(Claim& claim, State target) const
{
    if (claim.m_journalPath != m_path || claim.m_entry.state != State::awaitingOrder)
        failJournal(Failure::Case::staleEntry);
    // Only a first attempt can be settled by its own outcome. After a resend, a refusal of the
    // second request says nothing about the first, which may have created the order.
    if (!claim.m_beganFromPrepared)
        failJournal(Failure::Case::explicitRecoveryRequired);
    advance(claim, target, claim.m_entry.payload);
}

// Puts the sale back as prepared, so a later claim() counts as a first attempt again.
void ZeltoConnectedSaleJournal::releaseUnsent(Claim& claim) const
{
    settleFirstAttempt(claim, State::prepared);
}

// The rejected state lies outside the open ones, so the register can record another sale.
void ZeltoConnectedSaleJournal::reject(Claim& claim) const
{
    settleFirstAttempt(claim, State::rejected);
}

// Drops a sale that was never claimed. It needs the lock because a claim() may be about to send
// the same row; if one got there first, transition() finds the row changed and refuses.
void ZeltoConnectedSaleJournal::discardPrepared(const Entry& entry) const
{
    if (entry.state != State::prepared)
        failJournal(Failure::Case::explicitRecoveryRequired);
    const WriteLease lease = acquire(keys(entry.owner).registerKey);
    transition(entry, State::rejected, entry.payload);
}

// Takes no lock: the state and revision test in transition() is enough to let only one of two
// callers through.
ZeltoConnectedSaleJournal::Entry ZeltoConnectedSaleJournal::acknowledge(const Entry& entry) const
{
    if (entry.state != State::completed)
        failJournal(Failure::Case::alreadyResolved);
    return transition(entry, State::acknowledged, entry.payload);
}
