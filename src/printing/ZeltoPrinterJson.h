#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "domain/ZeltoJsonRecord.h"
#include "platform/JsonValue.h"

// Reading the printer's stored settings. A key that is missing (or null)
// takes the caller's default, so a setup written before a field existed keeps
// everything else; a value of the wrong type throws JsonError, and the caller
// then falls back to its whole default.
namespace ZeltoPrinterJson {

const JsonValue& object(const JsonValue& value);
// The member, or nothing when it is missing or null.
const JsonValue* member(const JsonValue& object, std::string_view key);

bool boolean(const JsonValue& object, std::string_view key, bool fallback);
int64_t integer(const JsonValue& object, std::string_view key, int64_t fallback);
std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key);
double real(const JsonValue& object, std::string_view key, double fallback);
std::optional<double> optionalReal(const JsonValue& object, std::string_view key);
QString text(const JsonValue& object, std::string_view key, const QString& fallback);

// A raw-value enumeration; an unknown raw value throws.
template <class E> E raw(const JsonValue& object, std::string_view key, E fallback)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return fallback;
    if (!value->isString())
        throw JsonError("printer setting of the wrong type");
    const std::optional<E> decoded = fromRaw<E>(value->string());
    if (!decoded)
        throw JsonError("unknown printer setting");
    return *decoded;
}

}  // namespace ZeltoPrinterJson
