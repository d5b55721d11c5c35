/*
 * Pins the rules an invoice draft must pass, the JSON it becomes, when two drafts are equal, and
 * two helpers beside it: the reading of cent amounts and the fingerprint of an RFC. A rule is
 * tested by changing a fresh valid draft, running it through validated() and comparing the
 * message, where an empty text stands for acceptance. The messages are spelled out here as
 * literals, so a change of wording breaks these tests too.
 */
#include <gtest/gtest.h>

#include "InvoiceDrafts.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoInvoiceCents.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoCrypto.h"

namespace {

using Draft = ZeltoConnectedInvoiceDraft;

// The first message covers more than its words say: a bad folio, serie or date gives it too. The
// numbers follow the order in which the groups are checked, which the last rows of the rule table
// hold in place.
const QString M1 = QStringLiteral("Revisa la forma de pago, el método y el lugar de expedición.");
const QString M2 = QStringLiteral("Completa los datos fiscales del receptor y revisa el correo.");
const QString M3 = QStringLiteral("Captura entre 1 y 200 conceptos.");

// `position` counts from one, so a bad value in lines[1] is expected as concepto 2.
QString line(int position)
{
    return QStringLiteral("Revisa cantidad, importe, claves SAT y tratamiento fiscal del concepto %1.").arg(position);
}

// Turns a refusal into its text and a pass into an empty string, so one comparison covers both. An
// exception of another type isn't caught here and fails the calling test.
QString validated(const Draft& draft)
{
    try {
        draft.validate();
        return {};
    } catch (const ZeltoConnectedInvoiceError& error) {
        return error.description();
    }
}

// Takes text so that 10000.000001 arrives digit for digit, with no double in between. The result
// is unwrapped unchecked, so the text must be one that parses.
ZeltoDecimal decimal(const char* text)
{
    return *ZeltoDecimal::parse(text);
}

// One row per rule: the least change to a valid draft that breaks it, and
// its message; the earlier rules' messages win.
TEST(InvoiceDraftTest, EveryRuleRefusesWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
        QString message;
    };
    // Dates are judged by shape alone, so month 13 passes and a trailing Z does not. Changing only
    // the method to PPD breaks the draft because its form is still 03; with 99 it passes, and PUE
    // takes 99 as well. Quantities may have six decimals that count: 2.500000000 passes because
    // its further places are zeros, while 0.0000001 is refused.
    const Case cases[] = {
        {"valid", [](Draft&) {}, {}},
        {"folio without prefix", [](Draft& d) { d.folio = d.folio.mid(3); }, M1},
        {"folio of a capital UUID", [](Draft& d) { d.folio = "ZL-6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F"; }, M1},
        {"folio not a UUID", [](Draft& d) { d.folio = "ZL-factura-1"; }, M1},
        {"folio with braces", [](Draft& d) { d.folio = "ZL-{6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f}"; }, M1},
        {"empty serie", [](Draft& d) { d.serie = QString(); }, {}},
        {"serie of 25", [](Draft& d) { d.serie = QString(25, u'A'); }, {}},
        {"serie of 26", [](Draft& d) { d.serie = QString(26, u'A'); }, M1},
        {"date with a zone", [](Draft& d) { d.invoiceDate = "2026-03-14T10:15:00Z"; }, M1},
        {"date with fractions", [](Draft& d) { d.invoiceDate = "2026-03-14T10:15:00.5"; }, M1},
        {"impossible date of the right shape", [](Draft& d) { d.invoiceDate = "2026-13-45T25:61:61"; }, {}},
        {"date with a line break after it", [](Draft& d) { d.invoiceDate += "\n"; }, M1},
        {"payment form of one digit", [](Draft& d) { d.paymentForm = "3"; }, M1},
        {"method in lower case", [](Draft& d) { d.paymentMethod = "pue"; }, M1},
        {"PPD with form 03", [](Draft& d) { d.paymentMethod = "PPD"; }, M1},
        {"PPD with form 99", [](Draft& d) { d.paymentMethod = "PPD"; d.paymentForm = "99"; }, {}},
        {"PUE with form 99", [](Draft& d) { d.paymentForm = "99"; }, {}},
        {"place of four digits", [](Draft& d) { d.expeditionPlace = "0660"; }, M1},
        {"empty name", [](Draft& d) { d.customer.name.clear(); }, M2},
        {"name of 255", [](Draft& d) { d.customer.name = QString(255, u'n'); }, M2},
        {"RFC in lower case", [](Draft& d) { d.customer.rfc = d.customer.rfc.toLower(); }, M2},
        {"RFC with & first", [](Draft& d) { d.customer.rfc = "&AB010203AB1"; }, {}},
        {"regime of two digits", [](Draft& d) { d.customer.taxRegime = "60"; }, M2},
        {"use in lower case", [](Draft& d) { d.customer.cfdiUse = "g03"; }, M2},
        {"postal code of six digits", [](Draft& d) { d.customer.fiscalAddress.postalCode = "067000"; }, M2},
        {"empty e-mail", [](Draft& d) { d.customer.email = QString(); }, M2},
        {"e-mail without a dot after @", [](Draft& d) { d.customer.email = "ana@correo"; }, M2},
        {"e-mail with a space", [](Draft& d) { d.customer.email = "ana maria@correo.mx"; }, M2},
        {"e-mail with a no-break space", [](Draft& d) { d.customer.email = QString::fromUtf8("ana\u00a0m@correo.mx"); }, M2},
        {"valid e-mail", [](Draft& d) { d.customer.email = "ana@correo.mx"; }, {}},
        {"no lines", [](Draft& d) { d.lines.clear(); }, M3},
        {"201 lines", [](Draft& d) { d.lines.assign(201, d.lines.front()); }, M3},
        {"200 lines", [](Draft& d) { d.lines.assign(200, d.lines.front()); }, {}},
        {"quantity 10000", [](Draft& d) { d.lines[0].quantity = decimal("10000"); }, {}},
        {"quantity 10000.000001", [](Draft& d) { d.lines[0].quantity = decimal("10000.000001"); }, line(1)},
        {"quantity 0.000001", [](Draft& d) { d.lines[0].quantity = decimal("0.000001"); }, {}},
        {"quantity 0.0000001", [](Draft& d) { d.lines[0].quantity = decimal("0.0000001"); }, line(1)},
        {"quantity 0", [](Draft& d) { d.lines[0].quantity = decimal("0"); }, line(1)},
        {"quantity -1", [](Draft& d) { d.lines[0].quantity = decimal("-1"); }, line(1)},
        {"quantity 2.500000000", [](Draft& d) { d.lines[0].quantity = decimal("2.500000000"); }, {}},
        {"price 0", [](Draft& d) { d.lines[0].unitPriceCents = 0; }, line(1)},
        {"price 2^53 - 1", [](Draft& d) { d.lines[0].unitPriceCents = 9007199254740991; }, {}},
        {"price 2^53", [](Draft& d) { d.lines[0].unitPriceCents = 9007199254740992; }, line(1)},
        {"empty description", [](Draft& d) { d.lines[0].description.clear(); }, line(1)},
        {"tax code of 65", [](Draft& d) { d.lines[0].taxCategoryCode = QString(65, u'T'); }, line(1)},
        {"second line's product key of seven digits",
         [](Draft& d) {
             d.lines.push_back(d.lines[0]);
             d.lines[1].productKey = "9010150";
         },
         line(2)},
        {"unit code in lower case, two bad lines name the first",
         [](Draft& d) {
             // Concept 1 stays good while 2 and 3 are both bad, so the message must name 2, the
             // first one found.
             d.lines.push_back(d.lines[0]);
             d.lines.push_back(d.lines[0]);
             d.lines[1].unitCode = "e48";
             d.lines[2].unitCode = "E";
         },
         line(2)},
        {"receiver before lines",
         [](Draft& d) {
             d.customer.rfc.clear();
             d.lines.clear();
         },
         M2},
        {"payment before receiver",
         [](Draft& d) {
             d.paymentForm.clear();
             d.customer.rfc.clear();
         },
         M1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft = validDraft();
        c.change(draft);
        // Copied after the change, so the last comparison shows that validation leaves the draft
        // as it was, with nothing trimmed or corrected.
        const Draft before = draft;
        EXPECT_EQ(validated(draft), c.message);
        EXPECT_EQ(draft, before);
    }
}

// Whole bytes are compared, so member order, spacing and number form all count. An absent serie or
// e-mail is left out, not written as null, whereas empty observations stay as an empty string.
TEST(InvoiceDraftTest, JsonInItsOrderWithoutAbsentMembers)
{
    Draft draft = validDraft();
    EXPECT_EQ(writeJsonBytes(draft.toJson()),
              QByteArray(R"({"folio":"ZL-6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f","invoiceDate":"2026-03-14T10:15:00",)"
                         R"("currency":"MXN","paymentForm":"03","paymentMethod":"PUE","expeditionPlace":"06600",)"
                         R"("customer":{"name":"Ñandú & Hijos","rfc":"ÑAH010203AB1","taxRegime":"601","cfdiUse":"G03",)"
                         R"("fiscalAddress":{"postalCode":"06700"}},"lines":[{"description":"Servicio de café",)"
                         R"("quantity":2.5,"unitPriceCents":10000,"productKey":"90101501","unitCode":"E48",)"
                         R"("taxCategoryCode":"IVA16"}],"observations":""})"));
    // With the optional members set, each must land in its own place: serie ahead of folio, email
    // between rfc and taxRegime. The quantity must stay a plain decimal, as 0.000001 is small
    // enough for many number writers to turn it into 1e-06.
    draft.serie = "A";
    draft.customer.email = "ana@correo.mx";
    draft.lines[0].quantity = decimal("0.000001");
    const QByteArray written = writeJsonBytes(draft.toJson());
    EXPECT_TRUE(written.startsWith(R"({"serie":"A","folio":)"));
    EXPECT_TRUE(written.contains(R"("rfc":"ÑAH010203AB1","email":"ana@correo.mx","taxRegime")"));
    EXPECT_TRUE(written.contains(R"("quantity":0.000001,)"));
}

TEST(InvoiceDraftTest, EqualityComparesQuantitiesByValue)
{
    Draft a = validDraft(), b = validDraft();
    b.lines[0].quantity = decimal("2.50");
    EXPECT_EQ(a, b);
    // Both drafts now have two lines and differ only in the second description. A comparison of
    // just the line count or the first line would still call them equal.
    b.lines.push_back(a.lines[0]);
    a.lines.push_back(a.lines[0]);
    b.lines[1].description = "Otro";
    EXPECT_FALSE(a == b);
}

// An amount may be a JSON number or text of digits with an optional plus, and both share the upper
// limit 2^53 - 1. Beyond it a double can't tell neighbouring integers apart: 2^53 + 1 rounds to
// 2^53. For numbers the value counts, not the spelling, so 12.0 reads as 12 while 15.5 is refused.
TEST(InvoiceDraftTest, Cents)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<int64_t> cents;
    };
    const Case cases[] = {
        {"number", "12345", 12345},
        {"digit string", R"("12345")", 12345},
        {"plus sign", R"("+12345")", 12345},
        {"whole number written with a fraction", "12.0", 12},
        {"largest", "9007199254740991", 9007199254740991},
        {"largest as text", R"("9007199254740991")", 9007199254740991},
        {"one past the largest", "9007199254740992", std::nullopt},
        {"one past the largest as text", R"("9007199254740992")", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"negative text", R"("-1")", std::nullopt},
        {"fraction", "15.5", std::nullopt},
        {"text fraction", R"("15.5")", std::nullopt},
        {"text with a space", R"(" 15")", std::nullopt},
        {"empty text", R"("")", std::nullopt},
        {"sign alone", R"("+")", std::nullopt},
        {"null", "null", std::nullopt},
        {"true", "true", std::nullopt},
        {"beyond 64 bits", "99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when reading throws, which is what the nullopt rows expect. The catch also
        // checks the kind, so a refusal for another reason can't pass as the right one.
        std::optional<int64_t> read;
        try {
            read = ZeltoInvoiceCents::fromJson(parseJson(c.json)).value;
        } catch (const ZeltoConnectedInvoiceError& error) {
            EXPECT_EQ(error.kind(), ZeltoConnectedInvoiceError::Case::invalidResponse);
        }
        EXPECT_EQ(read, c.cents);
    }
}

// The hash covers the UTF-8 bytes of the RFC after trimming and upper-casing, ñ included, so
// different spellings of one RFC share a fingerprint. Ñ is not folded to N, which would merge two
// different RFCs.
TEST(InvoiceDraftTest, RFCFingerprint)
{
    const QString expected = QString::fromStdString(ZeltoCrypto::sha256Hex(QByteArray("ÑAH010203AB1")));
    EXPECT_EQ(expected.size(), 64);
    EXPECT_EQ(zeltoInvoiceRFCFingerprint(QStringLiteral("ÑAH010203AB1")), expected);
    EXPECT_EQ(zeltoInvoiceRFCFingerprint(QStringLiteral(" \tñah010203ab1\n")), expected);
    EXPECT_NE(zeltoInvoiceRFCFingerprint(QStringLiteral("NAH010203AB1")), expected);
}

}  // namespace
