#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "platform/JsonValue.h"

// How invoicing replies are read: members by their exact names, an absent
// optional member the same as null, every other mismatch (a required member
// missing or null, another JSON type, an unknown provider) refused as
// ZeltoConnectedInvoiceError invalidResponse.
namespace ZeltoConnectedInvoiceWire {

[[noreturn]] void refuse();
// The reply as JSON; refused when it is not JSON.
JsonValue parsed(const QByteArray& body);
const JsonValue& object(const JsonValue& value);
const JsonValue& required(const JsonValue& object, std::string_view key);
std::optional<QString> optionalText(const JsonValue& object, std::string_view key);
QString requiredText(const JsonValue& object, std::string_view key);
std::optional<bool> optionalBool(const JsonValue& object, std::string_view key);
bool requiredBool(const JsonValue& object, std::string_view key);
ZeltoConnectedInvoiceProvider provider(const JsonValue& value);
ZeltoConnectedInvoiceProvider requiredProvider(const JsonValue& object, std::string_view key);
const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key);
// Canonical 8-4-4-4-12 hexadecimal, either letter case.
bool isUUID(const QString& text);

// What a refusal's body says, each member only when it is there; nothing
// when the body is no JSON object.
struct Rejection {
    std::optional<QString> error;
    std::optional<QString> code;
    std::optional<bool> issuanceUncertain;
};
std::optional<Rejection> rejection(const QByteArray& body);
// The list reply's rows, when it is `provider`'s; refused otherwise.
std::vector<ZeltoConnectedInvoiceSummary> listed(const QByteArray& body, ZeltoConnectedInvoiceProvider provider);

}  // namespace ZeltoConnectedInvoiceWire
