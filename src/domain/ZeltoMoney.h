#pragma once

#include <cstdint>
#include <optional>

#include <QLocale>
#include <QString>

// Where cents meet text. Every amount is a signed 64-bit number of cents of
// Mexican pesos; no floating point takes part in parsing or formatting.
namespace ZeltoMoney {

// The money locale "es_MX", made once and shared by the whole process.
const QLocale& locale();

// Typed text to cents: surrounding white space is ignored, the rest must be
// one to nine digits of pesos, optionally "." and up to two digits of cents
// ("12." -> 1200, "12.5" -> 1250). Anything else gives nothing.
std::optional<int64_t> cents(const QString& text);

// The plain editable form: whole pesos, ".", two digits of cents, no grouping
// (123456 -> "1234.56", 5 -> "0.05").
QString input(int64_t cents);

// Display form in "MXN" with the conventions of the money locale.
QString formatted(int64_t cents);

// Display form in a currency of the amount's own. A missing code, or one that
// is not three ASCII letters once upper-cased, falls back to pesos; the locale
// identifier (the money locale when missing) is used as given.
QString formatted(int64_t cents, const std::optional<QString>& currencyCode,
                  const std::optional<QString>& localeIdentifier);

// Basis points: 10 000 are 100 %.
constexpr int64_t kBasisPointsPerUnit = 10'000;

// Percentage of a non-negative amount rounded half up.
int64_t percentage(int64_t amount, int64_t basisPoints);

// Non-negative basis points as a person reads a rate, the sign held to its
// number: 3 000 -> "30%", 1 250 -> "12.5%", 1 205 -> "12.05%".
QString percentText(int64_t basisPoints);

// An amount that already includes tax at `rateBasisPoints`, split into its
// net part (rounded half up) and the tax, which takes the rest.
struct TaxSplit {
    int64_t netCents = 0;
    int64_t taxCents = 0;
    bool operator==(const TaxSplit&) const = default;
};
TaxSplit splitIncludedTax(int64_t amount, int64_t rateBasisPoints);

}  // namespace ZeltoMoney
