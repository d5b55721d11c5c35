/*
 * Signs receipt tokens with the run's own key; token encodes both JSON values and leaves the
 * joining and signing to signedPieces.
 */
#include "support/FakeServiceMigration.h"

#include "platform/ZeltoBase64.h"

QString FakeServiceMigration::publicKey() const
{
    return ZeltoBase64::urlEncodedText(m_key.publicKey);
}

QByteArray FakeServiceMigration::token(const JsonValue& header, const JsonValue& claims) const
{
    return signedPieces(ZeltoBase64::urlEncoded(writeJsonBytes(header)), ZeltoBase64::urlEncoded(writeJsonBytes(claims)));
}

QByteArray FakeServiceMigration::signedPieces(const QByteArray& headerPiece, const QByteArray& claimsPiece) const
{
    // The signature covers the dot too, so both pieces must stay byte for byte as given.
    const QByteArray text = headerPiece + '.' + claimsPiece;
    return text + '.' + ZeltoBase64::urlEncoded(ZeltoCrypto::ed25519Sign(m_key.privateKey, text));
}
