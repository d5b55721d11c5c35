#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// What the catalog's decoders read beyond the connected mode's common JSON
// helpers: exact decimals and lists of integers. A wrong type throws
// JsonError, like every strict read.
namespace ZeltoConnectedCatalogJson {

// A JSON number as an exact decimal; JsonError for any other value and for a
// number no decimal can hold.
ZeltoDecimal decimal(const JsonValue& value, std::string_view key);
ZeltoDecimal requiredDecimal(const JsonValue& object, std::string_view key);
std::optional<ZeltoDecimal> optionalDecimal(const JsonValue& object, std::string_view key);
// An optional object member: nothing for a missing key or null.
const JsonValue* optionalObject(const JsonValue& object, std::string_view key);
// An optional array of whole numbers: nothing for a missing key or null.
std::optional<std::vector<int64_t>> optionalIntegers(const JsonValue& object, std::string_view key);

}  // namespace ZeltoConnectedCatalogJson
