/*
 * Stores each payment on account as one SQLite row that is unresolved while its receipt is null.
 * claim inserts the row, confirm and confirmAny fill in the receipt, and release deletes the row;
 * these last three match only a null receipt, so a settled payment is not touched again. Every
 * write counts as done only if exactly one row changed. snapshot reads a customer's rows back and
 * sorts them by who recorded them.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditJournal.h"

#include <QFileInfo>

#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"

using Journal = ZeltoConnectedCustomerCreditJournal;
using Error = ZeltoConnectedCustomerCreditError;
using Receipt = ZeltoConnectedCustomerCreditReceipt;

namespace {

[[noreturn]] void storage()
{
    throw Error(Error::Case::storage);
}

// Runs `body` on a fresh connection, closed afterwards in every case. The
// journal's own errors pass on; any other failure is storage.
template <typename Body>
auto withDatabase(const QString& path, Body&& body)
{
    try {
        ZeltoFiles::ensureFolder(QFileInfo(path).absolutePath());
        // The schema goes along with every open; its IF NOT EXISTS clauses make the repetition
        // harmless on an existing file.
        ZeltoSqlite db = ZeltoSqlite::open(
            path, {.schema = {Journal::kSchema}, .busyTimeoutMilliseconds = Journal::kBusyTimeoutMilliseconds});
        return body(db);
    } catch (const Error&) {
        // Without this clause the handler below would turn claim's pending error into storage, and
        // callers could no longer tell a blocked customer from a broken file.
        throw;
    } catch (const std::exception&) {
        storage();
    }
}

// Reads one stored blob and fails on null, empty or oversized content. The error ends the whole
// snapshot, so an unreadable payment is reported and not silently left out.
QByteArray record(const ZeltoSqliteStatement& statement, int column)
{
    if (statement.isNull(column))
        storage();
    QByteArray bytes = statement.blob(column);
    if (bytes.isEmpty() || bytes.size() > Journal::kLargestRecord)
        storage();
    return bytes;
}

// Thousands of receipts are read as a customer's account opens: each is
// lexed by the stream reader.
Receipt receipt(const QByteArray& bytes)
{
    try {
        return Receipt::decoded(JsonStreamReader::tree(std::string_view(bytes.constData(), size_t(bytes.size()))));
    } catch (const std::exception&) {
        storage();
    }
}

// Applies to writes the same limit that record applies to reads: whatever gets stored can be read
// back. Callers run it before opening the database.
QByteArray bounded(QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > Journal::kLargestRecord)
        storage();
    return bytes;
}

}  // namespace

// ZeltoSqlite sets "synchronous = EXTRA" again after the script: FULL does
// not sync the folder after the rollback journal's delete, and a power cut
// could then undo a claim whose payment already left, which would let the
// same payment be made again.
const char* const Journal::kSchema =
    "PRAGMA synchronous = FULL;\n"
    "CREATE TABLE IF NOT EXISTS account_payments (destination TEXT NOT NULL, owner TEXT NOT NULL, "
    "operation_id TEXT PRIMARY KEY NOT NULL,intent BLOB NOT NULL, receipt BLOB);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS one_pending ON account_payments (destination) WHERE receipt IS NULL;\n"
    "CREATE INDEX IF NOT EXISTS by_destination ON account_payments (destination);";

Journal Journal::inApplicationSupport(bool uiTesting)
{
    // The constant holds both folder and file name. A UI test run replaces only the name, so both
    // files sit in the same folder.
    const QString relative = QString::fromUtf8(kRelativePath);
    const QString folder = ZeltoPaths::dataFolder(QFileInfo(relative).path());
    return Journal(folder + u'/' + (uiTesting ? QString::fromLatin1(kUITestingFileName) : QFileInfo(relative).fileName()));
}

QString Journal::destination(const QString& customerID, const ZeltoConnectedOwner& owner)
{
    // User, register and device are not among the parts. Two registers of one branch therefore get
    // the same key for a customer, and the unique index lets only one of them hold an unresolved
    // payment.
    return QString::fromStdString(ZeltoCrypto::identityKeyOfParts(
        {owner.destination.tenantDocumentId.toStdString(), owner.destination.branchId.toStdString(),
         customerID.toStdString()}));
}

// The same user at another register or device gets a different key, and so sees their own earlier
// payment as somebody else's.
QString Journal::operatorKey(const ZeltoConnectedOwner& owner)
{
    return QString::fromStdString(ZeltoCrypto::identityKeyOfParts(
        {owner.destination.userId.toStdString(), owner.destination.registerId.toStdString(),
         owner.deviceID.toStdString()}));
}

QByteArray Journal::body(const Pending& pending)
{
    JsonStreamWriter writer;
    writer.beginObject();
    writer.key("input");
    // The intent goes in as ready JSON; writing it as a string would escape it into text that
    // decoding could not read as an object.
    writer.raw(pending.input.encoded().toStdString());
    // The key is left out, not written as null, when no cash was handed over.
    if (pending.receivedCents) {
        writer.key("receivedCents");
        writer.integer(*pending.receivedCents);
    }
    writer.endObject();
    return writer.takeBytes();
}

// Malformed JSON, a missing key and an unknown method all end as the storage error.
Journal::Pending Journal::pending(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    try {
        const JsonValue json = parseJson(body);
        object(json, "pending");
        return {ZeltoConnectedCustomerCreditIntent::decoded(required(json, "input")), optionalInteger(json, "receivedCents")};
    } catch (const std::exception&) {
        storage();
    }
}

Journal::Snapshot Journal::snapshot(const QString& customerID, const ZeltoConnectedOwner& owner) const
{
    const QString customer = destination(customerID, owner);
    const QString self = operatorKey(owner);
    return withDatabase(m_path, [&](ZeltoSqlite& db) {
        Snapshot snapshot;
        // A new claim gets a higher rowid than the rows present, so descending order gives the
        // newest first: rows 1, 2 and 3 come back as 3, 2, 1.
        auto statement =
            db.prepare("SELECT owner, intent, receipt FROM account_payments WHERE destination = ? ORDER BY rowid DESC");
        statement.bind(1, customer);
        while (statement.step()) {
            const bool own = !statement.isNull(0) && statement.text(0) == self;
            if (!statement.isNull(2)) {
                // Another operator's receipts are theirs to see: never read.
                if (own)
                    snapshot.receipts.push_back(receipt(record(statement, 2)));
            } else if (own) {
                // The partial unique index allows one null receipt per destination, so a snapshot
                // fills either this field or otherPending, not both, and no earlier value is
                // overwritten.
                snapshot.pending = pending(record(statement, 1));
            } else {
                snapshot.otherPending = pending(record(statement, 1));
            }
        }
        return snapshot;
    });
}

void Journal::claim(const Pending& pending, const QString& customerID, const ZeltoConnectedOwner& owner) const
{
    const QByteArray json = bounded(body(pending));
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // Two conflicts can make this insert nothing: the customer already has an unresolved row,
        // or the operation id was used before, even by a payment long confirmed. OR IGNORE turns
        // both into zero changed rows instead of an SQLite error, which would surface as storage.
        db.prepare("INSERT OR IGNORE INTO account_payments (destination, owner, operation_id, intent) VALUES (?, ?, ?, ?)")
            .bind(1, destination(customerID, owner))
            .bind(2, operatorKey(owner))
            .bind(3, pending.input.idempotencyKey)
            .bindBlob(4, json)
            .run();
        if (db.changes() != 1)
            throw Error(Error::Case::pending);
    });
}

void Journal::confirm(const Receipt& receipt, const Pending& pending, const QString& customerID,
                      const ZeltoConnectedOwner& owner) const
{
    const QByteArray json = bounded(receipt.encoded());
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // The null test makes this a compare-and-set: of two programs confirming the same payment,
        // only the first changes the row.
        db.prepare("UPDATE account_payments SET receipt = ?4 WHERE destination = ?1 AND owner = ?2 AND "
                   "operation_id = ?3 AND receipt IS NULL")
            .bind(1, destination(customerID, owner))
            .bind(2, operatorKey(owner))
            .bind(3, pending.input.idempotencyKey)
            .bindBlob(4, json)
            .run();
        // Zero rows means the claim is no longer there unresolved under this owner. The caller
        // must not take the receipt as stored.
        if (db.changes() != 1)
            storage();
    });
}

void Journal::confirmAny(const Receipt& receipt, const Pending& pending, const QString& customerID,
                         const ZeltoConnectedOwner& owner) const
{
    const QByteArray json = bounded(receipt.encoded());
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // The owner is not compared, which lets one operator settle another's row. Destination and
        // operation id still tie the receipt to one payment of this customer.
        db.prepare("UPDATE account_payments SET receipt = ?3 WHERE destination = ?1 AND operation_id = ?2 AND "
                   "receipt IS NULL")
            .bind(1, destination(customerID, owner))
            .bind(2, pending.input.idempotencyKey)
            .bindBlob(3, json)
            .run();
        if (db.changes() != 1)
            storage();
    });
}

void Journal::release(const Pending& pending, const QString& customerID, const ZeltoConnectedOwner& owner) const
{
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // A row with a receipt never matches, so a confirmed payment cannot be deleted here, even
        // by a late call with the right key.
        db.prepare("DELETE FROM account_payments WHERE destination = ? AND owner = ? AND operation_id = ? AND "
                   "receipt IS NULL")
            .bind(1, destination(customerID, owner))
            .bind(2, operatorKey(owner))
            .bind(3, pending.input.idempotencyKey)
            .run();
        if (db.changes() != 1)
            storage();
    });
}
