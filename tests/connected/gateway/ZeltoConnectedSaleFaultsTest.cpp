#include <csignal>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/sale/wire/SaleWireMoney.h"
#include "support/FakeServiceSales.h"
#include "support/TestChild.h"

// A sale through the real account and journal against the loopback service
// over TLS, with the service failing at named steps. Whatever fails, the
// service ends with at most one order per key and the sale either completes
// or waits in the journal for its recovery.

namespace {

using Journal = ZeltoConnectedSaleJournal;
using Failure = ZeltoConnectedSaleJournalFailure;
using Reply = FakeService::Reply;
using namespace std::chrono_literals;

const QString kHash(64, 'c');
const QUuid kDraft("{0F9619FF-8B86-D011-B42D-00CF4FC964FF}");

ZeltoConnectedSaleQuote quote()
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = quote.totalCents = 1160;
    quote.quoteHash = kHash;
    quote.lines = {{7, 1160, 0, 1160, std::nullopt}};
    return quote;
}

class ZeltoConnectedSaleFaultsTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        transport.emplace(*account);
        sales_.emplace(operations);
    }

public:
    // Prepares the cash sale of one coffee in `journal`; returns its entry.
    static Journal::Entry prepareIn(const Journal& journal, const QUuid& draft)
    {
        Journal::Preparation preparation{draft, owner(), "shift-1", 1160, 2000, "{}", Journal::PaymentPlan{"cash", 1160, 0, {}},
                                         false, std::nullopt, nullptr, std::nullopt};
        preparation.makeBody = [](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest(
                {.items = {{7, "CAF/1", "Café", 1160, 1, "standard", {}, {}}},
                 .quote = quote(),
                 .payment = {{{ZeltoConnectedSalePaymentMethod::cash, 1160, 2000, {}, {}}}, {}, false},
                 .idempotencyKey = key});
        };
        return journal.prepare(preparation);
    }

protected:
    Journal::Entry prepare(const QUuid& draft) { return prepareIn(journal, draft); }

    // Sends the claimed sale and, when the service answered, links and
    // verifies it; what failed, or "" when the sale completed.
    QString finish(Journal::Claim& claim)
    {
        return describe([&] {
            ZeltoConnectedSaleContext context;
            context.transport = &*transport;
            context.journal = journal;
            answered(ZeltoConnectedSaleFinish::findOrCreateOrder(context, claim, claim.beganFromPrepared()));
            verify(claim);
        });
    }

    void verify(Journal::Claim& claim)
    {
        const QString id = *claim.entry().serverOrderID();
        const QByteArray readBack = answered(transport->saleOrder(id, owner()));
        const auto receipt = ZeltoConnectedSaleWire::receipt(readBack, id, quote(),
                                                             ZeltoConnectedSaleWire::intent(claim.entry().body(), false), {});
        journal.complete(claim, {id, receipt.orderNumber, receipt.totalCents, receipt.paidCents, receipt.remainingCents, readBack});
    }

    Journal::State state() const { return journal.record(kDraft, owner())->state; }

    // The cashier's recovery of the pending sale: the stored bytes resent,
    // or only the read-back asked again once the order is known.
    Journal::State recover()
    {
        auto resend = journal.claim(*journal.pending(owner()), true);
        describe([&] {
            if (resend.entry().state == Journal::State::orderLinked)
                verify(resend);
            else
                finish(resend);
        });
        return resend.entry().state;
    }

    QTemporaryDir folder;
    Journal journal{folder.filePath("ventas.sqlite3")};
    std::optional<ZeltoConnectedAccountTransport> transport;
    std::optional<FakeServiceSales> sales_;
};

TEST_F(ZeltoConnectedSaleFaultsTest, ASaleRunsOnceEndToEnd)
{
    auto claim = journal.claim(prepare(kDraft), false);
    EXPECT_EQ(finish(claim), "");
    EXPECT_EQ(claim.entry().state, Journal::State::completed);
    EXPECT_EQ(claim.entry().receipt()->folio, "F-1");
    EXPECT_EQ(sales_->orders().size(), 1u);
    EXPECT_EQ(sales_->refusals, QStringList());
    // The same bytes again are the same order; the same key with other bytes
    // is refused.
    const auto again = ZeltoConnectedSaleWire::created(ConnectedTest::await(transport->saleSubmit(claim.entry().body(), owner())).body);
    EXPECT_TRUE(again.deduplicated);
    EXPECT_EQ(again.documentID, "ord-1");
    QByteArray other = claim.entry().body();
    other.replace("\"notes\":\"\"", "\"notes\":\"x\"");
    EXPECT_EQ(ConnectedTest::await(transport->saleSubmit(other, owner())).status, 422);
    EXPECT_EQ(sales_->orders().size(), 1u);
}

TEST_F(ZeltoConnectedSaleFaultsTest, TheServiceTakesOnlyCanonicalBodies)
{
    const QByteArray canonical = R"({"a":1,"b":{"c":"x\/y"},"payments":[{"amount":12.5}]})";
    EXPECT_EQ(FakeServiceSales::nonCanonical(canonical), std::nullopt);
    for (const QByteArray& body : {QByteArray(R"({"b":{"c":"x\/y"},"a":1,"payments":[{"amount":12.5}]})"),
                                   QByteArray(R"({"a":1,"b":{"c":"x/y"},"payments":[{"amount":12.5}]})"),
                                   QByteArray(R"({"a":1,"b":{"c":"x\/y"},"payments":[{"amount":12.50}]})"),
                                   QByteArray(R"({"a":1,"a":1,"b":{"c":"x\/y"},"payments":[{"amount":12.5}]})")})
        EXPECT_NE(FakeServiceSales::nonCanonical(body), std::nullopt) << body.toStdString();
}

struct Fault {
    const char* name;
    std::function<void(FakeServiceSales&)> arm;
    Journal::State left;
    // Armed before the cashier's first recovery, which it leaves failed
    // with the sale where it was; the second recovery completes it.
    std::function<void(FakeServiceSales&)> armResend = nullptr;
};

Reply stockRefusal()
{
    return Reply::json(409, parseJson(R"({"error":{"code":"STOCK_INSUFFICIENT"}})"));
}

const std::vector<Fault>& faults()
{
    static const std::vector<Fault> list = {
        {"dropped before the service applies it", [](auto& s) { s.beforeCreate = Reply::drop(); }, Journal::State::awaitingOrder},
        {"applied, then dropped", [](auto& s) { s.afterCreate = Reply::drop(); }, Journal::State::awaitingOrder},
        {"silent until the time-out before the service applies it", [](auto& s) { s.beforeCreate = Reply::hold(); },
         Journal::State::awaitingOrder},
        {"applied, then silent until the time-out", [](auto& s) { s.afterCreate = Reply::hold(); }, Journal::State::awaitingOrder},
        // Nothing was made, and the service says so for certain.
        {"a 409 with a listed code", [](auto& s) { s.beforeCreate = stockRefusal(); }, Journal::State::rejected},
        // The first send may have made the order: a refusal of the resend
        // proves nothing, and the next resend finds that order.
        {"applied, then dropped; the resend refused with a 409 and a listed code", [](auto& s) { s.afterCreate = Reply::drop(); },
         Journal::State::awaitingOrder, [](auto& s) { s.beforeCreate = stockRefusal(); }},
        {"a 500 on the read-back", [](auto& s) { s.readBackFault = Reply::json(500, JsonValue::emptyObject()); }, Journal::State::orderLinked},
        {"a malformed read-back", [](auto& s) { s.readBackFault = Reply::text(200, "{\"data\":"); }, Journal::State::orderLinked},
        {"a dropped read-back", [](auto& s) { s.readBackFault = Reply::drop(); }, Journal::State::orderLinked},
        {"a read-back silent until the time-out", [](auto& s) { s.readBackFault = Reply::hold(); }, Journal::State::orderLinked},
    };
    return list;
}

// Each fault, then the cashier's recovery: the stored bytes resent once, or
// twice when the first resend fails too.
TEST_F(ZeltoConnectedSaleFaultsTest, EveryFaultEndsResolvedOrRecoverable)
{
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        QTemporaryDir place;
        journal = Journal(place.filePath("ventas.sqlite3"));
        operations.reset();
        FakeServiceSales sales(operations);
        fault.arm(sales);
        {
            auto claim = journal.claim(prepare(kDraft), false);
            EXPECT_NE(finish(claim), "");
        }
        EXPECT_EQ(state(), fault.left);
        if (fault.left == Journal::State::rejected) {
            EXPECT_TRUE(sales.orders().empty());
            continue;
        }
        if (fault.armResend) {
            fault.armResend(sales);
            EXPECT_EQ(recover(), fault.left);
            EXPECT_EQ(state(), fault.left);
        }
        EXPECT_EQ(recover(), Journal::State::completed);
        EXPECT_EQ(sales.orders().size(), 1u);
        EXPECT_EQ(sales.refusals, QStringList());
    }
}

// Prepares and claims the sale in the journal at `arguments[0]`, then dies
// before anything is sent.
ZELTO_TEST_CHILD(claimSaleThenDie)
{
    const Journal journal(arguments.at(0));
    auto claim = journal.claim(ZeltoConnectedSaleFaultsTest::prepareIn(journal, kDraft), false);
    ::raise(SIGKILL);
    return 0;
}

TEST_F(ZeltoConnectedSaleFaultsTest, ASellerKilledBeforeSendingLeavesTheSaleToRecover)
{
    EXPECT_EQ(TestChild::run("claimSaleThenDie", {journal.path()}), -1);
    const auto row = journal.pending(owner());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, Journal::State::awaitingOrder);
    // The register is free again, but only the cashier's recovery may send.
    EXPECT_NO_THROW(journal.acquire(Journal::keys(owner()).registerKey));
    try {
        journal.claim(*row, false);
        ADD_FAILURE() << "an uncertain sale was claimed for a first send";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Case::explicitRecoveryRequired);
    }
    EXPECT_EQ(journal.pending(owner()), row);
    EXPECT_TRUE(sales_->orders().empty());
    EXPECT_EQ(recover(), Journal::State::completed);
    EXPECT_EQ(sales_->orders().size(), 1u);
    EXPECT_EQ(sales_->orders().begin()->second.body, row->body());
}

// The charge is made, then its answer proves nothing; what the charge
// failed with ("" when it did not).
struct ChargeFault {
    const char* name;
    Reply reply;
    QString failure;
};

const std::vector<ChargeFault>& chargeFaults()
{
    static const QString unavailable = "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.";
    static const std::vector<ChargeFault> list = {
        {"the answer dropped after the charge", Reply::drop(), unavailable},
        {"the answer silent until the time-out", Reply::hold(), unavailable},
        {"an answer without an intent id", Reply::json(200, parseJson(R"({"status":"pending"})")), ""},
    };
    return list;
}

// A sale of 1160 cents, 160 in cash and 1000 on the register's Clip
// terminal: the order is made with the cash only, then the card is charged.
class ZeltoConnectedTerminalFaultsTest : public ZeltoConnectedSaleFaultsTest {
protected:
    static constexpr auto kClip = ZeltoConnectedTerminalProvider::clip;

    // The mixed sale prepared, sent and linked to its order; its folio.
    QString linkedSale(Journal::Claim& claim)
    {
        const auto created = ZeltoConnectedSaleWire::created(answered(transport->saleSubmit(claim.entry().body(), owner())).body);
        journal.link(claim, created.documentID);
        return *created.orderNumber;
    }

    Journal::Entry prepareMixed(const QUuid& draft = kDraft)
    {
        Journal::Preparation preparation{draft, owner(), "shift-1", 1160, 2000, "{}", Journal::PaymentPlan{"mixed", 160, 0, {}},
                                         false, std::nullopt, nullptr, std::nullopt};
        preparation.paymentPlan->terminal = Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, {}, false, {}, false, false};
        preparation.makeBody = [](const QString& key) {
            ZeltoConnectedSaleCreateRequest request;
            request.lines = {{7, "CAF", "Café", 1160, 1, "standard", {}, {}}};
            request.payments = {{"cash", SaleWireMoney::amount(160), {}, {}, {}}};
            request.expectedTotalCents = 1160;
            request.expectedQuoteHash = kHash;
            request.idempotencyKey = key;
            return ZeltoConnectedSaleWire::encode(request);
        };
        return journal.prepare(preparation);
    }

    // The charge as the register sends it: recorded as possibly sent first,
    // identified only by an intent id the answer vouches for; what failed.
    QString charge(Journal::Claim& claim, const QString& folio)
    {
        const ZeltoConnectedTerminal terminal{"clip:T-1", kClip, "T-1", "Caja 1", true, true, ZeltoConnectedTerminal::Assignment::branch};
        const QByteArray body = ZeltoConnectedTerminalWire::chargeRequest(terminal, 1000, folio, owner());
        journal.claimTerminalSend(claim, folio);
        return describe([&] {
            const auto reply = answered(transport->terminalCharge(kClip, body, owner()));
            if (const auto intent = ZeltoConnectedTerminalWire::chargeResponse(reply.body, kClip).providerIntentID)
                journal.identifyTerminalSend(claim, *intent);
        });
    }

    // The card payment on the order, once the service shows it.
    std::optional<ZeltoConnectedTerminalReceipt> cardPayment(const QString& orderID)
    {
        return ZeltoConnectedTerminalWire::receipt(answered(transport->terminalReceipts(orderID, owner())), owner(), orderID, 1160, 1000);
    }
};

// The terminal may have charged, but nothing proves whether it did: the
// attempt stays claimed, is never sent again, and the sale waits for the
// card payment to show on the order.
TEST_F(ZeltoConnectedTerminalFaultsTest, AChargeWithoutProofIsNeverReleasedOrResent)
{
    for (const ChargeFault& c : chargeFaults()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        journal = Journal(place.filePath("ventas.sqlite3"));
        operations.reset();
        FakeServiceSales sales(operations);
        QString orderID;
        {
            auto claim = journal.claim(prepareMixed(), false);
            const QString folio = linkedSale(claim);
            orderID = *claim.entry().serverOrderID();
            sales.chargeFault = c.reply;
            EXPECT_EQ(charge(claim, folio), c.failure);
        }
        EXPECT_EQ(sales.charges(), (std::map<QString, int>{{"F-1", 1}}));
        const auto row = journal.pending(owner());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->state, Journal::State::orderLinked);
        EXPECT_EQ(row->terminal(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, QString("F-1"), true, {}, false, false}));

        // The cashier comes back to the sale: a second charge is refused
        // before anything is sent.
        auto again = journal.claim(*row, true);
        try {
            journal.claimTerminalSend(again, "F-1");
            ADD_FAILURE() << "a charge without proof was claimed again";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), Failure::Case::explicitRecoveryRequired);
        }
        EXPECT_EQ(journal.pending(owner()), row);
        EXPECT_EQ(sales.charges(), (std::map<QString, int>{{"F-1", 1}}));

        EXPECT_EQ(cardPayment(orderID), std::nullopt);
        sales.settleCharges();
        EXPECT_EQ(cardPayment(orderID), (ZeltoConnectedTerminalReceipt{"pay-" + orderID, "TX-F-1", 1000}));
        EXPECT_EQ(sales.orders().size(), 1u);
    }
}

}  // namespace
