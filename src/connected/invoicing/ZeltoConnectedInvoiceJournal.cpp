/*
 * Keeps the ledger of unfinished fiscal writes in SQLite, one JSON payload per write, and lets
 * partial unique indexes decide whether a branch may start another. A write enters through
 * prepare() and leaves through release() or releaseUnissued(); branchPending() and current() read
 * it back in between. Rows are found by the hashed branch scope and the record's uuid text, so
 * settling needs the same scope and record id that were prepared. Two side tables keep the traces
 * of releases and of settlements by another person, written in the same transaction as the change
 * to the pending row.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceJournal.h"

#include <QDir>
#include <QFileInfo>

#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"

using Journal = ZeltoConnectedInvoiceJournal;
using Error = ZeltoConnectedInvoiceError;

namespace {

constexpr const char* kFileName = "fiscal-v1.sqlite3";
constexpr const char* kUITestingFileName = "fiscal-v1-pruebas-de-interfaz.sqlite3";
// How long a connection waits for a lock held by another window or process. Once the 1.5 seconds
// are over the SQLite error becomes `storage`, even though the file itself may be sound.
constexpr int kBusyTimeoutMilliseconds = 1500;
// SQLite's primary result code for a broken constraint. prepare() needs it to tell a taken slot
// from a real database failure.
constexpr int kConstraint = 19;

// No synchronous level here: the connection's own EXTRA also syncs the
// rollback journal's removal, so a pending row cannot come undone after
// its request left.
const std::vector<std::string> kSchema{
    "CREATE TABLE IF NOT EXISTS fiscal (\n"
    "    scope TEXT NOT NULL,\n"
    "    token TEXT PRIMARY KEY,\n"
    "    folio TEXT,\n"
    "    pending INTEGER NOT NULL CHECK (pending IN (0, 1)),\n"
    "    payload BLOB\n"
    ");",
    "CREATE UNIQUE INDEX IF NOT EXISTS fiscal_one_pending ON fiscal(scope) WHERE pending = 1;",
    "CREATE UNIQUE INDEX IF NOT EXISTS fiscal_unique_folio ON fiscal(scope, folio) WHERE folio IS NOT NULL;",
    // A pending issue released because the provider's list proved it never
    // made leaves its reason here: never deleted, never silent.
    "CREATE TABLE IF NOT EXISTS fiscal_released (\n"
    "    token TEXT PRIMARY KEY,\n"
    "    scope TEXT NOT NULL,\n"
    "    folio TEXT,\n"
    "    reason TEXT NOT NULL,\n"
    "    released_at TEXT NOT NULL\n"
    ");",
    // A pending write settled in its operator's stead names who settled it
    // and how it ended: the branch was freed by someone else's hand.
    "CREATE TABLE IF NOT EXISTS fiscal_settled (\n"
    "    token TEXT PRIMARY KEY,\n"
    "    scope TEXT NOT NULL,\n"
    "    folio TEXT,\n"
    "    actor TEXT NOT NULL,\n"
    "    settled_by TEXT NOT NULL,\n"
    "    settled_by_name TEXT NOT NULL,\n"
    "    outcome TEXT NOT NULL,\n"
    "    settled_at TEXT NOT NULL\n"
    ");",
};

[[noreturn]] void failJournal(Error::Case kind)
{
    throw Error::make(kind);
}

// One connection for one call; every SQLite failure is `storage`.
template <typename Body>
auto withDatabase(const QString& path, Body body)
{
    // SQLite can create a missing database file but not a missing folder, so the folder comes
    // first, for reads as well as writes.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        failJournal(Error::Case::storage);
    try {
        ZeltoSqlite::Options options;
        options.schema = kSchema;
        options.busyTimeoutMilliseconds = kBusyTimeoutMilliseconds;
        ZeltoSqlite database = ZeltoSqlite::open(path, options);
        // The body's result outlives the connection, so it must own its data. An Error thrown
        // inside the body is not caught below and reaches the caller as it is, which is how
        // prepare() reports pending and alreadyIssued.
        return body(database);
    } catch (const ZeltoSqliteError&) {
        failJournal(Error::Case::storage);
    }
}

// This exact spelling, upper case without braces, is both the row's primary key and the "id"
// inside the payload. Changing it would leave rows already stored impossible to find or to read.
QString tokenText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The "operation" object has a single member whose name, "issue" or "cancel", tells the kind.
// recordFromJson() reads this shape back, so the two must change together, with rows already on
// disk in mind.
JsonValue recordJson(const Journal::Record& record)
{
    JsonValue operation;
    if (const auto* issue = record.issue()) {
        operation = JsonValue::Object{{"issue", JsonValue::Object{{"serie", issue->serie},
                                                                  {"date", issue->date},
                                                                  {"rfcFingerprint", issue->rfcFingerprint},
                                                                  {"totalCents", issue->totalCents}}}};
    } else {
        operation = JsonValue::Object{
            {"cancel", JsonValue::Object{{"invoiceID", std::get<Journal::Record::Cancel>(record.operation).invoiceID}}}};
    }
    return JsonValue::Object{{"id", tokenText(record.id)},
                             {"actor", record.actor},
                             {"actorName", record.actorName},
                             {"provider", ZeltoConnectedInvoiceProviders::rawValue(record.provider)},
                             {"sandbox", record.sandbox},
                             {"reference", record.reference},
                             {"operation", operation},
                             {"preparedAt", record.preparedAt.toUTC().toString(Qt::ISODateWithMs)}};
}

// Throws invalidResponse for anything but a whole record.
Journal::Record recordFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedInvoiceWire;
    using ZeltoConnectedInvoiceWire::refuse;
    Journal::Record record;
    const QString id = requiredText(json, "id");
    record.id = QUuid::fromString(id);
    // QUuid also parses braces and lower case. Comparing with the canonical text refuses such an
    // id, so a record read back addresses the same token its row was stored under.
    if (record.id.isNull() || tokenText(record.id) != id)
        refuse();
    record.actor = requiredText(json, "actor");
    // Rows written before the name was kept have none.
    record.actorName = optionalText(json, "actorName").value_or(QString());
    record.provider = requiredProvider(json, "provider");
    record.sandbox = requiredBool(json, "sandbox");
    record.reference = requiredText(json, "reference");
    const JsonValue& operation = object(required(json, "operation"));
    // A payload naming both "issue" and "cancel" is refused here; the test order below would
    // otherwise read it silently as an issue.
    if (operation.object().size() != 1)
        refuse();
    if (const JsonValue* issue = operation.find("issue")) {
        const JsonValue& total = required(*issue, "totalCents");
        // The total must be an exact integer of cents, because matchesIssued() later compares it
        // for equality with the provider's figure.
        if (!total.isNumber() || !total.exactInteger())
            refuse();
        record.operation = Journal::Record::Issue{requiredText(*issue, "serie"), requiredText(*issue, "date"),
                                                  requiredText(*issue, "rfcFingerprint"), *total.exactInteger()};
    } else if (const JsonValue* cancel = operation.find("cancel")) {
        record.operation = Journal::Record::Cancel{requiredText(*cancel, "invoiceID")};
    } else {
        refuse();
    }
    record.preparedAt = QDateTime::fromString(requiredText(json, "preparedAt"), Qt::ISODateWithMs);
    if (!record.preparedAt.isValid())
        refuse();
    return record;
}

QString timeText(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Must run inside the caller's open transaction, after the pending row has changed, so that the
// change and the name of who made it are committed together. The folio column takes the record's
// reference, also for a cancellation.
void keepSettler(ZeltoSqlite& database, const Journal::Record& record, const QString& key, const Journal::Settler& settler,
                 const char* outcome)
{
    auto trace = database.prepare("INSERT INTO fiscal_settled (token, scope, folio, actor, settled_by, settled_by_name, "
                                  "outcome, settled_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    trace.bind(1, tokenText(record.id)).bind(2, key).bind(3, record.reference).bind(4, record.actor);
    trace.bind(5, settler.userID).bind(6, settler.userName).bind(7, outcome).bind(8, timeText(settler.at));
    trace.run();
}

}  // namespace

// A cancellation yields nothing, so its row stores a NULL folio and stays out of the unique folio
// index. Otherwise cancelling folio "100" would collide with the row kept from issuing "100" on
// this computer.
std::optional<QString> Journal::Record::issuedFolio() const
{
    if (issue())
        return reference;
    return std::nullopt;
}

bool Journal::Record::matchesIssued(const ZeltoConnectedInvoiceSummary& summary) const
{
    const Issue* made = issue();
    // Without a customer RFC or a document id the invoice cannot be identified, so it counts as no
    // match and not as an error.
    if (!made || !summary.customerRfc || !summary.documentID())
        return false;
    using Status = ZeltoConnectedInvoiceSummary::Status;
    // A cancelled invoice still counts: it was made first and cancelled later, so the pending
    // issue did happen and its folio is used.
    if (summary.status != Status::issued && summary.status != Status::stamped && summary.status != Status::cancelled)
        return false;
    // Every field has to agree. A pending issue of folio "100" for 11600 cents does not match a
    // listed "100" of 11599 cents. A missing serie is read as empty, which is how issue() records
    // a draft without one. The date is not compared here; reconcileIssue() bounds it through the
    // range it lists.
    return summary.folio && *summary.folio == reference && summary.serie.value_or(QString()) == made->serie
        && summary.currency == QLatin1String("MXN") && summary.totalCents.value == made->totalCents
        && zeltoInvoiceRFCFingerprint(*summary.customerRfc) == made->rfcFingerprint;
}

Journal Journal::application(bool uiTesting)
{
    const QString folder = ZeltoPaths::dataFolder(QString::fromLatin1(ZeltoPaths::kProductFolder));
    return Journal(folder + u'/' + QString::fromLatin1(uiTesting ? kUITestingFileName : kFileName));
}

// The order of the three parts is part of the key. Reordering them would detach the rows already
// stored, so a pending write would stop blocking its branch and issued folios would be forgotten.
QString Journal::scopeKey(const ZeltoConnectedScope& scope)
{
    return QString::fromStdString(ZeltoCrypto::identityKeyOfParts(
        {scope.tenantID.toStdString(), scope.tenantDocumentID.toStdString(), scope.branchID.toStdString()}));
}

std::optional<Journal::Record> Journal::current(const ZeltoConnectedScope& scope, const QString& userID) const
{
    // The payload is decoded before the operator is compared, so a damaged row gives `storage` to
    // everyone, whoever started the write.
    auto record = branchPending(scope);
    // Only its operator settles it here; everyone else is told whose it is.
    if (record && record->actor != userID)
        throw Error::anotherOperator(record->actorName, record->issue() == nullptr);
    return record;
}

std::optional<Journal::Record> Journal::branchPending(const ZeltoConnectedScope& scope) const
{
    // A null byte array is the sign for "no pending row". Damage has to be told apart from it, or
    // an unreadable write would look like a free branch.
    const QByteArray payload = withDatabase(m_databasePath, [&](ZeltoSqlite& database) -> QByteArray {
        auto select = database.prepare("SELECT payload FROM fiscal WHERE scope = ? AND pending = 1");
        select.bind(1, scopeKey(scope));
        if (!select.step())
            return {};
        // prepare() inserts every pending row with a payload, and release() clears it in the same
        // statement that ends pending, so NULL here means a damaged row.
        if (select.isNull(0))
            failJournal(Error::Case::storage);
        return select.blob(0);
    });
    if (payload.isNull())
        return std::nullopt;
    if (payload.isEmpty() || payload.size() > kLargestPayload)
        failJournal(Error::Case::storage);
    try {
        return recordFromJson(parseJson(payload));
    } catch (...) {
        // Whatever goes wrong while decoding, from bad JSON to an unknown provider, becomes
        // `storage`, so the caller is not told that nothing is pending.
        failJournal(Error::Case::storage);
    }
}

void Journal::prepare(const Record& record, const ZeltoConnectedScope& scope) const
{
    // Encoding and the size check come before the database is touched: a record that
    // branchPending() would refuse to read never becomes a row.
    const QByteArray payload = writeJsonBytes(recordJson(record));
    if (payload.isEmpty() || payload.size() > kLargestPayload)
        failJournal(Error::Case::storage);
    const QString key = scopeKey(scope);
    const auto folio = record.issuedFolio();
    withDatabase(m_databasePath, [&](ZeltoSqlite& database) {
        try {
            // The insert is tried without looking first. The unique indexes settle a race between
            // two processes in one step, whereas a SELECT beforehand would leave a gap in which
            // both could find the branch free.
            auto insert = database.prepare("INSERT INTO fiscal (scope, token, folio, pending, payload) VALUES (?, ?, ?, 1, ?)");
            insert.bind(1, key).bind(2, tokenText(record.id));
            if (folio)
                insert.bind(3, *folio);
            else
                insert.bindNull(3);
            insert.bindBlob(4, payload);
            insert.run();
            return;
        } catch (const ZeltoSqliteError& error) {
            // Extended codes keep the primary one in the low byte: a unique violation is 2067, and
            // 2067 & 0xff is 19. Any other failure goes on to withDatabase() and becomes
            // `storage`.
            if ((error.code() & 0xff) != kConstraint)
                throw;
        }
        // Without a folio the folio index cannot be what refused the row, so the pending slot is
        // taken.
        if (!folio)
            failJournal(Error::Case::pending);
        // With a folio either index may have refused. A row with that folio and pending = 0 means
        // it was issued here, and alreadyIssued wins even if another write is pending too; without
        // such a row the answer is pending.
        auto issued = database.prepare("SELECT 1 FROM fiscal WHERE scope = ? AND folio = ? AND pending = 0");
        issued.bind(1, key).bind(2, *folio);
        failJournal(issued.step() ? Error::Case::alreadyIssued : Error::Case::pending);
    });
}

void Journal::release(const Record& record, const ZeltoConnectedScope& scope, bool issued,
                      const std::optional<Settler>& settler) const
{
    // The row survives just for an issue that happened. A cancellation is deleted whatever
    // `issued` says, since it has no folio to guard.
    const bool completes = issued && record.issuedFolio();
    // Setting pending to 0 takes the row out of the one-pending index and frees the branch, while
    // its folio stays in the unique folio index and makes a later prepare() of it fail. The
    // payload is dropped, as nothing reads it after this.
    const char* statement = completes
        ? "UPDATE fiscal SET pending = 0, payload = NULL WHERE scope = ? AND token = ? AND pending = 1"
        : "DELETE FROM fiscal WHERE scope = ? AND token = ? AND pending = 1";
    const QString key = scopeKey(scope);
    withDatabase(m_databasePath, [&](ZeltoSqlite& database) {
        // A single statement is atomic by itself; the explicit transaction is needed once a
        // settler's trace becomes the second write.
        std::optional<ZeltoSqliteTransaction> transaction;
        if (settler)
            transaction.emplace(database);
        auto change = database.prepare(statement);
        change.bind(1, key).bind(2, tokenText(record.id));
        change.run();
        // Zero rows means the write is no longer pending, for instance because another window
        // settled it first. Failing here keeps a second settlement from being reported as done or
        // traced.
        if (database.changes() != 1)
            failJournal(Error::Case::storage);
        if (settler) {
            keepSettler(database, record, key, *settler, completes ? "completed" : "removed");
            transaction->commit();
        }
    });
}

void Journal::releaseUnissued(const Record& record, const ZeltoConnectedScope& scope, const QString& reason,
                              const QDateTime& at, const std::optional<Settler>& settler) const
{
    const QString key = scopeKey(scope);
    withDatabase(m_databasePath, [&](ZeltoSqlite& database) {
        // Removal and trace are always two writes here, so the transaction is unconditional.
        // Deleting the row also frees its folio, and the same folio can be prepared again
        // afterwards.
        ZeltoSqliteTransaction transaction(database);
        auto remove = database.prepare("DELETE FROM fiscal WHERE scope = ? AND token = ? AND pending = 1");
        remove.bind(1, key).bind(2, tokenText(record.id));
        remove.run();
        if (database.changes() != 1)
            failJournal(Error::Case::storage);
        auto trace = database.prepare(
            "INSERT INTO fiscal_released (token, scope, folio, reason, released_at) VALUES (?, ?, ?, ?, ?)");
        trace.bind(1, tokenText(record.id)).bind(2, key).bind(3, record.reference).bind(4, reason);
        trace.bind(5, timeText(at));
        trace.run();
        if (settler)
            keepSettler(database, record, key, *settler, "released");
        transaction.commit();
    });
}

QStringList Journal::releasedReasons(const ZeltoConnectedScope& scope) const
{
    return withDatabase(m_databasePath, [&](ZeltoSqlite& database) {
        QStringList reasons;
        // A TEXT primary key leaves SQLite's implicit rowid in place, so this is insertion order
        // and does not depend on the clock behind released_at.
        auto select = database.prepare("SELECT reason FROM fiscal_released WHERE scope = ? ORDER BY rowid");
        select.bind(1, scopeKey(scope));
        while (select.step())
            reasons.append(select.text(0));
        return reasons;
    });
}

std::vector<Journal::Settlement> Journal::settlements(const ZeltoConnectedScope& scope) const
{
    return withDatabase(m_databasePath, [&](ZeltoSqlite& database) {
        std::vector<Settlement> settled;
        // The columns are read by position into Settlement's members, so this list must keep the
        // order in which that struct declares them.
        auto select = database.prepare("SELECT folio, actor, settled_by, settled_by_name, outcome FROM fiscal_settled "
                                       "WHERE scope = ? ORDER BY rowid");
        select.bind(1, scopeKey(scope));
        while (select.step())
            settled.push_back({select.text(0), select.text(1), select.text(2), select.text(3), select.text(4)});
        return settled;
    });
}
