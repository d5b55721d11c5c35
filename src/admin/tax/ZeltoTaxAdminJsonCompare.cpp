/*
 * Compares two JSON trees by meaning, so that key order and the spelling of numbers make no
 * difference. sameValue recurses through lists and objects and leaves numbers to sameNumber.
 */
#include "admin/tax/ZeltoTaxAdminJsonCompare.h"

#include "domain/ZeltoDecimal.h"

namespace ZeltoTaxAdminJsonCompare {

bool sameNumber(const JsonValue& a, const JsonValue& b)
{
    if (!a.isNumber() || !b.isNumber())
        return false;
    const std::optional<ZeltoDecimal> x = ZeltoDecimal::parse(a.numberText());
    const std::optional<ZeltoDecimal> y = ZeltoDecimal::parse(b.numberText());
    // Two numbers that do not fit a decimal are unequal even when their texts are identical.
    return x && y && *x == *y;
}

bool sameValue(const JsonValue& a, const JsonValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.toBool() == b.toBool();
    case JsonValue::Type::Number:
        return sameNumber(a, b);
    case JsonValue::Type::String:
        return a.string() == b.string();
    case JsonValue::Type::Array:
        if (a.array().size() != b.array().size())
            return false;
        for (size_t i = 0; i < a.array().size(); ++i)
            if (!sameValue(a.array()[i], b.array()[i]))
                return false;
        return true;
    case JsonValue::Type::Object:
        // Equal sizes without repeated keys let one pass over a's keys cover b as well. Otherwise
        // {"x":1,"x":1} would match {"x":1,"y":2}, whose "y" is never looked up.
        if (a.object().size() != b.object().size() || a.hasDuplicateKeys() || b.hasDuplicateKeys())
            return false;
        for (const auto& [key, value] : a.object()) {
            const JsonValue* other = b.find(key);
            if (!other || !sameValue(value, *other))
                return false;
        }
        return true;
    }
    return false;
}

}  // namespace ZeltoTaxAdminJsonCompare
