/*
 * Checks the worked price example that shows an administrator what the current tax rules do to an
 * amount of 10000. Small builders make taxes and rules, configured() puts them into the sample
 * company, and calculate() is run for one treatment at a fixed instant. The first test compares
 * amounts and labels, covering which rules are in force, their order, and included, additional and
 * compound taxes. The second gives it configurations it cannot work out and compares the message
 * of the failure.
 */
#include <gtest/gtest.h>

#include "admin/tax/TaxAdminSamples.h"
#include "admin/tax/ZeltoTaxAdminExample.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

// A fixed instant keeps the validity cases exact to the second and independent of the clock.
const QDateTime kNow = *ZeltoTaxAdminWire::date(QStringLiteral("2026-06-01T12:00:00Z"));

ZeltoTaxAdminReference reference(const char* id, const char* code)
{
    return {QString::fromLatin1(id), QString::fromLatin1(code), QString::fromLatin1(code)};
}

// The percentage is a fraction written as text, so "0.16" means 16 % and "1" means 100 %.
ZeltoTaxAdminRow tax(const char* id, const char* name, const char* percentage, bool inclusive = false)
{
    ZeltoTaxAdminRow row;
    row.documentId = QString::fromLatin1(id);
    row.name = QString::fromLatin1(name);
    row.percentage = ZeltoDecimal::parse(percentage);
    row.inclusive = inclusive;
    return row;
}

// The rate's id serves as its code too, and must equal the id of a tax in the same snapshot for
// the rule to find it. Active flag, customer type and dates keep the row's defaults, with which
// the rule applies.
ZeltoTaxAdminRow rule(const char* id, const char* rate, int64_t priority, bool compound = false)
{
    ZeltoTaxAdminRow row;
    row.documentId = QString::fromLatin1(id);
    row.zone = reference("zone-mty", "MX-NLE");
    row.productCategory = reference("cat-general", "general");
    row.rate = reference(rate, rate);
    row.priority = priority;
    row.compound = compound;
    return row;
}

// The sample's company with the given taxes and rules in place of its own.
ZeltoTaxAdminSnapshot configured(std::vector<ZeltoTaxAdminRow> rates, std::vector<ZeltoTaxAdminRow> rules,
                                 const char* pricingMode = "taxExclusive")
{
    // Default zone and treatments remain those of the sample, which is what rule() points at.
    ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    snapshot.settings.pricingMode = QString::fromLatin1(pricingMode);
    snapshot.rates = std::move(rates);
    snapshot.rules = std::move(rules);
    return snapshot;
}

// The total is the base plus the taxes in every expected row, also where rounding was needed.
ZeltoTaxAdminExample result(int64_t base, int64_t taxes, int64_t total, QStringList labels)
{
    return {base, taxes, total, std::move(labels)};
}

TEST(TaxAdminExampleTest, TheFourWorkedRowsAndTheirEdges)
{
    const auto iva = [](bool inclusive = false) { return tax("rate-iva", "IVA", "0.16", inclusive); };
    const auto ieps = tax("rate-ieps", "IEPS", "0.08");
    ZeltoTaxAdminRow later = rule("rule-iva", "rate-iva", 0);
    later.validFrom = kNow.addSecs(1).toString(Qt::ISODateWithMs);
    ZeltoTaxAdminRow endsNow = rule("rule-iva", "rate-iva", 0);
    // The end is inclusive: a rule whose end equals the instant of calculation still applies.
    endsNow.validTo = QStringLiteral("2026-06-01T12:00:00Z");
    ZeltoTaxAdminRow business = rule("rule-iva", "rate-iva", 0);
    business.customerType = QStringLiteral("business");
    ZeltoTaxAdminRow byCode = rule("rule-iva", "rate-iva", 0);
    // The id differs and the code differs only in case from the treatment's "general", so the rule
    // can match by code alone.
    byCode.productCategory = reference("cat-other", "GENERAL");
    ZeltoTaxAdminRow inactive = rule("rule-iva", "rate-iva", 0);
    inactive.active = false;
    ZeltoTaxAdminRow otherZone = rule("rule-iva", "rate-iva", 0);
    otherZone.zone = reference("zone-co", "CO");
    ZeltoTaxAdminRow unnamed = tax("rate-x", "", "0.16");
    // Removes the name altogether instead of leaving it empty, which brings up the general word
    // "Impuesto".
    unnamed.name.reset();
    struct Case {
        const char* name;
        ZeltoTaxAdminSnapshot snapshot;
        ZeltoTaxAdminExample expected;
    };
    // With 16 % included, 10000 / 1.16 gives a base of 8621 and a tax of 1379. Compound additional
    // takes 8 % first, 800, then 16 % of 10800, 1728, together 2528. In the compound included case
    // the price contains the 16 % but not the 8 %: the base is 10000 / (1 + 0.16 × 1.08) = 8527,
    // the taxes are 682 and 1473, and the total is 10682. The rules are listed against their
    // priorities on purpose, to show that they get sorted.
    const Case cases[] = {
        {"16 % included by the pricing mode", configured({iva()}, {rule("r", "rate-iva", 0)}, "taxInclusive"),
         result(8621, 1379, 10000, {"IVA 16% incluido"})},
        {"16 % included by the tax", configured({iva(true)}, {rule("r", "rate-iva", 0)}),
         result(8621, 1379, 10000, {"IVA 16% incluido"})},
        {"16 % additional", configured({iva()}, {rule("r", "rate-iva", 0)}),
         result(10000, 1600, 11600, {"IVA 16% adicional"})},
        {"compound additional", configured({iva(), ieps}, {rule("b", "rate-iva", 2, true), rule("a", "rate-ieps", 1)}),
         result(10000, 2528, 12528, {"IEPS 8% adicional", "IVA 16% compuesto adicional"})},
        {"compound included", configured({iva(true), ieps}, {rule("b", "rate-iva", 2, true), rule("a", "rate-ieps", 1)}),
         result(8527, 2155, 10682, {"IEPS 8% adicional", "IVA 16% compuesto incluido"})},
        {"no rule applies", configured({iva()}, {}), result(10000, 0, 10000, {})},
        {"a rule ending now is in force", configured({iva()}, {endsNow}),
         result(10000, 1600, 11600, {"IVA 16% adicional"})},
        {"a rule starting a second later is not", configured({iva()}, {later}), result(10000, 0, 10000, {})},
        {"business customers are ignored", configured({iva()}, {business}), result(10000, 0, 10000, {})},
        {"inactive", configured({iva()}, {inactive}), result(10000, 0, 10000, {})},
        {"other zone", configured({iva()}, {otherZone}), result(10000, 0, 10000, {})},
        {"treatment code in other case", configured({iva()}, {byCode}),
         result(10000, 1600, 11600, {"IVA 16% adicional"})},
        {"equal priorities ordered by identity", configured({iva(), ieps}, {rule("b", "rate-iva", 1), rule("a", "rate-ieps", 1)}),
         result(10000, 2400, 12400, {"IEPS 8% adicional", "IVA 16% adicional"})},
        {"100 % is accepted", configured({tax("rate-iva", "IVA", "1")}, {rule("r", "rate-iva", 0)}),
         result(10000, 10000, 20000, {"IVA 100% adicional"})},
        {"unnamed tax", configured({unnamed}, {rule("r", "rate-x", 0)}), result(10000, 1600, 11600, {"Impuesto 16% adicional"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoTaxAdminExample::calculate(c.snapshot, QStringLiteral("cat-general"), kNow), c.expected);
    }
}

TEST(TaxAdminExampleTest, EveryRefusalHasItsMessage)
{
    const auto iva = tax("rate-iva", "IVA", "0.16");
    // There are no rules at all here, so the missing zone is refused before any rule is looked at.
    ZeltoTaxAdminSnapshot noDefault = configured({iva}, {});
    noDefault.settings.defaultZone.reset();
    ZeltoTaxAdminRow emptyStart = rule("r", "rate-iva", 0);
    // The start is present but empty, which is not the same as having none. The past end would
    // already exclude the rule, yet the bad start is still reported.
    emptyStart.validFrom = QString();
    emptyStart.validTo = QStringLiteral("2020-01-01T00:00:00Z");
    ZeltoTaxAdminRow noRate = rule("r", "rate-iva", 0);
    noRate.rate.reset();
    struct Case {
        const char* name;
        ZeltoTaxAdminSnapshot snapshot;
        const char* category;
        const char* message;
    };
    // The same tax counts as a duplicate even with different rules and priorities. Equal
    // priorities are refused only when a compound tax is involved, because its amount depends on
    // what was applied before it; two plain taxes may share one, as the first test shows.
    const Case cases[] = {
        {"no default zone", noDefault, "cat-general", "Este ejemplo necesita una zona predeterminada y un tratamiento vigente."},
        {"unknown treatment", configured({iva}, {}), "cat-x", "Este ejemplo necesita una zona predeterminada y un tratamiento vigente."},
        {"empty start fails even when the end is past", configured({iva}, {emptyStart}), "cat-general",
         "Revisa las fechas de vigencia."},
        {"rule without tax", configured({iva}, {noRate}), "cat-general", "Hay una regla vigente incompleta."},
        {"tax not in the snapshot", configured({}, {rule("r", "rate-iva", 0)}), "cat-general",
         "Hay una regla vigente incompleta."},
        {"percentage above 1", configured({tax("rate-iva", "IVA", "1.0001")}, {rule("r", "rate-iva", 0)}), "cat-general",
         "Revisa el porcentaje o los impuestos duplicados del tratamiento."},
        {"same tax twice", configured({iva}, {rule("a", "rate-iva", 0), rule("b", "rate-iva", 1)}), "cat-general",
         "Revisa el porcentaje o los impuestos duplicados del tratamiento."},
        {"compound sharing a priority",
         configured({iva, tax("rate-ieps", "IEPS", "0.08")}, {rule("a", "rate-iva", 1), rule("b", "rate-ieps", 1, true)}),
         "cat-general", "Usa prioridades diferentes para impuestos compuestos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taxRefusal([&] { ZeltoTaxAdminExample::calculate(c.snapshot, QString::fromLatin1(c.category), kNow); }),
                  QString::fromUtf8(c.message));
    }
}

}  // namespace
