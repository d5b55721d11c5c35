/*
 * Answers which tenders the sales preferences enable and prepares preferences for storing.
 * tenders() asks allows() about each known tender, so both give the same answer. validated() works
 * on a copy and either returns it or throws, leaving the caller's preferences unchanged.
 */
#include "local/engine/ZeltoLocalPreferenceRules.h"

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoDiscountRules.h"
#include "local/engine/ZeltoLocalText.h"

namespace ZeltoLocalPreferenceRules {

bool allows(const ZeltoLocalOperationPreferences& preferences, ZeltoTender tender)
{
    switch (tender) {
    case ZeltoTender::cash:
        return preferences.cashEnabled;
    case ZeltoTender::card:
        return preferences.cardEnabled;
    case ZeltoTender::transfer:
        return preferences.transferEnabled;
    }
    // Reached only by a value outside the three cases, which counts as disabled.
    return false;
}

std::vector<ZeltoTender> tenders(const ZeltoLocalOperationPreferences& preferences)
{
    std::vector<ZeltoTender> enabled;
    for (const ZeltoTender tender : kZeltoTenders)
        if (allows(preferences, tender))
            enabled.push_back(tender);
    // Empty when all flags are off, which validated() does not refuse.
    return enabled;
}

ZeltoLocalOperationPreferences validated(const ZeltoLocalOperationPreferences& preferences)
{
    // Trimming comes before the limits, so surrounding blanks do not count: a footer of 498
    // characters and 5 trailing spaces passes.
    ZeltoLocalOperationPreferences copy = preferences;
    copy.transferInstructions = ZeltoLocalText::trimmed(copy.transferInstructions);
    copy.receiptBusinessName = ZeltoLocalText::trimmed(copy.receiptBusinessName);
    copy.receiptFooter = ZeltoLocalText::trimmed(copy.receiptFooter);

    // Unlike the two receipt texts below, the instructions may hold line breaks.
    if (copy.transferInstructions.size() > 2'000)
        throw ZeltoError::invalid(QStringLiteral("Las instrucciones de transferencia admiten hasta 2,000 caracteres."));
    if (copy.receiptBusinessName.size() > 160 || copy.receiptFooter.size() > 500
        || ZeltoLocalText::hasLineBreakOrControl(copy.receiptBusinessName)
        || ZeltoLocalText::hasLineBreakOrControl(copy.receiptFooter))
        throw ZeltoError::invalid(
            QStringLiteral("Revisa el nombre del negocio y el pie del ticket. Usa una línea en cada campo."));
    if (copy.demoDiscountPolicy)
        ZeltoDemoDiscountRules::validate(*copy.demoDiscountPolicy);
    // An absent validity passes; 1 and 365 are both accepted.
    if (copy.demoQuoteValidityDays && (*copy.demoQuoteValidityDays < 1 || *copy.demoQuoteValidityDays > 365))
        throw ZeltoError::invalid(QStringLiteral("La vigencia de cotizaciones debe estar entre 1 y 365 días."));
    return copy;
}

}  // namespace ZeltoLocalPreferenceRules
