/*
 * Maps the tax choices to raw numbers, titles and tax treatments. For the three fixed rates the
 * raw number is also the rate in basis points, which `treatment` passes on directly. The exempt
 * and custom choices have negative markers instead and are handled before that path, so a marker
 * is not used as a rate.
 */
#include "local/engine/inventory/ZeltoLocalInventoryTaxChoice.h"

#include "domain/ZeltoMoney.h"

namespace ZeltoLocalInventoryTaxChoices {

int rawValue(ZeltoLocalInventoryTaxChoice choice)
{
    switch (choice) {
    case ZeltoLocalInventoryTaxChoice::included16:
        return 1600;
    case ZeltoLocalInventoryTaxChoice::included8:
        return 800;
    case ZeltoLocalInventoryTaxChoice::zero:
        return 0;
    case ZeltoLocalInventoryTaxChoice::exempt:
        return -1;
    case ZeltoLocalInventoryTaxChoice::custom:
        break;
    }
    return -2;
}

std::optional<ZeltoLocalInventoryTaxChoice> fromRaw(int64_t raw)
{
    // Searching through `rawValue` keeps both directions in step: 1600 gives `included16`, and
    // 500, which no choice has, gives nothing.
    for (const ZeltoLocalInventoryTaxChoice choice : kAll)
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

QString title(ZeltoLocalInventoryTaxChoice choice)
{
    switch (choice) {
    case ZeltoLocalInventoryTaxChoice::included16:
        return QStringLiteral("16% incluido");
    case ZeltoLocalInventoryTaxChoice::included8:
        return QStringLiteral("8% incluido");
    case ZeltoLocalInventoryTaxChoice::zero:
        return QStringLiteral("Tasa 0%");
    case ZeltoLocalInventoryTaxChoice::exempt:
        return QStringLiteral("Exento");
    case ZeltoLocalInventoryTaxChoice::custom:
        break;
    }
    return QStringLiteral("Tasa personalizada");
}

std::optional<ZeltoLocalTaxTreatment> treatment(ZeltoLocalInventoryTaxChoice choice, const QString& customRate)
{
    switch (choice) {
    case ZeltoLocalInventoryTaxChoice::exempt:
        return ZeltoLocalTaxTreatment::exempt();
    case ZeltoLocalInventoryTaxChoice::custom: {
        // A percent with two decimals scales to basis points as an amount scales to cents, so
        // "8.25" becomes 825.
        const std::optional<int64_t> basisPoints = ZeltoMoney::cents(customRate);
        if (!basisPoints || *basisPoints > 10'000)
            return std::nullopt;
        return ZeltoLocalTaxTreatment::included(*basisPoints);
    }
    // Just the three fixed rates get here.
    default:
        return ZeltoLocalTaxTreatment::included(rawValue(choice));
    }
}

}  // namespace ZeltoLocalInventoryTaxChoices
