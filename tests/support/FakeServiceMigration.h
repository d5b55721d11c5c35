#pragma once

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"

// The migration service's receipt signer: a key of its own for each run,
// whose id and public key a test pins in place of the built-in ones.
class FakeServiceMigration {
public:
    static constexpr const char* kKid = "fake-rcpt-001";

    FakeServiceMigration() : m_key(ZeltoCrypto::ed25519Generate()) {}

    QString kid() const { return QString::fromLatin1(kKid); }
    // Unpadded base64url, 43 characters.
    QString publicKey() const;
    // "header.claims.signature", each the unpadded base64url of the compact
    // JSON given, the signature over the first two pieces as they stand.
    QByteArray token(const JsonValue& header, const JsonValue& claims) const;
    // The same over pieces written by hand (padding, odd bits, anything).
    QByteArray signedPieces(const QByteArray& headerPiece, const QByteArray& claimsPiece) const;

private:
    ZeltoCrypto::Ed25519Key m_key;
};
