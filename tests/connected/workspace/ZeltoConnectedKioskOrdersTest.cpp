#include <cinttypes>
#include <cstdio>
#include <map>
#include <random>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceKiosk.h"
#include "support/LayoutCheck.h"
#include "support/TestOption.h"

using namespace ConnectedTest;

namespace {

// The register's kiosk orders, reached by clicks from the open register
// and served by the loopback service over TLS.
class KioskOrdersTest : public RegisterCheckoutTest {
protected:
    using Fault = FakeServiceWriteFault;
    using Connection = FakeService::ConnectionFault;

    FakeServiceKiosk kiosk{operations};
    // What the claim of the next reservation meets.
    Fault claimFault = Fault::none;
    Connection claimConnection = Connection::none;

    // A reservation through the register's own account, as its window
    // makes one; the claim meets claimFault and claimConnection once.
    ZeltoConnectedKioskReservation reservationOf(const ZeltoConnectedKioskOrdersView::Inputs& inputs)
    {
        ZeltoConnectedKioskReservation reservation;
        reservation.scope = inputs.scope;
        reservation.operatorID = inputs.operatorID;
        reservation.authorize = inputs.authorizeClaim;
        reservation.read = [inputs](ZeltoConnectedKioskWire::Selection selection) -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
            // The frame keeps its own copy of what it reads from.
            const auto in = inputs;
            auto sending = in.request(QString::fromLatin1(ZeltoConnectedKioskOrdersView::kReadPath),
                                      ZeltoConnectedKioskWire::readInput(selection, in.scope));
            co_return ZeltoConnectedKioskWire::read(co_await sending, selection, in.scope);
        };
        reservation.loadProducts = inputs.lookupProducts;
        reservation.claim = [this, claim = inputs.claim](QByteArray body) {
            kiosk.failNextWrite(std::exchange(claimFault, Fault::none));
            // The reads before went through; the claim opens a connection of its own.
            if (const Connection connection = std::exchange(claimConnection, Connection::none); connection != Connection::none) {
                service.setConnectionFault(connection);
                service.dropConnections();
            }
            return claim(std::move(body));
        };
        reservation.journal = inputs.journal;
        return reservation;
    }
    // Reserves `order`; the failure's sentence, or none. A claim the
    // service holds unanswered runs out of time.
    std::optional<QString> reserve(const ZeltoConnectedKioskReservation& reservation, const ZeltoConnectedKioskOrder& order)
    {
        std::optional<QString> failure;
        bool done = false;
        // The coroutine reads its captures from the closure, which must outlive it.
        auto body = [&]() -> QCoro::Task<> {
            try {
                co_await reservation.reserve(order);
            } catch (const ZeltoDescribedError& error) {
                failure = error.description();
            }
            done = true;
        };
        auto task = body();
        const int held = service.heldCount();
        bool timedOut = false;
        EXPECT_TRUE(until([&] {
            if (!timedOut && service.heldCount() > held) {
                timedOut = true;
                transportClock.advance(ZeltoConnectedHTTP::kResourceTimeout);
            }
            return done;
        }));
        service.setConnectionFault(Connection::none);
        return failure;
    }

    QWidget* window() const { return named("zelto-connected-kiosk-orders"); }
    template <typename T = QWidget>
    T* inWindow(const char* name) const
    {
        return window() ? window()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(KioskOrdersTest, AnOrderIsReservedOnceAndChargedAtTheRegister)
{
    for (int n = 1; n <= 31; ++n)
        kiosk.orders.push_back(FakeServiceKiosk::order(n));
    ZeltoConnectedRegisterWorkspace& open = settled();
    named<QPushButton>("zelto-connected-kiosk-open")->click();
    ASSERT_TRUE(until([&] {
        auto* list = inWindow<QListWidget>("zelto-connected-kiosk-list");
        return list && list->isVisible() && list->count() == 30;
    }));
    EXPECT_EQ(inWindow<QLabel>("zelto-connected-kiosk-page")->text(), QString::fromUtf8("Página 1 de 2"));
    EXPECT_TRUE(LayoutCheck::faults(*window()).isEmpty()) << LayoutCheck::faults(*window()).join('\n').toStdString();

    inWindow<QListWidget>("zelto-connected-kiosk-list")->setCurrentRow(0);
    ASSERT_TRUE(until([&] {
        auto* charge = inWindow<QPushButton>("zelto-connected-kiosk-start-checkout");
        return charge && charge->isEnabled();
    }));
    inWindow<QPushButton>("zelto-connected-kiosk-start-checkout")->click();
    auto* confirm = window()->findChild<QPushButton*>(QStringLiteral("zelto-connected-kiosk-confirm"));
    ASSERT_TRUE(confirm);
    confirm->click();
    ASSERT_TRUE(until([&] { return open.sale().counter().has_value(); }));
    ASSERT_EQ(kiosk.claims().size(), 1u);
    const auto* checkout = open.sale().counter()->kiosk();
    ASSERT_TRUE(checkout);
    EXPECT_EQ(checkout->handoff.claimId, kiosk.claims()[0].second);
    EXPECT_EQ(checkout->items.size(), 2u);
    EXPECT_TRUE(until([&] { return window() == nullptr || !window()->isVisible(); }));
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

// One fault at a time on the claim, through the register's own account over
// TLS: what is unclear reads back, and reserving again settles it with the
// same claim id; the service holds one claim per order. A claim that never
// left is said as such and needs no reading.
TEST_F(KioskOrdersTest, OneFaultAtATimeOnTheClaimOverTLS)
{
    const QString uncertain = ZeltoConnectedKioskReservationError(ZeltoConnectedKioskReservationError::Case::uncertain).description();
    struct Row {
        const char* name;
        Fault fault;
        Connection connection;
        // The first attempt's sentence: none when it succeeds, empty for
        // "not sent" (whose words carry the connection's reason).
        std::optional<QString> first;
        int readsAfterClaim;
    };
    const Row rows[] = {
        {"dropped before it applies", Fault::dropBefore, Connection::none, uncertain, 1},
        {"dropped after it applied", Fault::dropAfter, Connection::none, std::nullopt, 1},
        {"409", Fault::conflict, Connection::none, uncertain, 1},
        {"500", Fault::serverError, Connection::none, uncertain, 1},
        {"a malformed 2xx", Fault::malformed, Connection::none, std::nullopt, 1},
        {"silent until the time-out", Fault::hold, Connection::none, std::nullopt, 1},
        {"connection refused", Fault::none, Connection::refused, QString(), 0},
    };
    for (int n = 1; n <= int(std::size(rows)); ++n)
        kiosk.orders.push_back(FakeServiceKiosk::order(n));
    ZeltoConnectedRegisterWorkspace& open = settled();
    const ZeltoConnectedKioskOrdersView::Inputs inputs = open.kioskOrders(std::nullopt);
    ASSERT_TRUE(inputs.authorizeClaim) << "an idle register with an open shift takes kiosk orders";
    const ZeltoConnectedKioskReservation reservation = reservationOf(inputs);
    const QString readPath = QString::fromLatin1(ZeltoConnectedKioskOrdersView::kReadPath);
    for (int n = 1; n <= int(std::size(rows)); ++n) {
        const Row& row = rows[n - 1];
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("kiosk-%1").arg(n);
        const auto seen = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(*kiosk.find(id));
        claimFault = row.fault;
        claimConnection = row.connection;
        const int readsBefore = service.count(readPath);
        const auto first = reserve(reservation, seen);
        if (row.first && row.first->isEmpty()) {
            ASSERT_TRUE(first);
            EXPECT_NE(*first, uncertain);
            EXPECT_TRUE(kiosk.claims().empty() || kiosk.claims().back().first != id) << "nothing left";
        } else {
            EXPECT_EQ(first, row.first);
        }
        // The reservation's own reading before the claim, then the read-back.
        EXPECT_EQ(service.count(readPath) - readsBefore, 1 + row.readsAfterClaim);
        EXPECT_EQ(reserve(reservation, seen), std::nullopt) << "reserving again settles it";
        int applied = 0;
        for (const auto& [order, claim] : kiosk.claims())
            applied += order == id;
        EXPECT_EQ(applied, 1);
    }
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

// The fault run over TLS: each reservation's claim meets a fault drawn from
// the run's seed, and one left uncertain or not sent is reserved again, as
// the window's "open the same folio" asks. The service is the judge: claims
// applied per order, counted by content.
//
// Left out of the regular run, whose table meets each fault once:
//   build/tests/zelto_connected_workspace_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*ReservationsUnderFaultsOverTLS*' [--seed N] [--runs N]
TEST_F(KioskOrdersTest, DISABLED_ReservationsUnderFaultsOverTLS)
{
    constexpr int kMostAttempts = 4;
    struct Draw {
        Fault fault;
        Connection connection;
    };
    const Draw draws[] = {{Fault::none, Connection::none},       {Fault::dropBefore, Connection::none},
                          {Fault::dropAfter, Connection::none},  {Fault::conflict, Connection::none},
                          {Fault::serverError, Connection::none}, {Fault::malformed, Connection::none},
                          {Fault::hold, Connection::none},       {Fault::none, Connection::refused}};
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::printf("Fault run over TLS of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    std::mt19937_64 random(seed);
    for (int n = 1; n <= runs; ++n)
        kiosk.orders.push_back(FakeServiceKiosk::order(n));
    ZeltoConnectedRegisterWorkspace& open = settled();
    const ZeltoConnectedKioskOrdersView::Inputs inputs = open.kioskOrders(std::nullopt);
    ASSERT_TRUE(inputs.authorizeClaim);
    const ZeltoConnectedKioskReservation reservation = reservationOf(inputs);
    int checkouts = 0;
    int settledAgain = 0;
    int unsettled = 0;
    for (int n = 1; n <= runs; ++n) {
        const QString id = QStringLiteral("kiosk-%1").arg(n);
        const auto seen = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(*kiosk.find(id));
        bool settledNow = false;
        for (int attempt = 0; attempt < kMostAttempts && !settledNow; ++attempt) {
            const Draw draw = attempt + 1 < kMostAttempts ? draws[random() % std::size(draws)] : Draw{Fault::none, Connection::none};
            claimFault = draw.fault;
            claimConnection = draw.connection;
            settledNow = !reserve(reservation, seen);
            if (settledNow) {
                ++checkouts;
                settledAgain += attempt > 0 ? 1 : 0;
            }
        }
        unsettled += settledNow ? 0 : 1;
    }
    std::map<QString, int> claimsPerOrder;
    for (const auto& [order, claim] : kiosk.claims())
        ++claimsPerOrder[order];
    int doubleClaims = 0;
    for (const auto& [order, count] : claimsPerOrder)
        doubleClaims += count - 1;
    std::printf("%" PRIu64 " seed, %d runs over TLS: %d checkouts, %d settled by reserving again\n", seed, runs, checkouts,
                settledAgain);
    EXPECT_EQ(doubleClaims, 0);
    EXPECT_EQ(unsettled, 0);
    EXPECT_EQ(checkouts, runs);
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
    if (doubleClaims == 0 && unsettled == 0 && checkouts == runs)
        std::printf("0 double claims, every reservation ends in a checkout or `uncertain` settled by the next reserve\n");
}

}  // namespace
