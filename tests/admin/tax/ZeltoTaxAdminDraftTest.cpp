/*
 * Checks how a tax draft becomes a request body, which drafts are refused and with what message,
 * and how a stored row is compared with a body sent earlier. A draft starts from the preferences
 * alone or from an existing row, gets edited as text and flags, and payload() then validates it
 * against a snapshot and writes JSON or throws. The bodies are compared byte for byte, with keys
 * in alphabetical order. matches() takes the opposite direction, from a row the service returned
 * to the body that was sent, and forgives differences of form but not of content.
 */
#include <gtest/gtest.h>

#include "admin/tax/TaxAdminSamples.h"
#include "admin/tax/ZeltoTaxAdminDraft.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

using Resource = ZeltoTaxAdminResource;
using Draft = ZeltoTaxAdminDraft;

// Callers dereference the result at once, so the id must be one the sample contains. The row is
// used only while its snapshot is alive.
const ZeltoTaxAdminRow* rowOf(const ZeltoTaxAdminSnapshot& snapshot, Resource resource, const char* id)
{
    return snapshot.row(resource, QString::fromLatin1(id));
}

TEST(TaxAdminDraftTest, EveryResourceGivesItsExactBody)
{
    const ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    struct Case {
        const char* name;
        Resource resource;
        // Changes a fresh draft, so a field left alone here shows its starting value in the
        // expected body, such as the zone and shipping flag taken from the preferences.
        std::function<void(Draft&)> edit;
        const char* body;
    };
    const Case cases[] = {
        {"preferences from the snapshot", Resource::settings, [](Draft&) {},
         R"({"appliesToShippingDefault":true,"defaultZoneId":"zone-mty","pricingMode":"taxExclusive","roundingMode":"perLine"})"},
        {"preferences without default zone", Resource::settings, [](Draft& d) { d.zoneID.clear(); },
         R"({"appliesToShippingDefault":true,"defaultZoneId":"","pricingMode":"taxExclusive","roundingMode":"perLine"})"},
        {"treatment", Resource::categories,
         [](Draft& d) {
             // The code is trimmed but keeps its case, unlike a zone's code, which is put in
             // capitals.
             d.code = QStringLiteral(" reducida ");
             d.name = QStringLiteral("Tasa reducida");
             d.description = QStringLiteral("  Alimentos \n");
         },
         R"({"code":"reducida","description":"Alimentos","name":"Tasa reducida"})"},
        {"zone", Resource::zones,
         [](Draft& d) {
             d.code = QStringLiteral("norte");
             d.name = QStringLiteral("Norte");
             // Parts are trimmed, put in capitals, freed of blanks and duplicates, and sorted: "
             // mx, co ,MX,," gives CO and MX.
             d.countries = QStringLiteral(" mx, co ,MX,,");
             d.subdivisions = QStringLiteral("mx-nle, MX-CMX");
         },
         R"({"code":"NORTE","countries":["CO","MX"],"name":"Norte","subdivisions":["MX-CMX","MX-NLE"]})"},
        {"zone without codes", Resource::zones,
         [](Draft& d) {
             d.code = QStringLiteral("z");
             d.name = QStringLiteral("Z");
         },
         R"({"code":"Z","countries":[],"name":"Z","subdivisions":[]})"},
        {"tax", Resource::rates,
         [](Draft& d) {
             d.code = QStringLiteral("IVA8");
             d.name = QStringLiteral("IVA frontera");
             // A decimal comma is accepted and the percentage is sent as a fraction, so "8,5"
             // becomes 0.085.
             d.percentage = QStringLiteral("8,5");
             // The ids are held in a set, so the body lists zone-co before zone-mty whatever the
             // order of choosing.
             d.zoneIDs = {QStringLiteral("zone-mty"), QStringLiteral("zone-co")};
             // A date that did not come from a loaded row is written with milliseconds, hence
             // 06:00:01.000Z in the body.
             d.validFrom = ZeltoTaxAdminWire::date(QStringLiteral("2025-01-31T06:00:01Z"));
         },
         R"({"appliesToShipping":true,"code":"IVA8","inclusive":false,"name":"IVA frontera","percentage":0.085,)"
         R"("type":"vat","validFrom":"2025-01-31T06:00:01.000Z","validTo":null,"zoneIds":["zone-co","zone-mty"]})"},
        {"tax without zones", Resource::rates,
         [](Draft& d) {
             d.code = QStringLiteral("X");
             d.name = QStringLiteral("X");
             d.percentage = QStringLiteral("0");
         },
         R"({"appliesToShipping":true,"code":"X","inclusive":false,"name":"X","percentage":0,"type":"vat",)"
         R"("validFrom":null,"validTo":null,"zoneIds":[]})"},
        {"rule with a padded negative priority", Resource::rules,
         [](Draft& d) {
             d.categoryID = QStringLiteral("cat-general");
             d.rateID = QStringLiteral("rate-ieps");
             // Surrounding spaces are dropped and the sign is kept, so the body carries the number
             // -3. The zone is not set here and comes from the default zone.
             d.priority = QStringLiteral(" -3 ");
             d.compound = true;
         },
         R"({"active":true,"appliesToShipping":true,"categoryId":"cat-general","compound":true,)"
         R"("customerType":"any","priority":-3,"rateId":"rate-ieps","validFrom":null,"validTo":null,"zoneId":"zone-mty"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row is given, which makes this a new record; each case gets its own draft so that
        // edits cannot leak into the next.
        Draft draft(std::nullopt, snapshot.settings);
        c.edit(draft);
        EXPECT_EQ(draft.payload(c.resource, snapshot), QByteArray(c.body));
    }
}

TEST(TaxAdminDraftTest, UntouchedLoadedValuesGoBackAsTheServiceWroteThem)
{
    const ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    Draft draft(*rowOf(snapshot, Resource::rates, "rate-iva"), snapshot.settings);
    // The stored fraction 0.16 is shown as a percentage, and must return to exactly 0.16 in the
    // body.
    EXPECT_EQ(draft.percentage, "16");
    EXPECT_EQ(draft.zoneIDs, (std::set<QString>{QStringLiteral("zone-mty")}));
    EXPECT_FALSE(draft.validTo.has_value());
    EXPECT_EQ(draft.payload(Resource::rates, snapshot),
              QByteArray(R"({"appliesToShipping":true,"code":"IVA16","inclusive":false,"name":"IVA","percentage":0.16,)"
                         R"("type":"vat","validFrom":"2025-01-31T06:00:00Z","validTo":null,"zoneIds":["zone-mty"]})"));
    // Once the instant differs from the loaded one, the original text no longer applies and the
    // date is written anew with milliseconds. Before this edit the same field went back as
    // 06:00:00Z.
    draft.validFrom = draft.validFrom->addSecs(1);
    EXPECT_TRUE(draft.payload(Resource::rates, snapshot).contains(R"("validFrom":"2025-01-31T06:00:01.000Z")"));

    Draft zone(*rowOf(snapshot, Resource::zones, "zone-mty"), snapshot.settings);
    EXPECT_EQ(zone.countries, "MX");
    // A row's own shipping flag wins over the preferences' default.
    Draft tax(*rowOf(snapshot, Resource::rates, "rate-ieps"), snapshot.settings);
    // The preferences say true and the row says false, so this fails if the default is applied
    // after the row.
    EXPECT_FALSE(tax.shipping);
    EXPECT_EQ(tax.percentage, "8");
}

TEST(TaxAdminDraftTest, EveryRefusalHasItsMessage)
{
    const ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    const char* codeMessage = "Revisa el código. El máximo es 200 caracteres.";
    const char* nameMessage = "Revisa el nombre. El máximo es 200 caracteres.";
    const char* ruleMessage = "Selecciona zona, tratamiento, impuesto y prioridad.";
    const char* rateMessage = "Selecciona el tipo de impuesto y revisa sus zonas.";
    struct Case {
        const char* name;
        Resource resource;
        std::function<void(Draft&)> edit;
        const char* message;
    };
    // Fills what the earlier checks ask for, so that the one bad value set afterwards is what
    // causes the refusal. The cases hold this lambda by reference, so it has to stay in scope
    // while they run.
    const auto named = [](Draft& d) {
        d.code = QStringLiteral("c");
        d.name = QStringLiteral("n");
        d.percentage = QStringLiteral("16");
    };
    // The zone is already filled from the preferences, so treatment and tax are enough to reach
    // the check under test.
    const auto rule = [](Draft& d) {
        d.categoryID = QStringLiteral("cat-general");
        d.rateID = QStringLiteral("rate-iva");
    };
    const Case cases[] = {
        {"pricing mode", Resource::settings, [](Draft& d) { d.pricingMode = QStringLiteral("gross"); },
         "Selecciona cómo cobrar, el redondeo y una zona válida."},
        {"unknown default zone", Resource::settings, [](Draft& d) { d.zoneID = QStringLiteral("zone-x"); },
         "Selecciona cómo cobrar, el redondeo y una zona válida."},
        {"empty code", Resource::categories, [](Draft& d) { d.name = QStringLiteral("n"); }, codeMessage},
        {"long name", Resource::zones,
         [](Draft& d) {
             d.code = QStringLiteral("c");
             // One character beyond the limit of 200.
             d.name = QString(201, 'n');
         },
         nameMessage},
        {"description beyond its limit before trimming", Resource::categories,
         [&](Draft& d) {
             named(d);
             // Trimmed, this would be exactly 10000 characters and fit; the refusal shows that the
             // 10002 characters as typed are what count.
             d.description = QString(10000, 'd') + QStringLiteral("  ");
         },
         "La descripción admite hasta 10 000 caracteres."},
        {"country of three letters", Resource::zones,
         [&](Draft& d) {
             named(d);
             d.countries = QStringLiteral("MEX");
         },
         "Usa códigos de país como MX y de estado como MX-NLE."},
        {"tax type", Resource::rates,
         [&](Draft& d) {
             named(d);
             // The type is compared with its case, as is the customer type further down; "vat" is
             // the accepted form.
             d.type = QStringLiteral("VAT");
         },
         rateMessage},
        {"tax zone not in the snapshot", Resource::rates,
         [&](Draft& d) {
             named(d);
             d.zoneIDs = {QStringLiteral("zone-x")};
         },
         rateMessage},
        {"percentage", Resource::rates,
         [&](Draft& d) {
             named(d);
             d.percentage = QStringLiteral("100.5");
         },
         "Escribe una tasa de 0% a 100% con hasta seis decimales."},
        {"end before start", Resource::rates,
         [&](Draft& d) {
             named(d);
             d.validFrom = ZeltoTaxAdminWire::date(QStringLiteral("2025-01-31T06:00:00Z"));
             // One second before the start is refused, while an end equal to the start is accepted
             // after the loop.
             d.validTo = d.validFrom->addSecs(-1);
         },
         "La fecha final debe ser posterior a la inicial."},
        {"rule without tax", Resource::rules, [](Draft& d) { d.categoryID = QStringLiteral("cat-general"); },
         ruleMessage},
        {"rule customer type", Resource::rules,
         [&](Draft& d) {
             rule(d);
             d.customerType = QStringLiteral("ANY");
         },
         ruleMessage},
        {"priority beyond 32 bits", Resource::rules,
         [&](Draft& d) {
             rule(d);
             // This is 2^31, one more than the largest signed 32-bit value, 2147483647.
             d.priority = QStringLiteral("2147483648");
         },
         ruleMessage},
        {"fractional priority", Resource::rules,
         [&](Draft& d) {
             rule(d);
             d.priority = QStringLiteral("1.5");
         },
         ruleMessage},
        {"empty priority", Resource::rules,
         [&](Draft& d) {
             rule(d);
             d.priority = QString();
         },
         ruleMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft(std::nullopt, snapshot.settings);
        c.edit(draft);
        EXPECT_EQ(taxRefusal([&] { draft.payload(c.resource, snapshot); }), QString::fromUtf8(c.message));
    }
    Draft equalDates(std::nullopt, snapshot.settings);
    named(equalDates);
    // An empty refusal means the body was written, so the two dates may coincide.
    equalDates.validFrom = equalDates.validTo = ZeltoTaxAdminWire::date(QStringLiteral("2025-01-31T06:00:00Z"));
    EXPECT_EQ(taxRefusal([&] { equalDates.payload(Resource::rates, snapshot); }), QString());
}

TEST(TaxAdminDraftTest, RecordsMatchTheBodyThatWasSent)
{
    const ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    const ZeltoTaxAdminRow& zone = *rowOf(snapshot, Resource::zones, "zone-mty");
    const ZeltoTaxAdminRow& tax = *rowOf(snapshot, Resource::rates, "rate-iva");
    const ZeltoTaxAdminRow& rule = *rowOf(snapshot, Resource::rules, "rule-iva");
    // Building the bodies from untouched drafts keeps the loaded date text, 06:00:00Z, which the
    // replacement for the milliseconds case looks for.
    const QByteArray taxBody = Draft(tax, snapshot.settings).payload(Resource::rates, snapshot);
    const QByteArray ruleBody = Draft(rule, snapshot.settings).payload(Resource::rules, snapshot);
    struct Case {
        const char* name;
        ZeltoTaxAdminRow row;
        QByteArray body;
        Resource resource;
        bool matches;
        ZeltoTaxAdminSnapshot snapshot;
    };
    ZeltoTaxAdminRow reordered = zone;
    // The body lists CO before MX, so this matches only if the countries are compared without
    // regard to order.
    reordered.countries = QStringList{"MX", "CO"};
    ZeltoTaxAdminRow lowerCode = tax;
    lowerCode.code = QStringLiteral("iva16");
    ZeltoTaxAdminRow withoutMilliseconds = tax;
    // replace() works in place, so it is done on a copy and taxBody stays as sent for the other
    // cases. The row has no milliseconds and the body has .000, yet both name the same instant.
    const QByteArray sentWithMilliseconds = QByteArray(taxBody).replace("06:00:00Z", "06:00:00.000Z");
    ZeltoTaxAdminRow flipped = tax;
    flipped.inclusive = true;
    ZeltoTaxAdminRow droppedEnd = tax;
    // Here an end date was sent but the row has none. This must not match, since it means that a
    // value was not stored.
    const QByteArray sentWithEnd = QByteArray(taxBody).replace(R"("validTo":null)", R"("validTo":"2026-01-01T00:00:00.000Z")");
    ZeltoTaxAdminSnapshot withoutRate = snapshot;
    // The sample lists the IVA rate first, so this removes the very rate that the rule points to.
    withoutRate.rates.erase(withoutRate.rates.begin());
    const Case cases[] = {
        {"countries in another order", reordered,
         R"({"code":"MX-NLE","countries":["CO","MX"],"name":"Monterrey","subdivisions":["MX-NLE"]})", Resource::zones,
         true, snapshot},
        {"code in another case", lowerCode, taxBody, Resource::rates, true, snapshot},
        {"instant without milliseconds", withoutMilliseconds, sentWithMilliseconds, Resource::rates, true, snapshot},
        {"one Boolean differs", flipped, taxBody, Resource::rates, false, snapshot},
        {"the service dropped validTo", droppedEnd, sentWithEnd, Resource::rates, false, snapshot},
        {"body not parsable", tax, "{", Resource::rates, false, snapshot},
        {"rule whose rate left the snapshot", rule, ruleBody, Resource::rules, false, withoutRate},
        {"rule unchanged", rule, ruleBody, Resource::rules, true, snapshot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unreadable body gives false rather than an exception, as the case with a lone brace
        // shows.
        EXPECT_EQ(Draft::matches(c.row, c.body, c.resource, c.snapshot), c.matches);
    }
}

}  // namespace
