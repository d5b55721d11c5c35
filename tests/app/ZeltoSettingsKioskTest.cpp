/*
 * Opens the kiosk section of the settings window over a connected session and checks what it
 * shows, what it asks of the service and what it leaves behind. openKiosk() makes the session
 * ready, builds the window and returns once the device list is verified, so each test starts from
 * a known list. The tests then press the section's own buttons and wait on the state of its
 * models, comparing them with the pairings, revocations and requests the service counted. Lists at
 * the service are replaced between presses, which shows whether the section asks again or trusts
 * what it already holds.
 */
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ZeltoSettingsWorkspace.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRemoteRecoverySection.h"
#include "connected/session/AccountTestFixture.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeServiceKiosk.h"
#include "support/FakeServiceOperations.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Section = ZeltoSettingsSection;

// Kept at file level because a Qt message handler is a plain function pointer and has no object to
// store messages in.
QStringList captured;

// While installed, it takes the place of the handler that was there before, so messages are
// collected here and not passed on.
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

// The kiosk section of the settings window over a connected session,
// served by the loopback service over TLS.
class SettingsKioskTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    // Declared ahead of kiosk, which is constructed from it; members are built in the order they
    // are declared.
    FakeServiceOperations operations{service, fake};
    FakeServiceKiosk kiosk{operations};
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void SetUp() override
    {
        AccountTest::SetUp();
        // A copy, because the role is changed on it and the whole user is then put back in the
        // context before any session is opened.
        JsonValue user = *fake.context.find("user");
        user.set("role", "ventas");
        fake.context.set("user", user);
        // Two devices of different operators: dev-1 belongs to user-1, the operator of this
        // session, and dev-2 to somebody else. Together they take up two of the three places.
        kiosk.devices = {FakeServiceKiosk::device("dev-1", "user-1"), FakeServiceKiosk::device("dev-2", "user-9")};
    }
    void TearDown() override
    {
        // The window points at the account and the clock without owning them, so it has to go
        // first.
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
        // The pane is made by the click on its section, so the wait checks that it exists before
        // asking its model anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && pane()->model().state().listVerified; }, 20000));
    }
    // Found again at each call, because a change of register replaces the pane; a pointer kept
    // from before the change must not be used.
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
    // Installed before the window is built, so messages from opening the section and from both
    // pairing requests are collected. The handler it replaces is kept for putting back.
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
    // Taken from the model and matched with the code the service holds, so the searches below look
    // for the code really in use.
    const QString code = pane()->model().state().pairing->code;
    EXPECT_EQ(kiosk.pairings().begin()->second, code);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*window).isEmpty()) << LayoutCheck::faults(*window).join('\n').toStdString();
    // The earlier handler is put back before the search, so the list being searched no longer
    // grows.
    qInstallMessageHandler(previous);

    for (const QString& message : captured)
        EXPECT_FALSE(message.contains(code)) << message.toStdString();
    // Both the application's support folder and the test's own folder are searched, hidden files
    // and subfolders included, and a file that cannot be opened counts as a failure.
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
    // Two places were taken and one device was unlinked, so the count has to fall from 2 to 1
    // without the pane being opened again.
    EXPECT_EQ(find<QLabel>("zelto-kiosk-device-capacity")->text(), "1 de 3 lugares utilizados");

    // Another register: the old session is no longer current, the pane is
    // built afresh for the new one, and panes kept for the old one go.
    window->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-section-data"))->click();
    ASSERT_TRUE(window->pane(Section::data));
    window->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-section-kiosk"))->click();
    // A copy of the session as it was, so that isCurrent() can still be asked about it after the
    // register has changed.
    const auto before = *window->connected();
    ConnectedTest::await(account->selectRegister(QStringLiteral("reg-2")));
    ASSERT_EQ(account->scope()->registerID, QString("reg-2"));
    EXPECT_FALSE(window->isCurrent(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && pane()->model().scope().registerID == QString("reg-2"); }, 20000));
    EXPECT_EQ(window->visited(), (std::set<Section>{Section::account, Section::kiosk}));
    EXPECT_FALSE(window->pane(Section::data));
    window->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-section-data"))->click();
    EXPECT_TRUE(window->pane(Section::data)) << "built afresh on the next visit";
}

TEST_F(SettingsKioskTest, TheReviewListOpensAnOrderReadOnlyOnlyWhileTheServiceStillNamesIt)
{
    // A pending order with 400 of its 1000 cents paid and 600 remaining. The identifier ord-1 and
    // the folio V-100 are what the later steps hold on to.
    const JsonValue row = parseJson(std::string_view(
        R"({"source":"counter_queue","orderDocumentId":"ord-1","folio":"V-100","kioskFolio":"K-000001",)"
        R"("branchDocumentId":"branch-1","registerDocumentId":"reg-1","ownedByCurrentOperator":true,"totalCents":1000,)"
        R"("paidCents":400,"remainingCents":600,"status":"pending","paymentState":"none_observed","createdAt":"2026-03-14T18:00:00Z"})"));
    kiosk.reviews = {row};
    openKiosk();
    using Remote = ZeltoConnectedKioskRemoteRecoverySection;
    auto* section = find<Remote>("zelto-kiosk-remote-recovery");
    ASSERT_TRUE(section);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->state().loading && section->state().records.size() == 1; }, 20000));
    find<QPushButton>("zelto-kiosk-remote-order-ord-1")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->sheet(); }, 20000));
    auto* order = section->sheet()->findChild<QWidget*>(QStringLiteral("zelto-connected-order-workspace"));
    ASSERT_TRUE(order);
    // One request filled the list and a second was made on pressing the order, before it opened.
    // The row on screen is not enough to open it.
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/kiosk/reviews")), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/mobile/pos/orders/ord-1")) == 1; }, 20000));
    // Closed so that the check for no sheet further down speaks of the second press and not of
    // this one.
    section->sheet()->close();

    // The same order now under another sale folio: it is not opened.
    JsonValue moved = row;
    // The folio changes while ord-1 stays, so comparing the identifier alone would still open the
    // order.
    moved.set("folio", "V-200");
    kiosk.reviews = {moved};
    find<QPushButton>("zelto-kiosk-remote-order-ord-1")->click();
    // The wait is for the attempt to end, whichever way it goes; the failure text and the missing
    // sheet then tell which way it went.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->state().opening; }, 20000));
    EXPECT_EQ(section->state().failure, QString::fromUtf8("El pedido cambió. Vuelve a consultar su folio antes de continuar."));
    EXPECT_FALSE(section->sheet());

    // A service without the list says so in its own words.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/kiosk/reviews"), FakeService::Reply::json(404, JsonValue::emptyObject()));
    find<QPushButton>("zelto-kiosk-remote-recovery-refresh")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->state().loading; }, 20000));
    EXPECT_EQ(section->state().failure, QString::fromUtf8(Remote::kUnavailable));
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

}  // namespace
