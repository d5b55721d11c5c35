/*
 * Holds one JSON value of any type, with m_type telling which of m_text, m_array and m_object is
 * alive; they are constructed by placement new and destroyed by hand. copyFrom() and moveFrom()
 * build into a value that has no live member, so the assignments call destroy() first. Numbers are
 * kept as their text and converted only when asked, so no digits are lost on the way through.
 * Accessors check the type and throw JsonError on a mismatch instead of converting.
 */
#include "platform/JsonValue.h"
#include "platform/JsonNumber.h"
#include "platform/JsonStreamWriter.h"

#include <algorithm>

#include <QString>

namespace {

// The argument carries its article: "a string" gives "JSON value is not a string".
[[noreturn]] void typeError(const char* expected)
{
    throw JsonError(std::string("JSON value is not ") + expected);
}

}  // namespace

JsonValue::JsonValue(bool value) : m_type(Type::Bool), m_bool(value) {}
// An int would otherwise convert equally well to bool, int64_t and uint64_t, and the call would be
// ambiguous.
JsonValue::JsonValue(int value) : JsonValue(int64_t(value)) {}
JsonValue::JsonValue(int64_t value) : m_type(Type::Number), m_text(std::to_string(value)) {}
JsonValue::JsonValue(uint64_t value) : m_type(Type::Number), m_text(std::to_string(value)) {}
// Without this overload a string literal would turn into a bool, since the pointer conversion wins
// over one to std::string. The pointer must not be null.
JsonValue::JsonValue(const char* utf8) : m_type(Type::String), m_text(utf8) {}
JsonValue::JsonValue(std::string utf8) : m_type(Type::String), m_text(std::move(utf8)) {}
JsonValue::JsonValue(std::string_view utf8) : m_type(Type::String), m_text(utf8) {}
JsonValue::JsonValue(const QString& text) : m_type(Type::String), m_text(text.toStdString()) {}
JsonValue::JsonValue(Array items) : m_type(Type::Array), m_array(std::move(items)) {}
JsonValue::JsonValue(Object members) : m_type(Type::Object), m_object(std::move(members)) {}

JsonValue::JsonValue(const JsonValue& other)
{
    copyFrom(other);
}

JsonValue::JsonValue(JsonValue&& other) noexcept
{
    moveFrom(std::move(other));
}

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        // Copying first keeps this value intact when the copy throws, and lets `other` be a part
        // of this value's own tree, which destroy() frees.
        JsonValue copy(other);
        destroy();
        moveFrom(std::move(copy));
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    // Without the check, moving a value onto itself would destroy the contents before they are
    // moved.
    if (this != &other) {
        destroy();
        moveFrom(std::move(other));
    }
    return *this;
}

JsonValue::~JsonValue()
{
    destroy();
}

void JsonValue::destroy() noexcept
{
    switch (m_type) {
    case Type::Number:
    case Type::String:
        m_text.~basic_string();
        break;
    case Type::Array:
        m_array.~vector();
        break;
    case Type::Object:
        m_object.~vector();
        break;
    case Type::Null:
    case Type::Bool:
        break;
    }
    // With the type back at Null, a second destroy() does nothing.
    m_type = Type::Null;
}

// Expects no live member here, since placement new would overwrite it without freeing it. The type
// is set last, once the member it names exists.
void JsonValue::copyFrom(const JsonValue& other)
{
    switch (other.m_type) {
    case Type::Number:
    case Type::String:
        new (&m_text) std::string(other.m_text);
        break;
    case Type::Array:
        new (&m_array) Array(other.m_array);
        break;
    case Type::Object:
        new (&m_object) Object(other.m_object);
        break;
    case Type::Null:
    case Type::Bool:
        break;
    }
    m_type = other.m_type;
    m_bool = other.m_bool;
}

// `other` keeps its type and a moved-from member, which its own destructor still has to destroy.
void JsonValue::moveFrom(JsonValue&& other) noexcept
{
    switch (other.m_type) {
    case Type::Number:
    case Type::String:
        new (&m_text) std::string(std::move(other.m_text));
        break;
    case Type::Array:
        new (&m_array) Array(std::move(other.m_array));
        break;
    case Type::Object:
        new (&m_object) Object(std::move(other.m_object));
        break;
    case Type::Null:
    case Type::Bool:
        break;
    }
    m_type = other.m_type;
    m_bool = other.m_bool;
}

// The text is kept as written, so 1.50 does not become 1.5. It is moved only after the check, as
// the error message still needs it.
JsonValue JsonValue::number(std::string text)
{
    if (!JsonNumber::isValid(text))
        throw JsonError("not a JSON number: " + text);
    JsonValue value;
    new (&value.m_text) std::string(std::move(text));
    value.m_type = Type::Number;
    return value;
}

// Gets its digits from JsonStreamWriter::number(), so an infinite or NaN value throws JsonError.
JsonValue JsonValue::fromDouble(double value)
{
    JsonStreamWriter writer;
    writer.number(value);
    JsonValue json;
    new (&json.m_text) std::string(writer.take());
    json.m_type = Type::Number;
    return json;
}

// Writes units / 10^decimals without going through a double: 1250 with 2 decimals gives 12.50,
// trailing zero kept. With zero or negative decimals the units are written as a plain integer.
JsonValue JsonValue::decimal(int64_t units, int decimals)
{
    if (decimals <= 0)
        return JsonValue(units);
    const bool negative = units < 0;
    // Through unsigned so INT64_MIN does not overflow.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    std::string digits = std::to_string(magnitude);
    // Pads so that a digit is left before the point: -5 with 2 decimals goes from 5 to 005 to
    // 0.05, then gets its sign.
    if (digits.size() <= size_t(decimals))
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(decimals), 1, '.');
    JsonValue json;
    new (&json.m_text) std::string((negative ? "-" : "") + digits);
    json.m_type = Type::Number;
    return json;
}

bool JsonValue::toBool() const
{
    if (m_type != Type::Bool)
        typeError("a boolean");
    return m_bool;
}

const std::string& JsonValue::numberText() const
{
    if (m_type != Type::Number)
        typeError("a number");
    return m_text;
}

bool JsonValue::isIntegerLiteral() const
{
    return JsonNumber::isIntegerLiteral(numberText());
}

std::optional<int64_t> JsonValue::exactInteger() const
{
    return scaledInteger(0);
}

std::optional<int64_t> JsonValue::scaledInteger(int decimals) const
{
    return JsonNumber::scaledInteger(numberText(), decimals);
}

double JsonValue::toDouble() const
{
    return JsonNumber::toDouble(numberText());
}

const std::string& JsonValue::string() const
{
    if (m_type != Type::String)
        typeError("a string");
    return m_text;
}

QString JsonValue::toQString() const
{
    return QString::fromStdString(string());
}

const JsonValue::Array& JsonValue::array() const
{
    if (m_type != Type::Array)
        typeError("an array");
    return m_array;
}

JsonValue::Array& JsonValue::array()
{
    if (m_type != Type::Array)
        typeError("an array");
    return m_array;
}

const JsonValue::Object& JsonValue::object() const
{
    if (m_type != Type::Object)
        typeError("an object");
    return m_object;
}

JsonValue::Object& JsonValue::object()
{
    if (m_type != Type::Object)
        typeError("an object");
    return m_object;
}

// Searches in order, so the first of several equal keys wins. A member holding null gives a
// pointer to that Null value, not nullptr. The pointer lasts until the object's members change.
const JsonValue* JsonValue::find(std::string_view key) const
{
    for (const auto& member : object())
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// Replaces the first match in its place and leaves later duplicates alone: setting a to 9 in
// {"a":1,"b":2,"a":3} gives {"a":9,"b":2,"a":3}.
void JsonValue::set(std::string_view key, JsonValue value)
{
    for (auto& member : object())
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    // The type was already checked by object() in the loop above, which runs even for an empty
    // object.
    m_object.emplace_back(std::string(key), std::move(value));
}

// Does not look for the key, so it avoids the search in set() but can create duplicates.
void JsonValue::append(std::string key, JsonValue value)
{
    object().emplace_back(std::move(key), std::move(value));
}

void JsonValue::push(JsonValue value)
{
    array().push_back(std::move(value));
}

bool JsonValue::hasDuplicateKeys() const
{
    const Object& members = object();
    if (members.size() < 2)
        return false;
    // Views of the members' own strings, valid because the object is not changed here. Sorting
    // brings equal keys side by side; keys of nested objects are not looked at.
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const auto& member : members)
        keys.push_back(member.first);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Compares as written: the numbers 1 and 1.0 differ, and so do objects with the same members in
// another order.
bool JsonValue::operator==(const JsonValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Number:
    case Type::String:
        return m_text == other.m_text;
    case Type::Array:
        return m_array == other.m_array;
    case Type::Object:
        return m_object == other.m_object;
    }
    return false;
}
