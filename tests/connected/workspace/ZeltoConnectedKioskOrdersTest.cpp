#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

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

}  // namespace
