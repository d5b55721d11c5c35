/*
 * Drives connected gateway operations against a fake service and checks what reached it. The first
 * test is table-driven: a row holds a label, a type-erased starter and the request lines it should
 * produce, and the loop resets the fixture, opens an account, runs the starter and compares the
 * fake's request log with the row. The second test keeps one account open through several calls
 * and inspects the last recorded request after each, looking at bodies and headers that the table
 * does not compare. Both take the account, scope and owner from the shared fixture, so a request
 * made earlier in the same test stays in the log until the fixture is set up again.
 */
#include <QFile>

#include "GatewayBodies.h"
#include "GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedCashRequests.h"
#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"
#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/gateway/ZeltoConnectedMigrationRequests.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteInvoiceRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteValidity.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/gateway/ZeltoConnectedTerminalRequests.h"

using namespace ConnectedTest;

namespace {

using Start = std::function<QString(ZeltoConnectedAccount&, const ZeltoConnectedScope&)>;

// Erases the result type of an operation, so that tasks yielding bytes, documents, numbers or
// nothing fit in one table. T has to be written out at each call: the rows pass generic lambdas,
// from which the compiler cannot deduce it.
template <typename T>
Start run(std::function<QCoro::Task<T>(ZeltoConnectedAccount&, const ZeltoConnectedScope&)> start)
{
    // The starter is captured by value because the returned closure outlives this call's
    // parameter. The task goes straight into outcome(), which turns it into the text the table
    // loop checks.
    return [start](ZeltoConnectedAccount& account, const ZeltoConnectedScope& scope) { return outcome(start(account, scope)); };
}

// Joins method and target as "GET /path?query". The target is kept as received, so percent escapes
// stay visible: a search for "A+1" is compared as "A%2B1", not in decoded form.
QString sent(const FakeService::Request& request)
{
    return QString::fromLatin1(request.method + ' ' + request.target);
}

class OperationRoutesTest : public GatewayTest {};

// Every operation reaches its own route once, in the form the service takes
// (the fake refuses any other with 400), with its query in order.
TEST_F(OperationRoutesTest, EveryOperationReachesItsRouteInItsForm)
{
    using namespace ZeltoConnectedCashRequests;
    // The name has no extension, so nothing but the content marks this file as an image.
    const QString pngFile = folder.path() + "/comprobante";
    QFile png(pngFile);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    // The eight-byte PNG signature followed by 64 filler bytes, 72 in total. It is enough to be
    // recognised by its first bytes, but it is not a decodable picture.
    png.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x'));
    // Closing flushes the buffered bytes to disk; the transfer proof row reads the file by path
    // much later and would otherwise risk finding it empty.
    png.close();
    // Taken once, before the loop sets the fixture up again for each row, and copied into the
    // lambdas that need it. It therefore has to stay acceptable to accounts opened after this
    // point.
    const auto o = owner();
    // Uses the same branch and register ids, "branch-1" and "reg-1", that the expected queries of
    // other rows contain. The row that sends it captures a copy.
    ZeltoMacMigrationEnvelope envelope{"inst-1", "key", "req-1", 1700000000, ZeltoMacMigrationAction::upload, "job-1",
                                       "tdoc-1", "branch-1", "reg-1", R"({"chunk":"a/b"})", "sig"};
    // Only the e-mail address is filled in; the two remaining optional fields stay empty for this
    // channel.
    ZeltoConnectedDeliveryRequest email{ZeltoConnectedDeliveryChannel::email, QString("ana@example.mx"), std::nullopt,
                                        std::nullopt};

    // One table row. The label is there only to identify the row when an expectation fails.
    struct Case {
        const char* name;
        Start start;
        // The complete list of expected requests in sending order, not a subset: most rows have
        // one entry, while an operation that reads before it acts has two.
        QStringList requests;
    };
    // Rows do not depend on one another, since the fixture is set up again before each. A lambda
    // uses its second parameter when the operation takes a scope, and captures the owner when it
    // takes that instead.
    const Case cases[] = {
        {"counter read", run<QByteArray>([](auto& a, const auto& s) {
             // The caller supplies the path here, and the expected target is that same path
             // unchanged.
             return ZeltoConnectedCounterReads::serveCounterRead(a, "/api/mobile/pos/serve/accounts", GatewayBodies::counterRead(), s);
         }),
         {"POST /api/mobile/pos/serve/accounts"}},
        {"counter quote", run<QByteArray>([](auto& a, const auto& s) {
             // Unlike the counter read, no path is passed: the operation picks the route itself.
             // The sale quote row further down expects the same one.
             return ZeltoConnectedCounterReads::serveCounterQuote(a, writeJsonBytes(GatewayBodies::counterQuote()), s);
         }),
         {"POST /api/mobile/tax/quote"}},
        {"pending approvals", run<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedDiscountApprovals::serveDiscountApprovals(a, ZeltoConnectedServeDiscountList::pending, o);
         }),
         {"GET /api/mobile/pos/discount-approvals?scope=pending"}},
        {"approval cancellation", run<QByteArray>([o](auto& a, const auto&) {
             // The approval id becomes a path segment and the kind of mutation the last one:
             // "apr-1" with cancel gives ".../apr-1/cancel".
             return ZeltoConnectedDiscountApprovals::serveDiscountMutation(a, ZeltoConnectedServeDiscountMutation::cancel("apr-1"), o);
         }),
         {"POST /api/mobile/pos/discount-approvals/apr-1/cancel"}},
        {"approval decision", run<QByteArray>([o](auto& a, const auto&) {
             // Neither the verdict nor the padded note shows in the target, which ends in
             // "/decision" whatever was decided. This row would not notice a change in how either
             // is sent.
             return ZeltoConnectedDiscountApprovals::serveDiscountMutation(
                 a, ZeltoConnectedServeDiscountMutation::decision("apr-1", ZeltoConnectedServeDiscountDecision::approved, " Cliente frecuente "), o);
         }),
         {"POST /api/mobile/pos/discount-approvals/apr-1/decision"}},
        {"kiosk devices", run<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskDeviceRequest(a, ZeltoConnectedKioskDeviceAction::status(), s);
         }),
         {"POST /api/mobile/pos/kiosk-devices/status"}},
        {"kiosk revocation", run<QByteArray>([](auto& a, const auto& s) {
             // The action selects the last path segment, "revoke" here and "status" in the row
             // above. The device id does not appear in the target.
             return ZeltoConnectedKioskRequests::kioskDeviceRequest(a, ZeltoConnectedKioskDeviceAction::revoke("dev-1"), s);
         }),
         {"POST /api/mobile/pos/kiosk-devices/revoke"}},
        {"kiosk orders", run<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskCounterRead(a, "/api/mobile/pos/kiosk/list", GatewayBodies::counterRead(), s);
         }),
         {"POST /api/mobile/pos/kiosk/list"}},
        {"kiosk claim", run<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskCounterClaim(a, GatewayBodies::kioskClaim(), s);
         }),
         {"POST /api/mobile/pos/kiosk/claim"}},
        {"kiosk reviews", run<std::vector<ZeltoConnectedKioskRemoteReview>>([o](auto& a, const auto&) {
             // This operation yields typed reviews rather than raw bytes, so the fake's answer
             // must also be convertible for the row to pass. The spaces around the id do not
             // surface in the request line.
             return ZeltoConnectedKioskRequests::kioskRemoteReviews(a, QString(" k-000001 "), o);
         }),
         {"POST /api/mobile/pos/kiosk/reviews"}},
        {"delivery inbox", run<QByteArray>([](auto& a, const auto& s) { return ZeltoConnectedDeliveryRequests::deliveryOrders(a, s); }),
         {"GET /api/mobile/pos/delivery/orders?registerId=reg-1"}},
        {"delivery action", run<QByteArray>([](auto& a, const auto& s) {
             // The order id goes into the path, while the action does not; the second test checks
             // the body that carries it.
             return ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(a, "ue-77", ZeltoConnectedDeliveryAction::handoff, s);
         }),
         {"POST /api/mobile/pos/delivery/orders/ue-77/action"}},
        {"sale history", run<QByteArray>([](auto& a, const auto& s) {
             // "  A+1 " is trimmed and its plus escaped, giving q=A%2B1, because a bare plus in a
             // query is commonly read as a space. Page 2 and the status come from the arguments;
             // pageSize=30 is added by the operation.
             return ZeltoConnectedHistoryReads::saleHistory(a, "  A+1 ", 2, ZeltoConnectedSaleSummary::Status::cod_pending, s);
         }),
         {"GET /api/mobile/pos/orders?branch=branch-1&q=A%2B1&page=2&pageSize=30&status=cod_pending"}},
        {"help centre, empty search", run<QByteArray>([](auto& a, const auto&) {
             // A search of spaces only is trimmed to nothing, yet the parameter stays in the query
             // as "q=" instead of being dropped.
             return ZeltoConnectedHistoryReads::support(a, ZeltoConnectedSupportRoute::help, "  ");
         }),
         {"GET /api/support/help-center?q="}},
        {"contact ignores the search", run<QByteArray>([](auto& a, const auto&) {
             // A 121-character search must neither show up in the contact target nor make the call
             // fail.
             return ZeltoConnectedHistoryReads::support(a, ZeltoConnectedSupportRoute::contact, QString(121, 'x'));
         }),
         {"GET /api/support/contact"}},
        {"movement history", run<QByteArray>([o](auto& a, const auto&) {
             // The caller names only the shift; the limit of 200 is added on the way.
             return cashRead(a, ZeltoConnectedCashRead::history("shift-9"), o);
         }),
         {"GET /api/mobile/pos/sessions/shift-9/history?limit=200"}},
        {"closed shifts of a day", run<QByteArray>([o](auto& a, const auto&) {
             // Only the day is passed to the read itself. Branch and register are put in front of
             // it, and the comparison fixes that order.
             return cashRead(a, ZeltoConnectedCashRead::closedByDay("2026-03-14"), o);
         }),
         {"GET /api/mobile/pos/sessions/closed-by-day?branch=branch-1&register=reg-1&day=2026-03-14"}},
        {"cash settings", run<QByteArray>([o](auto& a, const auto&) { return cashRead(a, ZeltoConnectedCashRead::cashControlSettings(), o); }),
         {"GET /api/mobile/pos/cash-control/settings"}},
        {"close revision", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             // Revising a close and closing share one path and differ only in method: PUT for
             // adjust here, POST for close in the next row. Swapping them would turn one operation
             // into the other.
             return cashWrite(a, ZeltoConnectedCashWrite::adjust("shift-9"), R"({"reason":"conteo"})", o);
         }),
         {"PUT /api/mobile/pos/sessions/shift-9/close"}},
        {"close", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return cashWrite(a, ZeltoConnectedCashWrite::close("shift-9"), R"({"counted":100})", o);
         }),
         {"POST /api/mobile/pos/sessions/shift-9/close"}},
        {"ticket list", run<ZeltoConnectedResponse>([](auto& a, const auto&) {
             // The caller gives path, query and method itself, and the query pairs must keep their
             // order: q first, then status. The body passed along with this GET is not part of the
             // comparison.
             return ZeltoConnectedSupportTickets::supportTicketsRequest(
                 a, {"/api/support/tickets", {{"q", "caja"}, {"status", "open"}}, "GET", QByteArray("{}"), "application/json"});
         }),
         {"GET /api/support/tickets?q=caja&status=open"}},
        {"attachment removal", run<ZeltoConnectedResponse>([](auto& a, const auto&) {
             return ZeltoConnectedSupportTickets::supportTicketsRequest(a, {"/api/support/upload/12", {}, "DELETE", std::nullopt, "application/json"});
         }),
         {"DELETE /api/support/upload/12"}},
        {"sale quote", run<ZeltoConnectedResponse>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleQuote(a, QByteArray(), o); }),
         {"POST /api/mobile/tax/quote"}},
        {"sale submission", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedSaleRequests::saleSubmit(a, writeJsonBytes(GatewayBodies::serveSale()), o);
         }),
         {"POST /api/mobile/pos/orders"}},
        {"order read-back", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleOrder(a, "ord-1", o); }),
         {"GET /api/mobile/pos/orders/ord-1?branch=branch-1"}},
        {"kiosk order", run<std::optional<ZeltoConnectedKioskOrder>>([o](auto& a, const auto&) {
             return ZeltoConnectedSaleRequests::saleKioskOrder(a, "kiosk-1", o);
         }),
         {"POST /api/mobile/pos/kiosk/read"}},
        {"table checkout look-up", run<QByteArray>([o](auto& a, const auto&) {
             // Takes the same sale body as the submission row but must go to the look-up route, so
             // that asking about a checkout does not submit an order.
             return ZeltoConnectedSaleRequests::saleServeLookup(a, writeJsonBytes(GatewayBodies::serveSale()), o);
         }),
         {"POST /api/mobile/pos/serve/checkout-lookup"}},
        {"transfer settings", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleTransferSettings(a, o); }),
         {"GET /api/mobile/pos/transfer/settings"}},
        {"current shift", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleCurrentShift(a, o); }),
         {"GET /api/mobile/pos/sessions/current?branch=branch-1&register=reg-1"}},
        {"Mercado Pago charge", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             // The provider alone decides the route: the same body and owner go to a different
             // path in the Clip row below.
             return ZeltoConnectedTerminalRequests::terminalCharge(a, ZeltoConnectedTerminalProvider::mercadoPago, R"({"amount":35})", o);
         }),
         {"POST /api/mobile/mercado-pago-point/payment"}},
        {"Clip charge", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedTerminalRequests::terminalCharge(a, ZeltoConnectedTerminalProvider::clip, R"({"amount":35})", o);
         }),
         {"POST /api/mobile/clip/payment"}},
        {"terminal recovery", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedTerminalRequests::terminalRecovery(a, R"({"action":"check"})", o);
         }),
         {"POST /api/mobile/pos/terminal-recovery"}},
        {"terminal receipts", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedTerminalRequests::terminalReceipts(a, "ord-1", o); }),
         {"GET /api/mobile/pos/orders/ord-1/credit-payments?branch=branch-1"}},
        {"terminal availability", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedTerminalRequests::terminalAvailability(a, o); }),
         {"GET /api/mobile/pos/card/availability"}},
        {"migration eligibility", run<void>([o](auto& a, const auto&) {
             return ZeltoConnectedMigrationRequests::verifyMigrationEligibility(a, {"tdoc-1", "branch-1", "reg-1"}, o);
         }),
         {"POST /api/mobile/zelto/migration-eligibility"}},
        {"migration upload", run<QByteArray>([o, envelope](auto& a, const auto&) {
             // The envelope's action is not in the path. It travels in the body, where the second
             // test looks at its spelling.
             return ZeltoConnectedMigrationRequests::postMacMigration(a, envelope, o);
         }),
         {"POST /api/mobile/zelto/migrations"}},
        {"quote validity", run<int64_t>([](auto& a, const auto& s) { return ZeltoConnectedQuoteValidity::quoteDefaultValidityDays(a, s); }),
         {"GET /api/tenant/quote-settings"}},
        {"channel authorisation", run<QByteArray>([o](auto& a, const auto&) {
             // Called on the account itself, not through one of the request namespaces. The
             // "private-" prefix is how Pusher marks channels that need authorisation, and this
             // one ends in the register id.
             return a.authorizeRegisterEvent("123.456", "private-register-reg-1", o);
         }),
         {"POST /api/mobile/realtime/pusher/auth"}},
        {"service staff", run<std::vector<ZeltoConnectedServiceStaff>>([o](auto& a, const auto&) {
             return ZeltoConnectedDirectoryReads::saleServiceStaff(a, o);
         }),
         {"GET /api/crm/chat/users"}},
        {"stock", run<std::map<QString, ZeltoConnectedStockAvailability>>([o](auto& a, const auto&) {
             // Two products are asked about in a single POST; one request per product would make
             // the list too long and fail the row.
             return ZeltoConnectedDirectoryReads::saleStock(a, {"prod-1", "prod-2"}, o);
         }),
         {"POST /api/mobile/pos/stock/availability"}},
        {"customer search", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedDirectoryReads::saleCustomers(a, " Ana+Luis ", o); }),
         {"GET /api/crm/customers?q=Ana%2BLuis&pageSize=50&branch=branch-1"}},
        {"one customer", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedDirectoryReads::saleCustomer(a, "cus-1", o); }),
         {"GET /api/crm/customers/cus-1?branch=branch-1&ordersPage=1&ordersPageSize=10"}},
        {"transfer proof", run<int64_t>([o, pngFile](auto& a, const auto&) {
             // The argument is a local file URL, so this row depends on the file written at the
             // top of the test still being there after the fixture has been set up again.
             return ZeltoConnectedDirectoryReads::saleUploadAttachment(a, ZeltoConnectedTransferAttachment(QUrl::fromLocalFile(pngFile)), o);
         }),
         {"POST /api/mobile/pos/upload"}},
        {"settings read", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedSettingsRequests::settingsRequest(
                 a, {"/api/crm/customers", "GET", {{"branch", "branch-1"}, {"q", "Ana"}}, std::nullopt}, o);
         }),
         {"GET /api/crm/customers?branch=branch-1&q=Ana"}},
        {"sales overview", run<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedOrderRequests::salesOverview(a, {"2026-03-01", "2026-03-14"}, s);
         }),
         {"GET /api/mobile/home?fromDay=2026-03-01&toDay=2026-03-14"}},
        {"remission", run<ZeltoConnectedDocument>([this](auto& a, const auto& s) { return ZeltoConnectedOrderRequests::orderRemission(a, "ord-1", s, documents); }),
         {"GET /api/mobile/pos/orders/ord-1?branch=branch-1", "GET /api/mobile/pos/orders/ord-1/remission"}},
        {"document by e-mail", run<void>([email](auto& a, const auto& s) {
             // Delivery takes two steps: the order is read with its branch first, then the send is
             // posted. The send route lies under "/api/pos", without the "mobile" segment of the
             // read.
             return ZeltoConnectedOrderRequests::deliverOrder(a, email, "ord-1", s);
         }),
         {"GET /api/mobile/pos/orders/ord-1?branch=branch-1", "POST /api/pos/orders/ord-1/send"}},
        {"order payment", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             // Shares its path and branch query with the terminal receipts row; POST records a
             // payment where GET lists them.
             return ZeltoConnectedOrderRequests::orderSubmitPayment(a, "ord-1", R"({"amount":10})", o);
         }),
         {"POST /api/mobile/pos/orders/ord-1/credit-payments?branch=branch-1"}},
        {"order cancellation", run<ZeltoConnectedResponse>([o](auto& a, const auto&) { return ZeltoConnectedOrderRequests::orderCancel(a, "ord-1", o); }),
         {"PUT /api/mobile/pos/orders/ord-1"}},
        {"receipt branding", run<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedOrderRequests::receiptBranding(a, o); }),
         {"GET /api/mobile/pos/tenant/branding"}},
        {"statement", run<QByteArray>([o](auto& a, const auto&) {
             // The JSON statement and the PDF in the next row use the same path. "format=json" is
             // what tells them apart, and the PDF request leaves the parameter out.
             return ZeltoConnectedCustomerCredit::customerCreditStatement(a, "cus-1", o);
         }),
         {"GET /api/crm/customers/cus-1/statement?branch=branch-1&format=json"}},
        {"statement PDF", run<ZeltoConnectedDocument>([this](auto& a, const auto& s) {
             return ZeltoConnectedCustomerCredit::customerCreditStatementPDF(a, "cus-1", s, documents);
         }),
         {"GET /api/crm/customers/cus-1/statement?branch=branch-1"}},
        {"payment on account", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedCustomerCredit::customerCreditSubmit(a, "cus-1", R"({"amount":10})", o);
         }),
         {"POST /api/crm/customers/cus-1/credit-payments?branch=branch-1"}},
        {"payment receipt by key", run<QByteArray>([o](auto& a, const auto&) {
             // The key does not show in the target, so this line looks like a plain listing of the
             // customer's payments; the second test checks where the key goes.
             return ZeltoConnectedCustomerCredit::customerCreditReceipt(a, "cus-1", "pay-key-1", o);
         }),
         {"GET /api/crm/customers/cus-1/credit-payments?branch=branch-1"}},
        {"quote detail", run<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedQuoteInvoiceRequests::quoteRead(a, ZeltoConnectedQuoteRead::detail("q-1"), o);
         }),
         {"GET /api/sales/quotes/q-1?branch=branch-1"}},
        {"quote deletion", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             // Deletion goes through "/api/mobile/pos/quotes", whereas detail and update use
             // "/api/sales/quotes" with the same id and branch. It passes no body at all, while
             // the update passes an empty JSON object.
             return ZeltoConnectedQuoteInvoiceRequests::quoteWrite(a, ZeltoConnectedQuoteWrite::remove("q-1"), std::nullopt, o);
         }),
         {"DELETE /api/mobile/pos/quotes/q-1?branch=branch-1"}},
        {"quote update", run<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedQuoteInvoiceRequests::quoteWrite(a, ZeltoConnectedQuoteWrite::update("q-1"), QByteArray("{}"), o);
         }),
         {"PUT /api/sales/quotes/q-1?branch=branch-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand on top of the call the test framework makes before the body. The
        // comparison below covers the whole request log, so requests left over from the previous
        // row would break it.
        SetUp();
        setRole("admin");
        open();
        // A non-fatal check, so a failing row still reports its requests and the remaining rows
        // still run. The requests are read right afterwards, so the operation has to be finished
        // when the starter returns.
        EXPECT_EQ(c.start(*account, scope()), "");
        QStringList requests;
        for (const auto& request : service.requests())
            requests.append(sent(request));
        // Comparing whole lists catches a missing, repeated, additional or reordered request, as
        // well as a wrong method, path or query.
        EXPECT_EQ(requests, c.requests);
        // Checked after reads and writes alike: an operation that leaves the writing flag set
        // fails its row even when its requests were right.
        EXPECT_FALSE(account->state().posWriting);
    }
}

// The bytes the service expects exactly, as they reach it.
TEST_F(OperationRoutesTest, FixedBodiesAndHeaders)
{
    // One account serves the whole test and the log keeps growing, which is why the checks below
    // look at the last request instead of the full list.
    setRole("admin");
    open();
    const auto o = owner();

    await(ZeltoConnectedOrderRequests::orderCancel(*account, "ord-1", o));
    const auto cancel = service.requests().last();
    EXPECT_EQ(cancel.body, QByteArray(R"({"order_status":"canceled"})"));
    // Counts the bytes: 14 for the quoted name, 10 for the quoted value, plus the colon and two
    // braces make 27, so there is no room for whitespace or a trailing newline.
    EXPECT_EQ(cancel.body.size(), 27);
    EXPECT_EQ(cancel.header("Content-Type"), QByteArray("application/json"));

    await(ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(*account, "ue-77", ZeltoConnectedDeliveryAction::reject, scope()));
    // Parsed before checking, so the order of the members is left open here, unlike in the
    // cancellation body above.
    const JsonValue action = service.requests().last().json();
    // Exactly two members: an additional field would fail even if both expected values were right.
    EXPECT_EQ(action.object().size(), 2u);
    EXPECT_EQ(action.find("registerId")->string(), "reg-1");
    EXPECT_EQ(action.find("action")->string(), "reject");

    // The payload contains both quotes and a slash, so the check below can show how each is
    // written once the payload is nested inside another JSON document.
    ZeltoMacMigrationEnvelope envelope{"inst-1", "key", "req-1", 1700000000, ZeltoMacMigrationAction::apply, "job-1",
                                       "tdoc-1", "branch-1", "reg-1", R"({"file":"a/b"})", "sig/+"};
    await(ZeltoConnectedMigrationRequests::postMacMigration(*account, envelope, o));
    const auto migration = service.requests().last();
    // The payload travels as a JSON string, not as a nested object: {"file":"a/b"} keeps its text,
    // its quotes gain a backslash and its slash does not. An escaped slash would be the same JSON
    // value but different bytes, and this check would fail.
    EXPECT_TRUE(migration.body.contains(R"("payload":"{\"file\":\"a/b\"}")")) << migration.body.toStdString();
    // The enumerator's name and its wire spelling differ: apply is sent as "import". Deriving the
    // text from the enumerator name would break this.
    EXPECT_TRUE(migration.body.contains(R"("action":"import")"));

    // An approval cancellation has no body and so no "Content-Type".
    await(ZeltoConnectedDiscountApprovals::serveDiscountMutation(*account, ZeltoConnectedServeDiscountMutation::cancel("apr-1"), o));
    const auto cancellation = service.requests().last();
    // The body must be empty, not an empty JSON object; "{}" would fail here.
    EXPECT_TRUE(cancellation.body.isEmpty());
    EXPECT_FALSE(cancellation.header("Content-Type"));

    // An invoice write goes with its branch as "X-POS-Branch"; a quote write without it.
    const auto invoice = ZeltoConnectedInvoiceRequest::issue("{}");
    // The status is checked as well, so the header below is read from an invoice request that the
    // fake accepted.
    EXPECT_EQ(await(ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(*account, invoice, scope())).status, 200);
    EXPECT_EQ(service.requests().last().header("X-POS-Branch"), QByteArray("branch-1"));
    await(ZeltoConnectedQuoteInvoiceRequests::quoteWrite(*account, ZeltoConnectedQuoteWrite::send("q-1"), QByteArray("{}"), o));
    // This is the request just sent, not the invoice before it, so the branch header must not
    // carry over from one call to the next on the same account.
    EXPECT_FALSE(service.requests().last().header("X-POS-Branch"));

    // The receipt of a payment is looked up by its key, the one read that
    // carries "Idempotency-Key".
    await(ZeltoConnectedCustomerCredit::customerCreditReceipt(*account, "cus-1", "pay-key-1", o));
    EXPECT_EQ(service.requests().last().header("Idempotency-Key"), QByteArray("pay-key-1"));

    // The sale body goes byte for byte, its key inside it and not as a header.
    const QByteArray sale = writeJsonBytes(GatewayBodies::serveSale());
    await(ZeltoConnectedSaleRequests::saleSubmit(*account, sale, o));
    // Compares raw bytes with the very array that was submitted. Parsing and writing the sale
    // again on the way could change spacing or member order and would fail here, even with equal
    // content.
    EXPECT_EQ(service.requests().last().body, sale);
    EXPECT_FALSE(service.requests().last().header("Idempotency-Key"));
}

}  // namespace
