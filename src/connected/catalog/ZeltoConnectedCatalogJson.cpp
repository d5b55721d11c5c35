/*
 * Reads decimals, nested objects and integer lists out of JSON, naming the key in the errors it
 * raises. The optional readers tell absence from a wrong type: absence gives an empty result, a
 * wrong type throws.
 */
#include "connected/catalog/ZeltoConnectedCatalogJson.h"

#include <string>

namespace ZeltoConnectedCatalogJson {

ZeltoDecimal decimal(const JsonValue& value, std::string_view key)
{
    if (!value.isNumber())
        throw JsonError("\"" + std::string(key) + "\": expected a number");
    // Parses the number's text and not a double, so that a price such as 0.1 is not rounded to
    // binary first.
    const auto parsed = ZeltoDecimal::parse(value.numberText());
    if (!parsed)
        throw JsonError("\"" + std::string(key) + "\": number out of range");
    return *parsed;
}

ZeltoDecimal requiredDecimal(const JsonValue& object, std::string_view key)
{
    return decimal(ZeltoConnectedJson::required(object, key), key);
}

std::optional<ZeltoDecimal> optionalDecimal(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = ZeltoConnectedJson::optional(object, key);
    if (!value)
        return std::nullopt;
    return decimal(*value, key);
}

const JsonValue* optionalObject(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = ZeltoConnectedJson::optional(object, key);
    // Only a present value is checked for being an object. The returned pointer owns nothing, so
    // the JSON it came from must outlive its use.
    if (value)
        ZeltoConnectedJson::object(*value, key);
    return value;
}

std::optional<std::vector<int64_t>> optionalIntegers(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = ZeltoConnectedJson::optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        throw JsonError("\"" + std::string(key) + "\": expected an array");
    // An empty array gives an empty list, which differs from the absent result above. One
    // unsuitable item fails the whole list.
    std::vector<int64_t> numbers;
    numbers.reserve(value->array().size());
    for (const JsonValue& item : value->array())
        numbers.push_back(ZeltoConnectedJson::integer(item, key));
    return numbers;
}

}  // namespace ZeltoConnectedCatalogJson
