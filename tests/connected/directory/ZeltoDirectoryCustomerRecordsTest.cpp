/*
 * Tests the customer, quote and article records on their own, from JSON text to objects and from a
 * draft to the body sent, with no service involved. Decoding throws on a value of the wrong type,
 * while isValid judges a record that decoded but may not belong to the branch or may be out of
 * range. A draft is turned into a body by payload and later compared with the returned record by
 * matches; both take the same two role flags, so a field that was not sent is not compared.
 */
#include <gtest/gtest.h>

#include "connected/directory/ZeltoDirectoryCustomerDraft.h"
#include "connected/directory/ZeltoDirectoryCustomerQuotes.h"
#include "connected/directory/ZeltoDirectoryProductConfirmation.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"

namespace {

using ZeltoConnectedJson::fromJson;

ZeltoDirectoryCustomer customer(const char* json)
{
    return fromJson<ZeltoDirectoryCustomer>(parseJson(json));
}

// Gives the text of a refusal, or an empty string when the body finishes. Only ZeltoError is
// caught; another exception passes through and fails the test.
QString refusal(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoError& error) {
        return error.description();
    }
    return {};
}

TEST(DirectoryCustomerRecords, ValidityForABranch)
{
    struct Case {
        const char* name;
        const char* json;
        bool valid;
    };
    // These rows all decode, so a false comes from isValid alone. The branch must be present and
    // equal to the one asked for, a name needs more than spaces, and the upper limit is inclusive:
    // 10^12 passes and 10^12 + 1 does not.
    const Case cases[] = {
        {"plain", R"({"documentId":"c-1","name":"Ana","branch":{"documentId":"b-1"}})", true},
        {"a name of spaces", R"({"documentId":"c-1","name":"  ","branch":{"documentId":"b-1"}})", false},
        {"no branch", R"({"documentId":"c-1","name":"Ana"})", false},
        {"another branch", R"({"documentId":"c-1","name":"Ana","branch":{"documentId":"b-2"}})", false},
        {"a balance of -1", R"({"documentId":"c-1","name":"Ana","branch":{"documentId":"b-1"},"credit_balance":-1})", false},
        {"a limit of 10^12", R"({"documentId":"c-1","name":"Ana","branch":{"documentId":"b-1"},"credit_limit":1000000000000})", true},
        {"a limit of 10^12 + 1", R"({"documentId":"c-1","name":"Ana","branch":{"documentId":"b-1"},"credit_limit":1000000000001})", false},
        {"an id with a slash", R"({"documentId":"c/1","name":"Ana","branch":{"documentId":"b-1"}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(customer(c.json).isValid("b-1"), c.valid);
    }
    // Amounts sent as text are not converted: "100" stops the decoding, so no record exists to be
    // judged by isValid.
    EXPECT_THROW(customer(R"({"documentId":"c-1","name":"Ana","credit_limit":"100"})"), JsonError);
    EXPECT_FALSE(customer(R"({"documentId":"c-1","name":"Ana","tax_exempt":null})").tax_exempt);
    const auto withOrder = customer(
        R"({"documentId":"c-1","name":"Ana","orders":[{"documentId":"o-1","order_number":"A1","order_status":"paid","total":1234.567,"createdAt":"x"}]})");
    EXPECT_EQ(withOrder.orders->front().total.toString(), "1234.567") << "kept exactly, not rounded to cents";
    EXPECT_THROW(
        customer(R"({"documentId":"c-1","name":"Ana","orders":[{"documentId":"o-1","order_number":"A1","order_status":"paid","total":"12","createdAt":"x"}]})"),
        JsonError);
    // Having a credit limit is what turns credit on here; without the key creditEnabled is false.
    // The conversion does not check the record first, as these customers have no branch and
    // isValid would refuse them.
    const auto checkout = customer(R"({"documentId":"c-1","name":"Ana","credit_limit":250000})").checkoutCustomer();
    EXPECT_EQ(checkout, (ZeltoConnectedCheckoutCustomer{"c-1", "Ana", true, 250000, 0}));
    EXPECT_FALSE(customer(R"({"documentId":"c-1","name":"Ana"})").checkoutCustomer().creditEnabled);
}

TEST(DirectoryCustomerRecords, QuoteNumbersReadFromTextOrIntegers)
{
    // Both forms of a quote number end as the same text, so 1042 and "1042" compare equal, and a
    // negative one keeps its sign. Amounts in cents must be whole, so 12.5 throws, as does a
    // boolean number. Without page data the list counts as one page.
    const auto quotes = fromJson<ZeltoDirectoryCustomerQuotes>(parseJson(
        R"({"data":[{"documentId":"q-1","quote_number":1042},{"documentId":"q-2","quote_number":"1042"},{"documentId":"q-3","quote_number":-5}]})"));
    EXPECT_EQ(quotes.data[0].quote_number->value, "1042");
    EXPECT_EQ(quotes.data[1].quote_number->value, "1042");
    EXPECT_EQ(quotes.data[2].quote_number->value, "-5");
    EXPECT_EQ(quotes.pageCount(), 1);
    EXPECT_THROW(fromJson<ZeltoDirectoryCustomerQuotes>(parseJson(R"({"data":[{"documentId":"q-1","total_cents":12.5}]})")),
                 JsonError);
    EXPECT_THROW(fromJson<ZeltoDirectoryCustomerQuotes>(parseJson(R"({"data":[{"documentId":"q-1","quote_number":true}]})")),
                 JsonError);
}

TEST(DirectoryCustomerRecords, DraftsStartFromTheCustomer)
{
    const ZeltoDirectoryCustomerDraft empty{std::nullopt};
    EXPECT_EQ(empty.fiscalType, "consumer");
    EXPECT_TRUE(empty.creditLimit.isEmpty());
    // A record without a limit gives "0.00", whereas a draft made from no customer leaves the
    // field empty. The type "Business" is not taken over as it stands but falls back to consumer.
    const ZeltoDirectoryCustomerDraft fromRecord{customer(R"({"documentId":"c-1","name":"Ana","tax_customer_type":"Business"})")};
    EXPECT_EQ(fromRecord.creditLimit, "0.00");
    EXPECT_EQ(fromRecord.fiscalType, "consumer");
}

// What goes out, by the two role flags: keys and refusals in their order.
TEST(DirectoryCustomerRecords, PayloadsFollowTheRoleFlags)
{
    const QString names = QStringLiteral("Captura el nombre y los apellidos. Cada campo admite hasta 255 caracteres.");
    const QString credit = QStringLiteral("Revisa el límite de crédito.");
    const QString mail = QStringLiteral("Revisa el correo electrónico.");
    struct Case {
        const char* name;
        std::function<void(ZeltoDirectoryCustomerDraft&)> change;
        bool canSetCredit;
        bool canSetTax;
        QString refused;
        // Text starting with a brace is the whole expected body, byte for byte and so in key
        // order. Other text is a fragment to be found in it, and an empty one leaves only the key
        // checks at the end of the loop.
        const char* sent;
    };
    // An empty limit goes out as 0, but spaces alone are refused. A limit of "x" passes when the
    // role does not send the key, since it is then not read. With both the surname and the mail
    // wrong, the name is reported first.
    const Case cases[] = {
        {"names only, no flags", [](auto&) {}, false, false, {},
         R"({"firstName":"Ana","lastName":"Ruiz","email":"","phone":"","whatsapp":"","branch":"b-1","address":{"street":"","city":"","state":"","postal_code":"","country":""}})"},
        {"empty limit", [](auto&) {}, true, false, {}, "creditLimit:0"},
        {"1500", [](auto& d) { d.creditLimit = "1500"; }, true, false, {}, "creditLimit:1500"},
        {"1500.5", [](auto& d) { d.creditLimit = "1500.5"; }, true, false, {}, "creditLimit:1500.5"},
        {"1.50", [](auto& d) { d.creditLimit = "1.50"; }, true, false, {}, "creditLimit:1.5"},
        {"a thousands comma", [](auto& d) { d.creditLimit = "1,500"; }, true, false, credit, ""},
        {"three decimals", [](auto& d) { d.creditLimit = "1.505"; }, true, false, credit, ""},
        {"spaces only", [](auto& d) { d.creditLimit = "   "; }, true, false, credit, ""},
        {"unparsable without the flag", [](auto& d) { d.creditLimit = "x"; }, false, false, {}, ""},
        {"tax keys", [](auto& d) { d.taxExempt = true; }, false, true, {}, "tax_exempt:true"},
        {"no surname", [](auto& d) { d.lastName = " "; d.email = "x"; }, true, true, names, ""},
        {"a surname of 255", [](auto& d) { d.lastName = QString(255, QLatin1Char('r')); }, false, false, {}, ""},
        {"a surname of 256", [](auto& d) { d.lastName = QString(256, QLatin1Char('r')); }, false, false, names, ""},
        {"a city of 256", [](auto& d) { d.city = QString(256, QLatin1Char('c')); }, false, false, names, ""},
        {"a mail without a dot", [](auto& d) { d.email = "ana@correo"; }, false, false, mail, ""},
        {"first name trimmed", [](auto& d) { d.firstName = "  Ana "; }, false, false, {}, "\"firstName\":\"Ana\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDirectoryCustomerDraft draft;
        draft.firstName = "Ana";
        draft.lastName = "Ruiz";
        c.change(draft);
        // Kept to show that payload leaves the draft alone, even when it refuses: trimming a name
        // affects only what is sent, not what the operator typed.
        const ZeltoDirectoryCustomerDraft before = draft;
        QByteArray body;
        EXPECT_EQ(refusal([&] { body = draft.payload("b-1", c.canSetCredit, c.canSetTax); }), c.refused);
        EXPECT_EQ(draft, before);
        if (!c.refused.isEmpty())
            continue;
        // Quotation marks are removed from both sides so that the fragments in the table can be
        // written without them, as in creditLimit:1500.
        const QString text = QString::fromUtf8(body).remove(QLatin1Char('"'));
        const QString wanted = QString::fromUtf8(c.sent).remove(QLatin1Char('"'));
        if (QByteArray(c.sent).startsWith('{'))
            EXPECT_EQ(body, QByteArray(c.sent));
        else
            EXPECT_TRUE(text.contains(wanted)) << body.constData();
        EXPECT_EQ(body.contains("creditLimit"), c.canSetCredit);
        EXPECT_EQ(body.contains("tax_customer_type"), c.canSetTax);
    }
}

TEST(DirectoryCustomerRecords, ReadBacksCompareAsSent)
{
    ZeltoDirectoryCustomerDraft draft;
    draft.firstName = "Ana";
    draft.lastName = "Ruiz";
    draft.phone = "55 1234 5678";
    struct Case {
        const char* name;
        const char* json;
        bool matches;
    };
    // Phones are compared by their digits without leading zeros, so 055 1234 5678 equals 55 1234
    // 5678, but a country code of 52 adds digits and fails. A null e-mail equals an empty one; a
    // null first name does not equal a filled one. Accents count in a surname.
    const Case cases[] = {
        {"as sent", R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruiz","phone":"55-1234-5678"})", true},
        {"e-mail null", R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruiz","email":null,"phone":"(55) 1234 5678"})", true},
        {"first name null", R"({"documentId":"c","name":"A","firstName":null,"lastName":"Ruiz","phone":"5512345678"})", false},
        {"with the country code", R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruiz","phone":"+52 55 1234 5678"})", false},
        {"a leading zero", R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruiz","phone":"055 1234 5678"})", true},
        {"another surname", R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruíz","phone":"5512345678"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(draft.matches(customer(c.json), false, false), c.matches);
    }
    // Of these 22 digits only the last 15 are kept, so 1234 is lost along with the zeros before
    // it.
    EXPECT_EQ(ZeltoDirectoryCustomerDraft::phoneNumber("0001234567890123456789"), "567890123456789");
    // The credit limit is compared only when it was sent.
    const auto limited = customer(R"({"documentId":"c","name":"A","firstName":"Ana","lastName":"Ruiz","phone":"5512345678","credit_limit":100})");
    EXPECT_TRUE(draft.matches(limited, false, false));
    // The draft's empty limit stands for 0, which differs from the 100 in the record once the flag
    // asks for the comparison.
    EXPECT_FALSE(draft.matches(limited, true, false));
    EXPECT_FALSE(draft.matches(limited, false, true)) << "no fiscal type came back";
}

TEST(DirectoryCustomerRecords, ArticleConfirmations)
{
    const auto product = fromJson<ZeltoConnectedProduct>(parseJson(
        R"({"documentId":"p-1","name":"Café","sku":"CAF","price":12.5,"stock":0,"kind":"product","trackStock":true,"isGlobal":true,"taxCategoryCode":"iva16","subcategoryDocumentId":"s-1","imageIds":[1,2]})"));
    // The expected price is in cents, so 1250 matches the 12.5 in the record.
    ZeltoDirectoryProductConfirmation confirmation{"Café", "CAF", 1250, ZeltoConnectedProduct::Kind::product, true, "s-1",
                                                   "IVA16", "", {1, 2}};
    EXPECT_TRUE(confirmation.matches(product)) << "the tax code compares without letter case";
    confirmation.images = {2, 1};
    EXPECT_FALSE(confirmation.matches(product));
    // Puts the image order back first, so that the subcategory is the only difference left to
    // fail.
    confirmation.images = {1, 2};
    confirmation.subcategory = "s-2";
    EXPECT_FALSE(confirmation.matches(product));
}

}  // namespace
