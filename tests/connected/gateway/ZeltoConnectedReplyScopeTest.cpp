/*
 * Sends gateway requests to a fake service that holds the reply, changes the account's workspace
 * while the request is out, then releases a 200 and compares what the call reports. Two tables of
 * cases share one shape and one check routine: the reads see a register switch, the writes see the
 * account's context replaced. The order carries the meaning: the hold is set before the request
 * starts, the request has arrived before the workspace changes, and the change is done before the
 * reply goes out. Otherwise a case would pass or fail for some reason other than a late reply.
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
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteInvoiceRequests.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/gateway/ZeltoConnectedTerminalRequests.h"

using namespace ConnectedTest;

namespace {

// Compared by exact equality with what the call reports, so rewording the gateway's message, even
// by one accent, fails each case that expects a drop.
const QString kReplyScopeChanged = "Cambió el espacio de trabajo. Actualiza la consulta.";

// Adds nothing to GatewayTest; TEST_F takes its suite name from the fixture class, so this gives
// these cases a suite of their own.
class ReplyScopeTest : public GatewayTest {};

// A reply that arrives after the workspace changed is dropped by every read
// and by the writes that check again; the writes whose service effect their
// caller's journal settles hand it back.
TEST_F(ReplyScopeTest, ReplyAfterTheWorkspaceChanged)
{
    // Written to disk before the tables are built, because the transfer proof case passes a local
    // file URL rather than bytes.
    const QString pngFile = folder.path() + "/comprobante.png";
    QFile png(pngFile);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    // The 8-byte PNG signature and 16 filler bytes, 24 in all: enough to be recognised by its
    // first bytes, but not an image that can be decoded.
    png.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(16, 'x'));
    // QFile buffers its writes; closing flushes them, so the upload finds all 24 bytes on disk.
    png.close();
    // Taken once and captured by value, so the cases that pass `o` keep the owner from before the
    // change. The cases that take `s` get the scope read just before their request starts.
    const auto o = owner();
    using namespace ZeltoConnectedCounterReads;

    struct Case {
        const char* name;
        // Together with the path, picks the request the fake service holds. The path is given
        // without its query: the catalog case also sends a branch parameter, yet registers the
        // bare path.
        QByteArray method;
        QString path;
        // Works in two stages: calling it sends the request and returns at once with a closure,
        // and calling that closure waits for the outcome and gives the failure text. Returning
        // QString lets calls with different result types share one table.
        std::function<std::function<QString()>(ZeltoConnectedAccount&, const ZeltoConnectedScope&)> start;
        // Body of the 200 released after the change. Where `expected` is empty it must be a body
        // the call accepts, since a parsing failure would show up as text too.
        QByteArray reply;
        // Empty means that the call reported no failure although the workspace had changed.
        QString expected;
    };
    // Cases are sorted by effect, not by HTTP method: several reads are POSTs, such as the counter
    // quote and the stock check. The table a case sits in decides which workspace change it gets.
    const Case reads[] = {
        {"catalog", "GET", "/api/mobile/pos/products",
         [](auto& a, const auto& s) { return begin(a.get(ZeltoConnectedReadRoute::products(), {{"branch", QString("branch-1")}}, s)); },
         "{}", kReplyScopeChanged},
        {"table accounts", "POST", "/api/mobile/pos/serve/accounts",
         [](auto& a, const auto& s) { return begin(serveCounterRead(a, "/api/mobile/pos/serve/accounts", GatewayBodies::counterRead(), s)); },
         "{}", kReplyScopeChanged},
        {"counter quote", "POST", "/api/mobile/tax/quote",
         [](auto& a, const auto& s) { return begin(serveCounterQuote(a, writeJsonBytes(GatewayBodies::counterQuote()), s)); }, "{}",
         kReplyScopeChanged},
        {"discount approvals", "GET", "/api/mobile/pos/discount-approvals",
         [o](auto& a, const auto&) {
             return begin(ZeltoConnectedDiscountApprovals::serveDiscountApprovals(a, ZeltoConnectedServeDiscountList::mine, o));
         },
         "{}", kReplyScopeChanged},
        {"kiosk reviews", "POST", "/api/mobile/pos/kiosk/reviews",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedKioskRequests::kioskRemoteReviews(a, std::nullopt, o)); },
         R"({"data":[],"limit":15})", kReplyScopeChanged},
        {"delivery inbox", "GET", "/api/mobile/pos/delivery/orders",
         [](auto& a, const auto& s) { return begin(ZeltoConnectedDeliveryRequests::deliveryOrders(a, s)); }, "{}", kReplyScopeChanged},
        {"sale history", "GET", "/api/mobile/pos/orders",
         [](auto& a, const auto& s) { return begin(ZeltoConnectedHistoryReads::saleHistory(a, "", 1, std::nullopt, s)); }, "{}",
         kReplyScopeChanged},
        {"help centre", "GET", "/api/support/help-center",
         [](auto& a, const auto&) { return begin(ZeltoConnectedHistoryReads::support(a, ZeltoConnectedSupportRoute::help, "caja")); },
         "{}", kReplyScopeChanged},
        {"cash read", "GET", "/api/mobile/pos/sessions/current",
         [o](auto& a, const auto&) {
             return begin(ZeltoConnectedCashRequests::cashRead(a, ZeltoConnectedCashRead::currentSession(), o));
         },
         "{}", kReplyScopeChanged},
        {"ticket list", "GET", "/api/support/tickets",
         [](auto& a, const auto&) {
             // Shares its function and path with the ticket reply among the writes; the method and
             // the body are what set the two apart.
             return begin(ZeltoConnectedSupportTickets::supportTicketsRequest(a, {"/api/support/tickets", {}, "GET", {}, {}}));
         },
         "{}", kReplyScopeChanged},
        {"sale quote", "POST", "/api/mobile/tax/quote",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedSaleRequests::saleQuote(a, "{}", o)); }, "{}", kReplyScopeChanged},
        {"order read-back", "GET", "/api/mobile/pos/orders/ord-1",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedSaleRequests::saleOrder(a, "ord-1", o)); }, "{}", kReplyScopeChanged},
        {"kiosk order", "POST", "/api/mobile/pos/kiosk/read",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedSaleRequests::saleKioskOrder(a, "kiosk-1", o)); },
         R"({"data":null})", kReplyScopeChanged},
        {"stock", "POST", "/api/mobile/pos/stock/availability",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedDirectoryReads::saleStock(a, {"prod-1"}, o)); },
         R"({"products":[]})", kReplyScopeChanged},
        {"customer search", "GET", "/api/crm/customers",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedDirectoryReads::saleCustomers(a, "Ana", o)); }, "{}", kReplyScopeChanged},
        {"settings read", "GET", "/api/crm/customers",
         [o](auto& a, const auto&) {
             // With no body and a GET this is a read; the settings write goes through the same
             // function with a PUT and a body.
             return begin(ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/crm/customers", "GET", {}, std::nullopt}, o));
         },
         "{}", kReplyScopeChanged},
        {"remission", "GET", "/api/mobile/pos/orders/ord-1/remission",
         [this](auto& a, const auto& s) { return begin(ZeltoConnectedOrderRequests::orderRemission(a, "ord-1", s, documents)); },
         writeJsonBytes(FakeServiceOperations::documentReply()), kReplyScopeChanged},
        {"quote read", "GET", "/api/sales/quotes/q-1",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedQuoteInvoiceRequests::quoteRead(a, ZeltoConnectedQuoteRead::detail("q-1"), o)); },
         "{}", kReplyScopeChanged},
        {"channel authorisation", "POST", "/api/mobile/realtime/pusher/auth",
         [o](auto& a, const auto&) { return begin(a.authorizeRegisterEvent("1.2", "private-reg-1", o)); }, "{}", kReplyScopeChanged},
    };
    // The first six, down to the ticket reply, expect the drop; the six from the sale submission
    // on expect "". A drop here doesn't mean that the write failed: the service already has the
    // request when the workspace changes.
    const Case writes[] = {
        {"approval decision", "POST", "/api/mobile/pos/discount-approvals/apr-1/decision",
         [o](auto& a, const auto&) {
             return begin(ZeltoConnectedDiscountApprovals::serveDiscountMutation(
                 a, ZeltoConnectedServeDiscountMutation::decision("apr-1", ZeltoConnectedServeDiscountDecision::rejected, "No aplica"), o));
         },
         "{}", kReplyScopeChanged},
        {"kiosk pairing", "POST", "/api/mobile/pos/kiosk-devices/pairing",
         [](auto& a, const auto& s) {
             const ZeltoConnectedKioskPairingIntent intent{QUuid::createUuid(), "0123456789AB"};
             return begin(ZeltoConnectedKioskRequests::kioskDeviceRequest(a, ZeltoConnectedKioskDeviceAction::pairing(intent), s));
         },
         "{}", kReplyScopeChanged},
        {"kiosk claim", "POST", "/api/mobile/pos/kiosk/claim",
         [](auto& a, const auto& s) { return begin(ZeltoConnectedKioskRequests::kioskCounterClaim(a, GatewayBodies::kioskClaim(), s)); },
         "{}", kReplyScopeChanged},
        {"delivery action", "POST", "/api/mobile/pos/delivery/orders/ue-1/action",
         [](auto& a, const auto& s) {
             return begin(ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(a, "ue-1", ZeltoConnectedDeliveryAction::accept, s));
         },
         "{}", kReplyScopeChanged},
        {"settings write", "PUT", "/api/crm/customers/cus-1",
         [o](auto& a, const auto&) {
             return begin(ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/crm/customers/cus-1", "PUT", {}, QByteArray("{}")}, o));
         },
         "{}", kReplyScopeChanged},
        {"ticket reply", "POST", "/api/support/tickets",
         [](auto& a, const auto&) {
             return begin(ZeltoConnectedSupportTickets::supportTicketsRequest(
                 a, {"/api/support/tickets", {}, "POST", QByteArray("{}"), "application/json"}));
         },
         "{}", kReplyScopeChanged},
        {"sale submission", "POST", "/api/mobile/pos/orders",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedSaleRequests::saleSubmit(a, writeJsonBytes(GatewayBodies::serveSale()), o)); },
         R"({"data":{"documentId":"ord-9"}})", ""},
        {"cash write", "POST", "/api/mobile/pos/sessions/open",
         [o](auto& a, const auto&) {
             return begin(ZeltoConnectedCashRequests::cashWrite(a, ZeltoConnectedCashWrite::open(), R"({"openingCash":0})", o));
         },
         "{}", ""},
        {"order payment", "POST", "/api/mobile/pos/orders/ord-1/credit-payments",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedOrderRequests::orderSubmitPayment(a, "ord-1", R"({"amount":5})", o)); },
         "{}", ""},
        {"order cancellation", "PUT", "/api/mobile/pos/orders/ord-1",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedOrderRequests::orderCancel(a, "ord-1", o)); }, "{}", ""},
        {"transfer proof", "POST", "/api/mobile/pos/upload",
         [o, pngFile](auto& a, const auto&) {
             return begin(ZeltoConnectedDirectoryReads::saleUploadAttachment(a, ZeltoConnectedTransferAttachment(QUrl::fromLocalFile(pngFile)), o));
         },
         R"([{"id":42}])", ""},
        {"payment on account", "POST", "/api/crm/customers/cus-1/credit-payments",
         [o](auto& a, const auto&) { return begin(ZeltoConnectedCustomerCredit::customerCreditSubmit(a, "cus-1", R"({"amount":5})", o)); },
         "{}", ""},
    };

    // A failed ASSERT leaves only the lambda it stands in. One in here ends this case and the loop
    // goes on to the next; one inside `change` returns here, and the reply is still released.
    const auto check = [&](const Case& c, const std::function<void()>& change) {
        SCOPED_TRACE(c.name);
        // gtest runs SetUp once per test, not per case, so it is called again here. Paths repeat
        // between cases, for example /api/mobile/tax/quote in two reads, and the wait for one
        // request below counts on none being left from an earlier case.
        SetUp();
        setRole("admin");
        open();
        // Set before the request starts; otherwise it could be answered before the workspace
        // changes.
        operations.answer(c.method, c.path, FakeService::Reply::hold());
        const auto result = c.start(*account, scope());
        // Without this wait the change could come before the request has gone out, and the case
        // would no longer be about a late reply.
        ASSERT_TRUE(service.waitForRequests(c.path, 1));
        change();
        // The status is 200 in each case, so a reported failure can't be put down to an HTTP
        // error.
        service.answerHeld(service.heldIndex(c.path), FakeService::Reply::text(200, c.reply));
        // This call waits for the outcome, so it has to come after the held reply is released.
        EXPECT_EQ(result(), c.expected);
        // Checked for both outcomes: a write whose reply is dropped must clear the flag just as
        // one whose reply is handed back.
        EXPECT_FALSE(account->state().posWriting);
    };
    // The switch is awaited, so it has finished before the held reply is released.
    for (const auto& c : reads)
        check(c, [this] { await(account->selectRegister("reg-2")); });
    // While a write is out the account takes no register switch (it is busy),
    // so the workspace changes under it the way the settings screens set a
    // context: here one of another branch.
    const auto elsewhere =
        ZeltoConnectedJson::fromJson<ZeltoConnectedContext>(FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-2"));
    for (const auto& c : writes)
        check(c, [this, elsewhere] {
            // Proves the premise of this loop: the write is still out when the context changes.
            ASSERT_TRUE(account->isBusy());
            account->setContext(elsewhere);
        });
}

}  // namespace
