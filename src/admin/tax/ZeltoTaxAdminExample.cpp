/*
 * Works out base, tax and total for a price of 100.00, for one treatment sold to a consumer in the
 * default zone at a given moment. RuleIndex stores positions in the snapshot's lists, so it must
 * be used with the snapshot it was built from, unchanged. calculate takes candidate rules from the
 * index, keeps those in force, orders them and passes their percentages to amountsOf. It also
 * fills the index's caches of dates and amounts, which later calls with the same index reuse.
 * Whatever prevents an example is thrown as ZeltoTaxAdminFailure.
 */
#include "admin/tax/ZeltoTaxAdminExample.h"

#include <algorithm>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "domain/ZeltoDecimal.h"

namespace {

[[noreturn]] void refuseExample(const char* message)
{
    throw ZeltoTaxAdminFailure(QString::fromUtf8(message));
}

[[noreturn]] void outOfRange()
{
    refuseExample("El importe del ejemplo supera el límite admitido.");
}

// Unwraps a decimal operation's result; an empty one becomes the out-of-range refusal, so the
// arithmetic below can be chained without testing each step.
ZeltoDecimal checked(const std::optional<ZeltoDecimal>& value)
{
    if (!value)
        outOfRange();
    return *value;
}

bool effective(const ZeltoTaxAdminRow& row, const QDateTime& now, const ZeltoTaxAdminExample::RuleIndex& index)
{
    std::optional<QDateTime> start, end;
    // Pairs of pointers let one loop read both texts and write both bounds without copying the
    // optionals.
    for (const auto& [text, bound] : {std::pair(&row.validFrom, &start), std::pair(&row.validTo, &end)}) {
        if (!*text)
            continue;
        // Most records share a few dates: each text is read once.
        auto known = index.moments.find(**text);
        // An unreadable text is stored too, as an empty value, so it is parsed once but refused
        // each time it is met.
        if (known == index.moments.end())
            known = index.moments.emplace(**text, ZeltoTaxAdminWire::date(**text)).first;
        *bound = known->second;
        if (!*bound)
            refuseExample("Revisa las fechas de vigencia.");
    }
    // Both bounds are inclusive, and a missing one leaves that side open.
    if (start && *start > now)
        return false;
    return !end || *end >= now;
}

int64_t rounded(const ZeltoDecimal& cents)
{
    const std::optional<int64_t> whole = cents.scaledRounded(0);
    // Also refuses negative amounts, so the sums in amountsOf only ever add values from 0 to
    // kMaxCents.
    if (!whole || *whole < 0 || *whole > ZeltoTaxAdminExample::kMaxCents)
        outOfRange();
    return *whole;
}

// Both pointers lead into the snapshot's lists, which must outlive them.
struct Applied {
    const ZeltoTaxAdminRow* rule;
    const ZeltoTaxAdminRow* tax;
};

struct Step {
    const ZeltoDecimal* percentage;
    bool compound;
    bool included;
};

using Amounts = ZeltoTaxAdminExample::RuleIndex::Amounts;

// The example's amounts on a price of 100.00 for the taxes in order; refused
// only when an amount leaves the admitted range.
Amounts amountsOf(const std::vector<Step>& steps)
{
    static const ZeltoDecimal one = *ZeltoDecimal::parse("1");
    ZeltoDecimal appliedTotal, includedTotal;
    std::vector<ZeltoDecimal> additional;
    for (const Step& step : steps) {
        // A compound tax is charged on the price plus all taxes before it, included or not. After
        // a simple 0.10, a compound 0.05 becomes 0.05 × 1.10 = 0.055 of the base.
        const ZeltoDecimal multiplier = step.compound ? checked(one.plus(appliedTotal)) : one;
        const ZeltoDecimal rate = checked(step.percentage->times(multiplier));
        appliedTotal = checked(appliedTotal.plus(rate));
        if (step.included)
            includedTotal = checked(includedTotal.plus(rate));
        else
            additional.push_back(rate);
    }
    static const ZeltoDecimal price = *ZeltoDecimal::parse("10000");
    // Takes the included taxes out of the price. With 0.21 included, 10000 / 1.21 gives 8264 cents
    // of base after rounding, and the remaining 1736 are tax.
    const ZeltoDecimal base = checked(price.dividedBy(checked(one.plus(includedTotal))));
    Amounts amounts;
    amounts.baseCents = rounded(base);
    int64_t sum = 0;
    for (const ZeltoDecimal& rate : additional) {
        // Each additional tax is rounded by itself, from the unrounded base. Simple 0.10 and
        // compound 0.05 on 10000 add 1000 and 550, for a total of 11550.
        sum += rounded(checked(base.times(rate)));
        if (sum > ZeltoTaxAdminExample::kMaxCents - ZeltoTaxAdminExample::kPriceCents)
            outOfRange();
    }
    // The included part is the remainder of the price, not a rounded product, so base plus tax
    // equals the total to the cent.
    amounts.taxCents = ZeltoTaxAdminExample::kPriceCents - amounts.baseCents + sum;
    amounts.totalCents = ZeltoTaxAdminExample::kPriceCents + sum;
    return amounts;
}

}  // namespace

ZeltoTaxAdminExample::RuleIndex::RuleIndex(const ZeltoTaxAdminSnapshot& snapshot)
{
    // try_emplace keeps the first row when a documentId is repeated.
    for (size_t i = 0; i < snapshot.categories.size(); ++i)
        treatments.try_emplace(snapshot.categories[i].documentId, i);
    for (size_t i = 0; i < snapshot.rates.size(); ++i)
        taxes.try_emplace(snapshot.rates[i].documentId, i);
    // Without a default zone the rule lists stay empty; calculate refuses that case before it asks
    // for candidates.
    if (!snapshot.settings.defaultZone)
        return;
    const QString& zoneID = snapshot.settings.defaultZone->documentId;
    for (size_t i = 0; i < snapshot.rules.size(); ++i) {
        const ZeltoTaxAdminRow& rule = snapshot.rules[i];
        if (!rule.zone || rule.zone->documentId != zoneID)
            continue;
        if (!rule.productCategory) {
            anyTreatment.push_back(i);
            continue;
        }
        // Filed under both id and case-folded code, because calculate accepts a rule whose
        // treatment agrees in either one.
        byTreatmentID[rule.productCategory->documentId].push_back(i);
        byTreatmentCode[rule.productCategory->code.toCaseFolded()].push_back(i);
    }
}

std::vector<size_t> ZeltoTaxAdminExample::RuleIndex::candidates(const QString& categoryID, const QString& code) const
{
    std::vector<size_t> found = anyTreatment;
    if (const auto byID = byTreatmentID.find(categoryID); byID != byTreatmentID.end())
        found.insert(found.end(), byID->second.begin(), byID->second.end());
    if (const auto byCode = byTreatmentCode.find(code.toCaseFolded()); byCode != byTreatmentCode.end())
        found.insert(found.end(), byCode->second.begin(), byCode->second.end());
    // A rule found by both id and code must appear once: twice, its tax would be refused as a
    // duplicate. Sorting also restores the snapshot's order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

ZeltoTaxAdminExample ZeltoTaxAdminExample::calculate(const ZeltoTaxAdminSnapshot& snapshot, const QString& categoryID,
                                                     const QDateTime& now)
{
    // This index lasts for a single call. To calculate several treatments, build one and pass it
    // to the other overload, so that its caches are shared.
    return calculate(snapshot, categoryID, now, RuleIndex(snapshot));
}

ZeltoTaxAdminExample ZeltoTaxAdminExample::calculate(const ZeltoTaxAdminSnapshot& snapshot, const QString& categoryID,
                                                     const QDateTime& now, const RuleIndex& index)
{
    const auto treatmentAt = index.treatments.find(categoryID);
    const ZeltoTaxAdminRow* treatment =
        treatmentAt == index.treatments.end() ? nullptr : &snapshot.categories[treatmentAt->second];
    if (!snapshot.settings.defaultZone || !treatment || !treatment->code || treatment->code->isEmpty())
        refuseExample("Este ejemplo necesita una zona predeterminada y un tratamiento vigente.");
    const QString& zoneID = snapshot.settings.defaultZone->documentId;

    std::vector<Applied> applied;
    for (const size_t at : index.candidates(categoryID, *treatment->code)) {
        const ZeltoTaxAdminRow& rule = snapshot.rules[at];
        const QString customer = rule.customerType.value_or(QStringLiteral("any"));
        // Repeats the index's zone and treatment conditions and adds those it does not cover. A
        // missing active flag counts as active, since an empty optional differs from false, and a
        // missing customer type counts as "any".
        const bool candidate =
            rule.zone && rule.zone->documentId == zoneID && rule.active != false &&
            (customer == QLatin1String("any") || customer == QLatin1String("consumer")) &&
            (!rule.productCategory || rule.productCategory->documentId == categoryID ||
             rule.productCategory->code.compare(*treatment->code, Qt::CaseInsensitive) == 0);
        // Dates are read only for candidates, so an unreadable date in an unrelated rule does not
        // spoil the example.
        if (!candidate || !effective(rule, now, index))
            continue;
        if (!rule.productCategory || !rule.rate)
            refuseExample("Hay una regla vigente incompleta.");
        const auto taxAt = index.taxes.find(rule.rate->documentId);
        const ZeltoTaxAdminRow* tax = taxAt == index.taxes.end() ? nullptr : &snapshot.rates[taxAt->second];
        if (!tax)
            refuseExample("Hay una regla vigente incompleta.");
        // A tax outside its own dates is skipped without a refusal, even though its rule is in
        // force.
        if (effective(*tax, now, index))
            applied.push_back({&rule, tax});
    }
    // Order decides the result once a tax is compound. A missing priority counts as 0, and ties go
    // by the id's UTF-8 bytes, so the outcome does not depend on the snapshot's order.
    std::stable_sort(applied.begin(), applied.end(), [](const Applied& a, const Applied& b) {
        const int64_t x = a.rule->priority.value_or(0), y = b.rule->priority.value_or(0);
        if (x != y)
            return x < y;
        return a.rule->documentId.toUtf8() < b.rule->documentId.toUtf8();
    });

    static const ZeltoDecimal one = *ZeltoDecimal::parse("1");
    // The amounts depend only on the taxes' percentages and kinds, in order:
    // treatments with the same taxes share one computation.
    std::vector<Step> steps;
    // Each tax adds its percentage, 'c' or 's' for compound or simple, and 'i' or 'a' for included
    // or additional. Anything new that amountsOf reads must go into the key as well, or different
    // cases would share one cached result.
    std::string key;
    QStringList seen;
    ZeltoTaxAdminExample example;
    const bool pricesInclude = snapshot.settings.pricingMode == QLatin1String("taxInclusive");
    for (size_t i = 0; i < applied.size(); ++i) {
        const ZeltoTaxAdminRow& rule = *applied[i].rule;
        const ZeltoTaxAdminRow& tax = *applied[i].tax;
        const bool compound = rule.compound.value_or(false);
        const bool included = pricesInclude || tax.inclusive.value_or(false);
        // Percentages are fractions from 0 to 1, both admitted. The same tax reached through two
        // rules is refused rather than charged twice.
        if (!tax.percentage || tax.percentage->isNegative() || *tax.percentage > one || seen.contains(tax.documentId))
            refuseExample("Revisa el porcentaje o los impuestos duplicados del tratamiento.");
        seen.append(tax.documentId);
        // Comparing neighbours is enough, as sorting puts equal priorities side by side. With a
        // compound tax among them, only the ids would decide what it is charged on.
        if (i > 0) {
            const ZeltoTaxAdminRow& previous = *applied[i - 1].rule;
            if (previous.priority.value_or(0) == rule.priority.value_or(0) &&
                (previous.compound.value_or(false) || compound))
                refuseExample("Usa prioridades diferentes para impuestos compuestos.");
        }
        steps.push_back({&*tax.percentage, compound, included});
        key += tax.percentage->toString();
        key += compound ? 'c' : 's';
        key += included ? 'i' : 'a';
        const QString title = tax.name ? *tax.name : tax.code ? *tax.code : QStringLiteral("Impuesto");
        example.labels.append(title + QLatin1Char(' ') + ZeltoTaxAdminWire::percentText(*tax.percentage) +
                              QLatin1Char('%') + (compound ? QStringLiteral(" compuesto") : QString()) +
                              (included ? QStringLiteral(" incluido") : QStringLiteral(" adicional")));
    }
    auto known = index.amounts.find(key);
    if (known == index.amounts.end()) {
        std::optional<Amounts> amounts;
        try {
            amounts = amountsOf(steps);
        } catch (const ZeltoTaxAdminFailure&) {
            // Kept as "out of range", the only refusal of the arithmetic.
        }
        // A failed calculation is stored as an empty value, so later calls with the same key
        // refuse at once without repeating the arithmetic.
        known = index.amounts.emplace(std::move(key), amounts).first;
    }
    if (!known->second)
        outOfRange();
    example.baseCents = known->second->baseCents;
    example.taxCents = known->second->taxCents;
    example.totalCents = known->second->totalCents;
    return example;
}
