#pragma once

#include <QByteArray>
#include <QString>

// The installation that signs a migration's requests: its identifier, its
// owner's name for the archive and its Ed25519 key. The private key never
// leaves the device; only signatures do.
class ZeltoMacMigrationDevice {
public:
    virtual ~ZeltoMacMigrationDevice() = default;
    virtual QString identifier() const = 0;
    virtual QString ownerName() const = 0;
    // The 32-byte raw public key. Throws when the key cannot be had.
    virtual QByteArray publicKey() = 0;
    // The 64-byte Ed25519 signature of exactly `message`.
    virtual QByteArray sign(const QByteArray& message) = 0;
};
