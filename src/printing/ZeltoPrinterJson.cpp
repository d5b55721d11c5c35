/*
 * Looks up one key at a time in a JSON object and converts its value to a C++ type. The lookups go
 * through member(), so a missing key and a null are treated alike, and integer() and real() only
 * add a fallback to their optional forms. A number that is present but unusable throws instead of
 * taking the fallback.
 */
#include "printing/ZeltoPrinterJson.h"

#include <cmath>

namespace ZeltoPrinterJson {

const JsonValue& object(const JsonValue& value)
{
    if (!value.isObject())
        throw JsonError("printer setting is not an object");
    return value;
}

const JsonValue* member(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

bool boolean(const JsonValue& object, std::string_view key, bool fallback)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return fallback;
    return value->toBool();
}

int64_t integer(const JsonValue& object, std::string_view key, int64_t fallback)
{
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return std::nullopt;
    // The type is checked before exactness, so a string and a number such as 2.5 fail with
    // different messages.
    if (!value->isNumber())
        throw JsonError("printer setting of the wrong type");
    const std::optional<int64_t> exact = value->exactInteger();
    if (!exact)
        throw JsonError("printer setting is not a whole number");
    return exact;
}

double real(const JsonValue& object, std::string_view key, double fallback)
{
    return optionalReal(object, key).value_or(fallback);
}

std::optional<double> optionalReal(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    // Infinity and NaN are refused here, so a caller gets a finite number or nothing.
    if (!std::isfinite(number))
        throw JsonError("printer setting out of range");
    return number;
}

QString text(const JsonValue& object, std::string_view key, const QString& fallback)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return fallback;
    return value->toQString();
}

}  // namespace ZeltoPrinterJson
