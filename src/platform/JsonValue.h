#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QByteArray;
class QString;

// A JSON value that keeps every number as the text it was read or written
// with, so prices, payments and rates are read exactly and a number can be
// told from a string. Objects keep their members in order, duplicates
// included, so a decoder can refuse a document that repeats a key.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() {}
    JsonValue(std::nullptr_t) {}
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();
    JsonValue(bool value);
    JsonValue(int value);
    JsonValue(int64_t value);
    JsonValue(uint64_t value);
    JsonValue(const char* utf8);
    JsonValue(std::string utf8);
    JsonValue(std::string_view utf8);
    JsonValue(const QString& text);
    JsonValue(Array items);
    JsonValue(Object members);

    // `text` must be a valid JSON number; throws JsonError otherwise.
    static JsonValue number(std::string text);
    // Shortest text that reads back as the same double; throws JsonError for
    // infinities and NaN, which JSON cannot hold.
    static JsonValue fromDouble(double value);
    // The decimal `units` / 10^decimals written without exponent: (1234, 2) -> 12.34.
    static JsonValue decimal(int64_t units, int decimals);
    static JsonValue emptyArray() { return JsonValue(Array{}); }
    static JsonValue emptyObject() { return JsonValue(Object{}); }

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    // Accessors throw JsonError when the value has another type.
    bool toBool() const;
    const std::string& numberText() const;
    // True when the number text has neither fraction nor exponent.
    bool isIntegerLiteral() const;
    // The exact integer the number denotes (1e2 -> 100, 12.0 -> 12), or
    // nothing when it has a fraction or does not fit in int64.
    std::optional<int64_t> exactInteger() const;
    // The number times 10^decimals when that is an exact int64
    // ("12.34", 2 -> 1234; "12.345", 2 -> nothing).
    std::optional<int64_t> scaledInteger(int decimals) const;
    double toDouble() const;
    const std::string& string() const;
    QString toQString() const;
    const Array& array() const;
    Array& array();
    const Object& object() const;
    Object& object();

    // Object access. find() returns the first member with the key, or null.
    const JsonValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the first member with the key, or appends one.
    void set(std::string_view key, JsonValue value);
    // Appends without looking for an existing key.
    void append(std::string key, JsonValue value);
    // Array append.
    void push(JsonValue value);
    bool hasDuplicateKeys() const;

    // Numbers compare by text: 1 and 1.0 are different values.
    bool operator==(const JsonValue& other) const;

private:
    void destroy() noexcept;
    void copyFrom(const JsonValue& other);
    void moveFrom(JsonValue&& other) noexcept;

    // A document holds hundreds of thousands of values: one union keeps each
    // at 40 bytes instead of a string and two vectors side by side.
    Type m_type = Type::Null;
    bool m_bool = false;
    union {
        std::string m_text;  // number text or string
        Array m_array;
        Object m_object;
    };
};

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonWriteOptions {
    // Keys sorted by character code (byte order of UTF-8); otherwise as stored.
    bool sortedKeys = false;
    // "/" written as "\/", as some peers expect.
    bool escapeSlashes = false;
};

// Parses one JSON document (RFC 8259, UTF-8). Throws JsonError on malformed
// text, invalid UTF-8, nesting deeper than kMaxJsonDepth or trailing data.
JsonValue parseJson(std::string_view utf8);
JsonValue parseJson(const QByteArray& utf8);
inline JsonValue parseJson(const char* utf8) { return parseJson(std::string_view(utf8)); }
inline JsonValue parseJson(const std::string& utf8) { return parseJson(std::string_view(utf8)); }
constexpr int kMaxJsonDepth = 512;

// Compact text; non-ASCII written as UTF-8. Throws JsonError for strings that
// are not valid UTF-8.
std::string writeJson(const JsonValue& value, const JsonWriteOptions& options = {});
QByteArray writeJsonBytes(const JsonValue& value, const JsonWriteOptions& options = {});
