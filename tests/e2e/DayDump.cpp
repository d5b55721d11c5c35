/*
 * Reads the fake shop's JSON dump leniently, turning missing or mistyped entries into empty
 * values, and builds on those readers the list of faults, which is empty when there is nothing to
 * report.
 */
#include "e2e/DayDump.h"

#include "domain/ZeltoMoney.h"

namespace DayDump {

const JsonValue::Array& rows(const JsonValue& object, std::string_view key)
{
    // Static because the function returns a reference, which must outlive the call.
    static const JsonValue::Array none;
    const JsonValue* found = object.find(key);
    return found && found->isArray() ? found->array() : none;
}

QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* found = object.find(key);
    return found && found->isString() ? found->toQString() : QString();
}

int64_t whole(const JsonValue& object, std::string_view key)
{
    const JsonValue* found = object.isObject() ? object.find(key) : nullptr;
    // A number with no exact integer also reads as 0, so callers can't tell it from a missing key.
    return found && found->isNumber() ? found->exactInteger().value_or(0) : 0;
}

std::optional<int64_t> printedCents(QString printed)
{
    // "$1,234.50" becomes "1234.50" before parsing.
    printed.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    return ZeltoMoney::cents(printed);
}

QStringList doubles(const JsonValue& dump)
{
    QStringList found;
    // A count that is not an exact integer is taken as 0 and skipped, so the dereference below
    // always has a value.
    if (const JsonValue* counted = dump.find("doubles"); counted && counted->isObject())
        for (const auto& [kind, count] : counted->object())
            if (count.exactInteger().value_or(0) != 0)
                found << QStringLiteral("double %1: %2").arg(QString::fromStdString(kind), QString::number(*count.exactInteger()));
    return found;
}

QStringList serviceFaults(const JsonValue& dump)
{
    QStringList found = doubles(dump);
    for (const JsonValue& missed : rows(dump, "unanswered"))
        found << QStringLiteral("unanswered: ") + missed.toQString();
    return found;
}

}  // namespace DayDump
