/*
 * Keeps one unconfirmed organization change per owner on disk, in a folder named by a hash of the
 * owner. A caller first acquires a lease, which holds the folder's lock, then stores the change,
 * and later either clears it or releases it to an archive file beside it. Reading needs no lease.
 * Writes are verified by reading the entry back, and removal first checks that the entry is the
 * one the caller means. Failures surface as the organization error, mostly as its storage case.
 */
#include "admin/organization/ZeltoOrganizationAdminJournal.h"

#include <QDir>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

using Error = ZeltoOrganizationAdminError;
using Owner = ZeltoOrganizationAdminJournal::Owner;

[[noreturn]] void storage()
{
    throw Error::make(Error::Case::storage);
}

// Every failure but the journal's own becomes `storage`.
template <typename Body>
auto asStorage(Body&& body) -> decltype(body())
{
    // The order of the handlers matters: the journal's own errors must be caught first, or a busy
    // thrown inside the body would come out as storage.
    try {
        return body();
    } catch (const Error&) {
        throw;
    } catch (const std::exception&) {
        storage();
    }
}

JsonValue ownerJson(const Owner& owner)
{
    JsonValue json = JsonValue::emptyObject();
    json.append("tenantID", JsonValue(owner.tenantID));
    json.append("tenantDocumentID", JsonValue(owner.tenantDocumentID));
    json.append("userID", JsonValue(owner.userID));
    return json;
}

Owner ownerFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "owner");
    return {requiredString(json, "tenantID"), requiredString(json, "tenantDocumentID"),
            requiredString(json, "userID")};
}

// Used for storing and for naming a released entry, so equal owner and pending values must give
// equal bytes.
QByteArray recordBytes(const Owner& owner, const ZeltoOrganizationAdminPending& pending)
{
    JsonValue record = JsonValue::emptyObject();
    record.append("version", JsonValue(1));
    record.append("owner", ownerJson(owner));
    record.append("pending", ZeltoOrganizationWire::toJson(pending));
    return writeJsonBytes(record);
}

QString pendingPath(const QString& folder)
{
    return folder + QStringLiteral("/pending.json");
}

}  // namespace

Owner Owner::of(const ZeltoConnectedScope& scope, const QString& userID)
{
    return {scope.tenantID, scope.tenantDocumentID, userID};
}

QString Owner::key() const
{
    // The text hashed here names the folder. Other options or key names would give another hash,
    // and an entry already stored would no longer be found. Sorted, the order is tenantDocumentID,
    // tenantID, userID.
    JsonWriteOptions options;
    options.sortedKeys = true;
    options.escapeSlashes = true;
    return QString::fromStdString(ZeltoCrypto::sha256Hex(writeJson(ownerJson(*this), options)));
}

ZeltoOrganizationAdminJournal::ZeltoOrganizationAdminJournal(QString userFolder, QString ownFolders)
    : m_userFolder(std::move(userFolder)), m_ownFolders(std::move(ownFolders))
{
}

ZeltoOrganizationAdminJournal ZeltoOrganizationAdminJournal::inApplicationSupport()
{
    return ZeltoOrganizationAdminJournal(ZeltoPaths::applicationSupport(),
                                         QString::fromLatin1(ZeltoPaths::kProductFolder) +
                                             QStringLiteral("/Conectado/Administración"));
}

QString ZeltoOrganizationAdminJournal::directory() const
{
    return m_userFolder + u'/' + m_ownFolders;
}

QString ZeltoOrganizationAdminJournal::directoryFor(const Owner& owner) const
{
    return directory() + u'/' + owner.key();
}

std::unique_ptr<ZeltoOrganizationAdminJournal::Lease> ZeltoOrganizationAdminJournal::acquire(const Owner& owner) const
{
    return asStorage([&] {
        const QString folder = directoryFor(owner);
        // Has to come before the lock, since the lock file lives inside this folder.
        ZeltoFiles::ensureFolder(m_userFolder, m_ownFolders + u'/' + owner.key());
        std::optional<ZeltoLockFile> lock = ZeltoLockFile::tryAcquire(folder + QStringLiteral("/pending.lock"));
        if (!lock)
            throw Error::make(Error::Case::busy);
        // The lock moves into the lease, so it stays held until the caller destroys the lease.
        return std::unique_ptr<Lease>(new Lease(owner, folder, std::move(*lock)));
    });
}

std::optional<ZeltoOrganizationAdminPending> ZeltoOrganizationAdminJournal::pending(const Owner& owner) const
{
    return asStorage([&]() -> std::optional<ZeltoOrganizationAdminPending> {
        const std::optional<QByteArray> bytes = ZeltoFiles::read(pendingPath(directoryFor(owner)), kMaxFileBytes);
        // No file means no change is waiting. An empty file is different: it counts as damage and
        // fails, so it is never mistaken for a free slot.
        if (!bytes)
            return std::nullopt;
        if (bytes->isEmpty())
            storage();
        using namespace ZeltoConnectedJson;
        const JsonValue record = parseJson(*bytes);
        object(record, "record");
        // The owner is checked although the folder already derives from it, so a record copied
        // from another owner's folder is refused. Another version fails before its owner is even
        // read.
        if (requiredInteger(record, "version") != 1 || ownerFromJson(required(record, "owner")) != owner)
            storage();
        return ZeltoOrganizationWire::pendingFromJson(required(record, "pending"));
    });
}

void ZeltoOrganizationAdminJournal::store(const ZeltoOrganizationAdminPending& pending, const Lease& lease) const
{
    // An unreadable entry makes this call throw storage, so it blocks the new change instead of
    // being overwritten.
    if (this->pending(lease.owner()))
        throw Error::make(Error::Case::pending);
    const QByteArray bytes = asStorage([&] { return recordBytes(lease.owner(), pending); });
    // Same limit as the reader uses, checked before writing: 1048576 bytes pass, one more is
    // refused while the disk is still untouched.
    if (bytes.size() > kMaxFileBytes)
        storage();
    const QString path = pendingPath(lease.directory());
    try {
        ZeltoFiles::replaceAtomically(path, bytes);
        // Compares the whole value, so a field that did not survive the trip through JSON is
        // noticed before the caller goes on to send anything.
        if (this->pending(lease.owner()) != pending)
            storage();
    } catch (const std::exception&) {
        // A failed removal is swallowed so that the caller gets storage either way; in that case
        // the file may remain.
        try {
            ZeltoFiles::remove(path);
        } catch (const std::exception&) {
        }
        storage();
    }
}

void ZeltoOrganizationAdminJournal::clear(const ZeltoOrganizationAdminPending& pending, const Lease& lease) const
{
    asStorage([&] {
        // An absent entry differs from any pending value too, so clearing twice fails with storage
        // the second time.
        if (this->pending(lease.owner()) != pending)
            storage();
        ZeltoFiles::remove(pendingPath(lease.directory()));
    });
}

void ZeltoOrganizationAdminJournal::release(const ZeltoOrganizationAdminPending& pending, const QString& reason,
                                            const QDateTime& at, const Lease& lease) const
{
    asStorage([&] {
        if (this->pending(lease.owner()) != pending)
            storage();
        // Rebuilt from the caller's value, which the check above proved equal to the entry. The
        // hash covers these bytes before the time and reason are added, so one entry has one
        // archive name whenever and for whatever reason it is released.
        const QByteArray stored = recordBytes(lease.owner(), pending);
        JsonValue released = parseJson(stored);
        released.append("releasedAt", JsonValue(at.toUTC().toString(Qt::ISODateWithMs)));
        released.append("reason", JsonValue(reason));
        const QString name = QStringLiteral("/released-%1.json")
                                 .arg(QString::fromStdString(ZeltoCrypto::sha256Hex(stored)));
        // A second release of the same entry finds the first kept already.
        ZeltoFiles::createExclusively(lease.directory() + name, writeJsonBytes(released));
        // Last on purpose: if archiving throws, the entry stays in its slot and nothing is lost.
        ZeltoFiles::remove(pendingPath(lease.directory()));
    });
}

QStringList ZeltoOrganizationAdminJournal::releasedReasons(const Owner& owner) const
{
    return asStorage([&] {
        QStringList reasons;
        const QDir folder(directoryFor(owner));
        std::vector<std::pair<QString, QString>> found;
        // Takes no lock. An owner without a folder yields an empty list.
        for (const QString& name : folder.entryList({QStringLiteral("released-*.json")}, QDir::Files)) {
            const auto bytes = ZeltoFiles::read(folder.filePath(name), kMaxFileBytes);
            // A file gone since the listing is skipped, but one that cannot be parsed fails the
            // whole call with storage.
            if (!bytes)
                continue;
            const JsonValue json = parseJson(*bytes);
            found.emplace_back(ZeltoConnectedJson::requiredString(json, "releasedAt"),
                               ZeltoConnectedJson::requiredString(json, "reason"));
        }
        // The times are UTC text of fixed width, so text order is time order: 09:05:00.000Z sorts
        // before 10:00:00.000Z on the same day. Equal times fall back to the order of the reasons.
        std::sort(found.begin(), found.end());
        for (const auto& each : found)
            reasons.append(each.second);
        return reasons;
    });
}

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationAdminPending& pending)
{
    JsonValue json = JsonValue::emptyObject();
    json.append("command", toJson(pending.command));
    JsonValue ids = JsonValue::emptyArray();
    for (const QString& id : pending.beforeIDs)
        ids.push(JsonValue(id));
    json.append("beforeIDs", std::move(ids));
    json.append("requestedAt", JsonValue::fromDouble(pending.requestedAt));
    return json;
}

ZeltoOrganizationAdminPending pendingFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "pending");
    const JsonValue& requestedAt = required(json, "requestedAt");
    // Checked by hand so that text or null in this place is an error rather than being converted
    // to some number.
    if (!requestedAt.isNumber())
        throw JsonError("requestedAt is not a number");
    return {commandFromJson(required(json, "command")), requiredStrings(json, "beforeIDs"), requestedAt.toDouble()};
}

}  // namespace ZeltoOrganizationWire
