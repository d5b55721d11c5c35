/*
 * Drives two windows over one account: the register's workspace, where a kiosk order is opened and
 * charged, and the settings window, which reports the charge while it is unresolved. The pending
 * sale in the journal is what connects the steps, so their order matters: it exists once the
 * charge has failed, settings can name it until the recovery settles it, and the kiosk order shows
 * its sale after that. Each until() waits for the state the next click needs. Create bodies,
 * applied sales and claims are counted at the service, where a repeated send would show.
 */
#include <QListWidget>
#include <QPushButton>

#include "app/ZeltoSettingsWorkspace.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRecoverySection.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceKiosk.h"
#include "support/LayoutCheck.h"

using namespace ConnectedTest;

namespace {

// A kiosk order charged in cash at the register whose create answer is
// lost: the settings window names it, sends the cashier back to the
// register, and the register's recovery sends the same bytes again.
class KioskChargeTest : public RegisterCheckoutTest {
protected:
    // Built over the base fixture's operations, which are constructed before this class's own
    // members.
    FakeServiceKiosk kiosk{operations};
    std::unique_ptr<ZeltoSettingsWorkspace> settingsWindow;

    void SetUp() override
    {
        RegisterCheckoutTest::SetUp();
        // A seller: the kiosk pane is for sales, supervisors and administrators.
        JsonValue user = *fake.context.find("user");
        // find() gives the user held in the context and the line above copies it. Changing the
        // copy does not reach the service until it is set back below.
        user.set("role", "ventas");
        fake.context.set("user", user);
        // Connects the kiosk's orders with the sales service, so that a recorded sale shows up as
        // the kiosk order's orderDocumentId at the end of the test.
        kiosk.linkSalesOf(sales);
    }
    void TearDown() override
    {
        // The settings window holds a bare pointer to the account, so it goes before the base
        // fixture is taken down.
        settingsWindow.reset();
        RegisterCheckoutTest::TearDown();
    }
    // Looked up afresh at each call, and null while no such window is open; the test also uses it
    // to tell whether the window has closed.
    QWidget* kioskWindow() const { return named("zelto-connected-kiosk-orders"); }
    // Null both when the kiosk window is closed and when it has no such child, so a wait can start
    // polling before the window exists.
    template <typename T = QWidget>
    T* inKiosk(const char* name) const
    {
        return kioskWindow() ? kioskWindow()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(KioskChargeTest, AnUnclearKioskChargeIsReviewedFromSettingsAndRecoveredWithTheSameBytes)
{
    // The order made from 1 is the one that later appears as folio K-000001 and is found at the
    // service as kiosk-1.
    kiosk.orders.push_back(FakeServiceKiosk::order(1));
    ZeltoConnectedRegisterWorkspace& open = settled();
    named<QPushButton>("zelto-connected-kiosk-open")->click();
    ASSERT_TRUE(until([&] {
        auto* list = inKiosk<QListWidget>("zelto-connected-kiosk-list");
        return list && list->isVisible() && list->count() == 1;
    }));
    inKiosk<QListWidget>("zelto-connected-kiosk-list")->setCurrentRow(0);
    ASSERT_TRUE(until([&] {
        auto* charge = inKiosk<QPushButton>("zelto-connected-kiosk-start-checkout");
        return charge && charge->isEnabled();
    }));
    inKiosk<QPushButton>("zelto-connected-kiosk-start-checkout")->click();
    inKiosk<QPushButton>("zelto-connected-kiosk-confirm")->click();
    // Confirming has two effects to wait for: the sale at the counter has begun and the kiosk
    // window has gone. The checkout button is pressed after both.
    ASSERT_TRUE(until([&] { return open.sale().counter().has_value() && !kioskWindow(); }));

    // Charged in cash; the connection drops before the service made the
    // order, which the register cannot tell from a lost answer.
    sales.beforeCreate = FakeService::Reply::drop();
    named<QPushButton>("zelto-connected-sale-checkout")->click();
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-cash-received") != nullptr; }));
    QTest::keyClicks(inSheet<QLineEdit>("zelto-connected-sale-cash-received"), QStringLiteral("500"));
    inSheet<QPushButton>("zelto-connected-sale-submit")->click();
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recovery") != nullptr; }));
    inSheet<QPushButton>("zelto-connected-sale-recovery-close")->click();
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    // What the journal keeps of the unresolved sale.
    const auto pending = ZeltoConnectedSaleJournal::inApplicationSupport(true).pending(account->saleOwner(open.scope()));
    ASSERT_TRUE(pending);
    // Kept as a copy now, because the recovery settles the pending sale and these bytes are what
    // both sends are compared with.
    const QByteArray stored = pending->body();
    // The reference to the kiosk order is inside the stored body, so resending the same bytes
    // carries it along without building the request again.
    EXPECT_TRUE(stored.contains("\"kioskHandoff\""));

    // The settings window names the charge begun on this computer.
    ZeltoSettingsWorkspace::Actions actions;
    actions.account = account.get();
    actions.uiTesting = true;
    settingsWindow = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
    settingsWindow->resize(1024, 700);
    settingsWindow->show();
    settingsWindow->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-section-kiosk"))->click();
    auto* cases = settingsWindow->findChild<ZeltoConnectedKioskRecoverySection*>();
    ASSERT_TRUE(cases);
    using Section = ZeltoConnectedKioskRecoverySection;
    ASSERT_TRUE(until([&] { return std::holds_alternative<Section::Review>(cases->state()); }));
    EXPECT_EQ(cases->findChild<QLabel*>(QStringLiteral("zelto-kiosk-recovery-title"))->text(), "Pedido K-000001");
    EXPECT_EQ(cases->findChild<QLabel*>(QStringLiteral("zelto-kiosk-recovery-guidance"))->text(),
              "Recupera la venta original para comprobar el pedido y su pago en Quembino.");
    auto* devices = settingsWindow->findChild<ZeltoConnectedKioskDevicesView*>();
    // The device list has to be read and the pending events run before the layout is checked, or
    // the check would measure the pane while it is still loading.
    ASSERT_TRUE(until([&] { return devices->model().state().listVerified; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*settingsWindow).isEmpty()) << LayoutCheck::faults(*settingsWindow).join('\n').toStdString();

    // "Revisar en Vender" sends the register to its register section, where
    // "Recuperar venta" settles it with the journal's bytes.
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return open.section() == ZeltoSection::cash; }));
    cases->findChild<QPushButton*>(QStringLiteral("zelto-kiosk-recovery-review"))->click();
    ASSERT_TRUE(until([&] { return open.section() == ZeltoSection::register_ && shown("zelto-connected-sale-recover"); }));
    named<QPushButton>("zelto-connected-sale-recover")->click();
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recorded") != nullptr; }));
    // The first entry is the send that was dropped and the second is the recovery. Two bodies, one
    // applied sale and one claim together show that the repeat created nothing extra.
    EXPECT_EQ(createBodies(), (std::vector<QByteArray>{stored, stored})) << "the recovery resent the same bytes";
    ASSERT_EQ(sales.applied().size(), 1u) << "one order, and in it one payment";
    EXPECT_EQ(kiosk.claims().size(), 1u);
    // The section is told to read again; with the sale settled its state changes from Review to
    // Empty.
    cases->refresh();
    ASSERT_TRUE(until([&] { return std::holds_alternative<Section::Empty>(cases->state()); }));

    // The service linked the kiosk order to its sale: reopening its folio
    // offers only that sale.
    EXPECT_EQ(kiosk.find(QStringLiteral("kiosk-1"))->find("orderDocumentId")->toQString(),
              sales.applied().front().documentID);
    inSheet<QPushButton>("zelto-connected-sale-done")->click();
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    named<QPushButton>("zelto-connected-kiosk-open")->click();
    // Reopening makes the earlier pointer useless, so the window is fetched and cast at each poll;
    // a cast of null stays null and the wait goes on.
    const auto orders = [&] { return qobject_cast<ZeltoConnectedKioskOrdersView*>(kioskWindow()); };
    ASSERT_TRUE(until([&] { return orders() && !orders()->state().loading; }));
    auto* folio = inKiosk<QLineEdit>("zelto-connected-kiosk-folio");
    QTest::keyClicks(folio, QStringLiteral("K-000001"));
    QTest::keyClick(folio, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return inKiosk<QListWidget>("zelto-connected-kiosk-list")->count() == 1; }));
    inKiosk<QListWidget>("zelto-connected-kiosk-list")->setCurrentRow(0);
    // The linked sale is awaited before the charge button is found missing. Checked earlier, the
    // button could be absent just because the detail was not drawn yet.
    ASSERT_TRUE(until([&] { return inKiosk("zelto-connected-kiosk-linked-sale") != nullptr; }));
    EXPECT_FALSE(inKiosk("zelto-connected-kiosk-start-checkout"));
    EXPECT_EQ(kiosk.claims().size(), 1u);
}

}  // namespace
