#include <cinttypes>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "connected/quotes/QuotesModelFixture.h"
#include "support/TestOption.h"

using namespace std::chrono_literals;

// The creation fault run, left out of the suite (the fault table of the
// creation test meets each fault once):
//   build/tests/zelto_connected_quotes_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*QuoteStress*' [--seed N] [--runs N]
// Each creation meets one fault drawn from the run's seed, then the way out
// a cashier takes: "Retomar" for a creation the service named, "Descartar
// solicitud" (waiting its two minutes when it must) for one it did not, and a
// discarded one made again, as its message invites. The service's quotes are
// counted by what they hold, never by any key.
namespace {

constexpr int kDefaultRuns = 100;

enum class StressFault {
    none,
    dropBefore,
    dropAfter,
    conflict,
    unprocessable,
    serverError,
    malformed,
    silent,
    refused,
    otherOperator
};
constexpr StressFault kFaults[] = {StressFault::none,          StressFault::dropBefore,  StressFault::dropAfter,
                                   StressFault::conflict,      StressFault::unprocessable, StressFault::serverError,
                                   StressFault::malformed,     StressFault::silent,      StressFault::refused,
                                   StressFault::otherOperator};

}  // namespace

TEST_F(QuotesModelTest, DISABLED_QuoteStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    std::mt19937_64 random(seed);
    int linked = 0, rejected = 0, discarded = 0, remade = 0, stuck = 0, wrong = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        cartID = QUuid::createUuid();
        const QString title = QStringLiteral("Cotización %1").arg(run);
        ASSERT_EQ(prepare(title), "");
        const StressFault fault = kFaults[random() % std::size(kFaults)];
        switch (fault) {
        case StressFault::none:
            break;
        case StressFault::dropBefore:
            quotes->failNextWrite(FakeServiceWriteFault::dropBefore);
            break;
        case StressFault::dropAfter:
            quotes->failNextWrite(FakeServiceWriteFault::dropAfter);
            break;
        case StressFault::conflict:
            quotes->refuseNextWrite(FakeService::Reply::empty(409));
            break;
        case StressFault::unprocessable:
            quotes->refuseNextWrite(FakeService::Reply::empty(422));
            break;
        case StressFault::serverError:
            quotes->refuseNextWrite(FakeService::Reply::empty(500));
            break;
        case StressFault::malformed:
            quotes->failNextWrite(FakeServiceWriteFault::malformed);
            break;
        case StressFault::silent:
            quotes->failNextWrite(FakeServiceWriteFault::hold);
            break;
        case StressFault::refused:
            refuseConnections();
            break;
        case StressFault::otherOperator:
            transport->afterWrite = [this] { transport->otherOperator = true; };
            break;
        }
        create();
        acceptConnections();
        transport->otherOperator = false;
        // The way out, tried as a cashier would until nothing is pending.
        for (int attempt = 0; attempt < 3 && pendingEntry(); ++attempt) {
            if (pendingEntry()->documentID) {
                recover();
                continue;
            }
            if (random() % 2)
                clock.advance(121s);
            if (discard() == QStringLiteral("Espera dos minutos desde la solicitud antes de descartarla."))
                clock.advance(121s);
        }
        int made = 0;
        for (const auto& quote : quotes->quotes())
            made += quote.title == title ? 1 : 0;
        if (pendingEntry()) {
            ++stuck;
        } else if (ConnectedTest::await(journal().completed(cartID, owner()))) {
            ++linked;
            wrong += made == 1 ? 0 : 1;
        } else {
            const auto dropped = ConnectedTest::await(journal().discarded(owner()));
            const bool wasDiscarded = !dropped.empty() && dropped.back().cartID == cartID;
            ++(wasDiscarded ? discarded : rejected);
            // Given up only on proof: the service holds none of it.
            wrong += made == 0 ? 0 : 1;
            // "Puedes crearla de nuevo": the cashier makes it again, which
            // only a quote the service never made may take.
            if (wasDiscarded) {
                cartID = QUuid::createUuid();
                if (prepare(title).isEmpty() && create().isEmpty())
                    ++remade;
            }
        }
    }
    std::printf("%" PRIu64 " seed, %d runs: %d double quotes, every creation ends linked, rejected, discarded on proof "
                "or pending with a recovery that works (%d linked, %d rejected, %d discarded and %d of them made again, "
                "%d pending, %d wrong)\n",
                seed, runs, quotes->doubles(), linked, rejected, discarded, remade, stuck, wrong);
    EXPECT_EQ(quotes->doubles(), 0);
    EXPECT_EQ(stuck, 0);
    EXPECT_EQ(wrong, 0);
}
