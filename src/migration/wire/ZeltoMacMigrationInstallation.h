#pragma once

#include <memory>
#include <optional>

#include "connected/session/ZeltoConnectedSessionCredentialBacking.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "migration/wire/ZeltoMacMigrationDevice.h"

// This computer's free local installation as it signs a migration. Its
// Ed25519 private key is made once, on first use, and kept only in the
// user's keyring under the installation's identifier: never in a file,
// setting, document, job or backup.
class ZeltoMacMigrationInstallation final : public ZeltoMacMigrationDevice {
public:
    // The keyring refused, or holds something that is no key of ours.
    static constexpr const char16_t* kKeyringRefusal =
        u"No se pudo usar la llave de esta instalación en el llavero del sistema. No se guardó ni se envió nada.";

    ZeltoMacMigrationInstallation(QString identifier, QString ownerName,
                                  std::shared_ptr<ZeltoConnectedSessionCredentialBacking> keyring);

    // The installation of the free local database folder `folder`, its
    // owner as the profile names them, its key in the user's keyring.
    static std::unique_ptr<ZeltoMacMigrationInstallation> freeLocal(const QString& folder,
                                                                    const ZeltoFreeLocalProfile& profile);
    // The owner's name, or the business's when the owner gave none.
    static QString ownerName(const ZeltoFreeLocalProfile& profile);
    // The keyring service of an installation's key.
    static QString keyringService(const QString& identifier);

    QString identifier() const override { return m_identifier; }
    QString ownerName() const override { return m_ownerName; }
    // Both throw ZeltoError::storage(kKeyringRefusal) when the keyring
    // cannot be read or written; no key is then made or used.
    QByteArray publicKey() override;
    QByteArray sign(const QByteArray& message) override;

private:
    const QByteArray& privateKey();

    QString m_identifier;
    QString m_ownerName;
    std::shared_ptr<ZeltoConnectedSessionCredentialBacking> m_keyring;
    std::optional<QByteArray> m_privateKey;
};
