/*
 * Gives a migration its signing identity from an Ed25519 key held in the keyring. publicKey() and
 * sign() both go through privateKey(), which reads the keyring on first use, makes a key when
 * there is none, and keeps the checked bytes in memory. Keyring errors and unusable entries end in
 * one storage error.
 */
#include "migration/wire/ZeltoMacMigrationInstallation.h"

#include "connected/session/ZeltoConnectedKeychainItem.h"
#include "domain/ZeltoError.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

namespace {

[[noreturn]] void refuseInstallation()
{
    throw ZeltoError::storage(QString::fromUtf16(ZeltoMacMigrationInstallation::kKeyringRefusal));
}

}  // namespace

ZeltoMacMigrationInstallation::ZeltoMacMigrationInstallation(
    QString identifier, QString ownerName, std::shared_ptr<ZeltoConnectedSessionCredentialBacking> keyring)
    : m_identifier(std::move(identifier)), m_ownerName(std::move(ownerName)), m_keyring(std::move(keyring))
{
}

std::unique_ptr<ZeltoMacMigrationInstallation> ZeltoMacMigrationInstallation::freeLocal(
    const QString& folder, const ZeltoFreeLocalProfile& profile)
{
    const QString identifier = ZeltoFreeInstallation::identifier(folder);
    // The identifier also forms the keyring service name, so a folder that yielded another
    // identifier would look up another key.
    return std::make_unique<ZeltoMacMigrationInstallation>(
        identifier, ownerName(profile), std::make_shared<ZeltoConnectedKeychainItem>(keyringService(identifier)));
}

QString ZeltoMacMigrationInstallation::ownerName(const ZeltoFreeLocalProfile& profile)
{
    return profile.ownerName.isEmpty() ? profile.businessName : profile.ownerName;
}

QString ZeltoMacMigrationInstallation::keyringService(const QString& identifier)
{
    return identifier + QStringLiteral(".mac-migration-key.v1");
}

const QByteArray& ZeltoMacMigrationInstallation::privateKey()
{
    if (m_privateKey)
        return *m_privateKey;
    std::optional<QByteArray> stored;
    try {
        stored = m_keyring->read();
        // Only an absent entry leads to a new key; one that is present but malformed falls through
        // to the check below.
        if (!stored) {
            // Written and read back: of two programs making the key at
            // once, both go on with the one the keyring kept.
            m_keyring->write(ZeltoBase64::urlEncoded(ZeltoCrypto::ed25519Generate().privateKey));
            stored = m_keyring->read();
        }
    } catch (const std::exception&) {
        // A failed read, write or key generation surfaces as the same refusal.
        refuseInstallation();
    }
    std::optional<QByteArray> key = stored ? ZeltoBase64::strictUrlDecoded(*stored) : std::nullopt;
    // Something else under our name is never replaced: the job prepared
    // with it could no longer be signed.
    if (!key || key->size() != 32)
        refuseInstallation();
    // Cached only after the length check, so a refused attempt leaves nothing behind and the next
    // call asks the keyring again.
    m_privateKey = std::move(*key);
    return *m_privateKey;
}

QByteArray ZeltoMacMigrationInstallation::publicKey()
{
    return ZeltoCrypto::ed25519PublicKey(privateKey());
}

QByteArray ZeltoMacMigrationInstallation::sign(const QByteArray& message)
{
    return ZeltoCrypto::ed25519Sign(privateKey(), message);
}
