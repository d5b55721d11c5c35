/*
 * Opens the data section of the settings window over a connected account served by a fake service,
 * presses its real buttons and checks both the screen and the stored orders. A test prepares its
 * fakes, calls ready(), may then change the account's context or seed a draft store, and calls
 * openData() last, because that builds the window from those pieces and waits for the pane to
 * finish reading. Widgets are found by object name. The two tests that work with stored orders
 * point XDG_DATA_HOME into the fixture's folder and drop the window before they put the old value
 * back.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ZeltoSettingsWorkspace.h"
#include "connected/data/ZeltoConnectedDataSettings.h"
#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/orders/ImportedRecordSamples.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/orders/screen/ZeltoOfflinePreparationSection.h"
#include "connected/session/AccountTestFixture.h"
#include "domain/ZeltoError.h"
#include "migration/ZeltoMacMigrationView.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceImportedRecords.h"
#include "support/FakeServiceOperations.h"
#include "support/FakeServiceTaxConfiguration.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

// "Datos y respaldo" of the settings window over a connected session,
// served by the loopback service over TLS.
class SettingsDataTest : public AccountTest {
protected:
    // Given to the window in openData() and read back by the tests: what a button asks of the
    // register window appears here as a request. Declared before window, so it is destroyed after
    // it.
    ZeltoSettingsNavigation navigation;
    // The fakes for imported records and for taxes are built on this one in the tests that need
    // them.
    FakeServiceOperations operations{service, fake};
    // The window, the draft stores and the sample orders share this clock, so they agree on the
    // time.
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    // The window holds a plain pointer to the account, so it has to go before the base fixture
    // takes its own parts down.
    void TearDown() override
    {
        window.reset();
        AccountTest::TearDown();
    }
    // Searches below the window, so openData() must have built it first. Without T a widget of any
    // class matches; with T a widget of the right name but another class gives null.
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The settings window on "Datos y respaldo", its pane read once; null
    // when it never settles.
    ZeltoConnectedDataSettings* openData(const std::function<void(ZeltoSettingsWorkspace::Actions&)>& adjust = {})
    {
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        // Runs after the defaults are set, so a test can add to them or replace them. An empty
        // function counts as false, which leaves just the account and the clock.
        if (adjust)
            adjust(actions);
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        find<QAbstractButton>("zelto-settings-section-data")->click();
        auto* pane = find<ZeltoConnectedDataSettings>("zelto-connected-data-settings");
        // The pane has to be on screen and idle. qWaitFor runs the event loop while it polls,
        // which lets the replies of the service come in; after 20 seconds it gives up, and the
        // caller must check for null.
        if (!pane || !QTest::qWaitFor([&] { return pane->isVisible() && !pane->state().refreshing; }, 20000))
            return nullptr;
        return pane;
    }
};

TEST_F(SettingsDataTest, WithASessionTheSectionStartsWithThePendingOperations)
{
    ready();
    auto* pane = openData();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(find("zelto-connected-data-none")->isVisible());
    EXPECT_TRUE(find("zelto-settings-open-backup")->isVisible());
    EXPECT_TRUE(find("zelto-connected-data-imported")->isVisible());

    // "Revisar en …" sends the register window to the section.
    pane->findChild<QAbstractButton*>(QStringLiteral("zelto-connected-data-review-cash"))->click();
    // A request in navigation is all there is to see: this test has no register window to act on
    // it.
    ASSERT_TRUE(navigation.request().has_value());
    // The faults are joined into one text so that a failure prints each of them on its own line.
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");
}

// A held order a migration left in the account is recovered from the
// browser through the real adoption: claimed once, kept among this
// register's working orders.
TEST_F(SettingsDataTest, AnImportedHeldOrderIsRecoveredOnceThroughTheAccount)
{
    // Changed before ready() and before a store is made, so the user data written from here on
    // goes into the fixture's folder.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
    FakeServiceCatalog catalog{service, fake};
    catalog.products = {FakeServiceCatalog::product(
        "p-1", "Café", "CAF",
        {{"trackStock", false}, {"id", 7}, {"taxCategoryCode", "standard"}, {"price", JsonValue::number("25")}})};
    FakeServiceImportedRecords records{operations};
    records.serve();
    // Only the migration time is set here; the rest of the record is the sample's.
    JsonValue record = ImportedRecordSamples::record();
    record.set("migratedAt", "2026-01-15T10:20:30.125Z");
    records.put(record);
    ready();
    // The register is busy with an order of its own: the recovered one is held.
    const auto store = ZeltoConnectedOrderDraftStore::inApplicationSupport(account->saleOwner(*account->scope()), clock);
    ZeltoConnectedOrderDrafts drafts = store.load();
    drafts.active = ZeltoConnectedOrderDraft::make(clock);
    // The line reads its product from the same JSON the fake catalog holds, so the two cannot
    // drift apart.
    drafts.active.lines.push_back({ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(catalog.products.front()), 1, {}, {},
                                   {}, {}, {}, {}});
    // Stored before the window is built, so the active place is already taken when the recovery
    // looks for one.
    store.save(drafts);
    auto* pane = openData();
    ASSERT_NE(pane, nullptr);
    find<QAbstractButton>("zelto-connected-data-imported")->click();
    auto* browser = window->findChild<ZeltoImportedRecordsView*>();
    ASSERT_NE(browser, nullptr);
    // Looked up again on each poll, as the button need not exist until the records have arrived.
    // The last, successful poll leaves the pointer that is clicked. Being enabled matters too:
    // click() on a disabled button does nothing.
    QAbstractButton* recover = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        recover = browser->findChild<QAbstractButton*>(QStringLiteral("zelto-imported-record-recover-rec-1"));
        return recover && recover->isVisible() && recover->isEnabled();
    }, 20000)) << browser->state().records.size() << " " << browser->state().busy << " "
               << (browser->state().notice ? browser->state().notice->toStdString() : "");
    // Two presses with no wait between them, as in a hurried double click.
    recover->click();
    recover->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* outcome = browser->findChild<QLabel*>(QStringLiteral("zelto-imported-records-outcome"));
        return outcome && outcome->isVisible() && !browser->state().recovering;
    }, 20000));
    EXPECT_EQ(browser->findChild<QLabel*>(QStringLiteral("zelto-imported-records-outcome"))->text(),
              "La orden se guardó en Órdenes en espera.");
    // The whole list is compared, so a second claim of rec-1 would show as a second entry.
    EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"}) << "a double press recovers once";
    // Read again through the store, since drafts still holds the state from before the recovery.
    const ZeltoConnectedOrderDrafts after = store.load();
    // The recovery leaves two traces: the record's id, rec-1, in importedOrders, and the order
    // itself in held, under the order's own id from the sample.
    ASSERT_TRUE(after.importedOrders);
    EXPECT_TRUE(after.importedOrders->contains(QStringLiteral("rec-1")));
    ASSERT_EQ(after.held.size(), 1u);
    EXPECT_EQ(after.held.front().id, QUuid::fromString(QString::fromLatin1(ImportedRecordSamples::kOrderID)));
    EXPECT_EQ(LayoutCheck::faults(*browser).join(u'\n'), "");
    // The window goes while the variable still names the fixture's folder, so nothing it may write
    // on its way out lands elsewhere.
    window.reset();
    qputenv("XDG_DATA_HOME", oldData);
}

// "Preparaciones sin conexión" reached through Ajustes: the rules come
// down, the register's order is saved without charging and taken back
// into the register, which hears of it and comes to the front.
TEST_F(SettingsDataTest, AnOrderIsPreparedOfflineAndTakenBackThroughTheSettings)
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
    FakeServiceTaxConfiguration taxes{operations};
    taxes.useSixteenPercent();
    taxes.install();
    ready();
    const ZeltoConnectedOwner owner = account->saleOwner(*account->scope());
    const auto orders = ZeltoConnectedOrderDraftStore::inApplicationSupport(owner, clock);
    ZeltoConnectedOrderDrafts drafts = orders.load();
    drafts.active = OfflineSamples::order(clock, {OfflineSamples::line({7, 11'600})});
    // Taken from what save() returns, so it is the id as stored; the order must come back under it
    // at the end.
    const QUuid active = orders.save(drafts).active.id;

    ASSERT_NE(openData(), nullptr);
    auto* section = find<ZeltoOfflinePreparationSection>("zelto-offline-preparation-settings");
    ASSERT_NE(section, nullptr);
    find<QAbstractButton>("zelto-offline-download-fiscal")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->state().downloadingRules; }, 20000));
    ASSERT_TRUE(section->state().estimate);
    // The total equals the 11'600 given to the order's line, so no tax is added on top. At sixteen
    // percent, 10'000 plus 1'600 gives that same figure.
    EXPECT_EQ(section->state().estimate->totalCents, 11'600);
    find<QAbstractButton>("zelto-offline-stage")->click();
    // There is no wait after the click: the preparation is stored by the time click() returns, and
    // a store opened afresh for the same owner finds it.
    ASSERT_EQ(ZeltoOfflinePreparationStore::inApplicationSupport(owner).all().size(), 1u);
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");

    find<QAbstractButton>("zelto-offline-recover")->click();
    EXPECT_EQ(find<QLabel>("zelto-offline-error")->text(), "");
    ASSERT_TRUE(navigation.importedDraftChange());
    // The change names its scope, which ties the returned order to this account.
    EXPECT_EQ(navigation.importedDraftChange()->scope, *account->scope());
    ASSERT_TRUE(navigation.request().has_value());
    EXPECT_EQ(orders.load().active.id, active);
    find<QAbstractButton>("zelto-offline-refresh")->click();
    // The button keeps its object name while its text changes: with the order back in the
    // register, it offers to open it instead of taking it back again.
    EXPECT_EQ(find<QAbstractButton>("zelto-offline-recover")->text(), "Abrir orden");
    window.reset();
    qputenv("XDG_DATA_HOME", oldData);
}

}  // namespace

// "Llevar datos a Quembino" is offered to an administrator of the session,
// not to an owner, and opens the migration sheet over the window; closing
// the sheet leaves the pane as it was.
// A cashier reads, whole, why the move is not offered.
TEST_F(SettingsDataTest, TheCashiersNoticeShowsWhole)
{
    ready();
    // A copy of the current context with another role, so the rest stays as ready() left it. It is
    // set before openData(), so the pane is built for that role.
    ZeltoConnectedContext seller = *account->state().context;
    seller.user.role = QStringLiteral("cajero");
    account->setContext(seller);
    ASSERT_NE(openData(), nullptr);
    auto* why = find<QLabel>("zelto-settings-role-notice");
    ASSERT_NE(why, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return why->isVisible(); }));
    // Gives the events still queued one more turn, so the label is measured after its layout.
    QTest::qWait(0);
    // Only entries that contain the notice's name are compared, which keeps this check to the one
    // label.
    EXPECT_EQ(LayoutCheck::faults(*window).filter(QStringLiteral("zelto-settings-role-notice")), QStringList());
}

// Builds two windows in turn, one for a role that gets only the notice and one for an
// administrator, whose button opens the sheet that is then closed again.
TEST_F(SettingsDataTest, TheMigrationButtonOpensTheSheetForAdministrators)
{
    int made = 0;
    const auto withSheet = [&](ZeltoSettingsWorkspace::Actions& actions) {
        // Makes a real sheet whose engine maker throws, so no migration can start and the error
        // text on the sheet is known beforehand. The counter is captured by reference and tells
        // how often a sheet was asked for.
        actions.migrationSheet = [&](QWidget* parent, std::function<void()> openConnected) -> QDialog* {
            ++made;
            return new ZeltoMacMigrationView(
                *account, std::move(openConnected),
                [](ZeltoConnectedAccount&) -> ZeltoMacMigrationView::Engine {
                    throw ZeltoError::storage(QStringLiteral("No se pudo abrir la base de datos de demostración."));
                },
                [](const QString&) {}, parent);
        };
    };
    ready();
    ZeltoConnectedContext seller = *account->state().context;
    seller.user.role = QStringLiteral("ventas");
    account->setContext(seller);
    ASSERT_NE(openData(withSheet), nullptr);
    // find() returns hidden widgets as well, so null means that the button does not exist for this
    // role.
    EXPECT_EQ(find("zelto-settings-migrate"), nullptr);
    EXPECT_TRUE(find("zelto-settings-role-notice")) << "the pane says why the move is not offered";

    ZeltoConnectedContext administrator = *account->state().context;
    // The spaces and the capital letter belong to the test: the role must still count as
    // administrator.
    administrator.user.role = QStringLiteral(" Administrador ");
    // The first window is dropped before the role changes, so the second one starts out with the
    // administrator and the test does not depend on a live update.
    window.reset();
    account->setContext(administrator);
    ASSERT_NE(openData(withSheet), nullptr);
    auto* migrate = find<QAbstractButton>("zelto-settings-migrate");
    ASSERT_NE(migrate, nullptr);
    EXPECT_TRUE(migrate->isEnabled());
    migrate->click();
    EXPECT_EQ(made, 1);
    auto* sheet = window->findChild<ZeltoMacMigrationView*>(QStringLiteral("zelto-migration"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-migration-error"))->text(),
              QStringLiteral("No se pudo abrir la base de datos de demostración."));
    // Turns null when the sheet is deleted, so the wait below proves that closing destroys it and
    // does not just hide it. The plain pointer must not be used after that click.
    QPointer<ZeltoMacMigrationView> watched(sheet);
    sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-migration-close"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_TRUE(find("zelto-settings-open-backup")->isVisible());
    EXPECT_TRUE(find("zelto-settings-migrate")->isVisible());
}
