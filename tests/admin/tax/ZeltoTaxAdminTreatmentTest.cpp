/*
 * Covers both ends of creating a tax treatment: the request bytes made from typed text, and the
 * check that the service's receipt and the configuration read afterwards agree with those bytes.
 * payload tidies the fields, settles the location and throws a message for bad input; its result
 * is also the body that matches later compares with. The matching test starts from a set that
 * passes and spoils one condition at a time. Incomplete replies must fail earlier, while being
 * decoded.
 */
#include <gtest/gtest.h>

#include "admin/tax/TaxAdminSamples.h"
#include "admin/tax/ZeltoTaxAdminTreatmentDraft.h"
#include "admin/tax/ZeltoTaxAdminTreatmentReceipt.h"

namespace {

using TaxAdminTreatmentDraft = ZeltoTaxAdminTreatmentDraft;
using Receipt = ZeltoTaxAdminTreatmentReceipt;

// Fixed, so that bodies can be compared byte for byte; the payload writes it in upper case and
// without braces.
const QUuid kRequest = QUuid::fromString(QStringLiteral("6f1c1d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f"));

// A draft that passes as it stands when the location is automatic. The outer spaces, capitals and
// decimal comma are there to be tidied: " IVA16 " is sent as iva16 and 16,5 as 0.165.
TaxAdminTreatmentDraft typed(TaxAdminTreatmentDraft::Location location = TaxAdminTreatmentDraft::Location::automatic)
{
    TaxAdminTreatmentDraft draft;
    draft.code = QStringLiteral(" IVA16 ");
    draft.name = QStringLiteral("Tasa general");
    draft.percentage = QStringLiteral("16,5");
    draft.location = location;
    return draft;
}

TEST(TaxAdminTreatmentTest, BodiesByLocation)
{
    ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    // Without a default zone the automatic location sends no zoneId key at all, and
    // appliesToShipping follows the settings to false.
    ZeltoTaxAdminSnapshot::Preferences noDefault = snapshot.settings;
    noDefault.defaultZone.reset();
    noDefault.appliesToShippingDefault = false;
    // " mx " is trimmed and upper-cased to MX. The body then names only the country, although the
    // settings have a default zone.
    TaxAdminTreatmentDraft country = typed(TaxAdminTreatmentDraft::Location::country);
    country.country = QStringLiteral(" mx ");
    TaxAdminTreatmentDraft zone = typed(TaxAdminTreatmentDraft::Location::zone);
    zone.zoneID = QStringLiteral("zone-co");
    // Keys are written in sorted order, so the shared beginning can stop right before the value of
    // appliesToShipping, and each expectation supplies the rest.
    const QByteArray head = R"({"requestId":"6F1C1D4E-2A3B-4C5D-8E9F-0A1B2C3D4E5F","values":{"appliesToShipping":)";
    EXPECT_EQ(typed().payload(kRequest, snapshot.settings, snapshot.zones),
              head + R"(true,"code":"iva16","inclusive":false,"name":"Tasa general","percentage":0.165,"type":"vat","zoneId":"zone-mty"}})");
    EXPECT_EQ(typed().payload(kRequest, noDefault, snapshot.zones),
              head + R"(false,"code":"iva16","inclusive":false,"name":"Tasa general","percentage":0.165,"type":"vat"}})");
    EXPECT_EQ(country.payload(kRequest, snapshot.settings, snapshot.zones),
              head + R"(true,"code":"iva16","country":"MX","inclusive":false,"name":"Tasa general","percentage":0.165,"type":"vat"}})");
    // The chosen zone-co takes precedence over the default zone-mty that the automatic draft
    // received above.
    EXPECT_TRUE(zone.payload(kRequest, snapshot.settings, snapshot.zones).endsWith(R"("zoneId":"zone-co"}})"));

    struct Case {
        const char* name;
        std::function<void(TaxAdminTreatmentDraft&)> edit;
        const char* message;
    };
    // Each edit spoils one field of a valid draft, so the message shows which check refused it. A
    // name of one space is empty once trimmed, and choosing the zone location without an id leaves
    // nothing to send.
    const Case refusals[] = {
        {"code of 191", [](TaxAdminTreatmentDraft& d) { d.code = QString(191, 'c'); }, "Revisa el código. El máximo es 190 caracteres."},
        {"empty name", [](TaxAdminTreatmentDraft& d) { d.name = QStringLiteral(" "); }, "Revisa el nombre. El máximo es 200 caracteres."},
        {"percentage", [](TaxAdminTreatmentDraft& d) { d.percentage = QStringLiteral("101"); },
         "Escribe una tasa de 0% a 100% con hasta seis decimales."},
        {"three-letter country",
         [](TaxAdminTreatmentDraft& d) {
             d.location = TaxAdminTreatmentDraft::Location::country;
             d.country = QStringLiteral("MEX");
         },
         "Escribe un código de país como MX."},
        {"no zone chosen", [](TaxAdminTreatmentDraft& d) { d.location = TaxAdminTreatmentDraft::Location::zone; },
         "Selecciona una zona fiscal de la empresa."},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        TaxAdminTreatmentDraft draft = typed();
        c.edit(draft);
        EXPECT_EQ(taxRefusal([&] { draft.payload(kRequest, snapshot.settings, snapshot.zones); }),
                  QString::fromUtf8(c.message));
    }
    // 190 is the longest code accepted, next to the refused 191; the empty message means that
    // nothing was thrown.
    TaxAdminTreatmentDraft longest = typed();
    longest.code = QString(190, 'c');
    EXPECT_EQ(taxRefusal([&] { longest.payload(kRequest, snapshot.settings, snapshot.zones); }), QString());
}

// The configuration the service shows after creating the body's treatment
// in Monterrey, and its receipt.
struct Created {
    ZeltoTaxAdminSnapshot snapshot = sampleSnapshot();
    Receipt receipt;
    QByteArray body;

    Created()
    {
        // The real draft makes the body, so the check is tested against what would be sent:
        // zone-mty from the settings, 0.165 and shipping on.
        body = typed().payload(kRequest, snapshot.settings, snapshot.zones);
        ZeltoTaxAdminRow treatment;
        treatment.documentId = QStringLiteral("cat-new");
        // The body says iva16, so the treatment's code has to match regardless of case. The tax
        // code below gets no such leeway.
        treatment.code = QStringLiteral("IVA16");
        treatment.name = QStringLiteral("Tasa general");
        snapshot.categories.push_back(treatment);
        ZeltoTaxAdminRow tax;
        tax.documentId = QStringLiteral("rate-new");
        tax.code = QStringLiteral("iva16-tax");
        tax.name = QStringLiteral("Tasa general");
        // Equal to the body's 0.165 by value, so trailing zeros must not matter.
        tax.percentage = ZeltoDecimal::parse("0.1650");
        tax.type = QStringLiteral("vat");
        tax.inclusive = false;
        tax.appliesToShipping = true;
        // Just the zone of the body; the match fails as soon as the tax covers another one too.
        tax.zones = std::vector{ZeltoTaxAdminReference{"zone-mty", "MX-NLE", "Monterrey"}};
        snapshot.rates.push_back(tax);
        ZeltoTaxAdminRow rule;
        rule.documentId = QStringLiteral("rule-new");
        // The rule joins treatment and tax by document id, so these ids have to be the ones the
        // receipt names.
        rule.productCategory = ZeltoTaxAdminReference{"cat-new", "iva16", "Tasa general"};
        rule.rate = ZeltoTaxAdminReference{"rate-new", "iva16-tax", "Tasa general"};
        rule.zone = ZeltoTaxAdminReference{"zone-mty", "MX-NLE", "Monterrey"};
        rule.active = true;
        rule.compound = false;
        rule.customerType = QStringLiteral("any");
        rule.priority = 0;
        rule.appliesToShipping = true;
        snapshot.rules.push_back(rule);
        // The ids lead from the receipt to the three rows added above. The reply mentions neither
        // a zone nor a default assignment, so here the zone comes from the body alone.
        receipt = Receipt::decode(R"({"ok":true,"deduplicated":false,"data":{"category":{"documentId":"cat-new"},)"
                                  R"("rate":{"documentId":"rate-new","appliesToShipping":true},"rule":{"documentId":"rule-new"}}})");
    }
    // The new rows were appended last, behind those of the sample, so back() finds them. After a
    // case removes a row, the accessor for that list no longer means the new one.
    ZeltoTaxAdminRow& treatment() { return snapshot.categories.back(); }
    ZeltoTaxAdminRow& tax() { return snapshot.rates.back(); }
    ZeltoTaxAdminRow& rule() { return snapshot.rules.back(); }
};

TEST(TaxAdminTreatmentTest, EachConditionOfTheCheckFailsOnItsOwn)
{
    // The untouched set has to match first, or a failure below could have another cause than its
    // edit.
    ASSERT_TRUE(Created().receipt.matches(Created().snapshot, Created().body));
    const ZeltoTaxAdminReference colombia{"zone-co", "CO", "Colombia"};
    struct Case {
        const char* name;
        std::function<void(Created&)> edit;
    };
    // The edits to the body depend on its exact spelling: replace does nothing when the text is
    // not found, and the case would then still match and fail the test.
    const Case cases[] = {
        {"1 not ok", [](Created& c) { c.receipt.ok = false; }},
        {"1 no body", [](Created& c) { c.body.clear(); }},
        {"2 percentage is a text", [](Created& c) { c.body.replace("0.165", "\"0.165\""); }},
        {"3 no shipping anywhere",
         [](Created& c) {
             // Shipping can be taken from the reply or from the body, so both have to go before it
             // is truly absent.
             c.receipt.data.rate.appliesToShipping.reset();
             c.body.replace("\"appliesToShipping\":true,", "");
         }},
        {"4 no zone anywhere", [](Created& c) { c.body.replace(",\"zoneId\":\"zone-mty\"", ""); }},
        {"5 the rule is missing", [](Created& c) { c.snapshot.rules.pop_back(); }},
        {"6 the reply's zone differs from the one sent", [&](Created& c) { c.receipt.data.zone = colombia; }},
        {"6 no zone sent and no default assignment reported",
         [](Created& c) {
             // Differs from the passing case at the end of the test only in the missing default
             // assignment, without which the reply's zone is not accepted.
             c.body.replace(",\"zoneId\":\"zone-mty\"", "");
             c.receipt.data.zone = ZeltoTaxAdminReference{"zone-mty", "MX-NLE", "Monterrey"};
         }},
        {"7 the zone lacks the country", [](Created& c) { c.body.replace("\"code\":\"iva16\"", "\"code\":\"iva16\",\"country\":\"US\""); }},
        {"8 default zone not assigned", [](Created& c) {
             // The body still names its zone, yet a reported assignment is held against the
             // settings all the same, and these no longer have a default zone.
             c.receipt.data.defaultZoneAssigned = true;
             c.snapshot.settings.defaultZone.reset();
         }},
        {"9 treatment code", [](Created& c) { c.treatment().code = QStringLiteral("iva17"); }},
        {"10 treatment name", [](Created& c) { c.treatment().name = QStringLiteral("Otra"); }},
        {"11 tax code compared exactly", [](Created& c) { c.tax().code = QStringLiteral("IVA16-tax"); }},
        {"12 tax name", [](Created& c) { c.tax().name.reset(); }},
        {"13 tax percentage", [](Created& c) { c.tax().percentage = ZeltoDecimal::parse("0.16"); }},
        {"14 tax type", [](Created& c) { c.tax().type = QStringLiteral("gst"); }},
        {"15 tax inclusive", [](Created& c) { c.tax().inclusive = true; }},
        {"16 tax shipping", [](Created& c) { c.tax().appliesToShipping = false; }},
        {"17 tax in one more zone", [&](Created& c) { c.tax().zones->push_back(colombia); }},
        {"18 rule treatment", [](Created& c) { c.rule().productCategory->documentId = QStringLiteral("cat-general"); }},
        {"19 rule tax", [](Created& c) { c.rule().rate->documentId = QStringLiteral("rate-iva"); }},
        {"20 rule zone", [&](Created& c) { c.rule().zone = colombia; }},
        {"21 rule without explicit active", [](Created& c) { c.rule().active.reset(); }},
        {"21 compound rule", [](Created& c) { c.rule().compound = true; }},
        {"22 consumer rule", [](Created& c) { c.rule().customerType = QStringLiteral("consumer"); }},
        {"23 priority 1", [](Created& c) { c.rule().priority = 1; }},
        {"24 rule shipping", [](Created& c) { c.rule().appliesToShipping = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits change the receipt, snapshot or body in place, so each case needs its own set to
        // keep them from piling up.
        Created created;
        c.edit(created);
        EXPECT_FALSE(created.receipt.matches(created.snapshot, created.body));
    }

    // Without a zone in the body the reply's zone, shipping and default
    // assignment stand in for it.
    Created automatic;
    automatic.body.replace(",\"zoneId\":\"zone-mty\"", "");
    automatic.receipt.data.zone = ZeltoTaxAdminReference{"zone-mty", "MX-NLE", "Monterrey"};
    // The sample settings already have zone-mty as their default zone, so the reported assignment
    // is borne out.
    automatic.receipt.data.defaultZoneAssigned = true;
    EXPECT_TRUE(automatic.receipt.matches(automatic.snapshot, automatic.body));
}

TEST(TaxAdminTreatmentTest, RepliesWithoutTheirRequiredPartsDoNotDecode)
{
    // In turn these lack the deduplicated flag, the data and the rule; the fourth has a text for
    // ok and empty data, and the last is not an object. Such replies throw, whereas a complete
    // receipt that disagrees merely makes matches return false.
    for (const char* reply : {R"({"ok":true,"data":{}})", R"({"ok":true,"deduplicated":false})",
                              R"({"ok":true,"deduplicated":false,"data":{"category":{"documentId":"c"},"rate":{"documentId":"r"}}})",
                              R"({"ok":"yes","deduplicated":false,"data":{}})", "[]"}) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(Receipt::decode(reply), JsonError);
    }
}

}  // namespace
