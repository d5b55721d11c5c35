/*
 * Turns parsed JsonValues into checked Qt and C++ values and throws JsonError where one does not
 * fit. Presence and type are judged apart: required() and optional() look up the key, string(),
 * boolean() and integer() check the type, and the combined readers chain the two. An optional key
 * may therefore be missing or null, but a value of the wrong type still throws. Returned
 * references and pointers lead into the value passed in, which must outlive them.
 */
#include "connected/session/ZeltoConnectedJson.h"

#include <string>

namespace ZeltoConnectedJson {

namespace {

// The message names the key and the problem but not the value, as in "total": expected a number.
[[noreturn]] void failJson(std::string_view key, const char* problem)
{
    throw JsonError("\"" + std::string(key) + "\": " + problem);
}

}  // namespace

const JsonValue& object(const JsonValue& value, std::string_view what)
{
    if (!value.isObject())
        failJson(what, "expected an object");
    return value;
}

const JsonValue& required(const JsonValue& object, std::string_view key)
{
    // A missing key and a null value both throw, with different messages.
    const JsonValue* value = object.find(key);
    if (!value)
        failJson(key, "key not found");
    if (value->isNull())
        failJson(key, "value not found");
    return *value;
}

const JsonValue* optional(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || value->isNull())
        return nullptr;
    return value;
}

QString string(const JsonValue& value, std::string_view key)
{
    if (!value.isString())
        failJson(key, "expected a string");
    return QString::fromStdString(value.string());
}

bool boolean(const JsonValue& value, std::string_view key)
{
    if (!value.isBool())
        failJson(key, "expected a boolean");
    return value.toBool();
}

// A number such as 1.5 passes the first test and fails the second, so it is refused instead of
// rounded.
int64_t integer(const JsonValue& value, std::string_view key)
{
    if (!value.isNumber())
        failJson(key, "expected a number");
    const auto exact = value.exactInteger();
    if (!exact)
        failJson(key, "expected a whole number");
    return *exact;
}

QString requiredString(const JsonValue& object, std::string_view key)
{
    return string(required(object, key), key);
}

// An empty string that is present is returned as a set, empty value, not as nothing.
std::optional<QString> optionalString(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    if (!value)
        return std::nullopt;
    return string(*value, key);
}

bool requiredBool(const JsonValue& object, std::string_view key)
{
    return boolean(required(object, key), key);
}

// Three answers are possible: a missing key or null stays distinct from false.
std::optional<bool> optionalBool(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    if (!value)
        return std::nullopt;
    return boolean(*value, key);
}

int64_t requiredInteger(const JsonValue& object, std::string_view key)
{
    return integer(required(object, key), key);
}

std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    if (!value)
        return std::nullopt;
    return integer(*value, key);
}

const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key)
{
    const JsonValue& list = required(object, key);
    if (!list.isArray())
        failJson(key, "expected an array");
    return list.array();
}

// One item that is not a string fails the whole list, and the error names the list's key. An empty
// array gives an empty list.
QStringList requiredStrings(const JsonValue& object, std::string_view key)
{
    QStringList texts;
    for (const JsonValue& item : requiredArray(object, key))
        texts.append(string(item, key));
    return texts;
}

// A value that is not an object passes without complaint; its type must be checked elsewhere.
void requireUniqueKeys(const JsonValue& object)
{
    if (object.isObject() && object.hasDuplicateKeys())
        throw JsonError("an object names a key twice");
}

JsonValue optionalText(const std::optional<QString>& text)
{
    return text ? JsonValue(*text) : JsonValue();
}

}  // namespace ZeltoConnectedJson
