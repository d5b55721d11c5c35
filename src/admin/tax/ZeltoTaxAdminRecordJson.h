#pragma once

#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// Member readers of the tax records: a required key must be present with
// its type, an optional one may be missing or null; anything else throws
// JsonError and the whole reply is refused.
namespace ZeltoTaxAdminRecordJson {

const JsonValue& requireObject(const JsonValue& json);
QString requiredText(const JsonValue& object, std::string_view key);
bool requiredBool(const JsonValue& object, std::string_view key);
int64_t requiredInteger(const JsonValue& object, std::string_view key);
const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key);
std::optional<QString> optionalText(const JsonValue& object, std::string_view key);
std::optional<bool> optionalBool(const JsonValue& object, std::string_view key);
std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key);
std::optional<ZeltoDecimal> optionalDecimal(const JsonValue& object, std::string_view key);
std::optional<QStringList> optionalTexts(const JsonValue& object, std::string_view key);
// The member, or nothing when missing or null.
const JsonValue* present(const JsonValue& object, std::string_view key);

}  // namespace ZeltoTaxAdminRecordJson
