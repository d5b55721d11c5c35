#include <algorithm>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "support/TestChild.h"

namespace {

using Case = ZeltoConnectedOrderError::Case;

// "" when `body` succeeded, "not sent" for the gateway's proof that nothing
// left, else the sentence shown.
QString verdict(const std::function<void()>& body)
{
    std::exception_ptr failure;
    const QString described = describe([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
            throw;
        }
    });
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ZeltoConnectedSaleError& error) {
        if (error.kind() == ZeltoConnectedSaleError::Case::notSent)
            return QStringLiteral("not sent");
    } catch (...) {
    }
    return described;
}

class OrderWritesTest : public OrderModelTest {
public:
    QString paying(Model& model, int64_t amount = 25000)
    {
        return verdict([&] { answered(model.pay(amount, Method::cash, 30000, {}, std::nullopt, true)); });
    }
    QString recovering(Model& model)
    {
        return verdict([&] { answered(model.retryPayment()); });
    }
    QString cancelling(Model& model)
    {
        return verdict([&] { answered(model.cancel()); });
    }
    // The order's payments on account as its history lists them; a 500
    // while `down` holds.
    void serveHistory(const bool& down)
    {
        operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                          [this, &down](const FakeService::Request&) {
                              if (down)
                                  return Reply::json(500, JsonValue::emptyObject());
                              JsonValue::Array receipts;
                              for (const auto& made : sales->paymentsOnAccount())
                                  if (made.orderID == order.documentID)
                                      receipts.push_back(made.receipt);
                              return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(receipts)}}));
                          });
    }
    void refuseConnections()
    {
        transport->beforeWrite = [this] { service.setConnectionFault(FakeService::ConnectionFault::refused); };
    }
    // A 201 whose receipt reports 1 cent: a receipt, but not of this payment.
    static Reply anotherAmount()
    {
        return Reply::json(201, parseJson(std::string_view(
                                    R"({"data":{"receipt":{"payment":{"documentId":"x-1","transactionId":"other",)"
                                    R"("amount":1,"method":"cash","status":"completed","purpose":"checkout"},)"
                                    R"("order":{"documentId":"ord-1","orderNumber":"F-1","total":100000,"paid":1,)"
                                    R"("remaining":99999},"branch":{"documentId":"branch-1"},)"
                                    R"("tenant":{"tenantId":"tenant-1"}}}})")));
    }
};

struct WritesFault {
    const char* name;
    std::function<void(OrderWritesTest&)> arm;
    // What the first sending ends with, and whether it leaves the row.
    QString outcome;
    bool uncertain;
    // Armed before the first recovery, which then fails and keeps the row.
    std::function<void(OrderWritesTest&)> armRecovery = nullptr;
};

const QString kUncertain = ZeltoConnectedOrderError(Case::uncertainPayment).description();

// One fault at a time on a cash payment of $250.00 (received $300.00):
// the payment ends confirmed (once at the service), released (never
// applied, the order free again), or pending until the cashier's recovery
// confirms it.
TEST_F(OrderWritesTest, EveryFaultEndsConfirmedReleasedOrRecoverable)
{
    using Reply = FakeService::Reply;
    const std::vector<WritesFault> faults = {
        {"dropped before the service applies it", [](auto& t) { t.sales->beforePayment = Reply::drop(); }, kUncertain, true},
        {"applied, then dropped", [](auto& t) { t.sales->afterPayment = Reply::drop(); }, "", false},
        {"a 500 before applying", [](auto& t) { t.sales->beforePayment = Reply::json(500, JsonValue::emptyObject()); },
         kUncertain, true},
        {"a 422 on the first sending",
         [](auto& t) { t.sales->beforePayment = Reply::json(422, JsonValue::emptyObject()); },
         ZeltoConnectedError::status(422).description(), false},
        {"a 422 on a recovery", [](auto& t) { t.sales->beforePayment = Reply::drop(); }, kUncertain, true,
         [](auto& t) { t.sales->beforePayment = Reply::json(422, JsonValue::emptyObject()); }},
        {"a 201 receipt for another amount", [](auto& t) { t.sales->beforePayment = anotherAmount(); }, kUncertain, true},
        {"applied, then a malformed 201", [](auto& t) { t.sales->afterPayment = Reply::text(201, "{\"data\":"); }, "", false},
        {"silent until the time-out before applying", [](auto& t) { t.sales->beforePayment = Reply::hold(); }, kUncertain,
         true},
        // The reads that would settle it meet the same silence.
        {"applied, then silent until the time-out", [](auto& t) { t.sales->afterPayment = Reply::hold(); }, kUncertain,
         true},
        {"the connection refused", [](auto& t) { t.refuseConnections(); }, "not sent", false},
    };
    for (const WritesFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        order = sales->makeOpenOrder(100000);
        auto model = loaded();
        fault.arm(*this);
        EXPECT_EQ(paying(*model), fault.outcome);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_FALSE(model->state().busy);
        const std::optional<Journal::Entry> left = row();
        EXPECT_EQ(left.has_value(), fault.uncertain);
        EXPECT_EQ(model->state().pending, left);
        int applied = 0;
        for (const auto& made : sales->paymentsOnAccount())
            applied += made.orderID == order.documentID;
        if (fault.outcome.isEmpty()) {
            EXPECT_EQ(applied, 1);
            EXPECT_EQ(model->state().message, "Abono confirmado en Quembino.");
            EXPECT_EQ(model->state().changeCents, 5000);
        }
        if (!fault.uncertain) {
            if (!fault.outcome.isEmpty()) {
                // Released: never applied, and the order takes a payment again.
                EXPECT_EQ(applied, 0);
                EXPECT_TRUE(model->state().canPay());
                EXPECT_EQ(paying(*model), "");
            }
            continue;
        }
        EXPECT_FALSE(model->state().canPay());
        const int sends = int(paymentRequests().size());
        const bool appliedFirst = applied == 1;
        if (fault.armRecovery) {
            fault.armRecovery(*this);
            EXPECT_EQ(recovering(*model), kUncertain);
            EXPECT_EQ(row(), left);
        }
        EXPECT_EQ(recovering(*model), "");
        EXPECT_EQ(row(), std::nullopt);
        EXPECT_EQ(model->state().message, "Abono confirmado en Quembino.");
        EXPECT_EQ(model->state().changeCents, 5000);
        if (appliedFirst) {
            EXPECT_EQ(paymentRequests().size(), sends) << "settled by the history, not sent again";
        } else {
            // The recovery sent the stored bytes unchanged.
            EXPECT_EQ(paymentRequests().back().body, body(*left->mutation.payment));
            EXPECT_GT(paymentRequests().size(), sends);
        }
        applied = 0;
        for (const auto& made : sales->paymentsOnAccount())
            applied += made.orderID == order.documentID;
        EXPECT_EQ(applied, 1);
    }
    EXPECT_EQ(sales->refusals, QStringList());
}

TEST_F(OrderWritesTest, ARecoveryUnderAnotherShiftSendsNothing)
{
    auto model = loaded();
    sales->beforePayment = FakeService::Reply::drop();
    EXPECT_EQ(paying(*model), kUncertain);
    shift = openShift("shift-2");
    ConnectedTest::await(model->refresh());
    const int sends = int(paymentRequests().size());
    EXPECT_EQ(recovering(*model), ZeltoConnectedOrderError(Case::shiftChanged).description());
    EXPECT_EQ(paymentRequests().size(), sends);
    EXPECT_TRUE(row());
}

TEST_F(OrderWritesTest, ARecoveryWithoutAPendingPaymentIsRefused)
{
    auto model = loaded();
    EXPECT_EQ(recovering(*model), ZeltoConnectedOrderError(Case::pending).description());
    EXPECT_TRUE(paymentRequests().isEmpty());
}

TEST_F(OrderWritesTest, APendingPaymentResolvesOnTheNextRefreshWhenTheHistoryProvesIt)
{
    // The answer is lost after the service applied the payment, and the
    // history cannot be read to settle it at once.
    bool historyDown = true;
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                      [&](const FakeService::Request&) {
                          if (historyDown)
                              return FakeService::Reply::json(500, JsonValue::emptyObject());
                          JsonValue::Array receipts;
                          for (const auto& made : sales->paymentsOnAccount())
                              receipts.push_back(made.receipt);
                          return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(receipts)}}));
                      });
    auto model = loaded();
    sales->afterPayment = FakeService::Reply::drop();
    EXPECT_EQ(paying(*model), kUncertain);
    EXPECT_TRUE(row());
    EXPECT_EQ(sales->paymentsOnAccount().size(), 1u);
    EXPECT_FALSE(ConnectedTest::await(model->refresh()));
    EXPECT_TRUE(row());
    historyDown = false;
    EXPECT_TRUE(ConnectedTest::await(model->refresh()));
    EXPECT_EQ(row(), std::nullopt);
    EXPECT_EQ(model->state().message, "Abono confirmado en Quembino.");
    EXPECT_EQ(model->state().changeCents, 5000);
    EXPECT_EQ(paymentRequests().size(), 1) << "settled by a read, never sent again";
}

TEST_F(OrderWritesTest, AReceiptThatDoesNotProveThePaymentKeepsItPending)
{
    auto model = loaded();
    sales->beforePayment = anotherAmount();
    // The history lists a receipt with the payment's transaction id but
    // another amount.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                      [&](const FakeService::Request&) {
                          const auto left = row();
                          JsonValue receipt = *parseJson(anotherAmount().body).find("data")->find("receipt");
                          JsonValue payment = *receipt.find("payment");
                          payment.set("transactionId", left ? left->mutation.payment->transactionID : QString("none"));
                          receipt.set("payment", payment);
                          return FakeService::Reply::json(
                              200, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{receipt})}}));
                      });
    EXPECT_EQ(paying(*model), kUncertain);
    EXPECT_TRUE(row());
    EXPECT_FALSE(ConnectedTest::await(model->refresh()));
    EXPECT_EQ(model->state().failure, ZeltoConnectedOrderError(Case::unverifiedPayment).description());
    EXPECT_TRUE(model->state().storageReady);
    EXPECT_TRUE(row());
}

// A pending write whose order's total moved at the service after it (a line
// added or taken off elsewhere) is still settled by what proves it: the
// payment's receipt in the history, the order read back canceled. Waiting
// for the recorded total to come back would block the order for good, and
// the payment is never taken twice.
TEST_F(OrderWritesTest, APendingWriteIsSettledByItsProofWhenTheOrdersTotalChanged)
{
    using Reply = FakeService::Reply;
    // How the history lists the payment's receipt: the order as it was
    // when the payment was taken, the order as it is now, or the order as
    // it is now with another amount than the one asked for.
    enum class Listed { asTaken, orderNow, amountOff };
    struct Row {
        const char* name;
        bool cancellation;
        // The order's total at the service when the write is settled.
        int64_t total;
        Listed listed;
        bool settled;
    };
    const Row rows[] = {
        {"a payment, the total as recorded", false, 100000, Listed::asTaken, true},
        {"a payment, a cent more on the order", false, 100001, Listed::asTaken, true},
        {"a payment, a line taken off the order", false, 90000, Listed::asTaken, true},
        {"a payment, a cent more, the receipt showing the order now", false, 100001, Listed::orderNow, true},
        {"a payment, a line taken off, the receipt showing the order now", false, 90000, Listed::orderNow, true},
        {"a payment, a cent more, the receipt of another amount", false, 100001, Listed::amountOff, false},
        {"a cancellation, the total as recorded", true, 100000, Listed::asTaken, true},
        {"a cancellation, a cent more on the order", true, 100001, Listed::asTaken, true},
    };
    int64_t shownTotal = 100000;
    Listed listed = Listed::asTaken;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        order = sales->makeOpenOrder(100000);
        shownTotal = 100000;
        listed = r.listed;
        // The order as the service shows it, with the total it has now.
        operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/") + order.documentID,
                          [&](const FakeService::Request&) {
                              FakeServiceSales::Order shown = order;
                              JsonValue body = parseJson(order.body);
                              body.set("expectedTotalCents", JsonValue(shownTotal));
                              shown.body = writeJsonBytes(body);
                              return Reply::json(200, JsonValue(JsonValue::Object{{"data", sales->readNow(shown)}}));
                          });
        operations.answer(
            "GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
            [&](const FakeService::Request&) {
                JsonValue::Array receipts;
                for (const auto& made : sales->paymentsOnAccount()) {
                    if (made.orderID != order.documentID)
                        continue;
                    JsonValue receipt = made.receipt;
                    if (listed != Listed::asTaken) {
                        JsonValue taken = *receipt.find("order");
                        const int64_t paid = taken.find("paid")->exactInteger().value_or(0);
                        taken.set("total", JsonValue(shownTotal));
                        taken.set("remaining", JsonValue(shownTotal - paid));
                        receipt.set("order", taken);
                    }
                    if (listed == Listed::amountOff) {
                        JsonValue payment = *receipt.find("payment");
                        payment.set("amount", JsonValue(payment.find("amount")->exactInteger().value_or(0) - 1));
                        receipt.set("payment", payment);
                    }
                    receipts.push_back(receipt);
                }
                return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(receipts)}}));
            });
        auto model = loaded();
        // Applied at the service, its answer lost; the order's total
        // changes as it goes, and the read that follows finds that total.
        transport->beforeWrite = [&] { shownTotal = r.total; };
        if (r.cancellation) {
            sales->afterCancel = Reply::drop();
            EXPECT_EQ(cancelling(*model), QString());
        } else {
            sales->afterPayment = Reply::drop();
            EXPECT_EQ(paying(*model), r.settled ? QString() : kUncertain);
        }
        transport->beforeWrite = nullptr;
        EXPECT_EQ(row().has_value(), !r.settled);
        EXPECT_EQ(model->state().pending.has_value(), !r.settled);
        if (r.settled) {
            EXPECT_EQ(model->state().message,
                      r.cancellation ? "Pedido cancelado en Quembino." : "Abono confirmado en Quembino.");
            continue;
        }
        // A receipt that is not this payment proves nothing: still pending.
        EXPECT_FALSE(ConnectedTest::await(model->refresh()));
        EXPECT_EQ(model->state().failure, ZeltoConnectedOrderError(Case::unverifiedPayment).description());
        EXPECT_TRUE(row());
    }
    EXPECT_EQ(appliedPayments(), 6) << "each payment applied once";
}

TEST_F(OrderWritesTest, ACancellationEndsConfirmedReleasedOrPending)
{
    using Reply = FakeService::Reply;
    struct Row {
        const char* name;
        std::function<void(OrderWritesTest&)> arm;
        QString outcome;
        bool pending;
    };
    const Row rows[] = {
        {"answered", [](auto&) {}, "", false},
        {"applied, then dropped: the order reads back canceled", [](auto& t) { t.sales->afterCancel = Reply::drop(); }, "",
         false},
        {"applied, then a 500", [](auto& t) { t.sales->afterCancel = Reply::json(500, JsonValue::emptyObject()); }, "", false},
        {"dropped before it applies",
         [](auto& t) { t.sales->beforeCancel = Reply::drop(); },
         ZeltoConnectedOrderError(Case::uncertainCancellation).description(), true},
        {"the connection refused", [](auto& t) { t.refuseConnections(); }, "not sent", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        order = sales->makeOpenOrder(100000);
        auto model = loaded();
        r.arm(*this);
        EXPECT_EQ(cancelling(*model), r.outcome);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_EQ(row().has_value(), r.pending);
        EXPECT_EQ(model->state().pending.has_value(), r.pending);
        EXPECT_EQ(sales->canceled().contains(order.documentID), r.outcome.isEmpty());
        if (r.outcome.isEmpty()) {
            EXPECT_EQ(model->state().message, "Pedido cancelado en Quembino.");
        }
        if (!r.pending)
            continue;
        // Still pending while the order reads back open; resolved by the
        // refresh that finds it canceled.
        EXPECT_FALSE(model->state().canCancel());
        EXPECT_FALSE(ConnectedTest::await(model->refresh()));
        EXPECT_TRUE(row());
        sales->cancelElsewhere(order.documentID);
        EXPECT_TRUE(ConnectedTest::await(model->refresh()));
        EXPECT_EQ(row(), std::nullopt);
        EXPECT_EQ(model->state().message, "Pedido cancelado en Quembino.");
    }
}

// A payment stuck after its shift closed, or a cancellation of unknown
// outcome, settled by a read: completed when the service has it; released,
// with its reason kept, when the read proves it absent and it can no longer
// be travelling; left alone while it still might be.
TEST_F(OrderWritesTest, APendingWriteIsSettledByAReadOrReleasedOnceItCanNoLongerArrive)
{
    using Reply = FakeService::Reply;
    using namespace std::chrono_literals;
    const auto past = Model::kInFlightWindow + 1min;
    const auto recent = Model::kInFlightWindow - 1min;
    struct Row {
        const char* name;
        bool cancellation;
        bool applied;
        std::chrono::milliseconds waited;
        // Whether the row is gone after the read, with a kept reason.
        bool settled;
        bool released;
    };
    const Row rows[] = {
        {"a payment the service applied", false, true, recent, true, false},
        {"a payment that never arrived, long ago", false, false, past, true, true},
        {"a payment that never arrived, too recently", false, false, recent, false, false},
        {"a cancellation the service applied", true, true, recent, true, false},
        {"a cancellation that never arrived, long ago", true, false, past, true, true},
        {"a cancellation that never arrived, too recently", true, false, recent, false, false},
    };
    bool historyDown = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shift = openShift("shift-1");
        order = sales->makeOpenOrder(100000);
        serveHistory(historyDown);
        auto model = loaded();
        if (r.cancellation) {
            sales->beforeCancel = Reply::drop();
            EXPECT_EQ(cancelling(*model), ZeltoConnectedOrderError(Case::uncertainCancellation).description());
            if (r.applied)
                sales->cancelElsewhere(order.documentID);
        } else {
            // The history is down while the payment is uncertain, and the
            // shift closes before anyone recovers it.
            historyDown = true;
            if (r.applied)
                sales->afterPayment = Reply::drop();
            else
                sales->beforePayment = Reply::drop();
            EXPECT_EQ(paying(*model), kUncertain);
            historyDown = false;
            shift = openShift("shift-2");
        }
        const Journal::Entry stuck = *row();
        clock.advance(r.waited);
        if (!r.applied) {
            EXPECT_FALSE(ConnectedTest::await(model->refresh()));
            EXPECT_EQ(model->state().releasable, r.released);
        }
        EXPECT_EQ(verdict([&] { answered(model->settlePending(true)); }), "");
        EXPECT_EQ(row().has_value(), !r.settled);
        EXPECT_EQ(model->state().pending.has_value(), !r.settled);
        const QString reason = r.cancellation ? "Quembino muestra el pedido sin cancelar."
                                              : "El historial de pagos de Quembino no tiene el abono.";
        EXPECT_EQ(journal().releaseReason(stuck.id), r.released ? std::optional(reason) : std::nullopt);
        const QString message = !r.settled ? "Todavía puede llegar a Quembino. Verifica de nuevo en unos minutos."
            : r.released ? (r.cancellation ? "Cancelación liberada. Puedes cancelar de nuevo."
                                           : "Abono liberado. Puedes registrarlo de nuevo.")
            : (r.cancellation ? "Pedido cancelado en Quembino." : "Abono confirmado en Quembino.");
        EXPECT_EQ(model->state().message, message);
        if (r.released) {
            // The order is free again: a new write goes through once.
            EXPECT_EQ(r.cancellation ? cancelling(*model) : paying(*model), "");
        }
        const auto applied = std::count_if(sales->paymentsOnAccount().begin(), sales->paymentsOnAccount().end(),
                                           [&](const auto& made) { return made.orderID == order.documentID; });
        EXPECT_EQ(applied, !r.cancellation && r.settled ? 1 : 0);
        EXPECT_EQ(sales->canceled().count(order.documentID), r.cancellation && r.settled ? 1 : 0);
    }
}

TEST_F(OrderWritesTest, TwoModelsOfOneOrderSendOnePayment)
{
    auto first = loaded();
    auto second = loaded();
    sales->beforePayment = FakeService::Reply::hold();
    ConnectedTest::Started<void> held(first->pay(25000, Method::cash, std::nullopt, {}, std::nullopt, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
    EXPECT_EQ(paying(*second), ZeltoConnectedOrderError(Case::pending).description());
    EXPECT_EQ(paymentRequests().size(), 1);
    while (!held.done() && transportClock.nextDeadline())
        transportClock.advance(*transportClock.nextDeadline() + std::chrono::milliseconds(1));
    EXPECT_EQ(describe([&] { held.result(); }), kUncertain);
}

// Claims a payment of $250.00 on the order in the journal at
// `arguments[0]`, as the model does before sending, and dies there.
ZELTO_TEST_CHILD(claimPaymentThenDie)
{
    const QUuid id = QUuid::createUuid();
    const QString lower = id.toString(QUuid::WithoutBraces).toLower();
    const ZeltoConnectedOrderPayment request{25000, ZeltoConnectedOrderPaymentMethod::cash, std::nullopt, std::nullopt,
                                             "zelto-orden-abono-" + lower, "POS-ABONO-" + lower};
    ZeltoConnectedOrderJournal(arguments.at(0))
        .claim({id, arguments.at(1), 100000, "shift-1", ZeltoConnectedOrderJournal::Mutation::paying(request, 30000)},
               OrderModelTest::registerOwner());
    ::raise(SIGKILL);
    return 0;
}

TEST_F(OrderWritesTest, ARegisterKilledBeforeSendingLeavesThePaymentToRecover)
{
    EXPECT_EQ(TestChild::run("claimPaymentThenDie", {journal().path(), order.documentID}), -1);
    auto model = loaded();
    const auto left = row();
    ASSERT_TRUE(left);
    EXPECT_EQ(model->state().pending, left);
    EXPECT_FALSE(model->state().canPay());
    EXPECT_TRUE(paymentRequests().isEmpty());
    EXPECT_EQ(recovering(*model), "");
    ASSERT_EQ(sales->paymentsOnAccount().size(), 1u);
    EXPECT_EQ(sales->paymentsOnAccount().front().body, body(*left->mutation.payment));
    EXPECT_EQ(model->state().changeCents, 5000);
    EXPECT_EQ(row(), std::nullopt);
}

}  // namespace
