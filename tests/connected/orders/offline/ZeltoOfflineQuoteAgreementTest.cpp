/*
 * Prices the same order twice, once by asking the service for a quote and once from a downloaded
 * snapshot of its rules, and compares subtotal and tax to the cent. The first test estimates
 * straight from a snapshot. The second goes through a store on disk that holds both a recorded
 * quote and saved rules, and moves the clock to choose which of them answers. Settings in `taxes`
 * feed both sides, so a test must change them before it quotes or downloads.
 */
#include <gtest/gtest.h>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedOfflineFiscalReads.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "support/FakeClock.h"
#include "support/FakeServiceTaxConfiguration.h"

// The downloaded rules against the service's own tax quote of the same
// orders, both from one configuration at the loopback service.

namespace {

using namespace OfflineSamples;
using namespace std::chrono_literals;

class OfflineQuoteAgreementTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        taxes.useSixteenPercent();
        taxes.install();
    }
    Snapshot downloaded()
    {
        // The lambda holds a bare pointer while `account` keeps ownership; the download is awaited
        // here, so the pointer is not used after this call.
        ZeltoConnectedAccount* signedIn = account.get();
        return ConnectedTest::await(Snapshot::download(
            [signedIn](ZeltoOfflineFiscalRead read) {
                return ZeltoConnectedOfflineFiscalReads::offlineFiscal(*signedIn, std::move(read), owner());
            },
            clock));
    }
    ZeltoConnectedSaleQuote quoted(const std::vector<ZeltoConnectedSaleItem>& items)
    {
        const ZeltoConnectedResponse reply = ConnectedTest::await(ZeltoConnectedSaleRequests::saleQuote(
            *account, ZeltoConnectedSaleWire::quoteRequest(items, std::nullopt, std::nullopt), owner()));
        // An ASSERT cannot be used in a function that returns a value, so another status marks the
        // test as failed and the body is still parsed.
        EXPECT_EQ(reply.status, 200);
        return ZeltoConnectedSaleWire::quote(reply.body, items, std::nullopt, std::nullopt);
    }
    // Carries each line's manual price into its item, so the quote and the estimate start from the
    // same prices.
    static std::vector<ZeltoConnectedSaleItem> itemsOf(const Draft& order)
    {
        std::vector<ZeltoConnectedSaleItem> items;
        for (const Draft::Line& line : order.lines)
            items.push_back(item(line, line.unitPriceOverride));
        return items;
    }

    FakeServiceTaxConfiguration taxes{operations};
    FakeClock clock;
};

TEST_F(OfflineQuoteAgreementTest, TheRulesPriceEveryOrderAsTheServiceQuotesIt)
{
    struct Case {
        const char* name;
        const char* pricing;
        std::vector<std::pair<int64_t, int64_t>> lines;
    };
    // At sixteen percent an inclusive 11'600 splits evenly into 10'000 and 1'600, while tax on a
    // lone 3 cents is 0.48 of a cent and has to be rounded.
    const Case cases[] = {
        {"one inclusive line", "taxInclusive", {{11'600, 1}}},
        {"cents that round", "taxInclusive", {{100, 1}, {333, 3}, {7, 9}}},
        {"added tax", "taxExclusive", {{10'000, 1}, {3, 1}, {5, 2}}},
        {"many lines", "taxExclusive", {{1'999, 7}, {12'345, 2}, {1, 1}, {99'999, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        taxes.settings.set("pricingMode", c.pricing);
        std::vector<Draft::Line> lines;
        int64_t id = 1;
        // Ids restart at 1 for each case and rise by one, so no two lines of an order share an id.
        for (const auto& [price, quantity] : c.lines)
            lines.push_back(line({id++, price}, quantity));
        const Draft made = order(clock, lines);
        const ZeltoConnectedSaleQuote quote = quoted(itemsOf(made));
        const Snapshot::Totals offline = downloaded().estimate(made, itemsOf(made), clock.now());
        EXPECT_EQ(offline.subtotalCents, quote.subtotalCents);
        EXPECT_EQ(offline.taxCents, quote.taxCents);
        // This test sets no manual price, so leaving the items out must give the same totals as
        // passing them.
        EXPECT_EQ(downloaded().estimate(made, std::nullopt, clock.now()), offline);
    }
}

TEST_F(OfflineQuoteAgreementTest, AManualPriceQuotedByTheServiceIsEstimatedWithItsCents)
{
    const ZeltoOfflinePreparationStore store(folder.path() + "/Preparaciones", owner());
    store.saveRules(downloaded());
    Draft manual = order(clock, {line({1, 11'600}), line({2, 500}, 3)});
    manual.lines[0].unitPriceOverride = 9'999;
    const std::vector<ZeltoConnectedSaleItem> items = itemsOf(manual);
    const ZeltoConnectedSaleQuote quote = quoted(items);
    store.record(manual, quote, items, clock.now());

    // Once the quote itself expired, the same configuration downloaded
    // again prices the order with the quoted lines.
    clock.advance(600s);
    store.saveRules(downloaded());
    // The recorded quote is now 901 seconds old and the rules saved in between are 301 seconds
    // old.
    clock.advance(301s);
    const auto estimate = store.estimate(manual, clock.now());
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->usesDownloadedRules, true);
    EXPECT_EQ(estimate->subtotalCents, quote.subtotalCents);
    EXPECT_EQ(estimate->taxCents, quote.taxCents);
    // The manual 9'999 replaces the line's 11'600, and 3 × 500 adds 1'500: 11'499 in all, with no
    // tax put on top.
    EXPECT_EQ(estimate->totalCents, 9'999 + 1'500);
}

}  // namespace
