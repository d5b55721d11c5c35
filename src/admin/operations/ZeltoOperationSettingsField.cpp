/*
 * Decodes a field's description and turns what was typed for it into the value to store.
 * fromJson() fills the bounds and options, and dataValue() later holds the draft entry against
 * them. Numbers stay ZeltoDecimal from the reply's text to the stored value, so cents and basis
 * points never pass through floating point.
 */
#include "admin/operations/ZeltoOperationSettingsField.h"

#include <QRegularExpression>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Field = ZeltoOperationSettingsField;
using Value = ZeltoOperationSettingsValue;
using Error = ZeltoOperationSettingsError;
using namespace ZeltoConnectedJson;

namespace {

// 2^53 − 1: the largest whole number every reader of these values keeps exactly.
const ZeltoDecimal kLargestStored = *ZeltoDecimal::parse("9007199254740991");
// In edited units, like a field's own maximum: for money it becomes 10000000000 cents, still below
// kLargestStored.
const ZeltoDecimal kDefaultMaximum = *ZeltoDecimal::parse("100000000");

// An absent key gives nullopt, which leaves the default bound in force, while a key of the wrong
// type throws instead of quietly widening the range.
std::optional<ZeltoDecimal> optionalDecimal(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isNumber())
        throw JsonError(std::string(key) + " is not a number");
    auto decimal = ZeltoDecimal::parse(value->numberText());
    if (!decimal)
        throw JsonError(std::string(key) + " needs more than 38 digits");
    return decimal;
}

QString quoted(const char* before, const QString& title, const char* after)
{
    return QString::fromUtf8(before) + title + QString::fromUtf8(after);
}

}  // namespace

Field Field::fromJson(const JsonValue& json)
{
    ZeltoConnectedJson::object(json, "field");
    requireUniqueKeys(json);
    Field field;
    field.key = requiredString(json, "key");
    field.title = requiredString(json, "title");
    const auto kind = operationSettingsKind(requiredString(json, "kind"));
    if (!kind)
        throw JsonError("unknown field kind");
    field.kind = *kind;
    field.hint = optionalString(json, "hint");
    field.minimum = optionalDecimal(json, "minimum");
    field.maximum = optionalDecimal(json, "maximum");
    // A select that comes without options still decodes; dataValue() then refuses whatever is
    // entered for it.
    if (const JsonValue* options = optional(json, "options")) {
        if (!options->isArray())
            throw JsonError("options is not an array");
        std::vector<Option> list;
        list.reserve(options->array().size());
        for (const JsonValue& option : options->array()) {
            ZeltoConnectedJson::object(option, "option");
            list.push_back({requiredString(option, "value"), requiredString(option, "label")});
        }
        field.options = std::move(list);
    }
    return field;
}

ZeltoDecimal Field::lowerBound() const
{
    return minimum.value_or(ZeltoDecimal());
}

ZeltoDecimal Field::upperBound() const
{
    return maximum.value_or(kDefaultMaximum);
}

Value Field::dataValue(const Value* entry) const
{
    // Must come before the check below, which throws on a missing entry: for a toggle, a missing
    // entry or anything but true simply means false.
    if (kind == Kind::toggle)
        return Value::boolean(entry && entry->isBool(true));
    // A missing or non-text entry is not something the user typed wrongly, so it is reported as
    // invalidResponse and not with the field's title.
    if (!entry || entry->kind() != Value::Case::string)
        throw Error::invalidResponse();
    const QString text = entry->text().trimmed();
    switch (kind) {
    case Kind::money:
    case Kind::percentage:
    case Kind::integer: {
        QString plain = text;
        // A comma is taken as the decimal sign, never as a thousands separator: "12,5" reads as
        // 12.5, while "1,234.50" becomes "1.234.50" and fails the pattern.
        plain.replace(QLatin1Char(','), QLatin1Char('.'));
        static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(?:\\.[0-9]+)?")));
        const QByteArray bytes = plain.toUtf8();
        // Digits are required on both sides of the point, so "-5", ".5", "5." and "1e3" are
        // refused, as is text over 30 bytes.
        const auto parsed = bytes.size() <= 30 && number.match(plain).hasMatch()
                                ? ZeltoDecimal::parse(std::string_view(bytes.constData(), size_t(bytes.size())))
                                : std::nullopt;
        if (!parsed)
            throw Error::invalidValue(quoted("Escribe un número válido en «", title, "»."));
        const int places = scalePlaces(kind);
        // Value and bounds move by the same places, so they are compared in stored units. Money of
        // 12.50 becomes 1250 cents; 12.345 becomes 1234.5, which is no whole number and is
        // refused. Both bounds are themselves allowed, and a shift that yields nothing counts as a
        // refusal.
        const auto stored = parsed->shifted(places);
        const auto low = lowerBound().shifted(places);
        const auto high = upperBound().shifted(places);
        if (!stored || !stored->isInteger() || *stored > kLargestStored || !low || *stored < *low || !high
            || *stored > *high)
            throw Error::invalidValue(quoted("Revisa el rango y los decimales en «", title, "»."));
        return Value::number(*stored);
    }
    // The match is on the option's stored value, not its label, and is exact once the entry is
    // trimmed.
    case Kind::select:
        if (options)
            for (const Option& option : *options)
                if (option.value == text)
                    return Value::string(text);
        throw Error::invalidValue(quoted("Selecciona una opción en «", title, "»."));
    case Kind::text:
    case Kind::multiline:
        // Counted after trimming and in UTF-16 units, so a character outside the basic plane
        // counts as two; exactly 10000 is accepted.
        if (text.size() > 10000)
            throw Error::invalidValue(quoted("El texto de «", title, "» es demasiado largo."));
        return Value::string(text);
    // Toggles have already returned at the top; the case keeps the switch complete over the kinds.
    case Kind::toggle:
        break;
    }
    return Value::boolean(false);
}
