#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

using Failure = ZeltoConnectedSaleJournalFailure;

[[noreturn]] void fail(Failure::Case kind)
{
    throw Failure(kind);
}

}  // namespace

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

ZeltoConnectedSaleJournal ZeltoConnectedSaleJournal::inApplicationSupport()
{
    const QString relative = QString::fromUtf8(kRelativePath);
    const QString folder = ZeltoPaths::dataFolder(QFileInfo(relative).path());
    return ZeltoConnectedSaleJournal(folder + u'/' + QFileInfo(relative).fileName());
}

ZeltoConnectedSaleJournal::Keys ZeltoConnectedSaleJournal::keys(const ZeltoConnectedOwner& owner)
{
    if (!owner.destination.isValid() || !validIdentifier(owner.deviceID))
        fail(Failure::Case::invalidOwner);
    const auto& place = owner.destination;
    std::vector<std::string> fields{place.tenantDocumentId.toStdString(), place.branchId.toStdString(),
                                    place.registerId.toStdString()};
    // "/" escaped: the keys' text is fixed once rows are stored under them.
    const JsonWriteOptions options{.escapeSlashes = true};
    const QString registerKey = QString::fromStdString(ZeltoCrypto::identityKey(fields, options));
    fields.insert(fields.end(), {place.userId.toStdString(), place.tenantId.toStdString(), owner.deviceID.toStdString()});
    return {QString::fromStdString(ZeltoCrypto::identityKey(fields, options)), registerKey};
}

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
    return !bytes.isEmpty() && bytes.size() <= 200 && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool ZeltoConnectedSaleJournal::validFolio(const QString& text)
{
    if (text.trimmed().isEmpty() || text.toUtf8().size() > 200)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

ZeltoConnectedSaleJournal::WriteLease ZeltoConnectedSaleJournal::acquire(const QString& registerKey) const
{
    const QString folder = m_path + QStringLiteral(".locks");
    std::optional<ZeltoLockFile> lock;
    try {
        ZeltoFiles::ensureFolder(folder);
        lock = ZeltoLockFile::tryAcquire(folder + u'/' + registerKey);
    } catch (const std::exception&) {
        fail(Failure::Case::storage);
    }
    if (!lock)
        fail(Failure::Case::inFlight);
    return WriteLease(std::move(*lock));
}

ZeltoSqlite ZeltoConnectedSaleJournal::open() const
{
    ZeltoFiles::ensureFolder(QFileInfo(m_path).absolutePath());
    return ZeltoSqlite::open(m_path, {.schema = {kSchema}, .busyTimeoutMilliseconds = 500});
}
