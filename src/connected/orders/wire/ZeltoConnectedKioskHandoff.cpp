/*
 * Writes a kiosk handoff as JSON and reads it back; the same three keys serve both ways.
 */
#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"

JsonValue toJson(const ZeltoConnectedKioskHandoff& handoff)
{
    return JsonValue(JsonValue::Object{
        {"documentId", handoff.documentId},
        {"claimId", handoff.claimId.toString(QUuid::WithoutBraces).toUpper()},
        {"registerDocumentId", handoff.registerDocumentId},
    });
}

template <>
ZeltoConnectedKioskHandoff ZeltoConnectedJson::fromJson<ZeltoConnectedKioskHandoff>(const JsonValue& json)
{
    object(json, "kioskHandoff");
    // Only the claim id is checked for its form here; the two document ids are taken as any text.
    return {requiredString(json, "documentId"), ZeltoConnectedKioskWire::uuid(requiredString(json, "claimId"), "claimId"),
            requiredString(json, "registerDocumentId")};
}
