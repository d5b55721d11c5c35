/*
 * Keeps unresolved order writes as rows of an SQLite table, with the entry itself stored as JSON
 * in a blob. A row is inserted by claim, read back and cross-checked by pending, and deleted by
 * resolve or release, the latter moving a copy to a second table. These calls find the row through
 * keys hashed from the order and the owner, so changing what goes into orderKey or ownerKey makes
 * rows already on disk unreachable. The recorded table holds the time of each command apart from
 * its row, and recordedAt fills it in when claim did not.
 */
#include "connected/orders/followup/ZeltoConnectedOrderJournal.h"

#include <QFileInfo>
#include <QTimeZone>

#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"

using Error = ZeltoConnectedOrderError;

namespace {

[[noreturn]] void storage()
{
    throw Error(Error::Case::storage);
}

// The same id must come out in the same spelling here each time: command_id is matched as text,
// and SQLite compares text case-sensitively by default, so a lower-case id would miss its row.
QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Runs `body` on a fresh connection, closed afterwards in every case. The
// order error of the body passes on; any other failure is storage.
template <typename Body>
auto withDatabase(const QString& path, Body&& body)
{
    try {
        // SQLite can create a missing database file but not the folder around it, so the folder
        // has to exist before the open.
        ZeltoFiles::ensureFolder(QFileInfo(path).absolutePath());
        ZeltoSqlite db = ZeltoSqlite::open(
            path, {.schema = {ZeltoConnectedOrderJournal::kSchema},
                   .busyTimeoutMilliseconds = ZeltoConnectedOrderJournal::kBusyTimeoutMilliseconds});
        // The connection ends with this scope, so a body has to return finished values, not a
        // statement still tied to `db`.
        return body(db);
    } catch (const ZeltoConnectedOrderError&) {
        // Stands before the general handler so that a `pending` thrown inside the body is not
        // turned into `storage`.
        throw;
    } catch (const std::exception&) {
        storage();
    }
}

}  // namespace

// ZeltoSqlite sets "synchronous = EXTRA" again after the script: FULL does
// not sync the folder after the rollback journal's delete, and a power cut
// could then undo a claim whose request already left.
const char* const ZeltoConnectedOrderJournal::kSchema =
    "PRAGMA synchronous = FULL;\n"
    "CREATE TABLE IF NOT EXISTS operations (\n"
    "  scope_key TEXT PRIMARY KEY NOT NULL, owner_key TEXT NOT NULL, command_id TEXT NOT NULL, body BLOB NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS recorded (\n"
    "  command_id TEXT PRIMARY KEY NOT NULL, at_ms INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS released (\n"
    "  command_id TEXT PRIMARY KEY NOT NULL, scope_key TEXT NOT NULL, owner_key TEXT NOT NULL, body BLOB NOT NULL,\n"
    "  reason TEXT NOT NULL, at_ms INTEGER NOT NULL\n"
    ");";

ZeltoConnectedOrderJournal ZeltoConnectedOrderJournal::inApplicationSupport(bool uiTesting)
{
    // The constant is split into folder and file name so that the interface-test file lands beside
    // the real one under its own name.
    const QString relative = QString::fromUtf8(kRelativePath);
    const QString folder = ZeltoPaths::dataFolder(QFileInfo(relative).path());
    return ZeltoConnectedOrderJournal(folder + u'/'
                                      + (uiTesting ? QString::fromLatin1(kUITestingFileName) : QFileInfo(relative).fileName()));
}

QString ZeltoConnectedOrderJournal::digest(const std::vector<QString>& parts)
{
    std::vector<std::string> bytes;
    bytes.reserve(parts.size());
    for (const QString& part : parts)
        bytes.push_back(part.toStdString());
    return QString::fromStdString(ZeltoCrypto::identityKeyOfParts(bytes));
}

QString ZeltoConnectedOrderJournal::orderKey(const QString& orderID, const ZeltoConnectedOwner& owner)
{
    // User, register and device stay out of this key: two operators writing on the same order get
    // the same scope_key, and its primary key then admits just one of them.
    return digest({owner.destination.tenantDocumentId, owner.destination.branchId, orderID});
}

QString ZeltoConnectedOrderJournal::ownerKey(const ZeltoConnectedOwner& owner)
{
    // A change of user, register or device gives another key. The same person at a second register
    // therefore gets `pending` for a row left at the first, and resolve from there deletes
    // nothing.
    return digest({owner.destination.tenantId, owner.destination.userId, owner.destination.registerId, owner.deviceID});
}

QByteArray ZeltoConnectedOrderJournal::body(const Entry& entry)
{
    JsonStreamWriter writer;
    writer.beginObject();
    writer.key("id");
    writer.string(canonical(entry.id));
    writer.key("orderID");
    writer.string(entry.orderID);
    writer.key("totalCents");
    writer.integer(entry.totalCents);
    writer.key("shiftID");
    writer.string(entry.shiftID);
    writer.key("mutation");
    writer.beginObject();
    // The kind of write is told by which key is present, never by a null value; entry() depends on
    // finding exactly one key here.
    if (entry.mutation.payment) {
        writer.key("payment");
        writer.beginObject();
        writer.key("_0");
        write(writer, *entry.mutation.payment);
        if (entry.mutation.receivedCents) {
            writer.key("receivedCents");
            writer.integer(*entry.mutation.receivedCents);
        }
        writer.endObject();
    } else {
        writer.key("cancellation");
        writer.beginObject();
        writer.endObject();
    }
    writer.endObject();
    writer.endObject();
    return writer.takeBytes();
}

ZeltoConnectedOrderJournal::Entry ZeltoConnectedOrderJournal::entry(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    try {
        const JsonValue json = parseJson(body);
        object(json, "entry");
        Entry entry;
        entry.id = QUuid::fromString(requiredString(json, "id"));
        // QUuid yields a null id for text it cannot parse. Comparing the spelling as well refuses
        // an id in lower case or with braces, which would no longer match the command_id column.
        if (entry.id.isNull() || canonical(entry.id) != requiredString(json, "id"))
            storage();
        entry.orderID = requiredString(json, "orderID");
        entry.totalCents = requiredInteger(json, "totalCents");
        entry.shiftID = requiredString(json, "shiftID");
        const JsonValue& mutation = object(required(json, "mutation"), "mutation");
        // The kind is taken from the first member, so a second one would be silently ignored; such
        // a body is refused instead.
        if (mutation.object().size() != 1)
            storage();
        const auto& [kind, value] = mutation.object().front();
        object(value, kind);
        if (kind == "payment") {
            entry.mutation = Mutation::paying(fromJson<ZeltoConnectedOrderPayment>(required(value, "_0")),
                                              optionalInteger(value, "receivedCents"));
        } else if (kind != "cancellation") {
            // A cancellation needs no assignment, because a default Mutation has no payment and
            // that is what marks it.
            storage();
        }
        return entry;
    } catch (const ZeltoConnectedOrderError&) {
        // Order errors raised by the field readers are turned into `storage` too: here they mean
        // that the stored body is damaged, not that the service answered badly.
        storage();
    } catch (const std::exception&) {
        storage();
    }
}

void ZeltoConnectedOrderJournal::claim(const Entry& entry, const ZeltoConnectedOwner& owner, const QDateTime& at) const
{
    // Refused before the file is opened, so an invalid entry does not even create the database.
    if (!ZeltoConnectedOrderWire::validID(entry.orderID) || !ZeltoConnectedOrderWire::validID(entry.shiftID)
        || !ZeltoConnectedOrderWire::Cents::valid(entry.totalCents))
        storage();
    const QString key = orderKey(entry.orderID, owner);
    QByteArray bytes;
    try {
        bytes = body(entry);
    } catch (const std::exception&) {
        storage();
    }
    // pending() applies the same limit when reading. A larger body accepted here could be stored
    // but not read back, and the order would stay blocked.
    if (bytes.size() > kLargestBody)
        storage();
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // The claim and its time are committed together, so a claim cannot be left standing
        // without the time it was given.
        ZeltoSqliteTransaction transaction(db);
        // OR IGNORE turns a taken scope_key into zero changed rows instead of an SQLite exception,
        // which withDatabase would report as `storage`. The count read next must come before
        // another statement changes it.
        db.prepare("INSERT OR IGNORE INTO operations (scope_key, owner_key, command_id, body) VALUES (?, ?, ?, ?)")
            .bind(1, key)
            .bind(2, ownerKey(owner))
            .bind(3, canonical(entry.id))
            .bindBlob(4, bytes)
            .run();
        if (db.changes() != 1)
            throw Error(Error::Case::pending);
        // Without a valid time no row is added here, and the first recordedAt call sets the time
        // instead.
        if (at.isValid())
            db.prepare("INSERT OR IGNORE INTO recorded (command_id, at_ms) VALUES (?, ?)")
                .bind(1, canonical(entry.id))
                .bind(2, int64_t(at.toMSecsSinceEpoch()))
                .run();
        transaction.commit();
    });
}

std::optional<ZeltoConnectedOrderJournal::Entry> ZeltoConnectedOrderJournal::pending(const QString& orderID,
                                                                                      const ZeltoConnectedOwner& owner) const
{
    const QString key = orderKey(orderID, owner);
    return withDatabase(m_path, [&](ZeltoSqlite& db) -> std::optional<Entry> {
        auto statement = db.prepare("SELECT owner_key, command_id, body FROM operations WHERE scope_key = ?");
        statement.bind(1, key);
        if (!statement.step())
            return std::nullopt;
        if (statement.isNull(0) || statement.isNull(1) || statement.isNull(2))
            storage();
        const QByteArray bytes = statement.blob(2);
        if (bytes.isEmpty() || bytes.size() > kLargestBody)
            storage();
        // Checked before the body is decoded, so another owner's write is reported as `pending`
        // even when its body would not parse.
        if (statement.text(0) != ownerKey(owner))
            throw Error(Error::Case::pending);
        Entry read = entry(bytes);
        // The id and the order are stored twice, in the columns and in the body. A difference
        // means that the row cannot be relied on, so nothing is returned from it.
        if (canonical(read.id) != statement.text(1) || read.orderID != orderID)
            storage();
        return read;
    });
}

void ZeltoConnectedOrderJournal::resolve(const Entry& entry, const ZeltoConnectedOwner& owner) const
{
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        // The command id matters as much as the two keys: if this order's first write was settled
        // and a second one claimed, a late resolve of the first must not delete the second.
        db.prepare("DELETE FROM operations WHERE scope_key = ? AND owner_key = ? AND command_id = ?")
            .bind(1, orderKey(entry.orderID, owner))
            .bind(2, ownerKey(owner))
            .bind(3, canonical(entry.id))
            .run();
    });
}

QDateTime ZeltoConnectedOrderJournal::recordedAt(const Entry& entry, const QDateTime& now) const
{
    return withDatabase(m_path, [&](ZeltoSqlite& db) {
        // OR IGNORE lets the earliest time win. With 1000 stored and `now` at 5000 the insert does
        // nothing and the SELECT gives 1000, so repeated calls do not push the waiting time
        // forward.
        db.prepare("INSERT OR IGNORE INTO recorded (command_id, at_ms) VALUES (?, ?)")
            .bind(1, canonical(entry.id))
            .bind(2, int64_t(now.toMSecsSinceEpoch()))
            .run();
        auto statement = db.prepare("SELECT at_ms FROM recorded WHERE command_id = ?");
        statement.bind(1, canonical(entry.id));
        if (!statement.step() || statement.isNull(0))
            storage();
        return QDateTime::fromMSecsSinceEpoch(statement.int64(0), QTimeZone::utc());
    });
}

void ZeltoConnectedOrderJournal::release(const Entry& entry, const ZeltoConnectedOwner& owner, const QString& reason,
                                         const QDateTime& at) const
{
    QByteArray bytes;
    try {
        bytes = body(entry);
    } catch (const std::exception&) {
        storage();
    }
    withDatabase(m_path, [&](ZeltoSqlite& db) {
        ZeltoSqliteTransaction transaction(db);
        db.prepare("DELETE FROM operations WHERE scope_key = ? AND owner_key = ? AND command_id = ?")
            .bind(1, orderKey(entry.orderID, owner))
            .bind(2, ownerKey(owner))
            .bind(3, canonical(entry.id))
            .run();
        // The copy is written only if the DELETE removed a row, so a release that matched nothing
        // leaves no reason behind. A command already in the released table keeps its first reason.
        if (db.changes() == 1)
            db.prepare("INSERT OR IGNORE INTO released (command_id, scope_key, owner_key, body, reason, at_ms) "
                       "VALUES (?, ?, ?, ?, ?, ?)")
                .bind(1, canonical(entry.id))
                .bind(2, orderKey(entry.orderID, owner))
                .bind(3, ownerKey(owner))
                .bindBlob(4, bytes)
                .bind(5, reason)
                .bind(6, int64_t(at.toMSecsSinceEpoch()))
                .run();
        transaction.commit();
    });
}

std::optional<QString> ZeltoConnectedOrderJournal::releaseReason(const QUuid& id) const
{
    return withDatabase(m_path, [&](ZeltoSqlite& db) -> std::optional<QString> {
        auto statement = db.prepare("SELECT reason FROM released WHERE command_id = ?");
        statement.bind(1, canonical(id));
        if (!statement.step())
            return std::nullopt;
        return statement.text(0);
    });
}
