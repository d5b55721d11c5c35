#pragma once

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"

// Bodies that the callers of the gateway would build, valid for register
// reg-1 unless a test breaks them on purpose.
namespace GatewayBodies {

inline const QString kRevision = QString(64, QLatin1Char('a'));
inline const QString kQuoteHash = QString(64, QLatin1Char('b'));

inline JsonValue line()
{
    return parseJson(std::string_view(
        R"({"id":7,"sku":"CAF-1","name":"Café de olla","price":3500,"qty":1,"taxCategory":"standard"})"));
}

inline JsonValue serveHandoff(const QString& registerId = "reg-1")
{
    return JsonValue(JsonValue::Object{{"registerDocumentId", registerId}, {"accountId", "mesa-4"}, {"revision", kRevision}});
}

inline QByteArray counterRead(const QString& registerId = "reg-1")
{
    return writeJsonBytes(JsonValue(JsonValue::Object{{"registerDocumentId", registerId}, {"page", 1}}));
}

inline JsonValue counterQuote()
{
    return JsonValue(JsonValue::Object{{"lines", JsonValue(JsonValue::Array{line()})}, {"serveHandoff", serveHandoff()}});
}

inline QByteArray kioskClaim(const QString& registerId = "reg-1")
{
    return writeJsonBytes(JsonValue(JsonValue::Object{{"documentId", "kiosk-1"},
                                                      {"claimId", "0F8E2A54-3C1B-4D6E-9A77-1B2C3D4E5F60"},
                                                      {"registerDocumentId", registerId}}));
}

// A table sale of one coffee paid in cash, as the sale journal stores it.
inline JsonValue serveSale()
{
    return JsonValue(JsonValue::Object{
        {"lines", JsonValue(JsonValue::Array{line()})},
        {"payments", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{{"method", "cash"}, {"amount", JsonValue::number("35")}})})},
        {"expectedTotalCents", 3500},
        {"expectedQuoteHash", kQuoteHash},
        {"notes", ""},
        {"idempotencyKey", "sale-key-0001"},
        {"cod", false},
        {"allowOutOfStock", false},
        {"serveHandoff", serveHandoff()},
    });
}

}  // namespace GatewayBodies
