#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ZeltoSettingsWorkspace.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "connected/session/AccountTestFixture.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeServiceKiosk.h"
#include "support/FakeServiceOperations.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Section = ZeltoSettingsSection;

QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

// The kiosk section of the settings window over a connected session,
// served by the loopback service over TLS.
class SettingsKioskTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeServiceOperations operations{service, fake};
    FakeServiceKiosk kiosk{operations};
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void SetUp() override
    {
        AccountTest::SetUp();
        JsonValue user = *fake.context.find("user");
        user.set("role", "ventas");
        fake.context.set("user", user);
        kiosk.devices = {FakeServiceKiosk::device("dev-1", "user-1"), FakeServiceKiosk::device("dev-2", "user-9")};
    }
    void TearDown() override
    {
        window.reset();
        AccountTest::TearDown();
    }
    void openKiosk()
    {
        ready();
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->show();
        window->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-section-kiosk"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && pane()->model().state().listVerified; }, 20000));
    }
    ZeltoConnectedKioskDevicesView* pane() const
    {
        return window->findChild<ZeltoConnectedKioskDevicesView*>(QStringLiteral("zelto-connected-kiosk-devices"));
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(SettingsKioskTest, APairingCodeIsShownAndNeverKept)
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    openKiosk();
    ASSERT_TRUE(window->connected());
    EXPECT_TRUE(window->isCurrent(*window->connected()));
    EXPECT_TRUE(find("zelto-connected-kiosk-settings"));
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-capacity")->text(), "2 de 3 lugares utilizados");

    // The reply to the first pairing is lost after the service opened it.
    kiosk.failNextWrite(FakeServiceWriteFault::dropAfter);
    find<QPushButton>("zelto-kiosk-device-pair")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->model().needsPairingRecovery() && !pane()->model().state().busy; }, 20000));
    auto* pair = find<QPushButton>("zelto-kiosk-device-pair");
    EXPECT_EQ(pair->text(), "Consultar el mismo código");
    pair->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->model().state().pairing.has_value(); }, 20000));
    EXPECT_EQ(kiosk.pairingRequests(), 2);
    EXPECT_EQ(kiosk.pairings().size(), 1u) << "the service holds one pairing";
    const QString code = pane()->model().state().pairing->code;
    EXPECT_EQ(kiosk.pairings().begin()->second, code);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*window).isEmpty()) << LayoutCheck::faults(*window).join('\n').toStdString();
    qInstallMessageHandler(previous);

    for (const QString& message : captured)
        EXPECT_FALSE(message.contains(code)) << message.toStdString();
    for (const QString& root : {ZeltoPaths::applicationSupport(), folder.path()}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains(code.toUtf8())) << file.fileName().toStdString();
        }
    }
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

TEST_F(SettingsKioskTest, ASalesOperatorUnlinksTheirOwnDeviceAndAnotherRegisterEndsTheSession)
{
    openKiosk();
    QCoreApplication::processEvents();
    auto* mine = find<QPushButton>("zelto-kiosk-device-unlink-dev-1");
    ASSERT_TRUE(mine);
    EXPECT_FALSE(find("zelto-kiosk-device-unlink-dev-2")) << "another operator's device";
    mine->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->model().state().notice.has_value() && !pane()->model().state().busy; }, 20000));
    EXPECT_EQ(kiosk.revocations(), 1);
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-capacity")->text(), "1 de 3 lugares utilizados");

    // Another register: the old session is no longer current and the pane
    // is built afresh for the new one.
    const auto before = *window->connected();
    ConnectedTest::await(account->selectRegister(QStringLiteral("reg-2")));
    ASSERT_EQ(account->scope()->registerID, QString("reg-2"));
    EXPECT_FALSE(window->isCurrent(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && pane()->model().scope().registerID == QString("reg-2"); }, 20000));
}

}  // namespace
