/*
 * Drives a whole fake shop in memory through HTTP-like requests and reads most answers with the
 * decoders the program itself uses. A test typically builds a shop from options, wraps it in one
 * or more clients that each stand for a signed-in session, sends requests, and compares what
 * different endpoints say about the same sale, debt, tax or role. The shop object is the shared
 * state: requests change it, and tests also look at it directly through its write log, its dump
 * and its list of unanswered requests. Where time matters, a fake clock is handed to the shop and
 * moved by the test, so events must be sent in the order they are meant to happen. The last test
 * leaves the in-memory shop aside and runs the service as a separate process, talking to it
 * through its output, signals and dump file.
 */
#include <csignal>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include "admin/branding/ZeltoBrandingAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"
#include "connected/directory/ZeltoDirectoryCustomer.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/serve/ZeltoServeAccounts.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/reports/ZeltoConnectedSalesOverview.h"
#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "printing/ZeltoThermalCashClose.h"
#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/FakeServiceShop.h"
#include "support/FakeServiceShopScenario.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"
#include "connected/session/ConnectedTestSupport.h"
#include "fake-service/ShopClient.h"

// The whole shop behind the fake service, read through the program's own
// decoders: what one area of it writes, every other area shows.

namespace {

JsonValue dataOf(const Answer& answer)
{
    // The parsed document is a temporary and find() points into it, so the member is copied out
    // before the statement ends. Call this for answers that carry a "data" member: the pointer is
    // dereferenced without a check.
    return *parseJson(answer.body).find("data");
}

int64_t figure(const JsonValue* value)
{
    // Amounts arrive as digit strings from some endpoints and as JSON integers from others, and
    // both come out as cents: "897" and 897 give 897. Text that is no number, or a value that is
    // no exact integer, reads as 0. The pointer itself must not be null.
    return value->isString() ? value->toQString().toLongLong() : value->exactInteger().value_or(0);
}

QStringList linesOf(const FakeServiceShop& shop, const QString& kind)
{
    QStringList found;
    // The space after the kind makes it match a whole first word: "cash" finds "cash ..." but not
    // "cashier ...". Lines keep the order in which the shop logged them.
    for (const QString& line : shop.writes())
        if (line.startsWith(kind + u' '))
            found << line;
    return found;
}

// The program's discount approvals client of register "Caja 1", talking
// to the shop through `client` as the operator `user`.
ZeltoConnectedServeDiscountClient approvalsAt(Client& client, const FakeClock& clock,
                                              const QString& user = QString::fromLatin1(FakeServiceShop::kUserID))
{
    // The tenant, branch and register are the same for every caller; the user alone varies. What a
    // request may do is still decided by the session behind `client`, so a test with several
    // operators passes a matching pair of client and user.
    const ZeltoConnectedOwner owner{{user, "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
    // Both callbacks hold `client` by reference, so it must outlive the returned approvals client.
    // Neither body awaits anything: the shop answers inside the call, and the task is finished as
    // soon as it is started.
    return ZeltoConnectedServeDiscountClient(
        owner,
        [&client](ZeltoConnectedServeDiscountList list) -> QCoro::Task<QByteArray> {
            co_return client.get("/api/mobile/pos/discount-approvals", {{"scope", rawValue(list)}}).body;
        },
        [&client](ZeltoConnectedServeDiscountMutation mutation) -> QCoro::Task<QByteArray> {
            // A mutation names its own path and may have no body, in which case empty bytes are
            // posted.
            const auto [path, body] = mutation.destination();
            co_return client.post(path, body.value_or(QByteArray())).body;
        },
        clock);
}

// The seeded shop as each screen reads it: every answer decodes through the
// decoder the program gives it, and agrees with the others.
TEST(FakeServiceShopTest, TheSeededShopDecodesThroughTheProgramsDecoders)
{
    FakeServiceShop shop(options(Scenario::seeded));
    Client client(shop);

    const std::optional<ZeltoConnectedCashSession> open =
        ZeltoConnectedCashWire::session(client.get("/api/mobile/pos/sessions/current").body);
    // Fatal on purpose: the lines below dereference the session, and its document id selects the
    // sales to sum up.
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shift.sessionStatus, QStringLiteral("open"));
    const ZeltoConnectedCashSales sold = ZeltoConnectedCashWire::summary(
        client.get("/api/mobile/pos/sales", {{"session", open->shift.documentID}}).body);
    // F-1 112.00 cash, F-2 97.00 card, F-3 318.00 owed, F-4 372.00 with 200.00 in cash.
    EXPECT_EQ(sold.orders, 4);
    // 112.00 + 97.00 + 318.00 + 372.00 = 899.00. Cash is F-1's 112.00 and the 200.00 paid on F-4,
    // 312.00 together.
    EXPECT_EQ(sold.salesCents, 89900);
    EXPECT_EQ(sold.cashCents, 31200);
    EXPECT_EQ(sold.debitCardCents, 9700);
    // F-3's 318.00 and the 172.00 left on F-4 make 490.00. The three columns add up to the sales
    // again: 312.00 + 97.00 + 490.00 = 899.00.
    EXPECT_EQ(sold.onAccountCents, 49000);
    const ZeltoConnectedCashThresholds thresholds = ZeltoConnectedCashWire::thresholds(
        client.get("/api/mobile/pos/cash-control/settings").body, QStringLiteral("branch-1"));
    EXPECT_EQ(thresholds.approvalRequiredDifferenceCents, 50000);

    const ZeltoConnectedSalesPage list = ZeltoConnectedSalesPage::decode(
        client.get("/api/mobile/pos/orders", {{"branch", "branch-1"}, {"q", ""}, {"page", "1"}, {"pageSize", "30"}}).body, 1);
    ASSERT_EQ(list.sales.size(), 4u);
    int64_t owed = 0;
    // A sale listed without a remaining amount counts as owing nothing. The sum has to reach the
    // same 490.00 the shift reported, although it is built from single orders by another endpoint.
    for (const ZeltoConnectedSaleSummary& sale : list.sales)
        owed += sale.remainingCents.value_or(0);
    EXPECT_EQ(owed, sold.onAccountCents);

    const ZeltoConnectedCustomerCreditStatement statement = ZeltoConnectedCustomerCreditStatement::decode(
        client.get("/api/crm/customers/cus-1/statement", {{"format", "json"}}).body, QStringLiteral("cus-1"));
    // María owes F-3's 318.00 alone; the other 172.00 of the 490.00 on account is not on her
    // statement.
    EXPECT_EQ(statement.summary.totalDebtCents, 31800);
    const ZeltoDirectoryCustomer maria =
        ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomer>(dataOf(client.get("/api/crm/customers/cus-1")));
    // The customer record and the statement come from different endpoints, so the debt is compared
    // between them and not just with a fixed number.
    EXPECT_EQ(maria.credit_balance, statement.summary.totalDebtCents);
    ASSERT_TRUE(maria.orders);
    EXPECT_EQ(maria.orders->size(), 1u);

    // Listing the tables is a POST because the register travels in the body, yet it changes
    // nothing: the write log is still expected to be empty at the end.
    const ZeltoServeAccounts tables = ZeltoServeAccounts::decode(
        client.post("/api/mobile/pos/serve/accounts", R"({"registerDocumentId":"reg-1"})").body);
    ASSERT_EQ(tables.accounts.size(), 1u);
    EXPECT_EQ(tables.accounts.front().rounds.size(), 2u);

    const ZeltoConnectedQuotePage quotes = ZeltoConnectedQuoteWire::page(
        client.get("/api/sales/quotes", {{"pagination[page]", "1"}}).body);
    ASSERT_EQ(quotes.data.size(), 1u);

    const ZeltoConnectedCheckoutTransferSettings transfers =
        ZeltoConnectedCheckoutTransferSettings::read(client.get("/api/mobile/pos/transfer/settings").body);
    EXPECT_TRUE(transfers.enabled);

    const ZeltoSupportHelp help = ZeltoSupportHelp::decode(client.get("/api/support/help-center", {{"q", ""}}).body);
    EXPECT_EQ(help.articles.size(), 2u);
    // These three answers are checked for their shape alone: a decoder that rejects one throws,
    // and that is the failure.
    EXPECT_NO_THROW(ZeltoSupportContact::decode(client.get("/api/support/contact").body));
    EXPECT_NO_THROW(ZeltoTaxAdminSnapshot::decode(client.get("/api/mobile/tax/management").body));
    EXPECT_NO_THROW(ZeltoBrandingAdminSnapshot::decode(client.get("/api/tenant/branding/logo").body));

    // The branch's rules and the operator's role come with the approvals.
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ZeltoConnectedServeDiscountClient approvals = approvalsAt(client, clock);
    const auto pending = ConnectedTest::await(approvals.inbox(ZeltoConnectedServeDiscountList::pending));
    ASSERT_EQ(pending.data.size(), 1u);
    ASSERT_TRUE(pending.meta.policy);
    EXPECT_EQ(pending.meta.userRole, QStringLiteral("admin"));

    // Checked last so that it covers each request made above. The seeded sales are part of the
    // shop's starting state and do not appear among its writes either.
    EXPECT_EQ(shop.unanswered, QStringList());
    EXPECT_EQ(shop.writes(), QStringList()) << "reading writes nothing";
}

// A table seated in a new shop: the program reads it whole, every round
// delivered, and prices each guest's part from what that guest ordered.
TEST(FakeServiceShopTest, ASeatedTableSplitsByItsGuests)
{
    FakeServiceShop::Options seated = options(Scenario::newShop);
    // The shop is built from its options, so the table has to be asked for before the constructor
    // runs.
    seated.seatedTable = true;
    FakeServiceShop shop(seated);
    Client client(shop);
    const ZeltoServeAccounts tables = ZeltoServeAccounts::decode(
        client.post("/api/mobile/pos/serve/accounts", R"({"registerDocumentId":"reg-1"})").body);
    ASSERT_EQ(tables.accounts.size(), 1u);
    const ZeltoServeAccount& table = tables.accounts.front();
    EXPECT_EQ(table.tableName, QStringLiteral("Mesa 2"));
    EXPECT_EQ(table.deliveredRoundCount(), 2);
    // Both maps are keyed by guest number, and a unit that belongs to no guest would land under 0.
    // As the comparison below is of the whole map, such a unit fails the test along with a wrong
    // amount.
    std::map<int64_t, int64_t> owed;
    std::map<int64_t, QJsonArray> units;
    for (const ZeltoServeAccount::BillUnit& unit : table.deliveredUnits()) {
        owed[unit.seat.value_or(0)] += unit.amountCents;
        units[unit.seat.value_or(0)].append(unit.id);
    }
    // Guest 1 has a coffee at 38.00 and a concha at 18.00, 56.00; guest 2 a coffee at 38.00 and a
    // cake at 65.00, 103.00.
    EXPECT_EQ(owed, (std::map<int64_t, int64_t>{{1, 5600}, {2, 10300}}));

    struct Case {
        const char* name;
        int64_t seat;
        int64_t totalCents;
    };
    for (const Case& c : {Case{"guest 1: a coffee and a concha", 1, 5600}, Case{"guest 2: a coffee and a cake", 2, 10300}}) {
        SCOPED_TRACE(c.name);
        // The unit ids collected per guest choose the part of the table to price. Both guests are
        // prepared against the same revision, read once before the loop, which fits with preparing
        // a quote not being a write.
        QJsonObject request{{"registerDocumentId", "reg-1"}, {"accountId", table.accountId}, {"revision", table.revision},
                            {"unitIds", units[c.seat]}};
        const JsonValue prepared = parseJson(
            client.post("/api/mobile/pos/serve/prepare", QJsonDocument(request).toJson(QJsonDocument::Compact)).body);
        // The table service's quote: integer cents, its hash beside them.
        const JsonValue& quote = *prepared.find("quote");
        // Read with exactInteger() and not with figure(), which would accept digit strings as
        // well: here the integer form is part of what is checked. The amount must equal the sum
        // the client side worked out from the guest's units.
        EXPECT_EQ(quote.find("total")->exactInteger(), c.totalCents);
        for (const char* key : {"subtotal", "taxTotal"})
            EXPECT_TRUE(quote.find(key)->exactInteger().has_value()) << key;
        for (const JsonValue& line : quote.find("lines")->array())
            for (const char* key : {"net", "tax", "gross"})
                EXPECT_TRUE(line.find(key)->exactInteger().has_value()) << key;
        // The quote's hash must pass the same form check that the handoff applies to a revision.
        EXPECT_TRUE(ZeltoConnectedServeHandoff::validRevision(quote.find("quoteHash")->toQString()));
    }
    EXPECT_EQ(shop.unanswered, QStringList());
    EXPECT_EQ(shop.writes(), QStringList()) << "a table read and priced writes nothing";
}

// A shift's cash report as the close ticket reads it: each sale's total in
// one row (paid by a tender, at the sale or on account during the shift;
// charged to customer credit; owed at the close), and the cash taken on
// account for anything else only in the drawer's expected cash.
TEST(FakeServiceShopTest, TheCloseReportCountsEachSaleOnceAndPaymentsOnAccountApart)
{
    // The shop keeps using this clock through the pointer in its options, so it is declared first
    // and thereby destroyed after the shop.
    FakeClock clock;
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("admin"), &clock));
    Client client(shop);
    // Lines are pairs of article id and quantity, payments pairs of tender and cents; whatever the
    // payments leave open is owed by the customer. The status check is an EXPECT because a fatal
    // assertion cannot be used in a lambda that returns a value. The new sale is taken from the
    // back of the applied list, where the latest one stands.
    const auto order = [&](const char* key, const std::vector<std::pair<QString, int64_t>>& lines,
                           const std::vector<std::pair<QString, int64_t>>& payments, const QString& customer) {
        EXPECT_EQ(client.post("/api/mobile/pos/orders", FakeServiceShopScenario::orderBody(shop, key, lines, payments, customer))
                      .status,
                  201);
        return shop.sales.applied().back().documentID;
    };
    // Yesterday María took a cake on account: 65.00 owed.
    order("key-0", {{"p-6", 1}}, {}, QStringLiteral("cus-1"));
    // The cake is sold before any shift is open, and the clock moves on before one is, so that
    // debt lies outside the shift whose report is read below.
    clock.advance(std::chrono::hours(20));
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":50000,"note":"Fondo"})").status, 200);
    const QString shift = ZeltoConnectedCashWire::session(client.get("/api/mobile/pos/sessions/current").body)->shift.documentID;
    clock.advance(std::chrono::minutes(5));
    // The shift's three sales are 2 x 38.00 in cash, 24.00 on store credit and 18.00 not paid at
    // all, 118.00 together. Each takes a different way into the report.
    order("key-1", {{"p-1", 2}}, {{"cash", 7600}}, QString());
    order("key-2", {{"p-5", 1}}, {{"store_credit", 2400}}, QStringLiteral("cus-1"));
    const QString owing = order("key-3", {{"p-4", 1}}, {}, QStringLiteral("cus-2"));
    // Jorge pays 10.00 of his 18.00 in cash; María 50.00 on her account,
    // which goes to yesterday's cake.
    ASSERT_EQ(client.post("/api/mobile/pos/orders/" + owing + "/credit-payments",
                          R"({"idempotencyKey":"ab-1","amountCents":1000,"method":"cash","confirmed":true,"transactionID":"ab-1"})",
                          {{"branch", "branch-1"}})
                  .status,
              201);
    ASSERT_EQ(client.post("/api/crm/customers/cus-1/credit-payments",
                          R"({"idempotencyKey":"pay-1","amountCents":5000,"method":"cash"})", {{"branch", "branch-1"}})
                  .status,
              201);

    // Read while the shift is still open, because its cash and movements are needed to work out
    // what the drawer should hold when it is closed.
    const ZeltoConnectedCashSales sold =
        ZeltoConnectedCashWire::summary(client.get("/api/mobile/pos/sales", {{"session", shift}}).body);
    // The cash sold is 76.00 + 10.00 + 50.00 = 136.00, so with the opening 500.00 the drawer
    // should hold 636.00 plus the net movements. The same figure is sent as counted and as
    // expected, so the close has no difference.
    const int64_t expected = 50000 + sold.cashCents + sold.netMovementsCents;
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/" + shift + "/close",
                          writeJsonBytes(JsonValue(JsonValue::Object{{"counted_cash_cents", expected},
                                                                     {"expected_cash_cents", expected},
                                                                     {"note", ""},
                                                                     {"branchDocumentId", "branch-1"}})))
                  .status,
              200);
    // The shift id and the scope are passed beside the report's bytes and match the ones the
    // request was made with.
    const ZeltoThermalCashClose close = ZeltoThermalCashClose::connected(
        client.get("/api/mobile/pos/sessions/" + shift + "/cash-report", {{"branch", "branch-1"}, {"register", "reg-1"}}).body,
        shift, ZeltoConnectedScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")}, {});
    const ZeltoThermalCashClose::Figures& figures = close.figures;
    // 76.00 + 24.00 + 18.00 = 118.00; yesterday's 65.00 is not a sale of this shift.
    EXPECT_EQ(figures.salesCents, 7600 + 2400 + 1800);
    EXPECT_EQ(figures.cashCents, 7600 + 1000) << "Jorge's 10.00 pays a sale of the shift";
    EXPECT_EQ(figures.storeCreditCents, 2400);
    // Jorge's 18.00 less the 10.00 he paid during the shift. Charging the full 18.00 here would
    // count his payment twice, since it is already in the cash row.
    EXPECT_EQ(figures.onAccountCents, 800) << "what is owed at the close";
    // The rows are 86.00 cash, 24.00 store credit and 8.00 on account, 118.00 in all. With María's
    // 50.00 in the cash row they would come to 168.00 and no longer match the sales.
    EXPECT_EQ(figures.cashCents + figures.debitCardCents + figures.creditCardCents + figures.transferCents
                  + figures.storeCreditCents + figures.onAccountCents,
              figures.salesCents);
    // María's 50.00 is in the drawer, in no sale of the shift.
    EXPECT_EQ(figures.expectedCents - figures.openingCents - figures.cashCents - sold.netMovementsCents, 5000);
    // The running summary and the close report define cash differently. The summary holds all
    // 136.00 taken, while the report's row keeps to the 86.00 that pays sales of the shift.
    EXPECT_EQ(sold.cashCents, figures.cashCents + 5000);
}

// Every shift of the shop is Caja 1's: Caja 2, on the same branch, has none.
TEST(FakeServiceShopTest, AnotherRegisterOfTheBranchHasNoShift)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":50000,"note":""})").status, 200);
    // The trailing underscore is needed because `register` is a reserved word in C++. Both calls
    // ask about the same branch, so the register is the one thing that can change the answer.
    const auto current = [&](const char* register_) {
        return ZeltoConnectedCashWire::session(
            client.get("/api/mobile/pos/sessions/current", {{"branch", "branch-1"}, {"register", register_}}).body);
    };
    EXPECT_TRUE(current("reg-1"));
    // No shift is an answer of its own, decoded as an empty optional and not as an error.
    EXPECT_FALSE(current("reg-2"));
}

// One sale on account seen by every area that shows it, and the customer's
// payment seen by all of them again.
TEST(FakeServiceShopTest, ASaleIsSeenByTheShiftTheSalesListTheStatementAndTheRecord)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    // Before anything is opened the same request gives an empty optional, so the shift read below
    // is the one this test opens.
    EXPECT_FALSE(ZeltoConnectedCashWire::session(client.get("/api/mobile/pos/sessions/current").body));
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":50000,"note":"Fondo"})").status, 200);
    // The id is copied out of a temporary session. It may be dereferenced here because the opening
    // above was asserted to succeed.
    const QString shift = ZeltoConnectedCashWire::session(client.get("/api/mobile/pos/sessions/current").body)->shift.documentID;

    // 2 x 38.00 + 24.00 for María, 50.00 paid in cash.
    const QByteArray body = FakeServiceShopScenario::orderBody(shop, "key-1", {{"p-1", 2}, {"p-5", 1}}, {{"cash", 5000}},
                                                               QStringLiteral("cus-1"));
    ASSERT_EQ(client.post("/api/mobile/pos/orders", body).status, 201);

    // These four lambdas ask the shop again on every call. Keeping their results in variables
    // would compare the checks after the payment with figures from before it.
    const auto summary = [&] {
        return ZeltoConnectedCashWire::summary(client.get("/api/mobile/pos/sales", {{"session", shift}}).body);
    };
    const auto listed = [&] {
        return ZeltoConnectedSalesPage::decode(
            client.get("/api/mobile/pos/orders", {{"branch", "branch-1"}, {"q", ""}, {"page", "1"}, {"pageSize", "30"}}).body,
            1);
    };
    const auto statement = [&] {
        return ZeltoConnectedCustomerCreditStatement::decode(
            client.get("/api/crm/customers/cus-1/statement", {{"format", "json"}}).body, QStringLiteral("cus-1"));
    };
    const auto record = [&] {
        return ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomer>(dataOf(client.get("/api/crm/customers/cus-1")));
    };
    // The sale is 76.00 + 24.00 = 100.00, of which 50.00 is in cash and 50.00 on account. The
    // list, the statement and the record must each repeat that open 50.00.
    EXPECT_EQ(summary().salesCents, 10000);
    EXPECT_EQ(summary().cashCents, 5000);
    EXPECT_EQ(summary().onAccountCents, 5000);
    ASSERT_EQ(listed().sales.size(), 1u);
    EXPECT_EQ(listed().sales.front().remainingCents, 5000);
    EXPECT_EQ(listed().sales.front().customer, QStringLiteral("María López"));
    EXPECT_EQ(statement().summary.totalDebtCents, 5000);
    EXPECT_EQ(record().credit_balance, 5000);

    // She pays the rest on her account, in cash: the order is paid, she owes
    // nothing, the drawer holds it.
    const Answer paid = client.post("/api/crm/customers/cus-1/credit-payments",
                                    R"({"idempotencyKey":"pay-1","amountCents":5000,"method":"cash"})",
                                    {{"branch", "branch-1"}});
    ASSERT_EQ(paid.status, 201) << paid.body.toStdString();
    EXPECT_EQ(listed().sales.front().remainingCents, 0);
    EXPECT_EQ(listed().sales.front().status, ZeltoConnectedSaleSummary::Status::completed);
    EXPECT_EQ(statement().summary.totalDebtCents, 0);
    EXPECT_EQ(record().credit_balance, 0);
    // The 50.00 moves from one column to the other: cash goes from 50.00 to 100.00 and the amount
    // on account from 50.00 to 0.
    EXPECT_EQ(summary().cashCents, 10000);
    EXPECT_EQ(summary().onAccountCents, 0) << "what the sale owes now";
    // A quote converted into that order reads the order as it stands: paid.
    FakeServiceQuotes::Quote& quote = shop.quotes.add(QStringLiteral("Cotización"), 10000, QStringLiteral("converted"));
    // add() hands back a reference to the quote the shop holds, so setting these fields links it
    // to the order directly, without a conversion request. The order is the shop's single sale,
    // hence front().
    quote.orderID = shop.sales.applied().front().documentID;
    quote.orderNumber = shop.sales.applied().front().folio;
    const JsonValue converted = parseJson(client.get("/api/sales/quotes/" + quote.id).body);
    const JsonValue* linked = converted.find("data")->find("converted_order");
    // Fatal because the checks below read through this pointer.
    ASSERT_NE(linked, nullptr);
    // The quote keeps just the order's id and number, so the amounts must be looked up when it is
    // read: 100.00 paid and nothing remaining, as after María's second payment.
    EXPECT_EQ(linked->find("remaining")->exactInteger(), 0);
    EXPECT_EQ(linked->find("paid")->exactInteger(), 10000);

    // One request, one line. María's payment was in cash but is logged as a customer payment,
    // which leaves the opening as the one "cash" line.
    EXPECT_EQ(linesOf(shop, "sale").size(), 1);
    EXPECT_EQ(linesOf(shop, "customer-payment").size(), 1);
    EXPECT_EQ(linesOf(shop, "cash").size(), 1) << "the shift's opening";
    EXPECT_EQ(shop.unanswered, QStringList());
}

// An order reads back with the lines it was made of, whichever form its
// money takes: the order sheet lists them and a ticket prints them.
TEST(FakeServiceShopTest, AnOrderReadsBackWithItsLines)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":0,"note":""})").status, 200);
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::pair<QString, int64_t>> lines;
        int64_t paid;
    };
    // The cash covers each order in full: 2 x 38.00 + 18.00 = 94.00, and 3 x 29.00 = 87.00.
    const Case cases[] = {
        {"money as integers", "key-1", {{"p-1", 2}, {"p-4", 1}}, 9400},
        {"money as digit strings", "key-2", {{"p-7", 3}}, 8700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer made = client.post("/api/mobile/pos/orders",
                                        FakeServiceShopScenario::orderBody(shop, c.key, c.lines, {{"cash", c.paid}}));
        ASSERT_EQ(made.status, 201) << made.body.toStdString();
        const QString id = dataOf(made).find("documentId")->toQString();
        const ZeltoConnectedOrderDetail detail =
            ZeltoConnectedOrderWire::detail(client.get("/api/mobile/pos/orders/" + id).body, id);
        // The expected lines come from building the same order body again. Its payments are left
        // out because just the "lines" member is used.
        const JsonValue sent = *parseJson(FakeServiceShopScenario::orderBody(shop, c.key, c.lines, {})).find("lines");
        // Fatal because the loop indexes the sent lines by the position of the decoded ones; it
        // also fixes that the order of lines is kept.
        ASSERT_EQ(detail.lines.size(), sent.array().size());
        int64_t total = 0;
        for (size_t i = 0; i < detail.lines.size(); ++i) {
            const ZeltoConnectedOrderDetail::Line& line = detail.lines[i];
            const JsonValue& asked = sent.array()[i];
            EXPECT_EQ(line.product_name, asked.find("name")->toQString());
            EXPECT_EQ(line.product_sku, asked.find("sku")->toQString());
            EXPECT_EQ(line.quantity, asked.find("qty")->exactInteger());
            EXPECT_EQ(line.unit_price, asked.find("price")->exactInteger());
            EXPECT_EQ(line.discount_cents, 0);
            // With no discount on any line, price times quantity has to add up to the order's
            // total, for example 2 x 3,800 + 1,800 = 9,400.
            total += *line.unit_price * *line.quantity;
        }
        EXPECT_EQ(total, detail.totalCents);
    }
    EXPECT_EQ(shop.unanswered, QStringList());
}

// An article the inventory creates is one the register can sell: a
// numeric id, its subcategory's category as the register's catalog numbers
// them, and a tax treatment just made in the tax administration, which the
// batch of treatments knows as well.
TEST(FakeServiceShopTest, AnArticleCreatedInTheInventorySellsWithATreatmentJustMade)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    const QString drinks = shop.classifications.categories.front().find("documentId")->toQString();
    // Put straight into the shop's state as preparation; the requests that are under test start
    // with the tax treatment.
    const QString hot = shop.classifications.addSubcategory(QStringLiteral("Calientes"), drinks);
    const Answer made = client.post("/api/mobile/tax/management/treatments",
                                    R"({"requestId":"T-1","values":{"appliesToShipping":true,"code":"iva8",)"
                                    R"("inclusive":false,"name":"IVA frontera","percentage":0.08,"type":"vat",)"
                                    R"("zoneId":"zone-mx"}})");
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    QString treatment;
    // The treatment is looked up by its code in the shop's own list, since the batch request below
    // needs its document id. An empty id means it was not stored, and the test stops there.
    for (const JsonValue& each : shop.treatments())
        if (each.find("code")->toQString() == QLatin1String("iva8"))
            treatment = each.find("documentId")->toQString();
    ASSERT_FALSE(treatment.isEmpty());

    // The article is saved under "iva16" and names just its subcategory. The tax treatment is
    // changed by the batch that follows, and the category has to be derived from the subcategory's
    // parent.
    const Answer saved = client.post("/api/mobile/pos/products",
                                     R"({"images":[],"isGlobal":false,"isService":false,"kind":"product",)"
                                     R"("name":"Chocolate caliente","price":45.5,"sku":"CHO-001","subcategoryDocumentId":")"
                                         + hot.toUtf8() + R"(","taxCategoryCode":"iva16","trackStock":false})",
                                     {{"branch", "branch-1"}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const QString id = dataOf(saved).find("documentId")->toQString();
    const Answer batch = client.post("/api/mobile/pos/products/tax-treatment-batch",
                                     R"({"productDocumentIds":[")" + id.toUtf8() + R"("],"taxCategoryDocumentId":")"
                                         + treatment.toUtf8() + R"("})",
                                     {{"branch", "branch-1"}});
    ASSERT_EQ(batch.status, 200) << batch.body.toStdString();
    // The single article named in the batch was changed, so the catalog must now show "iva8" in
    // place of the "iva16" it was saved with.
    EXPECT_EQ(dataOf(batch).find("updatedCount")->exactInteger(), 1);

    // Searching by SKU goes through the register's own catalog request, which shows that the
    // article can be found there and not just in the inventory.
    const ZeltoConnectedProductPage page = ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage>(parseJson(
        client.get("/api/mobile/pos/products", {{"branch", "branch-1"}, {"q", "CHO-001"}, {"page", "1"}, {"pageSize", "50"}})
            .body));
    ASSERT_EQ(page.products.size(), 1u);
    const ZeltoConnectedProduct& chocolate = page.products.front();
    EXPECT_EQ(chocolate.documentID, id);
    EXPECT_EQ(chocolate.numericID, 8) << "after the seven articles of the shop";
    // The request gave no category at all, so this number shows that the parent of "Calientes" was
    // followed. Both numbers are compared with the shop's numbering and not with fixed values.
    EXPECT_EQ(chocolate.categoryID, shop.categoryNumber(drinks));
    EXPECT_EQ(chocolate.subcategoryID, shop.categoryNumber(hot));
    EXPECT_EQ(chocolate.taxCategoryCode, QStringLiteral("iva8"));

    // 45.50 holds 8 %: 42.13 and 3.37.
    const JsonValue quoted = parseJson(client.post("/api/mobile/tax/quote",
                                                   R"({"lines":[{"id":8,"sku":"CHO-001","name":"Chocolate caliente",)"
                                                   R"("price":4550,"qty":1,"taxCategory":"iva8"}]})")
                                           .body);
    // 4,550 / 1.08 = 4,212.96, which rounds to 4,213 and leaves 337 of tax. The quote takes the
    // price in cents, whereas the article was saved as 45.5.
    EXPECT_EQ(figure(quoted.find("taxTotal")), 337);
    EXPECT_EQ(shop.unanswered, QStringList());
}

// The sales overview reads the shop's sales: a new shop has no trend and no
// best sellers; a day's revenue is compared with the day before, and the
// day's articles are ranked by what they sold.
TEST(FakeServiceShopTest, TheSalesOverviewComparesWithThePeriodBeforeAndRanksTheDaysArticles)
{
    const QTimeZone zone("America/Mexico_City");
    const QDate today(2026, 12, 16);
    // Noon in the shop's time zone is well away from both ends of the day, so a sale falls on the
    // intended date in UTC as well.
    FakeClock clock(QDateTime(today, QTime(12, 0), zone).addDays(-1));
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("admin"), &clock));
    Client client(shop);
    // The same day is sent as start and end, so the period is one day and the one before it is the
    // previous day.
    const auto overview = [&](const QDate& asked) {
        const QString day = asked.toString(Qt::ISODate);
        return ZeltoConnectedSalesOverview::decode(client.get("/api/mobile/home", {{"fromDay", day}, {"toDay", day}}).body);
    };
    // The assertion may be fatal here because the lambda returns nothing, but it leaves just the
    // lambda: the test itself goes on.
    const auto sell = [&](const char* key, const std::vector<std::pair<QString, int64_t>>& lines, int64_t paid) {
        ASSERT_EQ(client.post("/api/mobile/pos/orders", FakeServiceShopScenario::orderBody(shop, key, lines, {{"cash", paid}}))
                      .status,
                  201);
    };
    // Missing trends and a missing percentage both become "none", which keeps "nothing to compare
    // with" apart from a change of zero.
    const auto change = [](const ZeltoConnectedSalesOverview& read) {
        return read.data.trends && read.data.trends->revenuePct ? QString::fromStdString(read.data.trends->revenuePct->toString())
                                                                : QStringLiteral("none");
    };
    const ZeltoConnectedSalesOverview fresh = overview(today.addDays(-1));
    EXPECT_EQ(change(fresh), QStringLiteral("none")) << "a new shop has no period to compare with";
    EXPECT_TRUE(fresh.data.topProducts.empty());

    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":0,"note":""})").status, 200);
    sell("yesterday", {{"p-1", 2}}, 7600);
    // One day forward, with the shift opened yesterday still open: the sales below are told apart
    // by their date and not by their shift.
    clock.setNow(QDateTime(today, QTime(12, 0), zone));
    const ZeltoConnectedSalesOverview empty = overview(today);
    // (0 - 76.00) / 76.00 = -1. The expected value goes through the decimal type as well, so both
    // sides are written out in the same way.
    EXPECT_EQ(change(empty), QString::fromStdString(ZeltoDecimal::parse("-1")->toString())) << "nothing sold yet today";
    EXPECT_TRUE(empty.data.topProducts.empty());

    // 2 x 38.00 + 3 x 18.00 and 65.00: 195.00 against 76.00.
    sell("today-1", {{"p-1", 2}, {"p-4", 3}}, 13000);
    sell("today-2", {{"p-6", 1}}, 6500);
    const ZeltoConnectedSalesOverview day = overview(today);
    ASSERT_TRUE(day.data.metrics);
    EXPECT_EQ(day.data.metrics->revenueCents, 19500);
    // 119.00 / 76.00 = 1.56578..., rounded to four places. It is a ratio: 1.5658 means 156.58 %
    // more than the day before.
    EXPECT_EQ(change(day), QString::fromStdString(ZeltoDecimal::parse("1.5658")->toString())) << "(195.00 - 76.00) / 76.00";
    ASSERT_EQ(day.data.topProducts.size(), 3u);
    const auto ranked = [&](size_t i) {
        const auto& product = day.data.topProducts[i];
        return QStringLiteral("%1 %2 %3").arg(product.name, QString::fromStdString(product.qty.toString()),
                                               QString::number(product.revenueCents));
    };
    // The ranking follows revenue and not quantity: 76.00, 65.00, 54.00. The conchas come last
    // although three were sold, more than of either other article. Yesterday's two coffees are not
    // added to today's two.
    EXPECT_EQ(ranked(0), QStringLiteral("Café americano 2 7600"));
    EXPECT_EQ(ranked(1), QStringLiteral("Rebanada de pastel de chocolate 1 6500"));
    EXPECT_EQ(ranked(2), QStringLiteral("Concha de vainilla 3 5400"));
    EXPECT_EQ(shop.unanswered, QStringList());
}

// A ticket opened with a file keeps what was written as the first message
// of its conversation, with the file on it, read back by the program's own
// tickets client.
TEST(FakeServiceShopTest, ATicketOpensWithItsDescriptionAndTheFileUploadedForIt)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    // Carries the program's request over to the shop's client unchanged. The content type has to
    // go along because an upload and a JSON request share this one path.
    const ZeltoSupportTicketsClient tickets(
        [&client](ZeltoSupportTicketsRequest request, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedResponse> {
            Query query;
            // A query parameter without a value is sent with an empty one and is not dropped.
            for (const auto& [name, value] : request.query)
                query << std::pair(name, value.value_or(QString()));
            const Answer answer =
                client.send(request.method.toUtf8(), request.path, request.body.value_or(QByteArray()), query,
                            request.contentType.toUtf8());
            co_return ZeltoConnectedResponse{answer.body, answer.status};
        });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ticket-cortado.png"));
    QFile picture(path);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The content begins with the eight-byte PNG signature, followed by 300 filler bytes, 308 in
    // total. The length is given so that exactly those eight bytes are taken.
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'x');
    picture.write(bytes);
    // Closing writes out what is still buffered. The attachment is read from disk by its path, so
    // it has to be complete before that.
    picture.close();

    // The upload comes first, because creating the ticket takes the attachment that the upload
    // returned.
    const ZeltoSupportAttachment file = ConnectedTest::await(tickets.attach(QUrl::fromLocalFile(path)));
    ZeltoSupportTicketDraft draft;
    draft.title = QStringLiteral("La impresora corta el ticket");
    draft.description = QStringLiteral("Desde ayer el logo sale cortado.");
    const ZeltoSupportTicket made = ConnectedTest::await(tickets.create(draft, {file}));
    // Read again by id, so the checks look at what the shop stored and not at what the creation
    // answered.
    const ZeltoSupportTicket read = ConnectedTest::await(tickets.ticket(made.documentId));
    ASSERT_TRUE(read.messages);
    ASSERT_EQ(read.messages->size(), 1u);
    const ZeltoSupportTicket::Message& first = read.messages->front();
    EXPECT_EQ(first.body, draft.description);
    EXPECT_EQ(first.sender(), QStringLiteral("Cliente"));
    ASSERT_TRUE(first.attachments);
    ASSERT_EQ(first.attachments->size(), 1u);
    EXPECT_EQ(first.attachments->front().name, QStringLiteral("ticket-cortado.png"));
    EXPECT_TRUE(first.attachments->front().safeURL()) << "an address the conversation may open";

    // The dump holds the file on its ticket, by content.
    const JsonValue dump = shop.dump();
    const JsonValue& kept = dump.find("state")->find("supportTickets")->array().front();
    const JsonValue& message = kept.find("messages")->array().front();
    EXPECT_EQ(message.find("body")->toQString(), draft.description);
    const JsonValue& attached = message.find("attachments")->array().front();
    // The dump describes the file by length and SHA-256 and not by its bytes; both together show
    // that the upload arrived unchanged.
    EXPECT_EQ(attached.find("bytes")->exactInteger(), bytes.size());
    EXPECT_EQ(attached.find("sha256")->toQString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// The company's one tax rule prices the sale's quote, the table's, the
// invoice preview and the tax an order's read-back shows; a change of the
// rule changes them all.
TEST(FakeServiceShopTest, OneTaxRulePricesEveryQuote)
{
    FakeServiceShop shop(options(Scenario::seeded));
    Client client(shop);
    // One line with 16 % and one with 0 %, so the tax must be worked out per line. The same bytes
    // are sent again after the rule is changed, which leaves the rule as the one difference.
    const QByteArray cake = R"({"lines":[{"id":6,"sku":"PAS-001","name":"Pastel","price":6500,"qty":1,"taxCategory":"iva16"},)"
                            R"({"id":7,"sku":"LEC-001","name":"Leche","price":2900,"qty":1,"taxCategory":"iva0"}]})";
    // Prices include their tax: 6,500 holds 897 of 16 %, the milk none.
    const JsonValue quoted = parseJson(client.post("/api/mobile/tax/quote", cake).body);
    // 6,500 / 1.16 = 5,603.45, which rounds to 5,603 and leaves 897. As prices include the tax,
    // the total is plainly 6,500 + 2,900 = 9,400.
    EXPECT_EQ(figure(quoted.find("taxTotal")), 897);
    EXPECT_EQ(figure(quoted.find("total")), 9400);
    EXPECT_EQ(shop.taxOf(parseJson(cake)), 897);

    // The table's portion is priced by the same rule, its tip on top.
    const ZeltoServeAccounts tables = ZeltoServeAccounts::decode(
        client.post("/api/mobile/pos/serve/accounts", R"({"registerDocumentId":"reg-1"})").body);
    const JsonValue prepared = parseJson(client.post("/api/mobile/pos/serve/prepare",
                                                     writeJsonBytes(JsonValue(JsonValue::Object{
                                                         {"registerDocumentId", "reg-1"},
                                                         {"accountId", tables.accounts.front().accountId},
                                                         {"revision", tables.accounts.front().revision},
                                                         {"tipCents", int64_t(1000)}})))
                                             .body);
    // The lines the table service returned are priced once more by the shop. The tip is not among
    // them, so it adds its 1,000 to the total and leaves the tax as it was.
    const JsonValue portion(JsonValue::Object{{"lines", *prepared.find("lines")}});
    EXPECT_EQ(figure(prepared.find("quote")->find("taxTotal")), shop.taxOf(portion));
    EXPECT_EQ(figure(prepared.find("quote")->find("total")), figure(shop.price(portion).find("total")) + 1000);

    // An invoice's unit prices leave the tax out: the category's rate is added.
    const auto previewTax = [&](const char* category) {
        const JsonValue invoice(JsonValue::Object{
            {"lines", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{{"quantity", JsonValue::number("1")},
                                                                             {"unitPriceCents", int64_t(10000)},
                                                                             {"taxCategoryCode", category}})})}});
        return figure(parseJson(client.post("/api/accounting/invoicing/preview",
                                            writeJsonBytes(JsonValue(JsonValue::Object{{"invoice", invoice}})))
                                    .body)
                          .find("tax"));
    };
    // 16 % on top of 10,000 is 1,600. Were the tax taken as included, it would be 1,379.
    EXPECT_EQ(previewTax("iva16"), 1600);
    EXPECT_EQ(previewTax("iva0"), 0);

    // Prices without tax from now on: 16 % is added to 6,500.
    ASSERT_EQ(client.send("PUT", "/api/mobile/tax/management/settings",
                          R"({"pricingMode":"taxExclusive","roundingMode":"perLine","appliesToShippingDefault":true,)"
                          R"("defaultZoneId":"zone-mx"})")
                  .status,
              200);
    const JsonValue requoted = parseJson(client.post("/api/mobile/tax/quote", cake).body);
    // 6,500 x 0.16 = 1,040 is now added on top, so the total becomes 6,500 + 1,040 + 2,900 =
    // 10,440 for the lines that came to 9,400 before.
    EXPECT_EQ(figure(requoted.find("taxTotal")), 1040);
    EXPECT_EQ(figure(requoted.find("total")), 10440);
    EXPECT_EQ(shop.unanswered, QStringList());
}

// A discounted sale is rehearsed under the branch's rules: a cashier's
// allowance, a manager's decision, the organization's maximum.
TEST(FakeServiceShopTest, ADiscountIsDecidedByTheBranchsRules)
{
    FakeServiceShop shop(options(Scenario::seeded, QStringLiteral("ventas")));
    Client client(shop);
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ZeltoConnectedServeDiscountClient approvals = approvalsAt(client, clock);
    // Two coffees at 38.00 are 76.00, and the discount is given in cents for the whole line: 380
    // is 5 %, 760 is 10 % and 3,040 is 40 %.
    const auto coffee = [](int64_t discount) {
        return std::vector<ZeltoConnectedSaleItem>{{1, "CAF-001", "Café americano", 3800, 2, "iva16", discount, std::nullopt}};
    };
    // Turns a rehearsal into text: the message of the refusal, or an empty string when the sale
    // may go ahead. An exception of another type is not caught and fails the test.
    const auto refusal = [&](int64_t discount, std::optional<ZeltoConnectedServeDiscountApproval> approval) {
        try {
            ConnectedTest::await(approvals.validateForSale(coffee(discount), approval));
        } catch (const ZeltoError& error) {
            return error.description();
        }
        return QString();
    };
    // 5 % is the cashier's own; 10 % needs a manager; 40 % nobody may give.
    EXPECT_EQ(refusal(380, std::nullopt), QString());
    EXPECT_EQ(refusal(760, std::nullopt), QStringLiteral("Este descuento requiere autorización. Consulta Funciones de venta."));
    EXPECT_EQ(refusal(3040, std::nullopt), QStringLiteral("El descuento supera el máximo permitido por la organización (30%)."));

    // The request comes back filled when the discount needs someone else's decision. It is kept
    // and presented again below, before and after that decision.
    const std::optional<ZeltoConnectedServeDiscountApproval> asked =
        ConnectedTest::await(approvals.requestForSale(coffee(760), QStringLiteral("Cliente frecuente")));
    ASSERT_TRUE(asked);
    // Holding a request is not enough: while it is pending, the sale is refused with the same
    // message as without one.
    EXPECT_EQ(refusal(760, asked), QStringLiteral("Este descuento requiere autorización. Consulta Funciones de venta."));
    // The cashier may not decide her own request; the supervisor, signed in
    // at the same time, may.
    const QString decision = "/api/mobile/pos/discount-approvals/" + asked->documentId + "/decision";
    const QByteArray approved = R"({"decision":"approved","comment":"Cliente de siempre"})";
    // The same decision is sent twice, by two sessions. It is refused for the cashier and taken
    // from the supervisor, so the session makes the difference and not the content.
    EXPECT_EQ(client.post(decision, approved).status, 403);
    Client supervisor(shop, shop.account.openSession(QStringLiteral("1003")));
    ASSERT_EQ(supervisor.post(decision, approved).status, 200);
    // `asked` is still the copy from before the decision. It passes now because the validation
    // goes by what the shop holds for that id.
    EXPECT_EQ(refusal(760, asked), QString());
    EXPECT_EQ(ConnectedTest::await(approvals.validateForSale(coffee(760), asked)), asked->documentId);

    const QStringList decided = linesOf(shop, "approval");
    // One line for the request and one for the decision. The cashier's refused attempt and the
    // rehearsals left none.
    ASSERT_EQ(decided.size(), 2);
    EXPECT_TRUE(decided.at(0).contains(QStringLiteral("pending 7.60 off 76.00"))) << decided.at(0).toStdString();
    EXPECT_TRUE(decided.at(1).contains(QStringLiteral("approved"))) << decided.at(1).toStdString();
}

// The branch's rules say how long a request waits for its decision:
// changed to 45 minutes in "Ventas y caja", the next request expires 45
// minutes after it was made.
TEST(FakeServiceShopTest, ARequestWaitsForItsDecisionAsLongAsTheBranchsRulesSay)
{
    // One fixed clock serves both the shop and the approvals client, which makes the exact
    // comparison at the end possible.
    FakeClock clock(QDateTime(QDate(2026, 12, 16), QTime(18, 0), Qt::UTC));
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("ventas"), &clock));
    Client client(shop);
    const QString rules = QStringLiteral("/api/mobile/pos/configuration/discounts");
    // The current rules are read, one value is changed and the whole set is sent back, so the
    // other limits stay as they were.
    JsonValue values = *parseJson(client.get(rules).body).find("values");
    values.set("requestExpiresMinutes", 45);
    ASSERT_EQ(client.send("PUT", rules, writeJsonBytes(values)).status, 200);

    ZeltoConnectedServeDiscountClient approvals = approvalsAt(client, clock);
    const std::vector<ZeltoConnectedSaleItem> coffee{{1, "CAF-001", "Café americano", 3800, 2, "iva16", 760, std::nullopt}};
    const std::optional<ZeltoConnectedServeDiscountApproval> asked =
        ConnectedTest::await(approvals.requestForSale(coffee, QStringLiteral("Cliente frecuente")));
    ASSERT_TRUE(asked) << "10 % is over the 5 % of \"ventas\"";
    // The clock has not moved since the request was made, so the time matches to the second: made
    // at 18:00, it expires at 18:45.
    EXPECT_EQ(asked->expiration(), clock.now().addSecs(45 * 60));
}

// An operator whose role "Cajas y operadores" changed works with that role:
// the supervisor made "Ventas" signs in as a cashier, whose discount over
// her 5 % waits for a manager, and the team lists her so.
TEST(FakeServiceShopTest, AnOperatorWorksWithTheRoleLastGivenHer)
{
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("admin")));
    Client admin(shop);
    // The member is addressed by the id of the membership, while signing in below uses the
    // operator's id, "1003".
    ASSERT_EQ(admin.send("PATCH", "/api/mobile/team/members/mem-3",
                         R"({"role":"Ventas","posOperatorsOnly":true,"branchDocumentId":"branch-1"})")
                  .status,
              200);

    // She signs in after the change, with a session of her own beside the administrator's.
    Client carmen(shop, shop.account.openSession(QStringLiteral("1003")));
    const JsonValue user = *parseJson(carmen.get("/api/mobile/session/context").body).find("user");
    EXPECT_EQ(user.find("name")->toQString(), QStringLiteral("Carmen Núñez"));
    EXPECT_EQ(user.find("role")->toQString(), QStringLiteral("ventas"));
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ZeltoConnectedServeDiscountClient approvals = approvalsAt(carmen, clock, QStringLiteral("1003"));
    const std::vector<ZeltoConnectedSaleItem> coffee{{1, "CAF-001", "Café americano", 3800, 2, "iva16", 760, std::nullopt}};
    // A filled result means that a manager has to decide, so it is the sign of the cashier's limit
    // at work: 7.60 off 76.00 is 10 %, over her 5 %.
    EXPECT_TRUE(ConnectedTest::await(approvals.requestForSale(coffee, QStringLiteral("Cliente frecuente"))))
        << "a supervisor's 10 % is her own; a cashier's needs a manager";
    const auto mine = ConnectedTest::await(approvals.inbox(ZeltoConnectedServeDiscountList::mine));
    EXPECT_EQ(mine.meta.userRole, QStringLiteral("ventas"));
    EXPECT_FALSE(mine.meta.canApprove);
    const JsonValue team = *parseJson(admin.get("/api/mobile/team").body).find("data");
    for (const JsonValue& member : team.find("members")->array()) {
        if (member.find("user")->find("id")->toQString() == QStringLiteral("1003")) {
            // The team list shows the role under its label "Ventas", whereas the session context
            // above gives its code, "ventas".
            EXPECT_EQ(member.find("role")->toQString(), QStringLiteral("Ventas"));
        }
    }
    EXPECT_EQ(shop.unanswered, QStringList());
}

// A category deleted in "Clasificaciones" takes its subcategories with it:
// none is left to file an article under, nor to be found by its id.
TEST(FakeServiceShopTest, ADeletedCategoryTakesItsSubcategories)
{
    FakeServiceShop shop(options(Scenario::newShop));
    Client client(shop);
    // The level is the last part of the path, so one lambda creates both kinds. It returns the new
    // id, which is why the status is checked with a non-fatal EXPECT.
    const auto created = [&](const char* level, const QByteArray& body) {
        const Answer answer = client.post(QStringLiteral("/api/mobile/pos/") + QLatin1String(level), body);
        EXPECT_EQ(answer.status, 200);
        return parseJson(answer.body).find("data")->find("documentId")->toQString();
    };
    const QString desserts = created("categories", R"({"branchDocumentId":"branch-1","description":"","is_global":false,"name":"Postres"})");
    const QString cakes = created("subcategories", R"({"branchDocumentId":"branch-1","categoryDocumentId":")" + desserts.toUtf8()
                                                       + R"(","description":"","is_global":false,"name":"Pasteles"})");
    // Lists the subcategories anew on each call, as it is used both before and after the deletion.
    const auto subcategoryNames = [&] {
        QStringList names;
        const JsonValue listed = parseJson(client.get("/api/mobile/pos/subcategories", {{"branch", "branch-1"}}).body);
        for (const JsonValue& row : listed.find("data")->array())
            names << row.find("name")->toQString();
        return names;
    };
    // Shows that the subcategory was there, without which the empty list further down would prove
    // nothing.
    ASSERT_EQ(subcategoryNames(), QStringList{QStringLiteral("Pasteles")});

    const Answer deleted = client.send("DELETE", "/api/mobile/pos/categories/" + desserts, {}, {{"branch", "branch-1"}});
    ASSERT_EQ(deleted.status, 200);
    EXPECT_TRUE(parseJson(deleted.body).find("deleted")->toBool());
    EXPECT_EQ(subcategoryNames(), QStringList());
    // Asking for the subcategory by its id must agree with the list: the answer says that it is
    // missing.
    EXPECT_TRUE(parseJson(client.get("/api/mobile/pos/subcategories/" + cakes).body).find("missing")->toBool());
    EXPECT_EQ(shop.unanswered, QStringList());
}

// Two programs signed in at once work as two operators: a sign-in is
// approved for the operator asked before it (Ana's otherwise), each session
// reads its own context, and each request is judged by its own session's
// operator: the cashier's discount request waits for a manager, whom the
// supervisor's session is.
TEST(FakeServiceShopTest, TwoSessionsAtOnceWorkAsTwoOperators)
{
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("owner")));
    Client anonymous(shop);
    // Signs in the way the program does and returns the user id and the access token. With an
    // empty `as` no operator is chosen beforehand, and the shop's default is approved.
    const auto signIn = [&](const QString& as) {
        if (!as.isEmpty()) {
            EXPECT_TRUE(shop.signInNextAs(as));
        }
        // Two UUIDs of 32 hex digits each give 64 characters, within the 43 to 128 that PKCE
        // allows for a verifier. The challenge is its SHA-256 in URL-safe base64 without padding;
        // the verifier itself is sent with the poll.
        const QByteArray verifier = QUuid::createUuid().toByteArray(QUuid::Id128) + QUuid::createUuid().toByteArray(QUuid::Id128);
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const JsonValue started = parseJson(anonymous.post("/api/zelto/auth/start", R"({"codeChallenge":")" + challenge
                                                                                         + R"(","deviceId":"device-1"})")
                                                .body);
        const JsonValue approved = parseJson(
            anonymous.post("/api/zelto/auth/poll", R"({"requestId":")" + started.find("requestId")->toQString().toUtf8()
                                                         + R"(","codeVerifier":")" + verifier + R"("})")
                .body);
        EXPECT_EQ(approved.find("status")->toQString(), QStringLiteral("approved"));
        return std::pair(approved.find("userId")->toQString(), approved.find("accessToken")->toQString());
    };
    // An unknown operator is refused, and the refusal does not affect the sign-ins that follow.
    EXPECT_FALSE(shop.signInNextAs(QStringLiteral("9999")));
    const auto [cashierID, cashierToken] = signIn(QStringLiteral("1002"));
    const auto [supervisorID, supervisorToken] = signIn(QStringLiteral("1003"));
    // Asked for no one right after the supervisor's sign-in: the result is Ana, so a choice holds
    // for one sign-in and does not carry over.
    const auto [ownerID, ownerToken] = signIn(QString());
    // The lists are in parentheses because the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ((QStringList{cashierID, supervisorID, ownerID}), (QStringList{"1002", "1003", "1001"}));

    Client cashier(shop, cashierToken);
    Client supervisor(shop, supervisorToken);
    Client owner(shop, ownerToken);
    const auto whoAmI = [](Client& client) -> QString {
        const JsonValue user = *parseJson(client.get("/api/mobile/session/context").body).find("user");
        return user.find("name")->toQString() + u' ' + user.find("role")->toQString();
    };
    EXPECT_EQ(whoAmI(cashier), QStringLiteral("Beto Salas ventas"));
    EXPECT_EQ(whoAmI(supervisor), QStringLiteral("Carmen Núñez supervisor"));
    EXPECT_EQ(whoAmI(owner), QStringLiteral("Ana Robles owner"));

    FakeClock clock(QDateTime::currentDateTimeUtc());
    // The user id given to each approvals client belongs to the same sign-in as the token of its
    // session.
    ZeltoConnectedServeDiscountClient cashierApprovals = approvalsAt(cashier, clock, cashierID);
    ZeltoConnectedServeDiscountClient supervisorApprovals = approvalsAt(supervisor, clock, supervisorID);
    const std::vector<ZeltoConnectedSaleItem> coffee{{1, "CAF-001", "Café americano", 3800, 2, "iva16", 760, std::nullopt}};
    const std::optional<ZeltoConnectedServeDiscountApproval> asked =
        ConnectedTest::await(cashierApprovals.requestForSale(coffee, QStringLiteral("Cliente frecuente")));
    ASSERT_TRUE(asked) << "10 % is over the 5 % of \"ventas\"";
    // The supervisor reads the request through her own session, which shows that the shop's
    // requests are shared while the role and the right to approve come from the reader.
    const auto pending = ConnectedTest::await(supervisorApprovals.inbox(ZeltoConnectedServeDiscountList::pending));
    ASSERT_EQ(pending.data.size(), 1u);
    EXPECT_EQ(pending.meta.userRole, QStringLiteral("supervisor"));
    EXPECT_TRUE(pending.meta.canApprove);
    const auto mine = ConnectedTest::await(cashierApprovals.inbox(ZeltoConnectedServeDiscountList::mine));
    ASSERT_EQ(mine.data.size(), 1u) << "the cashier's own request";
    EXPECT_FALSE(mine.meta.canApprove);
    EXPECT_EQ(shop.approvals.all().front().find("requester")->find("name")->toQString(), QStringLiteral("Beto Salas"));
    EXPECT_EQ(shop.unanswered, QStringList());
}

// What the shop applied is told once per write, and counted by content:
// the same request again is the same sale, the same purchase under a new
// key is a second one.
TEST(FakeServiceShopTest, AWriteIsToldOnceAndADoubleIsCountedByContent)
{
    FakeServiceShop shop(options(Scenario::newShop));
    QStringList told;
    // Set before the first request, so that the opening of the shift is heard as well.
    shop.wrote = [&](const QString& line) { told << line; };
    Client client(shop);
    ASSERT_EQ(client.post("/api/mobile/pos/sessions/open", R"({"openingCashCents":0,"note":""})").status, 200);
    const QByteArray first = FakeServiceShopScenario::orderBody(shop, "key-1", {{"p-4", 3}}, {{"cash", 5400}});
    ASSERT_EQ(client.post("/api/mobile/pos/orders", first).status, 201);
    // A new order answers 201 and a repeated one 200. The repeat carries the same key and is not
    // applied again.
    ASSERT_EQ(client.post("/api/mobile/pos/orders", first).status, 200) << "the same bytes: deduplicated";
    EXPECT_EQ(shop.dump().find("doubles")->find("sales")->exactInteger(), 0);
    // The opening and the sale, and nothing for the repeat.
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_TRUE(told.at(0).startsWith("cash ")) << told.at(0).toStdString();
    EXPECT_TRUE(told.at(1).startsWith(QStringLiteral("sale ord-1: F-1: 3 x PAN-001 Concha de vainilla @ 18.00; total 54.00; "
                                                     "paid cash 54.00")))
        << told.at(1).toStdString();

    const QByteArray again = FakeServiceShopScenario::orderBody(shop, "key-2", {{"p-4", 3}}, {{"cash", 5400}});
    ASSERT_EQ(client.post("/api/mobile/pos/orders", again).status, 201);
    const JsonValue dump = shop.dump();
    // Under a new key the order is applied, but its content equals the first one's, so it counts
    // as one double. The earlier repeat did not, as it was no second sale.
    EXPECT_EQ(dump.find("doubles")->find("sales")->exactInteger(), 1);
    EXPECT_EQ(dump.find("counts")->find("sale")->exactInteger(), 2);
    EXPECT_EQ(dump.find("state")->find("orders")->array().size(), 2u);
    // The stock followed both: 40 - 3 - 3.
    for (const JsonValue& article : dump.find("state")->find("articles")->array()) {
        if (article.find("documentId")->toQString() == QLatin1String("p-4")) {
            // 40 - 3 - 3 = 34. Had the deduplicated repeat also taken stock, 31 would be left.
            EXPECT_EQ(article.find("stock")->exactInteger(), 34);
        }
    }
}

// The service on its own, as tools/fake-service starts it: its flags, the
// variables it prints, its dump on SIGUSR1 and at its end.
TEST(FakeServiceShopTest, TheStandaloneServiceDumpsWhatItHoldsOnASignalAndAtItsEnd)
{
    // The service is expected beside the test program, so it has to be built into the same
    // directory.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zelto-fake-service");
    struct Case {
        const char* name;
        QStringList arguments;
    };
    const Case refused[] = {
        {"an unknown scenario", {"--port", "0", "--scenario", "lleno"}},
        {"a role that is no name", {"--port", "0", "--role", "Admin Total"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        // With arguments it does not accept, the service ends by itself with exit code 2 and does
        // not start serving.
        EXPECT_EQ(process.exitCode(), 2);
    }

    QTemporaryDir folder;
    const QString dumpPath = folder.filePath(QStringLiteral("tienda.json"));
    QProcess process;
    // Errors go straight to the test's own error output, which leaves standard output to be read
    // line by line below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {"--port", "0", "--scenario", "seeded", "--role", "cajero", "--dump", dumpPath});
    ASSERT_TRUE(process.waitForStarted());
    QStringList lines;
    // Waits until a line with this beginning has been printed. The lines read so far are kept
    // between calls, so one that came earlier is found too, and the checks do not depend on the
    // order of printing.
    const auto printed = [&](const QString& start) {
        return QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(100);
                // Takes complete lines only; a line that has arrived in part stays in the
                // process's buffer for the next round.
                while (process.canReadLine())
                    lines << QString::fromUtf8(process.readLine()).trimmed();
                return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
            },
            60000);
    };
    // This has to come before the signal. SIGUSR1 ends a process that has not set up a handler, so
    // the test waits until the service itself announces that it takes it.
    ASSERT_TRUE(printed(QStringLiteral("kill -USR1 ")));
    EXPECT_TRUE(printed(QStringLiteral("export ZELTO_STAGING_UPDATE_KEY=")));
    EXPECT_TRUE(printed(QStringLiteral("export ZELTO_STAGING_RECEIPT_KEY=fake-rcpt-001:")));

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGUSR1), 0);
    // The announcement is awaited before the file is opened, as the signal returns long before the
    // dump needs to be written.
    ASSERT_TRUE(printed(QStringLiteral("dumped ") + dumpPath));
    QFile file(dumpPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JsonValue dump = parseJson(file.readAll());
    file.close();
    EXPECT_EQ(dump.find("scenario")->toQString(), QStringLiteral("seeded"));
    EXPECT_EQ(dump.find("role")->toQString(), QStringLiteral("cajero"));
    EXPECT_EQ(dump.find("state")->find("orders")->array().size(), 4u);
    // The seeded shop holds four orders but has been sent no request, so nothing counts as written
    // or unanswered.
    EXPECT_TRUE(dump.find("writes")->array().empty());
    EXPECT_TRUE(dump.find("unanswered")->array().empty());

    // Removed so that its presence at the end can come just from a second dump.
    ASSERT_TRUE(QFile::remove(dumpPath));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    // On Unix, terminate() sends SIGTERM. A normal exit with code 0 shows that the service handled
    // it and shut down in order, and was not simply ended by the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dumpPath)) << "written again as it stopped";
}

}  // namespace
