#pragma once

#include <cstdint>
#include <string_view>

#include <QString>

#include "platform/JsonStreamReader.h"

// What decoders that read a reply straight into records share: a member's
// text or whole number, and the members of one object where the first of
// a repeated key counts, as JsonValue::find() reads it. Every refusal is a
// JsonError naming the key.
namespace JsonStreamFields {

using Value = JsonStreamReader::Value;

[[noreturn]] void refuse(std::string_view what);

// A string (null and every other type refused).
QString text(Value& value, const char* key);
// A number written as a whole number: never a digit string and never
// through a double.
int64_t integer(Value& value, const char* key);
bool boolean(Value& value, const char* key);

// Reads the members of one object: `read(key, value, seen)` answers the bit
// of the key it took (0 for a key passed over, which is still checked);
// the required bits must all have been seen.
template <class Read>
void members(Value& object, const char* what, unsigned required, Read&& read)
{
    if (object.type() != JsonValue::Type::Object)
        refuse(what);
    unsigned seen = 0;
    object.members([&](std::string_view key, Value& value) {
        const unsigned bit = read(key, value, seen);
        if (bit == 0)
            value.skip();
        seen |= bit;
    });
    if ((seen & required) != required)
        refuse(what);
}

}  // namespace JsonStreamFields
