/*
 * Follows a sale from the create body to the read-back of the stored order. request() builds a
 * body and parses it into the intent, order() plays the service's answer, and verified() tells
 * whether receipt() accepts that answer for the kept quote, the intent and any terminal evidence.
 * These helpers share one cart, one hash, the order id "ord-1" and one idempotency key, so the
 * unchanged pieces match and each test alters what it wants to see refused. The replies to
 * creating and looking up an order are checked separately, because they fail in different ways.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using WireError = ZeltoConnectedSaleWireError;
using Method = ZeltoConnectedSalePaymentMethod;

const QString kHash(64, 'c');

// The subtotal stays at 1000 and the tax takes up the rest, so the default is 1000 + 160 = 1160.
// The single line repeats these amounts and has to agree with items().
ZeltoConnectedSaleQuote quote(int64_t total = 1160)
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = 1000;
    quote.taxCents = total - 1000;
    quote.totalCents = total;
    quote.quoteHash = kHash;
    quote.lines = {{7, 1000, total - 1000, total, std::nullopt}};
    return quote;
}

std::vector<ZeltoConnectedSaleItem> items()
{
    return {{7, "CAF", "Café", 1000, 1, "standard", {}, {}}};
}

// The intent is parsed from the body's bytes instead of being filled in by hand, so the receipt
// tests compare an order with what would really be sent. The terminal amount has to equal the card
// part, or createRequest() throws before there is an intent.
ZeltoConnectedSaleCreateRequest request(ZeltoConnectedSalePaymentInput payment, int64_t terminal = 0)
{
    const QByteArray body = ZeltoConnectedSaleWire::createRequest(
        {.items = items(), .quote = quote(), .payment = payment, .terminalCardCents = terminal, .idempotencyKey = "zelto:key-0001"});
    return ZeltoConnectedSaleWire::intent(body, false);
}

// The read-back of a 1160 cents order paid in cash, made under the key of
// request(), with `changes` set on its "data".
QByteArray order(const char* changes = "{}")
{
    JsonValue data = parseJson(std::string_view(
        R"({"documentId":"ord-1","order_number":"A-17","order_status":"complete","subtotal":1000,"tax":"160","total":1160,)"
        R"("paid":1160,"remaining_cents":0,"tax_snapshot":{"context":{"quoteHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"}},)"
        R"("payments":[{"payment_method":"cash","payment_status":"complete","amount":"1160","purpose":"checkout"}],)"
        R"("date":"2026-03-01T18:30:00.250Z","idempotencyKey":"zelto:key-0001"})"));
    // As the keys are set on "data" whole, a changed "payments" or "tax_snapshot" replaces the
    // default one completely, including its purpose or hash.
    const JsonValue set = parseJson(std::string_view(changes));
    for (const auto& [key, value] : set.object())
        data.set(key, value);
    return writeJsonBytes(JsonValue(JsonValue::Object{{"data", std::move(data)}}));
}

// A refusal counts only as unverifiedReceipt; any other kind of wire error returns false but also
// fails the test. Other exceptions, such as JsonError, are not caught. The order asked for is
// "ord-1" throughout, so a reply with another documentId is a mismatch.
bool verified(const QByteArray& bytes, const std::optional<ZeltoConnectedSaleCreateRequest>& intent,
              const std::optional<ZeltoConnectedSaleTerminalEvidence>& terminal = {},
              const ZeltoConnectedSaleQuote& kept = quote())
{
    try {
        ZeltoConnectedSaleWire::receipt(bytes, "ord-1", kept, intent, terminal);
        return true;
    } catch (const WireError& error) {
        EXPECT_EQ(error.kind(), WireError::Case::unverifiedReceipt);
        return false;
    }
}

TEST(ZeltoConnectedSaleReceipt, CreateBodiesFromTheQuoteAndPayment)
{
    const auto part = [](Method method, int64_t cents, std::optional<QString> reference = {}) {
        return ZeltoConnectedSalePaymentPart{method, cents, std::nullopt, reference, std::nullopt};
    };
    // Payment amounts leave in currency units while line prices and the expected total stay in
    // cents: 160 becomes 1.6 and 1000 becomes 10, next to "price":1000. The card reference is
    // trimmed before it is sent, and its slash escaped.
    const auto bytes = ZeltoConnectedSaleWire::createRequest(
        {.items = items(), .quote = quote(), .payment = {{part(Method::cash, 160), part(Method::card, 1000, QString(" AUTH/9 "))}, {}, false},
         .notes = "sin azúcar", .idempotencyKey = "zelto:key-0001"});
    EXPECT_EQ(bytes.toStdString(),
              R"({"allowOutOfStock":false,"cod":false,"expectedQuoteHash":")" + kHash.toStdString()
                  + R"(","expectedTotalCents":1160,"idempotencyKey":"zelto:key-0001","lines":[{"id":7,"name":"Café","price":1000,"qty":1,"sku":"CAF","taxCategory":"standard"}],)"
                    R"("notes":"sin azúcar","payments":[{"amount":1.6,"method":"cash"},{"amount":10,"confirmed":true,"method":"card","transactionId":"AUTH\/9"}]})");
    // A terminal charges the card part: no card row is sent.
    EXPECT_EQ(request({{part(Method::cash, 160), part(Method::card, 1000)}, {}, false}, 1000).payments.size(), 1u);

    struct Case {
        const char* name;
        ZeltoConnectedSalePaymentInput payment;
        int64_t terminal;
        WireError::Case failure;
    };
    // A reference is measured after trimming, so " AB " counts as two characters and is too short.
    // In the terminal row 1000 does not equal the card's 1160; the missing reference would be fine
    // there, since a terminal sale has none yet.
    const Case cases[] = {
        {"a card without reference", {{part(Method::card, 1160)}, {}, false}, 0, WireError::Case::invalidPayment},
        {"a reference of two characters", {{part(Method::card, 1160, QString(" AB "))}, {}, false}, 0, WireError::Case::invalidPayment},
        {"a terminal amount that is not the card's", {{part(Method::card, 1160)}, {}, false}, 1000, WireError::Case::invalidPayment},
        {"short without delivery", {{part(Method::cash, 1000)}, {}, false}, 0, WireError::Case::invalidPayment},
    };
    for (const auto& c : cases) {
        try {
            ZeltoConnectedSaleWire::createRequest(
                {.items = items(), .quote = quote(), .payment = c.payment, .terminalCardCents = c.terminal, .idempotencyKey = "zelto:key-0001"});
            ADD_FAILURE() << c.name;
        } catch (const WireError& error) {
            EXPECT_EQ(error.kind(), c.failure) << c.name;
        }
    }
    // An order cannot be created from a quote without a hash, although a receipt can still be
    // checked against one, as ReadBackWithoutRequest shows.
    auto unhashed = quote();
    unhashed.quoteHash.reset();
    EXPECT_THROW(ZeltoConnectedSaleWire::createRequest({.items = items(), .quote = unhashed,
                                                        .payment = {{part(Method::cash, 1160)}, {}, false},
                                                        .idempotencyKey = "zelto:key-0001"}),
                 WireError);
    // Paid on delivery: nothing now is a valid body.
    EXPECT_NO_THROW(request({{}, {}, true}));
}

TEST(ZeltoConnectedSaleReceipt, CreateAndLookUpReplies)
{
    // The flag inside "data" counts even though the top level says false; with no flag at all the
    // order is taken as new.
    const auto created = ZeltoConnectedSaleWire::created(R"({"deduplicated":false,"data":{"documentId":"ord-1","order_number":"A-17","deduplicated":true}})");
    EXPECT_EQ(created, (ZeltoConnectedSaleCreated{"ord-1", QString("A-17"), true}));
    EXPECT_FALSE(ZeltoConnectedSaleWire::created(R"({"data":{"documentId":"ord-1"}})").deduplicated);
    for (const char* bad : {R"({})", R"({"data":{"documentId":"ord 1"}})", R"({"data":null})", "not json"})
        EXPECT_THROW(ZeltoConnectedSaleWire::created(bad), WireError) << bad;

    // An explicit null is the one answer here that means no order exists. A missing "data" key has
    // to throw instead, or a sale already stored could be created a second time.
    EXPECT_EQ(ZeltoConnectedSaleWire::checkoutLookup(R"({"data":null})"), std::nullopt);
    EXPECT_EQ(ZeltoConnectedSaleWire::checkoutLookup(R"({"data":{"documentId":"ord-1"}})"), QString("ord-1"));
    // A reply that says nothing about the order is never "no order".
    for (const char* bad : {R"({})", R"({"data":{"documentId":"ord 1"}})"}) {
        try {
            ZeltoConnectedSaleWire::checkoutLookup(bad);
            ADD_FAILURE() << bad;
        } catch (const WireError& error) {
            EXPECT_EQ(error.kind(), WireError::Case::unverifiedReceipt) << bad;
        }
    }
    // Broken JSON and an id of the wrong type surface as JsonError here, while created() reports
    // unreadable text as a wire error. Callers of the lookup have to handle both types.
    EXPECT_THROW(ZeltoConnectedSaleWire::checkoutLookup("{"), JsonError);
    EXPECT_THROW(ZeltoConnectedSaleWire::checkoutLookup(R"({"data":{"documentId":7}})"), JsonError);
}

TEST(ZeltoConnectedSaleReceipt, ReadBackWithoutRequest)
{
    const auto receipt = ZeltoConnectedSaleWire::receipt(order(), "ord-1", quote(), std::nullopt, std::nullopt);
    EXPECT_EQ(receipt.orderNumber, "A-17");
    EXPECT_EQ(receipt.paidCents, 1160);
    EXPECT_EQ(receipt.date, QDateTime::fromString("2026-03-01T18:30:00.250Z", Qt::ISODateWithMs));
    EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedSaleReceipt>(toJson(receipt)), receipt);
    // A stored date past what milliseconds count is refused, never converted.
    for (const double seconds : {1e300, -1e300, 9.3e15}) {
        SCOPED_TRACE(seconds);
        JsonValue stored = toJson(receipt);
        // The stored date is a number of seconds. 9.3e15 of them are 9.3e18 milliseconds, just
        // over the signed 64-bit limit of about 9.22e18, so the conversion would overflow.
        stored.set("date", JsonValue::fromDouble(seconds));
        EXPECT_THROW(ZeltoConnectedJson::fromJson<ZeltoConnectedSaleReceipt>(stored), JsonError);
    }

    // With no request to compare, the order still has to fit the quote and itself. An amount in
    // paid_cents has to match as well, so 1100 fails beside a paid of 1160, and a null paid is not
    // read as zero. Both places for the hash have to agree when both are present. A payment
    // without a purpose counts towards the order, one marked as a tip does not. createdAt steps in
    // when date is null, but not when date is there and unreadable; a time without an offset
    // passes, a day without a time does not.
    const std::pair<const char*, bool> cases[] = {
        {R"({"paid_cents":1160})", true},
        {R"({"paid_cents":1100})", false},
        {R"({"paid":null})", false},
        {R"({"documentId":"ord-2"})", false},
        {R"({"order_number":"  "})", false},
        {R"({"zelto_migration_origin":"local"})", false},
        {R"({"tax_snapshot":null})", false},
        {R"({"tax_snapshot":{"quoteHash":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","context":{"quoteHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"}}})", false},
        {R"({"payments":[{"payment_method":"cash","payment_status":"complete","amount":1160,"purpose":"tip"}]})", false},
        {R"({"payments":[{"payment_method":"cash","payment_status":"complete","amount":1160}]})", true},
        {R"({"total":1161})", false},
        {R"({"serve_tip_cents":0})", true},
        {R"({"date":null,"createdAt":"2026-03-01T18:30:00+0100"})", true},
        {R"({"date":"2026-03-01T18:30:00"})", true},
        {R"({"date":"1 de marzo","createdAt":"2026-03-01T18:30:00Z"})", false},
        {R"({"date":"2026-03-01"})", false},
    };
    for (const auto& [changes, passes] : cases)
        EXPECT_EQ(verified(order(changes), std::nullopt), passes) << changes;
    // The offset is applied even when written without a colon: 18:30 at +0100 is 17:30 UTC.
    EXPECT_EQ(ZeltoConnectedSaleWire::receipt(order(R"({"date":null,"createdAt":"2026-03-01T18:30:00+0100"})"), "ord-1",
                                              quote(), {}, {}).date,
              QDateTime(QDate(2026, 3, 1), QTime(17, 30), Qt::UTC));
    // The same null snapshot is refused above, where the quote has a hash; without one there is
    // nothing for the snapshot to prove.
    auto unhashed = quote();
    unhashed.quoteHash.reset();
    EXPECT_TRUE(verified(order(R"({"tax_snapshot":null})"), std::nullopt, {}, unhashed));
}

// Everything else in an order of the same cart, made at another register
// or by this one for a sale whose journal row is gone, matches: only the
// service's echo of another key tells the order is not this request's.
TEST(ZeltoConnectedSaleReceipt, AnOrderThatEchoesAnotherKeyIsNotTheRequests)
{
    const auto cash = request({{{Method::cash, 1160, std::nullopt, std::nullopt, std::nullopt}}, {}, false});
    struct Case {
        const char* name;
        const char* changes;
        bool passes;
    };
    // The comparison is exact, including upper and lower case. Null means that no key was echoed,
    // but an empty string is an echoed key that differs, so the two must not be folded together. A
    // number is refused as an unverified receipt, not as a JSON error.
    const Case cases[] = {
        {"the request's key", "{}", true},
        {"another request's key", R"({"idempotencyKey":"zelto:key-0002"})", false},
        {"the key in other letters", R"({"idempotencyKey":"ZELTO:KEY-0001"})", false},
        // The service's documented reply carries no key: nothing to compare.
        {"no key", R"({"idempotencyKey":null})", true},
        {"an empty key", R"({"idempotencyKey":""})", false},
        {"a key that is not text", R"({"idempotencyKey":1})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verified(order(c.changes), cash), c.passes);
    }
}

TEST(ZeltoConnectedSaleReceipt, ReadBackPaymentsMatchTheRequest)
{
    const auto part = [](Method method, int64_t cents, std::optional<QString> reference = {}) {
        return ZeltoConnectedSalePaymentPart{method, cents, std::nullopt, reference, std::nullopt};
    };
    const auto cashAndCard = request({{part(Method::cash, 160), part(Method::card, 1000, QString("AUTH-9"))}, {}, false});
    // The rows come in the reverse order of the request's parts, so they are matched by content
    // and not by position. Amounts are in cents here, 1000 for the card, unlike the 10 that the
    // create body carries.
    const char* both =
        R"({"payments":[{"payment_method":"debit_card","payment_status":"complete","amount":1000,"transaction_id":"AUTH-9"},)"
        R"({"payment_method":"cash","payment_status":"complete","amount":160}]})";
    EXPECT_TRUE(verified(order(both), cashAndCard));
    const char* cardAsCard =
        R"({"payments":[{"payment_method":"card","payment_status":"complete","amount":1000,"transaction_id":"AUTH-9"},)"
        R"({"payment_method":"cash","payment_status":"complete","amount":160}]})";
    // Stored card rows are named debit_card or credit_card in the accepted orders; the request's
    // own word "card" is not taken as one, even with the right amount and reference.
    EXPECT_FALSE(verified(order(cardAsCard), cashAndCard));
    EXPECT_FALSE(verified(order(R"({"tax_snapshot":null})"), request({{part(Method::cash, 1160)}, {}, false})));

    // Paid on delivery: the open balance and its own status.
    const auto onDelivery = request({{part(Method::cash, 160)}, {}, true});
    // 160 paid and 1000 remaining make up the total of 1160. The status has to be cod_pending: the
    // next order has the same amounts and fails on "pending" alone.
    const char* open = R"({"paid":160,"remaining_cents":1000,"order_status":"cod_pending","payments":[{"payment_method":"cash","payment_status":"complete","amount":160}]})";
    EXPECT_TRUE(verified(order(open), onDelivery));
    const char* pending = R"({"paid":160,"remaining_cents":1000,"order_status":"pending","payments":[{"payment_method":"cash","payment_status":"complete","amount":160}]})";
    EXPECT_FALSE(verified(order(pending), onDelivery));

    // The terminal's row needs purpose "checkout"; the request's rows do not.
    const auto terminal = request({{part(Method::cash, 160), part(Method::card, 1000)}, {}, false}, 1000);
    // The intent has no card row, because the terminal takes that part, so the evidence supplies
    // the amount and transaction id that the stored card row has to show.
    const ZeltoConnectedSaleTerminalEvidence evidence{1000, "TX-1"};
    const char* charged =
        R"({"payments":[{"payment_method":"credit_card","payment_status":"complete","amount":1000,"transaction_id":"TX-1","purpose":"checkout"},)"
        R"({"payment_method":"cash","payment_status":"complete","amount":160}]})";
    EXPECT_TRUE(verified(order(charged), terminal, evidence));
    const char* noPurpose =
        R"({"payments":[{"payment_method":"credit_card","payment_status":"complete","amount":1000,"transaction_id":"TX-1"},)"
        R"({"payment_method":"cash","payment_status":"complete","amount":160}]})";
    EXPECT_FALSE(verified(order(noPurpose), terminal, evidence));
    // The evidence has to name the same transaction; an equal amount under another id could belong
    // to a different charge.
    EXPECT_FALSE(verified(order(charged), terminal, ZeltoConnectedSaleTerminalEvidence{1000, "TX-2"}));
    // Without evidence the order stays unverified, even though its payments add up to 1160, since
    // nothing on this side confirms the card charge.
    EXPECT_FALSE(verified(order(charged), terminal));
}

}  // namespace
