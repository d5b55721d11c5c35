/*
 * Drives the window of linked kiosk devices through its buttons, with a DeviceDesk answering the
 * requests and a fake clock deciding when a code expires. Opening builds the model and the view
 * and waits for the first device list; a test then clicks, waits on the model's state and reads
 * labels and buttons by object name. Time moves only when a test advances the clock, so expiry can
 * be checked to the second. Roles, free places and register names are varied through the arguments
 * of open() and the desk's fields.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "connected/orders/kiosk/DeviceDesk.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "support/FakeClock.h"
#include "support/LayoutCheck.h"
#include "support/WaitFor.h"

namespace {

using View = ZeltoConnectedKioskDevicesView;
using DeviceDesk::context;
using DeviceDesk::kScope;

class KioskDevicesViewTest : public ::testing::Test {
protected:
    // 18:00:00 on the fake clock; the fake's codes expire at 18:10.
    FakeClock clock;
    DeviceDesk::Desk desk;
    QStringList copied;
    // Declared last and so destroyed first: the view holds on to the clock, and its callbacks
    // reach desk and copied through the fixture.
    std::unique_ptr<View> view;

    void open(const QString& role = "supervisor", std::vector<ZeltoConnectedRegister> registers = {})
    {
        auto model = std::make_unique<View::Model>(
            kScope, context(role), [] { return true; }, [] { return true; }, View::Model::MakeIntent(),
            [this](ZeltoConnectedKioskDeviceAction action, ZeltoConnectedScope scope) {
                return desk.send(std::move(action), std::move(scope));
            });
        // The last input stands in for the clipboard: it records the text and returns true, which
        // the view reports as copied.
        View::Inputs inputs{context(role), kScope, std::move(registers), {}, {}, [this](const QString& text) {
                                copied << text;
                                return true;
                            }};
        view = std::make_unique<View>(std::move(inputs), std::move(model), clock);
        view->resize(700, 600);
        view->show();
        // A role that cannot manage devices asks for no list, so waiting for one would last until
        // waitFor gives up.
        if (view->model().canManage())
            waitFor([&] { return view->model().state().listVerified; });
    }
    // Returns null when the view has no child of that name and type. Call it again after a state
    // change, since the view may have replaced the widget.
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    bool shown(const QString& name) const
    {
        // Widgets added to a shown pane appear once their queued show runs.
        QCoreApplication::processEvents();
        auto* widget = find(name);
        return widget && widget->isVisibleTo(view.get());
    }
};

TEST_F(KioskDevicesViewTest, ACodeExpiresAtTheTick)
{
    open();
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-capacity")->text(), "2 de 3 lugares utilizados");
    EXPECT_FALSE(shown("zelto-kiosk-device-no-room"));
    auto* pair = find<QPushButton>("zelto-kiosk-device-pair");
    EXPECT_EQ(pair->text(), "Vincular un Zuzud");
    pair->click();
    ASSERT_TRUE(waitFor([&] { return view->model().state().pairing.has_value(); }));
    const QString code = view->model().state().pairing->code;
    // The label shows the code in groups: ABCDEFGHIJKL would read ABCD EFGH IJKL.
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-pairing-code")->text(), code.left(4) + ' ' + code.mid(4, 4) + ' ' + code.mid(8));
    EXPECT_FALSE(pair->isEnabled()) << "no new code while this one is valid";
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*view).isEmpty()) << LayoutCheck::faults(*view).join('\n').toStdString();

    find<QPushButton>("zelto-kiosk-device-copy")->click();
    EXPECT_EQ(copied, QStringList{code}) << "the code goes out ungrouped";
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-notice")->text(), QString::fromUtf8("Código copiado."));

    // The tick at the expiry turns the block and the title together.
    clock.advance(std::chrono::minutes(9) + std::chrono::seconds(59));
    EXPECT_TRUE(find<QLabel>("zelto-kiosk-device-pairing-code"));
    // This reaches 18:10:00 exactly, so a code is already expired at its expiry second and not one
    // tick later.
    clock.advance(std::chrono::seconds(1));
    // No events are processed since the advance, so the label must have left the view's tree
    // during the tick itself. The pair button is the same object throughout; its text and state
    // change in place.
    EXPECT_FALSE(find<QLabel>("zelto-kiosk-device-pairing-code"));
    EXPECT_FALSE(find<QPushButton>("zelto-kiosk-device-copy"));
    EXPECT_EQ(pair->text(), "Crear otro código");
    EXPECT_TRUE(pair->isEnabled());
}

TEST_F(KioskDevicesViewTest, ALostPairingIsAskedAgainEvenWithoutRoom)
{
    open();
    // The desk creates the pairing but its answer is lost, so the view is left not knowing whether
    // a code exists.
    desk.dropAfterApplying = true;
    find<QPushButton>("zelto-kiosk-device-pair")->click();
    ASSERT_TRUE(waitFor([&] { return !view->model().state().busy; }));
    desk.used = 3;
    find<QPushButton>("zelto-kiosk-device-refresh")->click();
    ASSERT_TRUE(waitFor([&] { return view->model().state().listVerified; }));
    EXPECT_TRUE(shown("zelto-kiosk-device-no-room"));
    auto* pair = find<QPushButton>("zelto-kiosk-device-pair");
    EXPECT_EQ(pair->text(), "Consultar el mismo código");
    // With 3 of 3 places used a new code would have no room, but this button asks for the one
    // already created. The single pairing at the desk below shows that the retry did not create a
    // second.
    EXPECT_TRUE(pair->isEnabled());
    pair->click();
    ASSERT_TRUE(waitFor([&] { return view->model().state().pairing.has_value(); }));
    EXPECT_EQ(desk.pairings.size(), 1u);
}

TEST_F(KioskDevicesViewTest, WhoSeesWhatAndTheirUnlinkButtons)
{
    struct Case {
        const char* name;
        const char* role;
        bool form;
        bool unlinkMine, unlinkTheirs;
    };
    // unlinkMine is about dev-1 and unlinkTheirs about dev-2: ventas may unlink just the first.
    // The capital letter and trailing space in one role check that neither keeps it from being
    // recognized.
    const Case cases[] = {
        {"ventas", "ventas", true, true, false},
        {"supervisor", "supervisor", true, true, true},
        {"administrador", "Administrador ", true, true, true},
        {"owner, an administrator", "owner", true, true, true},
        {"contador", "contador", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so that bodies holds the requests of this role alone.
        desk = DeviceDesk::Desk();
        open(c.role, {{"reg-1", "Caja principal", "C1", true, "branch-1"}});
        if (!c.form) {
            EXPECT_TRUE(desk.bodies.empty()) << "the placeholder asks nothing";
            EXPECT_FALSE(shown("zelto-kiosk-device-pair"));
            continue;
        }
        EXPECT_EQ(shown("zelto-kiosk-device-unlink-dev-1"), c.unlinkMine);
        EXPECT_EQ(shown("zelto-kiosk-device-unlink-dev-2"), c.unlinkTheirs);
    }
    // A register of another branch is not named by its name.
    desk = DeviceDesk::Desk();
    open("supervisor", {{"reg-1", "Caja de otra sucursal", "C9", true, "branch-9"}, {"reg-2", "Caja 2", "C2", true, "branch-1"}});
    // reg-1 is listed under branch-9, so its id is returned in place of the name.
    EXPECT_EQ(view->registerName("reg-1"), "reg-1");
    EXPECT_EQ(view->registerName("reg-2"), "Caja 2");
}

TEST_F(KioskDevicesViewTest, CapacityNoteAndAlert)
{
    // Set before open(), which reads the list that the capacity note is drawn from.
    desk.used = 3;
    open();
    EXPECT_TRUE(shown("zelto-kiosk-device-no-room"));
    find<QPushButton>("zelto-kiosk-device-capacity-more")->click();
    // The alert is found after click() has returned, so it must be opened without blocking; a
    // modal exec() would hold the test at the click.
    auto* alert = find<QMessageBox>("zelto-kiosk-device-capacity-info");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(),
              "Solicita lugares adicionales para esta sucursal. La capacidad se habilita en tu cuenta una vez autorizada.");
    EXPECT_EQ(View::title(ZeltoConnectedKioskDevice::Status::suspendedCapacity), "Sin lugar disponible");
}

}  // namespace
