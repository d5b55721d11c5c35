/*
 * Checks that a finished migration is vouched for by a token signed with the expected key.
 * pinned() picks that key, and verify() splits the token, decodes its three pieces, checks the
 * header, then the signature, and only then compares the claims with the job and the reply. It
 * returns nothing: coming back without an exception is the approval.
 */
#include "migration/wire/ZeltoMacMigrationReceipt.h"

#include <QList>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoStagingKeys.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

namespace ZeltoMacMigrationReceipt {

Key pinned()
{
    // A staging run trusts the signer its tester names, "<kid>:<key>".
    if (const std::optional<QString> staging = ZeltoStagingKeys::fromEnvironment(ZeltoStagingKeys::kReceiptKeyVariable)) {
        const qsizetype colon = staging->indexOf(QLatin1Char(':'));
        // The colon needs at least one character before it: "a:b" gives kid a and key b, while
        // ":b" or text without a colon falls back to the built-in key.
        if (colon > 0)
            return {staging->left(colon), staging->mid(colon + 1)};
    }
    return {QStringLiteral(ZELTO_MIGRATION_RECEIPT_KID), QStringLiteral(ZELTO_MIGRATION_RECEIPT_KEY)};
}

namespace {

[[noreturn]] void refuse()
{
    throw ZeltoConnectedError::invalidResponse();
}

QByteArray decoded(const QByteArray& piece)
{
    std::optional<QByteArray> bytes = ZeltoBase64::strictUrlDecoded(piece);
    if (!bytes)
        refuse();
    return std::move(*bytes);
}

}  // namespace

void verify(const ZeltoMacMigrationJob& job, const ZeltoMacMigrationRemote& remote, const Key& key)
{
    using namespace ZeltoConnectedJson;
    if (!remote.completionReceipt)
        refuse();
    const QByteArray token = remote.completionReceipt->toUtf8();
    // Size is checked before the splitting and decoding, so an oversized token costs little work.
    if (token.size() > kMaxBytes)
        refuse();
    const QList<QByteArray> pieces = token.split('.');
    if (pieces.size() != 3)
        refuse();
    const QByteArray headerBytes = decoded(pieces[0]);
    const QByteArray claimsBytes = decoded(pieces[1]);
    const QByteArray signature = decoded(pieces[2]);
    const QByteArray publicKey = decoded(key.publicKey.toLatin1());
    // A key of another length is a build fault; no receipt can pass it.
    if (publicKey.size() != 32)
        refuse();

    const JsonValue header = parseJson(headerBytes);
    const JsonValue& fields = object(header, "header");
    // The algorithm is fixed in this function; the header can only confirm it and never selects
    // how the signature is checked.
    if (requiredString(fields, "alg") != QLatin1String("EdDSA") || requiredString(fields, "kid") != key.kid
        || requiredString(fields, "typ") != QLatin1String("JWT"))
        refuse();

    // The signature covers the encoded pieces and their dot as received; encoding the parsed JSON
    // again could give other bytes.
    const QByteArray signedText = pieces[0] + '.' + pieces[1];
    if (!ZeltoCrypto::ed25519Verify(publicKey, signedText, signature))
        refuse();

    const JsonValue document = parseJson(claimsBytes);
    const JsonValue& claims = object(document, "claims");
    const bool completed = remote.state == ZeltoMacMigrationPhase::completed;
    const auto expect = [&](std::string_view name, const QString& value) {
        if (requiredString(claims, name) != value)
            refuse();
    };
    expect("iss", QStringLiteral("quembino-zelto"));
    expect("aud", QStringLiteral("quembino-zelto-migration"));
    expect("sub", job.installationID);
    expect("jobId", remote.jobId);
    // Any state but completed expects "cancelled", so the caller should pass only finished
    // replies, as accepted() does.
    expect("status", completed ? QStringLiteral("committed") : QStringLiteral("cancelled"));
    expect("snapshotHash", job.snapshotHash);
    if (requiredInteger(claims, "sourceRevision") != job.sourceRevision)
        refuse();
    expect("tenantDocumentId", job.target.tenantDocumentId);
    expect("branchDocumentId", job.target.branchDocumentId);
    expect("registerDocumentId", job.target.registerDocumentId);
    // Rules out a zero or negative issue time; the receipt's age is not judged.
    if (requiredInteger(claims, "iat") < 1)
        refuse();
}

}  // namespace ZeltoMacMigrationReceipt
