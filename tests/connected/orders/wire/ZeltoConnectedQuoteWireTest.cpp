/*
 * Checks the quote side of connected orders: which requests can be built and how replies are read.
 * Requests are tested through the path and query pairs they produce, and a bad id, search text or
 * page number throws while the request is being built. Replies go through detail, listPage, page,
 * document and requireDeleted, mostly as small JSON bodies glued together in the tests. Unlike the
 * order readers, quote details and lists report broken JSON and broken rules alike as
 * ZeltoConnectedError. Conversion is tested on records filled in by hand, with a fixed clock.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/orders/wire/ZeltoConnectedQuoteRead.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWrite.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"
#include "support/FakeClock.h"

namespace {

namespace Wire = ZeltoConnectedQuoteWire;
using Read = ZeltoConnectedQuoteRead;
using Write = ZeltoConnectedQuoteWrite;

// A whole quote of branch-1 with one line, `line` standing in for it.
QByteArray quote(const QByteArray& line, const QByteArray& extra = "")
{
    // The pieces are joined as raw text, so `extra` must begin with its own comma and follows the
    // lines inside the data object.
    return R"({"data":{"documentId":"q-1","branch":{"documentId":"branch-1"},"lines":[)" + line + "]" + extra + "}}";
}

// What decoding a one-line quote gives: the line's discount and product,
// or "invalid".
QString lineOutcome(const QByteArray& line)
{
    try {
        // Id and branch match those in the built quote, so a refusal can come from the line alone.
        const auto record = Wire::detail(quote(line), "q-1", "branch-1");
        const ZeltoConnectedQuoteLine& read = record.lines->front();
        // The last part prints as 1 or 0 and tells a line that mentions a product from one that
        // does not: a null product gives "0 - 1", a line without the member "0 - 0".
        return QStringLiteral("%1 %2 %3").arg(read.discount).arg(read.product ? read.product->documentId : "-").arg(read.hasProductField);
    } catch (const ZeltoConnectedError& error) {
        EXPECT_EQ(error.kind(), ZeltoConnectedError::Case::invalidResponse);
        return QStringLiteral("invalid");
    }
}

}  // namespace

// One rule is checked in three places: validID itself, the request that reads a quote and the one
// that rejects it.
TEST(ZeltoConnectedQuoteWire, Identifiers)
{
    struct Case {
        const char* name;
        QString id;
        bool valid;
    };
    // The length limit is 200 bytes. The reserved word is compared with its exact case, so "ALL"
    // passes as an ordinary id.
    const Case cases[] = {
        {"letters, digits, dash, underscore", "Q-1_ab9", true},
        {"all, the service's word for every quote", "all", false},
        {"ALL in capitals", "ALL", true},
        {"200 bytes", QString(200, 'a'), true},
        {"201 bytes", QString(201, 'a'), false},
        {"a slash", "q/1", false},
        {"a space", "q 1", false},
        {"ñ", QString::fromUtf8("peña"), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::validID(c.id), c.valid);
        // Nothing is sent for an id the rule refuses.
        const auto build = [&] { return Read::detail(c.id).request("branch-1"); };
        if (c.valid)
            EXPECT_EQ(build().first, "/api/sales/quotes/" + c.id);
        else
            EXPECT_THROW(build(), ZeltoConnectedError);
        // The write side must refuse the same ids, since the id also names the quote there.
        if (!c.valid) {
            EXPECT_THROW(Write::reject(c.id).request("branch-1"), ZeltoConnectedError);
        }
    }
    // The branch goes through the rule as well: "all" is refused as a branch even when the quote
    // id is good.
    EXPECT_THROW(Read::detail("q-1").request("all"), ZeltoConnectedError);
}

// Quote amounts go up to 2^53 - 1, which is 9007199254740991, far above the 10^12 limit of order
// amounts. Numbers and digit strings share the bound and the same refusal, and null means there is
// no total.
TEST(ZeltoConnectedQuoteWire, MoneyRule)
{
    struct Case {
        const char* name;
        QByteArray total;
        QString expected;  // "invalid", "none" or the cents
    };
    const Case cases[] = {
        {"integer", "150", "150"},
        {"digits", "\"150\"", "150"},
        {"leading zeros", "\"00150\"", "150"},
        {"null", "null", "none"},
        {"largest", "9007199254740991", "9007199254740991"},
        {"largest as text", "\"9007199254740991\"", "9007199254740991"},
        {"one more", "9007199254740992", "invalid"},
        {"one more as text", "\"9007199254740992\"", "invalid"},
        {"plus sign", "\"+150\"", "invalid"},
        {"minus sign", "\"-150\"", "invalid"},
        {"negative number", "-1", "invalid"},
        {"decimal separator", "\"1.50\"", "invalid"},
        {"space", "\"15 0\"", "invalid"},
        {"empty text", "\"\"", "invalid"},
        {"fraction", "150.5", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString got;
        try {
            // The line is a valid one with a price of 1, so just the total decides the outcome.
            const auto record = Wire::detail(quote(R"({"name":"A","qty":1,"unit_price_cents":1})", ",\"total_cents\":" + c.total),
                                             "q-1", "branch-1");
            got = record.total ? QString::number(*record.total) : QStringLiteral("none");
        } catch (const ZeltoConnectedError&) {
            got = QStringLiteral("invalid");
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Covers the line's required members, its discount in cents and where its product id comes from.
TEST(ZeltoConnectedQuoteWire, Lines)
{
    struct Case {
        const char* name;
        QByteArray line;
        QString expected;  // discount, product, hasProductField; or "invalid"
    };
    // The percentage applies to quantity times unit price, so 100 % of 3 at 7 is 21. Halves round
    // away from zero: 12.5 % of 999 is 124.875 and gives 125, and 50 % of 1 is 0.5 and gives 1. A
    // discount of 101 on a gross of 100 is refused. For the product, its own documentId comes
    // first, then the one under data, then productDocumentId. The quantity 2147483648 is 2^31, one
    // more than a signed 32-bit integer holds.
    const Case cases[] = {
        {"plain", R"({"name":"A","qty":2,"unit_price_cents":500})", "0 - 0"},
        {"quantity 0", R"({"name":"A","qty":0,"unit_price_cents":500})", "invalid"},
        {"quantity as text", R"({"name":"A","qty":"2","unit_price_cents":500})", "invalid"},
        {"no unit price", R"({"name":"A","qty":2})", "invalid"},
        {"no name", R"({"qty":2,"unit_price_cents":5})", "invalid"},
        {"12.5 % of 999", R"({"name":"A","qty":1,"unit_price_cents":999,"discount_percent":12.5})", "125 - 0"},
        {"50 % of 1", R"({"name":"A","qty":1,"unit_price_cents":1,"discount_percent":50})", "1 - 0"},
        {"0.5 % of 1", R"({"name":"A","qty":1,"unit_price_cents":1,"discount_percent":0.5})", "0 - 0"},
        // A double gives 34.499999…, the exact half goes away from zero.
        {"1.15 % of 3,000", R"({"name":"A","qty":1,"unit_price_cents":3000,"discount_percent":1.15})", "35 - 0"},
        {"100 %", R"({"name":"A","qty":3,"unit_price_cents":7,"discount_percent":100})", "21 - 0"},
        {"100.5 %", R"({"name":"A","qty":1,"unit_price_cents":7,"discount_percent":100.5})", "invalid"},
        {"negative percent", R"({"name":"A","qty":1,"unit_price_cents":7,"discount_percent":-1})", "invalid"},
        {"percent as text", R"({"name":"A","qty":1,"unit_price_cents":7,"discount_percent":"5"})", "invalid"},
        {"cents win over percent", R"({"name":"A","qty":1,"unit_price_cents":100,"discount_percent":50,"discount_cents":3})", "3 - 0"},
        {"discount over the gross", R"({"name":"A","qty":1,"unit_price_cents":100,"discount_cents":101})", "invalid"},
        {"quantity over 32 bits", R"({"name":"A","qty":2147483648,"unit_price_cents":1})", "invalid"},
        {"product data wins over productDocumentId",
         R"({"name":"A","qty":1,"unit_price_cents":1,"product":{"data":{"documentId":"p-2"}},"productDocumentId":"p-3"})", "0 p-2 1"},
        {"product's own id first", R"({"name":"A","qty":1,"unit_price_cents":1,"product":{"documentId":"p-1","data":{"documentId":"p-2"}}})",
         "0 p-1 1"},
        {"null product", R"({"name":"A","qty":1,"unit_price_cents":1,"product":null})", "0 - 1"},
        {"productDocumentId alone", R"({"name":"A","qty":1,"unit_price_cents":1,"productDocumentId":"p-3"})", "0 p-3 1"},
        {"product all", R"({"name":"A","qty":1,"unit_price_cents":1,"productDocumentId":"all"})", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineOutcome(c.line), c.expected);
    }
}

// The first half shows that missing or blank descriptive members get a replacement text; the
// second half shows which members refuse the whole quote.
TEST(ZeltoConnectedQuoteWire, Records)
{
    const auto record = Wire::detail(
        quote(R"({"name":"A","qty":1,"unit_price_cents":1})",
              R"(,"customer":{"firstName":"  ","lastName":null},"tax_snapshot":"hash","quote_number":" ")"),
        "q-1", "branch-1");
    EXPECT_EQ(record.title, "Cotización");
    EXPECT_EQ(record.statusLabel(), "Estado sin confirmar");
    EXPECT_EQ(record.displayFolio(), "Sin folio");
    // A blank first name and a null last name leave nothing to show, so the general customer's
    // name stands in.
    EXPECT_EQ(record.customer->name(), "Público general");
    EXPECT_FALSE(record.fiscalHash) << "a snapshot of the wrong shape leaves no hash";
    // This record has no status and the call gives no time zone; conversion is refused instead of
    // throwing.
    EXPECT_FALSE(record.allowsConversion(std::nullopt, QDateTime::currentDateTimeUtc()));

    struct Case {
        const char* name;
        QByteArray body;
    };
    // Identity is strict where text is lenient: a missing branch is refused just like a different
    // one, and a blank number on a linked order fails the quote although a blank quote_number does
    // not.
    const Case refused[] = {
        {"another id", R"({"data":{"documentId":"q-2","branch":{"documentId":"branch-1"},"lines":[]}})"},
        {"another branch", R"({"data":{"documentId":"q-1","branch":{"documentId":"branch-2"},"lines":[]}})"},
        {"no branch", R"({"data":{"documentId":"q-1","lines":[]}})"},
        {"no lines", R"({"data":{"documentId":"q-1","branch":{"documentId":"branch-1"}}})"},
        {"a blank linked order number",
         R"({"data":{"documentId":"q-1","branch":{"documentId":"branch-1"},"lines":[],"converted_order":{"documentId":"o-1","order_number":" "}}})"},
        {"not JSON", "{"},
        {"no envelope", R"({"documentId":"q-1"})"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Wire::detail(c.body, "q-1", "branch-1"), ZeltoConnectedError);
    }
    // An empty list of lines is accepted, while a quote with no lines member was refused above.
    EXPECT_EQ(Wire::detail(R"({"data":{"documentId":"q-1","branch":{"documentId":"branch-1"},"lines":[]}})", "q-1", "branch-1").lines->size(), 0u);
}

// Takes the calendar day as it is written. 23:30 on 31 March at -06:00 is already 1 April in UTC,
// yet the day stays 2025-03-31, so converting to UTC first would break this.
TEST(ZeltoConnectedQuoteWire, CanonicalDay)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> day;
    };
    // The day must exist and have the exact year-month-day form with ASCII digits; anything else
    // gives no day rather than a guess.
    const Case cases[] = {
        {"a day", "2025-03-01", "2025-03-01"},
        {"a time after it, offset not applied", "2025-03-31T23:30:00-06:00", "2025-03-31"},
        {"February 30", "2025-02-30", std::nullopt},
        {"month 13", "2025-13-01", std::nullopt},
        {"no leading zeros", "2025-3-1", std::nullopt},
        {"day first with slashes", "01/03/2025", std::nullopt},
        {"too short", "2025-03-0", std::nullopt},
        {"arabic-indic digits", QString::fromUtf8("٢٠٢٥-03-01"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::canonicalDay(c.text), c.day);
    }
}

// Looks at the query pairs of a list request: the day range, the search text and the page.
TEST(ZeltoConnectedQuoteWire, ListPairs)
{
    const QDateTime march15(QDate(2025, 3, 15), QTime(12, 0), QTimeZone::utc());
    const auto pairs = [](const Read& read) { return read.request("branch-1").second; };
    // Returns nothing for an absent name, so a filter that was left out differs from one sent with
    // an empty value.
    const auto value = [](const ZeltoConnectedQuery& query, const QString& name) -> std::optional<QString> {
        for (const auto& item : query)
            if (item.first == name)
                return item.second;
        return std::nullopt;
    };
    // Midnight in Mexico City is 06:00 UTC on this date, so the day runs from 06:00 on the 15th up
    // to, but not including, 06:00 on the 16th. An unknown zone must give the same range instead
    // of failing.
    for (const char* zone : {"America/Mexico_City", "Nowhere/Atlantis"}) {
        SCOPED_TRACE(zone);
        const auto query = pairs(Read::list("", march15, 1, QString::fromLatin1(zone)));
        EXPECT_EQ(value(query, "filters[createdAt][$gte]"), "2025-03-15T06:00:00.000Z");
        EXPECT_EQ(value(query, "filters[createdAt][$lt]"), "2025-03-16T06:00:00.000Z");
    }
    // A search of spaces alone is trimmed away and adds no filter.
    EXPECT_FALSE(value(pairs(Read::list("   ", std::nullopt, 1, std::nullopt)), "filters[$or][0][quote_number][$containsi]"));
    // 240 bytes of accented letters (two bytes each) pass trimmed; 241 do not.
    const QString accented = QString(120, QChar(0xE9));
    // With its two outer spaces the text is 242 bytes, so this passes only if trimming comes
    // before the length check. The same text goes into the filters on number and title.
    EXPECT_EQ(value(pairs(Read::list(" " + accented + " ", std::nullopt, 1, std::nullopt)), "filters[$or][1][title][$containsi]"),
              accented);
    // Adding one letter makes 241 bytes but just 121 characters, which shows that the limit counts
    // bytes.
    EXPECT_THROW(Read::list(accented + "a", std::nullopt, 1, std::nullopt).request("branch-1"), ZeltoConnectedError);
    // Pages run from 1 to 500; both neighbours of that range are refused and 500 itself is sent as
    // it is.
    EXPECT_THROW(Read::list("", std::nullopt, 0, std::nullopt).request("branch-1"), ZeltoConnectedError);
    EXPECT_THROW(Read::list("", std::nullopt, 501, std::nullopt).request("branch-1"), ZeltoConnectedError);
    EXPECT_EQ(value(pairs(Read::list("", std::nullopt, 500, std::nullopt)), "pagination[page]"), "500");
}

// A list page is accepted or refused as a whole, so one row with a wrong branch, a repeated id or
// a bad line fails all of it.
TEST(ZeltoConnectedQuoteWire, ListPageChecks)
{
    // The branch defaults to the one requested, so a case names it just to make it wrong.
    const auto row = [](const QString& id, const char* branch = "branch-1") {
        return QStringLiteral(R"({"documentId":"%1","quote_status":"draft","branch":{"documentId":"%2"}})").arg(id, branch).toUtf8();
    };
    // Gives each row its own id, q-0, q-1 and so on, so that the 26-row case fails for its size
    // and not for a repeated quote.
    const auto rows = [&](int count) {
        QByteArrayList list;
        for (int i = 0; i < count; ++i)
            list << row(QStringLiteral("q-%1").arg(i));
        return list.join(',');
    };
    struct Case {
        const char* name;
        QByteArray body;
        bool accepted;
    };
    // Missing pagination is accepted, but pagination that names another page than the one asked
    // for is not.
    const Case cases[] = {
        {"25 quotes", "{\"data\":[" + rows(25) + "]}", true},
        {"26 quotes", "{\"data\":[" + rows(26) + "]}", false},
        {"no pagination", "{\"data\":[" + rows(1) + "]}", true},
        {"page 2 for page 1", "{\"data\":[],\"meta\":{\"pagination\":{\"page\":2,\"pageCount\":3}}}", false},
        {"a quote twice", "{\"data\":[" + row("q-1") + "," + row("q-1") + "]}", false},
        {"another branch", "{\"data\":[" + row("q-1", "branch-2") + "]}", false},
        {"no branch", R"({"data":[{"documentId":"q-1"}]})", false},
        {"a bad line fails the page",
         R"({"data":[{"documentId":"q-1","branch":{"documentId":"branch-1"},"lines":[{"name":"A","qty":0,"unit_price_cents":1}]}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted)
            EXPECT_NO_THROW(Wire::listPage(c.body, 1, "branch-1"));
        else
            EXPECT_THROW(Wire::listPage(c.body, 1, "branch-1"), ZeltoConnectedError);
    }
    // A page count of 0 still reads as one page, so an empty list has a page to stand on.
    EXPECT_EQ(Wire::page(R"({"data":[],"meta":{"pagination":{"pageCount":0}}})").pages(), 1);
    EXPECT_EQ(Wire::page(R"({"data":[],"meta":{"pagination":{"page":1,"pageCount":4}}})").pages(), 4);
}

// The validity day is included: the quote can be converted on that day and no longer on the next,
// with the day taken in the branch's zone.
TEST(ZeltoConnectedQuoteWire, AllowsConversion)
{
    // 05:00 UTC on 15 March 2025 is still the 14th in Mexico City.
    FakeClock clock(QDateTime(QDate(2025, 3, 15), QTime(5, 0), QTimeZone::utc()));
    struct Case {
        const char* name;
        QString status;
        std::optional<QString> validity;
        bool linked;
        bool allowed;
    };
    // At this clock it is 23:00 on the 14th in the branch, so a validity of 2025-03-14 still
    // holds, although the UTC date is past it. "14/03/2025" names the same day but cannot be read,
    // and that refuses conversion rather than counting as no validity.
    const Case cases[] = {
        {"draft without validity", "draft", std::nullopt, false, true},
        {"valid until today in the branch zone", "sent", "2025-03-14", false, true},
        {"valid until yesterday", "accepted", "2025-03-13", false, false},
        {"validity day first", "draft", "14/03/2025", false, false},
        {"rejected", "rejected", std::nullopt, false, false},
        {"linked to an order", "draft", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedQuoteRecord record;
        record.status = c.status;
        record.validity = c.validity;
        // The status is still draft here, so the link to an order is what blocks a second
        // conversion.
        if (c.linked)
            record.linkedOrder = ZeltoConnectedQuoteLinkedOrder{"o-1", "F-1", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(record.allowsConversion(QStringLiteral("America/Mexico_City"), clock.now()), c.allowed);
    }
}

// Both readers are run through one outcome function, so that their results and their two kinds of
// error can be compared as text.
TEST(ZeltoConnectedQuoteWire, DocumentAndDeletionReplies)
{
    // What a reply reads as: the document's title, name and size, "deleted",
    // or the refusal.
    const auto outcome = [](const std::function<QString()>& read) {
        try {
            return read();
        } catch (const ZeltoConnectedError& error) {
            // Returns the message itself, so a case expects a particular error and not just any
            // refusal.
            return error.description();
        } catch (const JsonError&) {
            return QStringLiteral("unread");
        }
    };
    // Returns a function instead of a result, because the reading has to happen later inside the
    // outcome function's try. The body is captured by copy, as the parameter is gone by then.
    const auto document = [](QByteArray body) {
        return [body] {
            const ZeltoConnectedReplyDocument read = Wire::document(body);
            // The size is that of the decoded bytes: eight Base64 characters with one padding sign
            // give 5.
            return QStringLiteral("%1 %2 %3").arg(read.title, read.fileName, QString::number(read.bytes.size()));
        };
    };
    const auto deletion = [](QByteArray body) {
        return [body] {
            // Has no result to look at; reaching the next line means that the deletion was
            // confirmed.
            Wire::requireDeleted(body);
            return QStringLiteral("deleted");
        };
    };
    // Taken from the error itself, so rewording the message does not break the cases.
    const QString invalid = ZeltoConnectedError::invalidResponse().description();
    struct Case {
        const char* name;
        std::function<QString()> read;
        QString expected;
    };
    // Base64 is read strictly, so a line break or missing padding is an invalid response, while a
    // missing file name or a body of the wrong shape is a reader error. A deletion counts just
    // when ok is true; false, a missing member and a body that is not JSON all give the invalid
    // response.
    const Case cases[] = {
        {"a titled document", document(R"({"base64":"JVBERi0=","fileName":"c.pdf","title":"Cotización"})"),
         QString::fromUtf8("Cotización c.pdf 5")},
        {"no title", document(R"({"base64":"JVBERi0=","fileName":"c.pdf","title":null})"), "Comprobante c.pdf 5"},
        {"Base64 with a line break", document(R"({"base64":"JVBE\nRi0=","fileName":"c.pdf"})"), invalid},
        {"Base64 without its padding", document(R"({"base64":"JVBERi0","fileName":"c.pdf"})"), invalid},
        {"no file name", document(R"({"base64":"JVBERi0="})"), "unread"},
        {"an array", document("[]"), "unread"},
        {"deleted", deletion(R"({"ok":true})"), "deleted"},
        {"not deleted", deletion(R"({"ok":false})"), invalid},
        {"no answer", deletion("{}"), invalid},
        {"not JSON", deletion("ok"), invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.read), c.expected);
    }
}
