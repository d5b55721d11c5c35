#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "support/TestChild.h"
#include "support/TestOption.h"

// The fault run of payments on account: random payments through the order
// model as the screen drives it, against the loopback service over TLS.
// Each payment meets a fault drawn from the run's seed (lost, silent,
// refused or malformed answers before or after the service applies it,
// a refused connection, the register killed between claim and send), which
// may last over several attempts, then the cashier's "Recuperar abono" as
// a person presses it. The service's record is the judge: the payments it
// applied to each order, never the register's journal.
//
// Left out of the regular run, whose fault table meets each fault once:
//   build/tests/zelto_connected_orders_followup_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*OrderStress*' [--seed N] [--runs N]
// A new seed each time, printed; `--seed N` replays one, `--runs N` sets how
// many payments (100 by default).

namespace {

using Reply = FakeService::Reply;
using Method = ZeltoConnectedOrderPaymentMethod;

constexpr int kDefaultRuns = 100;
// The cashier's presses of "Recuperar abono" before the order counts as
// blocked; a fault never outlasts them.
constexpr int kMostSteps = 4;

enum class Fault { none, dropBefore, dropAfter, serverError, refusal, otherAmount, malformedAfter, silentBefore,
                   silentAfter, refused, killed, heldAppliedLate };

constexpr Fault kFaults[] = {Fault::none,        Fault::dropBefore,  Fault::dropAfter,      Fault::serverError,
                             Fault::refusal,     Fault::otherAmount, Fault::malformedAfter, Fault::silentBefore,
                             Fault::silentAfter, Fault::refused,     Fault::killed,         Fault::heldAppliedLate};

const char* name(Fault fault)
{
    switch (fault) {
    case Fault::none:
        return "no fault";
    case Fault::dropBefore:
        return "dropped before it applies";
    case Fault::dropAfter:
        return "applied, then dropped";
    case Fault::serverError:
        return "a 500 before it applies";
    case Fault::refusal:
        return "a 422";
    case Fault::otherAmount:
        return "a 201 for another amount";
    case Fault::malformedAfter:
        return "applied, then a malformed 201";
    case Fault::silentBefore:
        return "silent before it applies";
    case Fault::silentAfter:
        return "applied, then silent";
    case Fault::refused:
        return "the connection refused";
    case Fault::killed:
        return "the register killed before sending";
    case Fault::heldAppliedLate:
        return "held unapplied, then applied after the cashier's resend";
    }
    return "";
}

// The stored payment a killed register left: claimed, never sent.
ZELTO_TEST_CHILD(claimStressPaymentThenDie)
{
    const QUuid id = QUuid::createUuid();
    const QString lower = id.toString(QUuid::WithoutBraces).toLower();
    const ZeltoConnectedOrderPayment request{arguments.at(2).toLongLong(), Method::cash, std::nullopt, std::nullopt,
                                             "zelto-orden-abono-" + lower, "POS-ABONO-" + lower};
    ZeltoConnectedOrderJournal(arguments.at(0))
        .claim({id, arguments.at(1), arguments.at(3).toLongLong(), "shift-1",
                ZeltoConnectedOrderJournal::Mutation::paying(request, std::nullopt)},
               OrderModelTest::registerOwner());
    ::raise(SIGKILL);
    return 0;
}

// The run's figures.
struct Figures {
    int doubles = 0;
    int confirmed = 0;
    int released = 0;
    int recoverable = 0;
    int blocked = 0;
    // What the runs left pending end with once their shift closes and they
    // can no longer arrive: a read, then the release the screen offers.
    int readConfirmed = 0;
    int readReleased = 0;
    int stuck = 0;
    // Payments whose ending disagrees with what the service applied.
    int wrong = 0;
};

class ZeltoConnectedOrderStressTest : public OrderModelTest {
public:
    // `runs` payments drawn from `seed`, each meeting `only` when given
    // instead of the fault drawn.
    Figures pay(uint64_t seed, int runs, std::optional<Fault> only = std::nullopt);

    // The fault's answer on the sending `call` (0: the first), or nothing.
    std::optional<Reply> before(Fault fault, int call, int lasting) const
    {
        if (fault == Fault::heldAppliedLate)
            return call == 0 ? std::optional(Reply::hold()) : std::nullopt;
        if (call > lasting)
            return std::nullopt;
        switch (fault) {
        case Fault::dropBefore:
            return Reply::drop();
        case Fault::serverError:
            return Reply::json(500, JsonValue::emptyObject());
        case Fault::refusal:
            return Reply::json(422, JsonValue::emptyObject());
        case Fault::otherAmount:
            return Reply::json(201, parseJson(std::string_view(
                                        R"({"data":{"receipt":{"payment":{"documentId":"x-1","transactionId":"x",)"
                                        R"("amount":1,"method":"cash","status":"completed","purpose":"checkout"},)"
                                        R"("order":{"documentId":"x","orderNumber":"x","total":1,"paid":1,"remaining":0},)"
                                        R"("branch":{"documentId":"branch-1"},"tenant":{"tenantId":"tenant-1"}}}})")));
        case Fault::silentBefore:
            return Reply::hold();
        default:
            return std::nullopt;
        }
    }
    std::optional<Reply> after(Fault fault, int call, int lasting) const
    {
        if (call > lasting)
            return std::nullopt;
        switch (fault) {
        case Fault::dropAfter:
            return Reply::drop();
        case Fault::malformedAfter:
            return Reply::text(201, "{\"data\":");
        case Fault::silentAfter:
            return Reply::hold();
        default:
            return std::nullopt;
        }
    }
    int appliedTo(const QString& orderID) const
    {
        int applied = 0;
        for (const auto& made : sales->paymentsOnAccount())
            applied += made.orderID == orderID;
        return applied;
    }
};

Figures ZeltoConnectedOrderStressTest::pay(uint64_t seed, int runs, std::optional<Fault> only)
{
    std::mt19937_64 random(seed);
    const auto draw = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };

    Figures figures;
    auto& [doubles, confirmed, released, recoverable, blocked, readConfirmed, readReleased, stuck, wrong] = figures;
    for (int run = 1; run <= runs; ++run) {
        Fault fault = kFaults[draw(0, std::size(kFaults) - 1)];
        if (only)
            fault = *only;
        const int lasting = int(draw(0, kMostSteps - 1));
        const Method method = ZeltoConnectedOrderPaymentMethods::kAll[draw(0, 2)];
        const int64_t total = draw(100, 1'000'000);
        const int64_t amount = draw(1, total);
        // The shift sometimes closes before the cashier recovers: only a
        // read, and then a release, settle the payment.
        const bool shiftCloses = draw(0, 3) == 0;
        SCOPED_TRACE(QStringLiteral("run %1: %2 lasting %3").arg(run).arg(QString::fromUtf8(name(fault))).arg(lasting).toStdString());
        service.setConnectionFault(FakeService::ConnectionFault::none);
        order = sales->makeOpenOrder(total);
        int calls = 0, current = 0;
        sales->eachBeforePayment = [&]() -> std::optional<Reply> {
            current = calls++;
            return before(fault, current, lasting);
        };
        sales->eachAfterPayment = [&]() { return after(fault, current, lasting); };
        if (fault == Fault::refused)
            transport->beforeWrite = [this] { service.setConnectionFault(FakeService::ConnectionFault::refused); };

        auto model = loaded();
        QString outcome;
        if (fault == Fault::killed) {
            EXPECT_EQ(TestChild::run("claimStressPaymentThenDie",
                                     {journal().path(), order.documentID, QString::number(amount), QString::number(total)}),
                      -1);
            ConnectedTest::await(model->refresh());
        } else {
            outcome = describe([&] {
                answered(model->pay(amount, method, std::nullopt, method == Method::cash ? QString() : QString("REF-%1").arg(run),
                                    std::nullopt, true));
            });
        }
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // The payment this run left pending, if any: once settled, its
        // journal tells a release from a confirmation.
        const std::optional<Journal::Entry> written = model->state().pending;
        if (shiftCloses && model->state().pending) {
            shift = openShift("shift-closed");
            ConnectedTest::await(model->refresh());
        }
        // The cashier presses "Recuperar abono" while it is offered.
        for (int step = 0; step < kMostSteps && model->state().pending; ++step) {
            if (!model->state().activeShiftID)
                break;
            outcome = describe([&] { answered(model->retryPayment()); });
        }
        // The service takes the first sending in only now, while a request
        // may still be on its way: the payment's key makes it the same one.
        if (fault == Fault::heldAppliedLate) {
            const int held = service.heldIndex(QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID));
            EXPECT_GE(held, 0);
            if (held >= 0)
                service.routeHeld(held);
        }
        const int applied = appliedTo(order.documentID);
        const auto& state = model->state();
        if (applied > 1)
            ++doubles;
        const bool releasedEntry = written && journal().releaseReason(written->id);
        if (!state.pending && ((outcome.isEmpty() && state.message) || (written && !releasedEntry))) {
            ++confirmed;
            wrong += applied != 1;
        } else if (!state.pending) {
            ++released;
            wrong += applied != 0;
        } else if (state.pending->mutation.payment && state.activeShiftID) {
            ++recoverable;
        } else {
            ++blocked;
        }
        EXPECT_EQ(row(), state.pending);
        if (const std::optional<Journal::Entry> left = state.pending) {
            shift = openShift("shift-closed");
            clock.advance(Model::kInFlightWindow + std::chrono::minutes(1));
            describe([&] { answered(model->settlePending(true)); });
            const int settled = appliedTo(order.documentID);
            if (model->state().pending) {
                ++stuck;
            } else if (journal().releaseReason(left->id)) {
                ++readReleased;
                wrong += settled != 0;
            } else {
                ++readConfirmed;
                wrong += settled != 1;
            }
            EXPECT_EQ(row(), model->state().pending);
            shift = openShift();
        }
        sales->eachBeforePayment = nullptr;
        sales->eachAfterPayment = nullptr;
        transport->beforeWrite = nullptr;
    }
    return figures;
}

TEST_F(ZeltoConnectedOrderStressTest, DISABLED_RandomPaymentsOnAccountUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    const Figures f = pay(seed, runs);
    std::printf("%" PRIu64 " seed, %d runs: %d confirmed, %d released, %d pending with 'Recuperar abono', %d blocked\n", seed,
                runs, f.confirmed, f.released, f.recoverable, f.blocked);
    std::printf("Once their shift closed, %d pending: %d confirmed by a read, %d released with their reason, %d blocked\n",
                f.readConfirmed + f.readReleased + f.stuck, f.readConfirmed, f.readReleased, f.stuck);
    std::printf("%d double payments, %s\n", f.doubles,
                f.doubles == 0 && f.blocked == 0 && f.stuck == 0 && f.wrong == 0
                    ? "every payment ends confirmed, released or pending with 'Recuperar abono'"
                    : "SOME PAYMENT WAS APPLIED TWICE, LOST OR BLOCKED");
    EXPECT_EQ(f.doubles, 0);
    EXPECT_EQ(f.blocked, 0);
    EXPECT_EQ(f.stuck, 0);
    EXPECT_EQ(f.wrong, 0);
    EXPECT_EQ(sales->refusals, QStringList());
}

// The run itself, shown able to fail: "Recuperar abono" under a new key,
// once the first sending is taken in late, is reported as a double.
TEST_F(ZeltoConnectedOrderStressTest, DISABLED_ResendsUnderNewKeysAreReportedAsDoubles)
{
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("idempotencyKey"));
    EXPECT_GT(pay(1, 1, Fault::heldAppliedLate).doubles, 0);
}

}  // namespace
