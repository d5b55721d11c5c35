#include <cinttypes>
#include <cstdio>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connected/orders/kiosk/KioskDesk.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "support/TestOption.h"
#include "support/WaitFor.h"

// The fault run of kiosk reservations: two registers reserve the same
// orders, each claim meeting a fault drawn from the run's seed (lost before
// or after the service applies it, 500, a malformed answer, a claim that
// never left), and a register whose reservation stayed uncertain reserves
// again, as the window's "open the same folio" asks. The service's record
// is the judge: claims applied per order, never the claim journal.
//
// Left out of the regular run, whose fault table meets each fault once:
//   build/tests/zelto_connected_orders_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*KioskReservationStress*' [--seed N] [--runs N]
namespace {

using KioskDeskFault = KioskDesk::Fault;
using Case = ZeltoConnectedKioskReservationError::Case;

constexpr int kDefaultRuns = 100;
constexpr KioskDeskFault kFaults[] = {KioskDeskFault::none, KioskDeskFault::dropBefore, KioskDeskFault::dropAfter, KioskDeskFault::serverError, KioskDeskFault::malformed,
                             KioskDeskFault::notSent};
// Reserving again settles an uncertain reservation; a fault never outlasts this.
constexpr int kMostAttempts = 4;

ZeltoConnectedOwner ownerKioskReservationStress(const QString& reg)
{
    return {{"42", "tenant-1", "tdoc-1", "branch-1", reg}, "device-" + reg};
}

TEST(ZeltoConnectedKioskReservationStress, DISABLED_TwoRegistersReserveUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    std::mt19937_64 random(seed);
    QTemporaryDir folder;
    KioskDesk desk;
    desk.orders.clear();
    desk.addOrders(runs);

    int checkouts = 0;
    int refused = 0;
    int settledUncertain = 0;
    int unsettled = 0;
    std::map<QString, int> chargesPerOrder;
    for (int run = 0; run < runs; ++run) {
        const QString documentID = QStringLiteral("kiosk-%1").arg(run + 1);
        const ZeltoConnectedKioskOrder seen = desk.current(documentID);
        for (const QString& reg : {QStringLiteral("reg-1"), QStringLiteral("reg-2")}) {
            const ZeltoConnectedOwner who = ownerKioskReservationStress(reg);
            ZeltoConnectedKioskReservation r;
            r.scope = {"tenant-1", "tdoc-1", "branch-1", reg};
            r.operatorID = "42";
            r.authorize = [who]() -> QCoro::Task<ZeltoConnectedOwner> { co_return who; };
            r.read = [&desk, scope = r.scope](ZeltoConnectedKioskWire::Selection selection) -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
                auto reading = desk.request(QStringLiteral("/api/mobile/pos/kiosk/read"),
                                            ZeltoConnectedKioskWire::readInput(selection, scope));
                co_return ZeltoConnectedKioskWire::read(co_await reading, selection, scope);
            };
            r.loadProducts = [&desk] { return desk.products(); };
            r.claim = [&desk, who](QByteArray body) { return desk.claim(std::move(body), who); };
            const QString journal = folder.path() + "/" + reg;
            r.journal = [journal] { return ZeltoConnectedKioskClaimJournal(journal); };

            bool uncertain = false;
            for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
                desk.fault = attempt + 1 < kMostAttempts ? kFaults[random() % std::size(kFaults)] : KioskDeskFault::none;
                std::optional<ZeltoConnectedKioskCheckout> checkout;
                std::optional<Case> failure;
                bool other = false;
                bool done = false;
                // The coroutine reads its captures from the closure, which must outlive it.
                auto body = [&]() -> QCoro::Task<> {
                    try {
                        checkout = co_await r.reserve(seen);
                    } catch (const ZeltoConnectedKioskReservationError& error) {
                        failure = error.kind();
                    } catch (...) {
                        other = true;
                    }
                    done = true;
                };
                auto task = body();
                ASSERT_TRUE(waitFor([&] { return done; }));
                if (checkout) {
                    ++checkouts;
                    ++chargesPerOrder[documentID];
                    settledUncertain += uncertain ? 1 : 0;
                    uncertain = false;
                    break;
                }
                if (failure == Case::belongsToAnotherRegister) {
                    ++refused;
                    break;
                }
                // Uncertain, or a claim that never left: the same folio again.
                uncertain = failure == Case::uncertain || other;
            }
            unsettled += uncertain ? 1 : 0;
        }
    }
    // Claims the service applied beyond one per order that reached a checkout.
    const int doubleClaims = desk.claimsApplied - static_cast<int>(chargesPerOrder.size());
    int doubleCharges = 0;
    for (const auto& [id, count] : chargesPerOrder)
        doubleCharges += count > 1 ? 1 : 0;
    std::printf("%" PRIu64 " seed, %d runs: %d checkouts, %d refused with their message, %d uncertain settled by the next reserve\n",
                seed, runs, checkouts, refused, settledUncertain);
    EXPECT_EQ(doubleClaims, 0);
    EXPECT_EQ(doubleCharges, 0);
    EXPECT_EQ(unsettled, 0);
    EXPECT_EQ(checkouts, runs) << "every order reaches one register's checkout";
    if (doubleClaims == 0 && doubleCharges == 0 && unsettled == 0)
        std::printf("0 double claims, 0 double charges, every reservation ends in a checkout, a refusal with its message or "
                    "`uncertain` settled by the next reserve\n");
}

}  // namespace
