#include <cinttypes>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "connected/credit/CreditModelFixture.h"
#include "support/TestOption.h"

// The fault run of payments on account: random payments through the
// customer's model as the sheet drives it, against the loopback service
// over TLS. Each payment meets a fault drawn from the run's seed, which
// may last over several attempts; then the cashier presses "Consultar
// abono", and "Reenviar abono" when the look-up found nothing, as a person
// would. The service's record is the judge: the payments it applied to the
// customer, counted by amount, never by key.
//
// Left out of the regular run, whose fault table meets each fault once:
//   build/tests/zelto_connected_credit_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*CustomerCreditStress*' [--seed N] [--runs N]
// A new seed each time, printed; `--seed N` replays one, `--runs N` sets how
// many payments (100 by default).

namespace {

constexpr int kDefaultRuns = 100;
// The cashier's presses before the customer counts as blocked; a fault
// never outlasts them.
constexpr int kMostSteps = 4;

enum class Fault { none, dropBefore, dropAfter, serverError, conflict, otherAmount, malformedAfter, silentBefore,
                   lookupDown, heldAppliedLate };

constexpr Fault kFaults[] = {Fault::none,           Fault::dropBefore,   Fault::dropAfter,  Fault::serverError,
                             Fault::conflict,       Fault::otherAmount,  Fault::malformedAfter,
                             Fault::silentBefore,   Fault::lookupDown,   Fault::heldAppliedLate};

// The run's figures.
struct Figures {
    int confirmed = 0;
    int released = 0;
    int pending = 0;
    int blocked = 0;
    int doubles = 0;
    // Customers whose debt is not what the payments applied leave.
    int wrongDebts = 0;
};

class CustomerCreditStressTest : public CreditModelTest {
protected:
    // `runs` payments drawn from `seed`, each meeting `only` when given
    // instead of the fault drawn.
    Figures pay(uint64_t seed, int runs, std::optional<Fault> only = std::nullopt);
};

Figures CustomerCreditStressTest::pay(uint64_t seed, int runs, std::optional<Fault> only)
{
    std::mt19937_64 random(seed);
    int confirmed = 0, released = 0, pending = 0, blocked = 0, doubles = 0, wrongDebts = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(journal().path());
        const QString id = QStringLiteral("cust-%1").arg(run);
        credit->put(id, customer());
        auto model = makeModel(id);
        answered(model->refresh());
        const Fault fault = only.value_or(kFaults[random() % std::size(kFaults)]);
        // How many sendings and look-ups the fault lasts.
        int lasting = int(random() % 3) + 1;
        const int64_t amount = int64_t(random() % 60000) + 1;
        credit->eachBeforePayment = [&]() -> std::optional<Reply> {
            if (lasting <= 0)
                return std::nullopt;
            --lasting;
            switch (fault) {
            case Fault::dropBefore:
                return Reply::drop();
            case Fault::serverError:
                return Reply::json(500, JsonValue::emptyObject());
            case Fault::conflict:
                return Reply::json(409, JsonValue::emptyObject());
            case Fault::otherAmount:
                return Reply::text(201, R"({"data":{"receipt":{"documentId":"x","createdAt":"2026-01-15T10:25:00Z",)"
                                        R"("customerDocumentId":"c","branchDocumentId":"b","amountCents":1,)"
                                        R"("method":"cash","appliedOrders":[],"standaloneAmountCents":1,)"
                                        R"("customerBalanceCents":0}})");
            case Fault::silentBefore:
                return Reply::hold();
            case Fault::heldAppliedLate:
                lasting = 0;
                return Reply::hold();
            default:
                ++lasting;
                return std::nullopt;
            }
        };
        credit->eachAfterPayment = [&]() -> std::optional<Reply> {
            if (lasting <= 0)
                return std::nullopt;
            if (fault == Fault::dropAfter || fault == Fault::lookupDown) {
                --lasting;
                return Reply::drop();
            }
            if (fault == Fault::malformedAfter) {
                --lasting;
                return Reply::text(201, "{\"data\":");
            }
            return std::nullopt;
        };
        if (fault == Fault::lookupDown)
            credit->nextLookup = Reply::json(500, JsonValue::emptyObject());

        QString outcome = verdict([&] {
            answered(model->pay(amount, amount, Method::cash, {}, true));
        });
        int steps = 0;
        while (journal().snapshot(id, owner()).pending && steps++ < kMostSteps) {
            outcome = verdict([&] { answered(model->recover()); });
            if (outcome == message(Error::Case::notFound))
                outcome = verdict([&] { answered(model->resend()); });
        }
        credit->eachBeforePayment = nullptr;
        credit->eachAfterPayment = nullptr;
        credit->nextLookup.reset();
        // The service takes the first sending in only now, after the look-up
        // found nothing and the cashier sent it again: its key makes it the
        // same payment.
        if (fault == Fault::heldAppliedLate) {
            const int held = service.heldIndex(QStringLiteral("/api/crm/customers/%1/credit-payments").arg(id));
            EXPECT_GE(held, 0);
            if (held >= 0)
                service.routeHeld(held);
        }
        const int applied = credit->applied(id);
        doubles += applied > 1;
        if (journal().snapshot(id, owner()).pending) {
            ++blocked;
            ++pending;
        } else if (applied == 1) {
            ++confirmed;
            EXPECT_EQ(journal().snapshot(id, owner()).receipts.size(), 1u);
        } else {
            ++released;
            EXPECT_TRUE(model->state().canPay()) << "released: the customer takes a payment again";
        }
        wrongDebts += credit->debt(id) != 60000 - (applied == 1 ? amount : 0);
    }
    return {confirmed, released, pending, blocked, doubles, wrongDebts};
}

TEST_F(CustomerCreditStressTest, DISABLED_RandomPaymentsOnAccountUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    const Figures figures = pay(seed, runs);
    std::printf("%" PRIu64 " seed, %d runs: %d confirmed, %d released, %d pending, %d blocked\n", seed, runs,
                figures.confirmed, figures.released, figures.pending, figures.blocked);
    std::printf("%d double payments, %s\n", figures.doubles,
                figures.doubles == 0 && figures.blocked == 0
                    ? "every payment ends confirmed, released or pending with a lookup or resend that works"
                    : "SOME PAYMENT WAS APPLIED TWICE OR STAYS BLOCKED");
    EXPECT_EQ(figures.doubles, 0);
    EXPECT_EQ(figures.blocked, 0);
    EXPECT_EQ(figures.wrongDebts, 0);
}

// The run itself, shown able to fail: "Reenviar abono" under a new key,
// once the first sending is taken in late, is reported as a double.
TEST_F(CustomerCreditStressTest, DISABLED_ResendsUnderNewKeysAreReportedAsDoubles)
{
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("idempotencyKey"));
    EXPECT_GT(pay(1, 2, Fault::heldAppliedLate).doubles, 0);
}

}  // namespace
