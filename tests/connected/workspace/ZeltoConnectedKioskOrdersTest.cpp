#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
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
// same claim id; the service holds one claim per order.
TEST_F(KioskOrdersTest, OneFaultAtATimeOnTheClaimOverTLS)
{
    using Fault = FakeServiceWriteFault;
    struct Row {
        const char* name;
        Fault fault;
        bool firstSucceeds;
    };
    const Row rows[] = {
        {"dropped before it applies", Fault::dropBefore, false},
        {"dropped after it applied", Fault::dropAfter, true},
        {"409", Fault::conflict, false},
        {"500", Fault::serverError, false},
        {"a malformed 2xx", Fault::malformed, true},
    };
    for (int n = 1; n <= int(std::size(rows)); ++n)
        kiosk.orders.push_back(FakeServiceKiosk::order(n));
    ZeltoConnectedRegisterWorkspace& open = settled();
    const ZeltoConnectedKioskOrdersView::Inputs inputs = open.kioskOrders(std::nullopt);
    ASSERT_TRUE(inputs.authorizeClaim) << "an idle register with an open shift takes kiosk orders";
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
    reservation.claim = inputs.claim;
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
        EXPECT_TRUE(until([&] { return done; }));
        return failure;
    };
    for (int n = 1; n <= int(std::size(rows)); ++n) {
        const Row& row = rows[n - 1];
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("kiosk-%1").arg(n);
        const auto seen = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(*kiosk.find(id));
        kiosk.failNextWrite(row.fault);
        const auto first = reserve(seen);
        if (row.firstSucceeds)
            EXPECT_EQ(first, std::nullopt);
        else
            EXPECT_EQ(first, ZeltoConnectedKioskReservationError(ZeltoConnectedKioskReservationError::Case::uncertain).description());
        EXPECT_EQ(reserve(seen), std::nullopt) << "reserving again settles it";
        int applied = 0;
        for (const auto& [order, claim] : kiosk.claims())
            applied += order == id;
        EXPECT_EQ(applied, 1);
    }
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

}  // namespace
