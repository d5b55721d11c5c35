/*
 * Builds the signed request for one migration step, converts it to and from JSON, and decides
 * whether it can be sent again. Signing fills the fields from the job and the device, then signs
 * bytes derived from all of them except the signature itself. An envelope read back from JSON
 * keeps its request id, time and signature, so it can be repeated as it was.
 */
#include "migration/wire/ZeltoMacMigrationEnvelope.h"

#include <QUuid>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "migration/wire/ZeltoMacMigrationDevice.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

// The keys must match those migrationEnvelopeFromJson reads. The payload goes in whole here; only
// the signing input replaces it with a digest.
JsonValue toJson(const ZeltoMacMigrationEnvelope& envelope)
{
    return JsonValue(JsonValue::Object{
        {"installationId", envelope.installationId},
        {"devicePublicKey", envelope.devicePublicKey},
        {"requestId", envelope.requestId},
        {"issuedAt", JsonValue(envelope.issuedAt)},
        {"action", rawValue(envelope.action)},
        {"jobId", envelope.jobId},
        {"tenantDocumentId", envelope.tenantDocumentId},
        {"branchDocumentId", envelope.branchDocumentId},
        {"registerDocumentId", envelope.registerDocumentId},
        {"payload", envelope.payload},
        {"signature", envelope.signature},
    });
}

// Takes the texts and the time over unchanged, because signingInput() rebuilds the signed bytes
// from them and any difference would no longer match the signature.
ZeltoMacMigrationEnvelope migrationEnvelopeFromJson(const JsonValue& value)
{
    using namespace ZeltoConnectedJson;
    const JsonValue& json = object(value, "lastRequest");
    ZeltoMacMigrationEnvelope envelope;
    envelope.installationId = requiredString(json, "installationId");
    envelope.devicePublicKey = requiredString(json, "devicePublicKey");
    envelope.requestId = requiredString(json, "requestId");
    envelope.issuedAt = requiredInteger(json, "issuedAt");
    const std::optional<ZeltoMacMigrationAction> action =
        fromRaw<ZeltoMacMigrationAction>(requiredString(json, "action").toStdString());
    // "import" passes as apply, while "apply" itself is refused here.
    if (!action)
        throw JsonError("action: unknown value");
    envelope.action = *action;
    envelope.jobId = requiredString(json, "jobId");
    envelope.tenantDocumentId = requiredString(json, "tenantDocumentId");
    envelope.branchDocumentId = requiredString(json, "branchDocumentId");
    envelope.registerDocumentId = requiredString(json, "registerDocumentId");
    envelope.payload = requiredString(json, "payload");
    envelope.signature = requiredString(json, "signature");
    return envelope;
}

ZeltoMacMigrationEnvelope ZeltoMacMigrationEnvelope::sign(const ZeltoMacMigrationJob& job,
                                                          ZeltoMacMigrationDevice& device,
                                                          ZeltoMacMigrationAction action, const QString& payload,
                                                          int64_t now)
{
    // A job belongs to one installation, so another device is refused before any key is used.
    if (device.identifier() != job.installationID)
        throw ZeltoConnectedError::invalidScope();
    QString jobId;
    // Only create may run without a remote job, and its jobId stays empty; each other step needs
    // the id in job.remote.
    if (action != ZeltoMacMigrationAction::create) {
        if (!job.remote)
            throw ZeltoConnectedError::invalidScope();
        jobId = job.remote->jobId;
    }
    ZeltoMacMigrationEnvelope envelope;
    envelope.installationId = device.identifier();
    envelope.devicePublicKey = ZeltoBase64::urlEncodedText(device.publicKey());
    // A fresh id for each signing; resending a stored envelope repeats the old one.
    envelope.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    envelope.issuedAt = now;
    envelope.action = action;
    envelope.jobId = jobId;
    envelope.tenantDocumentId = job.target.tenantDocumentId;
    envelope.branchDocumentId = job.target.branchDocumentId;
    envelope.registerDocumentId = job.target.registerDocumentId;
    envelope.payload = payload;
    // Must come last: signingInput() reads the fields set above, and changing one afterwards would
    // invalidate the signature.
    envelope.signature = ZeltoBase64::urlEncodedText(device.sign(envelope.signingInput()));
    return envelope;
}

QByteArray ZeltoMacMigrationEnvelope::signingInput() const
{
    const QByteArray digest = ZeltoBase64::urlEncoded(ZeltoCrypto::sha256(payload.toUtf8()));
    // An array fixes the order of the values. Moving one, or writing issuedAt as text, would
    // change the bytes and so the signature.
    const JsonValue input(JsonValue::Array{
        JsonValue(kContext),
        JsonValue(installationId),
        JsonValue(devicePublicKey),
        JsonValue(requestId),
        JsonValue(issuedAt),
        JsonValue(rawValue(action)),
        JsonValue(jobId),
        JsonValue(tenantDocumentId),
        JsonValue(branchDocumentId),
        JsonValue(registerDocumentId),
        JsonValue(digest.toStdString()),
    });
    return writeJsonBytes(input);
}

// The age limit is inclusive: signed at 1000, an envelope still serves at 1000 + kReuseSeconds,
// but not one second later.
bool ZeltoMacMigrationEnvelope::reusableFor(ZeltoMacMigrationAction step, const QString& body, int64_t now) const
{
    // These two steps are signed anew each time, even for an identical payload.
    if (step == ZeltoMacMigrationAction::preflight || step == ZeltoMacMigrationAction::status)
        return false;
    // A clock now behind issuedAt also rules out reuse.
    if (action != step || payload != body || now < issuedAt)
        return false;
    // Subtracting from `now` keeps a stored time from far in the past
    // inside 64 bits.
    return issuedAt >= now - kReuseSeconds;
}
