#pragma once

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"

// Kiosk orders as the service writes them, for the tests of the kiosk
// order wire and of what reads it.
namespace KioskOrderSamples {

// A valid pending order of "branch-1" with `changes` (a JSON object) set on it.
inline JsonValue order(const char* changes = "{}")
{
    JsonValue json = parseJson(std::string_view(
        R"({"documentId":"kiosk-1","folio":"K-000001","localOrderId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60",)"
        R"("status":"pending","branchDocumentId":"branch-1","sourceRegisterDocumentId":"kiosk-dev","fulfillment":"dine-in",)"
        R"("note":"","lines":[{"productDocumentId":"prod-1","quantity":2},{"productDocumentId":"prod-2","quantity":1}],)"
        R"("quote":{"totalCents":7000,"quoteHash":"h"},"createdAt":"2026-03-14T18:00:00.000Z","claim":null,"orderDocumentId":null})"));
    const JsonValue set = parseJson(std::string_view(changes));
    for (const auto& [key, value] : set.object())
        json.set(key, value);
    return json;
}

// A claim by actor 42 at "reg-1".
constexpr const char* kClaimed =
    R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"}})";

inline QByteArray readReply(const JsonValue& order)
{
    return writeJsonBytes(JsonValue(JsonValue::Object{{"data", order}}));
}

}  // namespace KioskOrderSamples
