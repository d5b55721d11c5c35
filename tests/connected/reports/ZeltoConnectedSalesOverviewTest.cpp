/*
 * Checks that a sales summary is read without loss and that a malformed or foreign one is refused.
 * A helper assembles the JSON reply from parts, so a case can replace the part it is about and
 * keep the usual rest. Replies go through decode and then validate against one scope, and a
 * refusal at either step must surface as the same invalid-response sentence.
 */
#include <gtest/gtest.h>

#include "connected/reports/ZeltoConnectedSalesOverview.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

// The usual reply names the same tenant and branch as this scope, which is what validate needs to
// accept it.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

// A summary of branch-1; an empty part takes its usual value.
QByteArray overview(QByteArray metrics = {}, QByteArray trends = {}, QByteArray products = {},
                    QByteArray branch = {}, QByteArray fromUtc = {})
{
    // Fills the by-value parameters in place. Since an empty part means the usual value, a JSON
    // null has to be passed as the text "null".
    const auto or_ = [](QByteArray& part, const char* usual) {
        if (part.isEmpty())
            part = usual;
    };
    or_(metrics, R"({"paidOrders":3,"revenueCents":4500,"avgTicketCents":1500,"receivablesCents":200})");
    or_(trends, R"({"revenuePct":-0.05})");
    or_(products, R"([{"name":"Café","sku":null,"qty":2.5,"revenueCents":7500}])");
    or_(branch, "branch-1");
    or_(fromUtc, "2026-03-01T06:00:00.000Z");
    return R"({"data":{"period":{"fromUtc":")" + fromUtc + R"(","toUtc":"2026-03-15T06:00:00Z"},"metrics":)" + metrics
           + R"(,"trends":)" + trends + R"(,"topProducts":)" + products
           + R"(},"meta":{"tenantId":"tenant-1","branchDocumentId":")" + branch
           + R"(","timezone":"America/Mexico_City","locale":"es_MX","currencyCode":"MXN",)"
             R"("permissions":{"canViewSensitiveData":true},"sectionErrors":[{"section":"trends"}]}})";
}

TEST(ZeltoConnectedSalesOverviewTest, ReadsTheSummaryExactly)
{
    const ZeltoConnectedSalesOverview read = ZeltoConnectedSalesOverview::decode(overview());
    ASSERT_TRUE(read.data.metrics);
    EXPECT_EQ(read.data.metrics->revenueCents, 4500);
    ASSERT_EQ(read.data.topProducts.size(), 1u);
    // The reply says 2.5 and the expectation 2.50: quantities compare by value, not by number of
    // decimals.
    EXPECT_EQ(read.data.topProducts[0].qty, *ZeltoDecimal::parse("2.50"));
    EXPECT_EQ(read.data.topProducts[0].sku, std::nullopt);
    ASSERT_TRUE(read.data.trends && read.data.trends->revenuePct);
    EXPECT_EQ(read.data.trends->revenuePct->toString(), "-0.05");
    // A section can be listed as failed while its value is still present, as trends is here, so
    // callers must ask failed() and not infer it from a missing value.
    EXPECT_TRUE(read.failed(QStringLiteral("trends")));
    EXPECT_FALSE(read.failed(QStringLiteral("metrics")));
    EXPECT_NO_THROW(read.validate(kScope));
    // Without metrics and trends it is still a summary.
    EXPECT_NO_THROW(ZeltoConnectedSalesOverview::decode(overview("null", "null")).validate(kScope));
}

TEST(ZeltoConnectedSalesOverviewTest, RefusesWhatIsNotThisBranchsSummary)
{
    struct Case {
        const char* name;
        QByteArray reply;
    };
    // Zero is not tested here, only values below it: -1 cents and a quantity of -0.5. Amounts in
    // cents must be whole, so 45.5 is refused, and a quantity must be a JSON number, so "1" in
    // quotes is refused too.
    const Case cases[] = {
        {"another branch", overview({}, {}, {}, "branch-2")},
        {"a period of a day only", overview({}, {}, {}, "branch-1", "2026-03-01")},
        {"negative receivables",
         overview(R"({"paidOrders":3,"revenueCents":4500,"avgTicketCents":1500,"receivablesCents":-1})")},
        {"negative quantity", overview({}, {}, R"([{"name":"Café","qty":-0.5,"revenueCents":1}])")},
        {"negative product amount", overview({}, {}, R"([{"name":"Café","qty":1,"revenueCents":-1}])")},
        {"a fraction of cents", overview(R"({"paidOrders":3,"revenueCents":45.5,"avgTicketCents":1,"receivablesCents":1})")},
        {"a text quantity", overview({}, {}, R"([{"name":"Café","qty":"1","revenueCents":1}])")},
        {"no products key", QByteArray(overview()).replace("\"topProducts\"", "\"products\"")},
        {"not JSON", "{\"data\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& reply = c.reply;
        try {
            // Both steps stand in one expression, so the test leaves open which of them refuses a
            // case.
            ZeltoConnectedSalesOverview::decode(reply).validate(kScope);
            ADD_FAILURE() << "accepted";
        } catch (const ZeltoConnectedError& error) {
            // The shared sentence, never the reader's own words.
            EXPECT_EQ(error.description(), ZeltoConnectedError::invalidResponse().description());
        }
    }
}

}  // namespace
