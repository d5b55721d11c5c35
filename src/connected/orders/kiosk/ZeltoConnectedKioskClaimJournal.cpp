/*
 * Gives a kiosk order one claim id that stays the same across attempts, by keeping it in a small
 * JSON record guarded by a lock file. An owner and order id are reduced to one identity object,
 * whose hash names both files and whose content is stored again inside the record. Acquiring takes
 * the lock first, then either checks and reuses the stored id or writes a new record and reads it
 * back. The lock moves into the returned lease, so the identity stays held until the caller drops
 * it.
 */
#include "connected/orders/kiosk/ZeltoConnectedKioskClaimJournal.h"

#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedField.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

using KioskReservationError = ZeltoConnectedKioskReservationError;

// A record with any other number is refused as a storage failure, so raising this makes existing
// records unusable unless the reader also accepts the old one.
constexpr int64_t kRecordVersion = 1;

// The key's text is fixed for good: sorted keys and escaped slashes, so one
// identity names the same files in every run and every version.
const JsonWriteOptions kCanonical{true, true};

// Feeds both the file name and the record's content. Adding, renaming or dropping a member changes
// the hash, so earlier records would no longer be found and a repeated reservation could get a new
// id.
JsonValue identity(const ZeltoConnectedOwner& owner, const QString& documentID)
{
    return JsonValue(JsonValue::Object{{"destination", toJson(owner.destination)},
                                       {"deviceID", owner.deviceID},
                                       {"documentID", documentID}});
}

QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || !value->isString())
        throw KioskReservationError(KioskReservationError::Case::storage);
    return value->toQString();
}

// The stored record's claim id, when its version and identity are the
// expected ones.
QUuid storedClaim(const QByteArray& bytes, const JsonValue& expectedIdentity)
{
    const JsonValue record = parseJson(bytes);
    const JsonValue* version = record.isObject() ? record.find("version") : nullptr;
    const JsonValue* stored = record.isObject() ? record.find("identity") : nullptr;
    if (!version || !version->isNumber() || version->exactInteger() != kRecordVersion || !stored || !stored->isObject())
        throw KioskReservationError(KioskReservationError::Case::storage);
    const JsonValue* destination = stored->find("destination");
    if (!destination || !destination->isObject())
        throw KioskReservationError(KioskReservationError::Case::storage);
    // The identity is rebuilt from the stored fields and compared whole, so a record copied under
    // another order's file name is refused instead of lending its claim id.
    const ZeltoConnectedOwner owner{{text(*destination, "userId"), text(*destination, "tenantId"),
                                     text(*destination, "tenantDocumentId"), text(*destination, "branchId"),
                                     text(*destination, "registerId")},
                                    text(*stored, "deviceID")};
    if (identity(owner, text(*stored, "documentID")) != expectedIdentity)
        throw KioskReservationError(KioskReservationError::Case::storage);
    const QString claim = text(record, "claimID");
    const QUuid id = QUuid::fromString(claim);
    // The hyphenated form has 32 hex digits and 4 hyphens, 36 characters. The length check rejects
    // the braced form of 38, which QUuid also parses; text that doesn't parse gives a null id.
    if (claim.size() != 36 || id.isNull())
        throw KioskReservationError(KioskReservationError::Case::storage);
    return id;
}

}  // namespace

ZeltoConnectedKioskClaimJournal ZeltoConnectedKioskClaimJournal::inApplicationSupport(bool uiTesting)
{
    return ZeltoConnectedKioskClaimJournal(ZeltoPaths::applicationSupport() + u'/'
                                           + QString::fromUtf8(uiTesting ? kUITestingFolder : kFolder));
}

QString ZeltoConnectedKioskClaimJournal::key(const ZeltoConnectedOwner& owner, const QString& documentID)
{
    return QString::fromStdString(ZeltoCrypto::sha256Hex(writeJsonBytes(identity(owner, documentID), kCanonical)));
}

ZeltoConnectedKioskClaimJournal::Lease ZeltoConnectedKioskClaimJournal::acquire(
    const ZeltoConnectedOwner& owner, const QString& documentID, const std::optional<QUuid>& canonicalClaim) const
{
    // Checked before the folder or lock is touched, so a bad scope leaves nothing on disk.
    if (!owner.destination.isValid() || !ZeltoConnectedField::identifier(owner.deviceID)
        || !ZeltoConnectedKioskWire::validDocumentID(documentID))
        throw ZeltoConnectedError::invalidScope();
    const JsonValue expected = identity(owner, documentID);
    const QString name = key(owner, documentID);
    const QString base = m_directory + u'/' + name;

    std::optional<ZeltoLockFile> lock;
    try {
        ZeltoFiles::ensureFolder(m_directory);
        lock = ZeltoLockFile::tryAcquire(base + QStringLiteral(".lock"));
    } catch (...) {
        throw KioskReservationError(KioskReservationError::Case::storage);
    }
    // An empty result means the lock is held elsewhere, which is kept apart from the exceptions
    // above that become storage failures.
    if (!lock)
        throw KioskReservationError(KioskReservationError::Case::inFlight);

    // From here every failure drops the lock on its way out.
    const QString recordPath = base + QStringLiteral(".json");
    try {
        const auto existing = ZeltoFiles::read(recordPath, kLargestRecord);
        if (existing) {
            // An empty file is not treated as a missing one: drawing a fresh id here could replace
            // one that was already sent.
            if (existing->isEmpty())
                throw KioskReservationError(KioskReservationError::Case::storage);
            const QUuid claim = storedClaim(*existing, expected);
            // The stored id is left as it is on a mismatch; without a canonical claim the stored
            // one is simply reused.
            if (canonicalClaim && *canonicalClaim != claim)
                throw KioskReservationError(KioskReservationError::Case::changed);
            return Lease(claim, std::move(*lock));
        }
        const QUuid claim = canonicalClaim ? *canonicalClaim : QUuid::createUuid();
        const QByteArray record = writeJsonBytes(
            JsonValue(JsonValue::Object{{"version", kRecordVersion},
                                        {"identity", expected},
                                        {"claimID", claim.toString(QUuid::WithoutBraces).toUpper()}}),
            kCanonical);
        ZeltoFiles::replaceAtomically(recordPath, record);
        // A record that is missing on reading back also compares unequal, so no lease carries an
        // id that the disk doesn't show.
        if (ZeltoFiles::read(recordPath, kLargestRecord) != record)
            throw KioskReservationError(KioskReservationError::Case::storage);
        return Lease(claim, std::move(*lock));
    } catch (const KioskReservationError&) {
        // Passed on unchanged so that the changed case reaches the caller instead of being turned
        // into storage below.
        throw;
    } catch (...) {
        throw KioskReservationError(KioskReservationError::Case::storage);
    }
}
