/*
 * Reads typed members out of a parsed JSON object and throws a JsonError naming the key when one
 * does not fit. The required readers go through required and the optional ones through present,
 * and both then share the same type checks, so a wrong type is refused alike in either. References
 * returned here point into the caller's tree, which must outlive them.
 */
#include "admin/tax/ZeltoTaxAdminRecordJson.h"

namespace ZeltoTaxAdminRecordJson {

namespace {

// Being noreturn, it lets the helpers dereference right after their check. A missing code reads:
// tax record: "code" is missing.
[[noreturn]] void refuseRecordJson(std::string_view key, const char* problem)
{
    throw JsonError("tax record: \"" + std::string(key) + "\" " + problem);
}

// Null counts as missing, so {"code":null} is refused with the same words as {}.
const JsonValue& required(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = present(object, key);
    if (!value)
        refuseRecordJson(key, "is missing");
    return *value;
}

QString text(const JsonValue& value, std::string_view key)
{
    if (!value.isString())
        refuseRecordJson(key, "is not a text");
    return value.toQString();
}

bool boolean(const JsonValue& value, std::string_view key)
{
    if (!value.isBool())
        refuseRecordJson(key, "is not a Boolean");
    return value.toBool();
}

int64_t integer(const JsonValue& value, std::string_view key)
{
    // Text such as "5" is refused like a number without an exact integer; neither is converted.
    const std::optional<int64_t> number = value.isNumber() ? value.exactInteger() : std::nullopt;
    if (!number)
        refuseRecordJson(key, "is not a whole number");
    return *number;
}

}  // namespace

const JsonValue& requireObject(const JsonValue& json)
{
    if (!json.isObject())
        throw JsonError("tax record: not an object");
    return json;
}

const JsonValue* present(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

QString requiredText(const JsonValue& object, std::string_view key) { return text(required(object, key), key); }

bool requiredBool(const JsonValue& object, std::string_view key) { return boolean(required(object, key), key); }

int64_t requiredInteger(const JsonValue& object, std::string_view key) { return integer(required(object, key), key); }

const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key)
{
    const JsonValue& value = required(object, key);
    if (!value.isArray())
        refuseRecordJson(key, "is not a list");
    return value.array();
}

std::optional<QString> optionalText(const JsonValue& object, std::string_view key)
{
    // Absence alone gives nothing. A value of the wrong type still throws, so a malformed record
    // is not mistaken for one without the key.
    const JsonValue* value = present(object, key);
    return value ? std::optional(text(*value, key)) : std::nullopt;
}

std::optional<bool> optionalBool(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = present(object, key);
    return value ? std::optional(boolean(*value, key)) : std::nullopt;
}

std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = present(object, key);
    return value ? std::optional(integer(*value, key)) : std::nullopt;
}

std::optional<ZeltoDecimal> optionalDecimal(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isNumber())
        refuseRecordJson(key, "is not a number");
    // Parsed from the number's own text, so no rounding through a binary double comes in between.
    const std::optional<ZeltoDecimal> number = ZeltoDecimal::parse(value->numberText());
    if (!number)
        refuseRecordJson(key, "does not fit a decimal");
    return number;
}

std::optional<QStringList> optionalTexts(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        refuseRecordJson(key, "is not a list");
    QStringList texts;
    // A null item is refused here, unlike a null list, and the error names the list's key. An
    // empty list gives an empty QStringList, which stays distinct from nothing.
    for (const JsonValue& item : value->array())
        texts.append(text(item, key));
    return texts;
}

}  // namespace ZeltoTaxAdminRecordJson
