#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceKiosk.h"
#include "support/LayoutCheck.h"

using namespace ConnectedTest;

namespace {

// The register's kiosk orders, reached by clicks from the open register
// and served by the loopback service over TLS.
class KioskOrdersTest : public RegisterCheckoutTest {
protected:
    FakeServiceKiosk kiosk{operations};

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
    using Fault = FakeServiceWriteFault;
    using Connection = FakeService::ConnectionFault;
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
    const Row* current = nullptr;
    ZeltoConnectedKioskReservation reservation;
    reservation.scope = inputs.scope;
    reservation.operatorID = inputs.operatorID;
    reservation.authorize = inputs.authorizeClaim;
    reservation.read = [&inputs](ZeltoConnectedKioskWire::Selection selection) -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
        auto sending = inputs.request(QString::fromLatin1(ZeltoConnectedKioskOrdersView::kReadPath),
                                      ZeltoConnectedKioskWire::readInput(selection, inputs.scope));
        co_return ZeltoConnectedKioskWire::read(co_await sending, selection, inputs.scope);
    };
    reservation.loadProducts = inputs.lookupProducts;
    reservation.claim = [&](QByteArray body) {
        // The reads before went through; the claim opens a connection of its own.
        if (current && current->connection != Connection::none) {
            service.setConnectionFault(current->connection);
            service.dropConnections();
        }
        return inputs.claim(std::move(body));
    };
    reservation.journal = inputs.journal;
    const auto reserve = [&](const ZeltoConnectedKioskOrder& order) -> std::optional<QString> {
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
        bool timedOut = false;
        EXPECT_TRUE(until([&] {
            // A claim the service never answers: its time runs out.
            if (current && current->fault == Fault::hold && !timedOut && service.heldCount() > 0) {
                timedOut = true;
                transportClock.advance(ZeltoConnectedHTTP::kResourceTimeout);
            }
            return done;
        }));
        return failure;
    };
    const QString readPath = QString::fromLatin1(ZeltoConnectedKioskOrdersView::kReadPath);
    for (int n = 1; n <= int(std::size(rows)); ++n) {
        const Row& row = rows[n - 1];
        SCOPED_TRACE(row.name);
        current = &row;
        const QString id = QStringLiteral("kiosk-%1").arg(n);
        const auto seen = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(*kiosk.find(id));
        kiosk.failNextWrite(row.fault);
        const int readsBefore = service.count(readPath);
        const auto first = reserve(seen);
        service.setConnectionFault(Connection::none);
        current = nullptr;
        if (row.first && row.first->isEmpty()) {
            ASSERT_TRUE(first);
            EXPECT_NE(*first, uncertain);
            EXPECT_TRUE(kiosk.claims().empty() || kiosk.claims().back().first != id) << "nothing left";
        } else {
            EXPECT_EQ(first, row.first);
        }
        // The reservation's own reading before the claim, then the read-back.
        EXPECT_EQ(service.count(readPath) - readsBefore, 1 + row.readsAfterClaim);
        EXPECT_EQ(reserve(seen), std::nullopt) << "reserving again settles it";
        int applied = 0;
        for (const auto& [order, claim] : kiosk.claims())
            applied += order == id;
        EXPECT_EQ(applied, 1);
    }
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

}  // namespace
