/*
 * Typed reads of one streamed value. Each reader checks the type before it reads, and a mismatch
 * goes to refuse(), which throws with the key's name, so no default value is ever returned.
 */
#include "platform/JsonStreamFields.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/JsonNumber.h"

namespace JsonStreamFields {

using Type = JsonValue::Type;

void refuse(std::string_view what)
{
    throw JsonError("\"" + std::string(what) + "\": not as expected");
}

QString text(Value& value, const char* key)
{
    if (value.type() != Type::String)
        refuse(key);
    const std::string_view utf8 = value.string();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

int64_t integer(Value& value, const char* key)
{
    if (value.type() != Type::Number)
        refuse(key);
    const std::string_view text = value.numberText();
    // Most numbers are plain digits: read at once; the rest (a sign, a
    // fraction, an exponent, a long number) by the exact reader.
    if (!text.empty() && text.size() <= 18 && (text.size() == 1 || text.front() != '0')
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t number = 0;
        for (const char digit : text)
            number = number * 10 + (digit - '0');
        return number;
    }
    const std::optional<int64_t> number = JsonNumber::scaledInteger(text, 0);
    if (!number)
        refuse(key);
    return *number;
}

bool boolean(Value& value, const char* key)
{
    if (value.type() != Type::Bool)
        refuse(key);
    return value.boolean();
}

}  // namespace JsonStreamFields
