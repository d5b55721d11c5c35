#pragma once

#include <array>
#include <optional>

#include <QString>

#include "local/engine/ZeltoLocalTaxTreatment.h"

// The tax choices an operator picks for local articles, one or many at once.
enum class ZeltoLocalInventoryTaxChoice { included16, included8, zero, exempt, custom };

namespace ZeltoLocalInventoryTaxChoices {

constexpr std::array<ZeltoLocalInventoryTaxChoice, 5> kAll{
    ZeltoLocalInventoryTaxChoice::included16, ZeltoLocalInventoryTaxChoice::included8,
    ZeltoLocalInventoryTaxChoice::zero, ZeltoLocalInventoryTaxChoice::exempt, ZeltoLocalInventoryTaxChoice::custom};

// 1600, 800 and 0 (the basis points of the fixed rates), -1 and -2.
int rawValue(ZeltoLocalInventoryTaxChoice choice);
std::optional<ZeltoLocalInventoryTaxChoice> fromRaw(int64_t raw);
// "16% incluido", "8% incluido", "Tasa 0%", "Exento", "Tasa personalizada".
QString title(ZeltoLocalInventoryTaxChoice choice);
// The treatment of the choice; a custom one reads `customRate` as a percent
// with at most two decimals (16.5 → 1650 basis points) and gives nothing
// above 100 % or for a text that is no such number.
std::optional<ZeltoLocalTaxTreatment> treatment(ZeltoLocalInventoryTaxChoice choice, const QString& customRate);

}  // namespace ZeltoLocalInventoryTaxChoices
