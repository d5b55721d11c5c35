/*
 * Turns one signed migration request into a JSON object, with the payload going in as the text it
 * already is: it is not parsed or laid out again, so it stays the body the signature was made for.
 */
#include "migration/ZeltoMacMigrationEnvelope.h"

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
