#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// The tax administration's reading and writing of the service's records.
// Pure helpers; every refusal of their own is a ZeltoTaxAdminFailure.
namespace ZeltoTaxAdminWire {

// A service timestamp: "2025-01-31T06:00:00.250Z" or without the fraction,
// with "Z" or an offset ("-0600"), read as an instant. Nothing for the empty
// text and for anything else that is not such a timestamp.
std::optional<QDateTime> date(const QString& text);

// A request body's timestamp: UTC text with milliseconds, or JSON null.
JsonValue dateValue(const std::optional<QDateTime>& date);

// A typed percentage ("16", " 16,5 ") as a fraction of one (0.165), exactly.
ZeltoDecimal fraction(const QString& typed);

// A fraction of one shown as a percentage without exponent: 0.085 -> "8.5".
QString percentText(const ZeltoDecimal& fraction);

// Comma-separated codes, upper-cased, deduplicated and sorted; each must
// match `pattern`.
QStringList codes(const QString& text, const QString& pattern);

// 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

// The text trimmed; refused when empty or longer than `limit` UTF-16 units.
QString requireText(const QString& text, const QString& label, int limit);

// The object written compactly with every object's keys in ascending order,
// number texts kept: the same change always gives the same bytes.
QByteArray encode(const JsonValue& object);

// The bytes parsed (JsonError passed on); refused unless an object.
JsonValue object(const QByteArray& data);

struct Choice {
    const char* value;
    const char* label;
};

inline constexpr std::array<Choice, 2> pricingModes{{
    {"taxExclusive", "Sin impuestos incluidos"},
    {"taxInclusive", "Con impuestos incluidos"},
}};
inline constexpr std::array<Choice, 2> roundingModes{{
    {"perLine", "Por línea"},
    {"perOrder", "Por orden"},
}};
inline constexpr std::array<Choice, 5> taxTypes{{
    {"vat", "IVA"},
    {"gst", "Bienes y servicios"},
    {"sales", "Ventas"},
    {"excise", "Consumo"},
    {"service", "Servicio"},
}};
inline constexpr std::array<Choice, 3> customerTypes{{
    {"any", "Todos"},
    {"consumer", "Consumidor"},
    {"business", "Empresa"},
}};

// Whether `value` is one of the table's values.
template <size_t N>
bool offers(const std::array<Choice, N>& table, const QString& value)
{
    for (const Choice& choice : table)
        if (value == QLatin1String(choice.value))
            return true;
    return false;
}

}  // namespace ZeltoTaxAdminWire
