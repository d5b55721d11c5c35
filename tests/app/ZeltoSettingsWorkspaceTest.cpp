/*
 * Exercises the settings window in its demonstration, local and connected modes: the sections it
 * lists, the pane behind a section, the search, the life of unsaved edits and the requests its
 * buttons send. The fixture builds windows around one navigation object, and showing or hiding a
 * register store on that object switches panes such as sales and catalog between their local and
 * storeless forms. Callbacks handed to the window record mode changes and calls for the register
 * window in the fixture. Events are drained after an action and before its result is read.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "local/engine/LocalTestSupport.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "local/settings/ZeltoLocalOperationSettings.h"
#include "support/FakeCameraStatus.h"

namespace {

using Section = ZeltoSettingsSection;
using Mode = ZeltoSettingsMode;

// Lists the raw names of the sections that pass the current filter and whose row is also visible,
// in the order of the filtered list. A section that passes the filter but has a hidden row is left
// out, so a test comparing this list checks the rows and the filter together.
QStringList rowNames(const ZeltoSettingsWorkspace& window)
{
    QStringList names;
    for (const Section section : window.filteredSections()) {
        const std::string_view raw = rawValue(section);
        auto* row = findNamed<QAbstractButton>(
            window, (QStringLiteral("zelto-settings-section-") + QString::fromLatin1(raw.data(), qsizetype(raw.size())))
                        .toLatin1()
                        .constData());
        if (row && row->isVisibleTo(&window))
            names << QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    return names;
}

class ZeltoSettingsWorkspaceTest : public LocalTest::Fixture {
protected:
    // Shared by the windows a test opens one after another, so a store shown through it stays
    // shown for the next window until hide() is called. The tests that run a table of cases
    // therefore hide it at the start of a row.
    ZeltoSettingsNavigation navigation;
    // Empty until the first showStore(), then kept for the rest of the test, so a later
    // hide(store.get()) names the same store that was shown.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoSettingsWorkspace> window;
    std::vector<Mode> modeChanges;
    int registerShown = 0;
    FakeCameraStatus cameras;

    // The program always supplies the printer's pane; a window without it
    // is the case of a screen left unwired.
    void openWindow(Mode mode, bool printerPane = true)
    {
        ZeltoSettingsWorkspace::Actions actions;
        // The callbacks write into the fixture through `this`, which is sound because TearDown
        // destroys the window while the fixture is still whole.
        actions.onModeChange = [this](Mode mode) { modeChanges.push_back(mode); };
        actions.showRegisterWindow = [this] { ++registerShown; };
        actions.camera = &cameras;
        if (printerPane)
            actions.printerPane = [] {
                // Each call makes a new label without a parent, so two windows never share one.
                // Its object name is what shownPaneHolds() looks for.
                auto* pane = new QLabel(QStringLiteral("Impresora de pruebas"));
                pane->setObjectName(QStringLiteral("test-printer-pane"));
                return pane;
            };
        // The new window is complete before the assignment destroys the previous one, so on a
        // repeated call both exist for a moment on the same navigation object.
        window = std::make_unique<ZeltoSettingsWorkspace>(mode, navigation, std::move(actions));
        window->show();
        drainEvents();
    }

    void TearDown() override
    {
        // The window goes first, while the navigation, the store and the cameras it was given
        // still exist.
        window.reset();
        drainEvents();
    }

    // Opens the store once and reuses it. It may be called before or after openWindow(), and the
    // drained events let a window that is already open take up the change.
    void showStore()
    {
        if (!store)
            store = openDemo(business());
        navigation.setLocalRegister(store.get());
        drainEvents();
    }

    void pick(Section section)
    {
        window->setSection(section);
        drainEvents();
    }

    // Whether the pane shown holds a widget with that name.
    bool shownPaneHolds(const char* name) const
    {
        QWidget* pane = window->pane(window->currentSection());
        if (!pane)
            return false;
        // The pane itself may carry the name, so it is compared before the widgets beneath it are
        // searched.
        QWidget* found = pane->objectName() == QLatin1String(name) ? pane : findNamed(*pane, name);
        // Visibility is asked relative to the window, so a widget that exists but sits on a hidden
        // page does not count as shown.
        return found && found->isVisibleTo(window.get());
    }
};

TEST_F(ZeltoSettingsWorkspaceTest, EveryModeListsTheSameSectionsWithoutTheTeamAndOpensOnTheAccount)
{
    struct Case {
        const char* name;
        Mode mode;
        bool localWindow;
        const char* shows;
    };
    const Case cases[] = {
        {"demonstration without its window", Mode::demonstration, false, "zelto-settings-connect-hint-open"},
        {"demonstration with its window", Mode::demonstration, true, "zelto-settings-account-open-local"},
        {"free local with its window", Mode::local, true, "zelto-settings-account-open-demonstration"},
        {"connected", Mode::connected, false, "zelto-settings-connect-hint-open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous row showed. On the first row no store has been opened yet and
        // the pointer is null.
        navigation.hide(store.get());
        // Here the store is shown before the window is built. The next test shows it to a window
        // already open, so both orders are covered.
        if (c.localWindow)
            showStore();
        openWindow(c.mode);
        EXPECT_EQ(rowNames(*window),
                  (QStringList{"account", "sales", "printing", "catalog", "data", "kiosk", "device"}));
        EXPECT_EQ(window->currentSection(), Section::account);
        EXPECT_EQ(findNamed<QLabel>(*window, "zelto-settings-header")->text(), QStringLiteral("Cuenta y sucursal"));
        EXPECT_TRUE(shownPaneHolds(c.shows));
        EXPECT_EQ(window->visited(), std::set{Section::account});
        // Panes are made on the first visit: only the account has been opened, so sales has none
        // yet.
        EXPECT_EQ(window->pane(Section::sales), nullptr);
    }
    // Each section must come back from its own raw name, since the row names of the widgets are
    // built from those names.
    for (const Section section : ZeltoSettingsSections::allCases)
        EXPECT_EQ(fromRaw<Section>(rawValue(section)), section);
    // The match is exact in case: "account" is a section, "Account" is not.
    EXPECT_EQ(fromRaw<Section>("Account"), std::nullopt);
    EXPECT_EQ(fromRaw<Section>(""), std::nullopt);
}

TEST_F(ZeltoSettingsWorkspaceTest, SectionPanesFollowTheModeAndTheLocalWindowOnScreen)
{
    struct Case {
        const char* name;
        Mode mode;
        bool localWindow;
        Section section;
        const char* shows;
    };
    const Case cases[] = {
        {"demonstration without a window: shift shortcut", Mode::demonstration, false, Section::sales,
         "zelto-settings-open-cash"},
        {"demonstration with its window: local sales", Mode::demonstration, true, Section::sales,
         "zelto-local-operation-settings"},
        {"free local with its window: local sales", Mode::local, true, Section::sales,
         "zelto-local-operation-settings"},
        {"connected ignores a local store", Mode::connected, true, Section::sales, "zelto-settings-open-cash"},
        {"printer alone without a window", Mode::demonstration, false, Section::printing, "test-printer-pane"},
        {"printer and receipt data with a window", Mode::demonstration, true, Section::printing,
         "zelto-printer-settings"},
        {"categories with a window", Mode::local, true, Section::catalog, "zelto-local-classifications"},
        {"inventory button without one", Mode::demonstration, false, Section::catalog, "zelto-settings-open-inventory"},
        {"backup in every mode", Mode::connected, false, Section::data, "zelto-settings-open-backup"},
        {"kiosk shows only the connect hint", Mode::demonstration, true, Section::kiosk,
         "zelto-settings-connect-hint-open"},
        {"the device pane in every mode", Mode::local, true, Section::device, "zelto-device-settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navigation.hide(store.get());
        openWindow(c.mode);
        // The store arrives after the window has opened, so the pane picked next has to follow the
        // navigation's present state and not the one at construction.
        if (c.localWindow)
            showStore();
        pick(c.section);
        EXPECT_TRUE(shownPaneHolds(c.shows));
        // The inventory button belongs to both forms of the catalog pane, so it is looked for in
        // the row with a store and in the row without one.
        if (c.section == Section::catalog) {
            EXPECT_TRUE(shownPaneHolds("zelto-settings-open-inventory"));
        }
    }

    // The receipt data sit beside the printer, under one name.
    openWindow(Mode::demonstration);
    showStore();
    pick(Section::printing);
    // With a store shown the section's pane holds tabs: the supplied printer pane comes first and
    // the receipt data second.
    auto* tabs = findNamed<QTabWidget>(*window->pane(Section::printing), "zelto-printer-settings");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Impresora"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Datos del ticket"));
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("zelto-local-receipt-settings"));
}

TEST_F(ZeltoSettingsWorkspaceTest, ThePrinterTabShowsThePaneTheProgramSupplies)
{
    // Without the program's printer pane nothing stands in its place: the
    // section is not offered, and no placeholder is drawn.
    openWindow(Mode::demonstration, false);
    std::vector<Section> listed = window->sections();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Section::printing), 0);
    // A store brings the receipt data, which is reason enough to offer the section although there
    // is still no printer pane. The list is read again because the earlier copy does not follow
    // the window.
    showStore();
    listed = window->sections();
    ASSERT_EQ(std::count(listed.begin(), listed.end(), Section::printing), 1) << "the receipt data still are";
    pick(Section::printing);
    auto* alone = findNamed<QTabWidget>(*window->pane(Section::printing), "zelto-printer-settings");
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->count(), 1);
    EXPECT_EQ(alone->tabText(0), QStringLiteral("Datos del ticket"));
    // The second half starts without a store again, so the supplied pane is first seen alone and
    // then beside the receipt data.
    navigation.hide(store.get());

    openWindow(Mode::demonstration, true);
    pick(Section::printing);
    EXPECT_TRUE(shownPaneHolds("test-printer-pane"));
    showStore();
    // The section was already picked when the store appeared. The supplied pane must stay in view,
    // with the receipt data added to it.
    EXPECT_TRUE(shownPaneHolds("test-printer-pane"));
    EXPECT_TRUE(findNamed(*window->pane(Section::printing), "zelto-local-receipt-settings"));
}

TEST_F(ZeltoSettingsWorkspaceTest, SearchNarrowsTheListAndMovesTheSelectionToTheFirstMatch)
{
    struct Case {
        const char* query;
        QStringList listed;
        Section selected;
    };
    const QStringList all{"account", "sales", "printing", "catalog", "data", "kiosk", "device"};
    // Every word of a query must match the same section: "pago clip" lists sales, while "pago
    // logo" lists nothing. Word order and the kind of white space do not count, as the row with a
    // no-break space and a tab gives the same answer as "pago clip". When two sections match, as
    // with "pos", the first one listed is selected. A query of blanks alone lists everything.
    const Case cases[] = {
        {"", all, Section::account},
        {"   ", all, Section::account},
        {"IMPRESORA", {"printing"}, Section::printing},
        {"camara", {"device"}, Section::device},
        {"iva", {"catalog"}, Section::catalog},
        {"sesion", {"account"}, Section::account},
        {"caja", {"sales"}, Section::sales},
        {"pos", {"printing", "kiosk"}, Section::printing},
        {"pago clip", {"sales"}, Section::sales},
        {" clip\u00A0\tpago ", {"sales"}, Section::sales},
        {"pago logo", {}, Section::account},
        {"operadores", {}, Section::account},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // A new window for each row puts the selection back on the account, so the expected
        // section does not depend on the query before it.
        openWindow(Mode::demonstration);
        // The text is set in the field and not through setQuery(), so the link from the field to
        // the filter is tested too.
        findNamed<QLineEdit>(*window, "zelto-settings-search")->setText(QString::fromUtf8(c.query));
        drainEvents();
        EXPECT_EQ(rowNames(*window), c.listed);
        EXPECT_EQ(window->currentSection(), c.selected);
        auto* placeholder = findNamed<QLabel>(*window, "zelto-settings-no-results");
        EXPECT_EQ(placeholder->isVisibleTo(window.get()), c.listed.isEmpty());
        // With no match there is nothing to move to: the selection and the header stay on the
        // account, and the message quotes the query as it was typed.
        if (c.listed.isEmpty()) {
            EXPECT_TRUE(placeholder->text().contains(QString::fromUtf8(c.query)));
            EXPECT_EQ(findNamed<QLabel>(*window, "zelto-settings-header")->text(), QStringLiteral("Cuenta y sucursal"));
        }
    }
    // A section that answers keeps the selection.
    openWindow(Mode::demonstration);
    pick(Section::kiosk);
    // In the table above "pos" moves the selection from the account to printing. Kiosk answers to
    // it as well, so here the selection must not jump to the first match.
    window->setQuery(QStringLiteral("pos"));
    EXPECT_EQ(window->currentSection(), Section::kiosk);
}

TEST_F(ZeltoSettingsWorkspaceTest, AKeptPaneKeepsItsEditsUntilAnotherStoreIsShown)
{
    openWindow(Mode::demonstration);
    showStore();
    pick(Section::sales);
    QWidget* sales = window->pane(Section::sales);
    auto* card = findNamed<QCheckBox>(*sales, "zelto-local-settings-card");
    // The box starts checked, from the store's settings, so this click clears it and leaves an
    // edit that has not been saved.
    card->click();
    pick(Section::catalog);
    // A pane that has been left is kept but disabled while another section is shown.
    EXPECT_FALSE(sales->isEnabled());
    EXPECT_EQ(window->visited(), (std::set{Section::account, Section::sales, Section::catalog}));
    pick(Section::sales);
    // The same pointer proves that the pane was kept and not built again, which is why the cleared
    // box is still there.
    EXPECT_EQ(window->pane(Section::sales), sales);
    EXPECT_FALSE(findNamed<QCheckBox>(*sales, "zelto-local-settings-card")->isChecked());
    EXPECT_TRUE(findNamed<QAbstractButton>(*sales, "zelto-local-settings-save")->isEnabled());
    // The edit lives in the widget alone: until it is saved the store goes on accepting cards.
    EXPECT_TRUE(store->localSettings().cardEnabled);

    // Another local window's store gets fresh panes.
    std::unique_ptr<ZeltoDemoRegister> other = openDemo(business(), QStringLiteral("other.sqlite3"));
    navigation.setLocalRegister(other.get());
    drainEvents();
    EXPECT_NE(window->pane(Section::sales), sales);
    // The new pane reads the other store's settings, where cards are on, so the edit made for the
    // first store has not been carried over.
    EXPECT_TRUE(findNamed<QCheckBox>(*window->pane(Section::sales), "zelto-local-settings-card")->isChecked());
    // `other` is destroyed at the end of this test, but the window lives on until TearDown, so the
    // store is taken off the navigation first.
    navigation.hide(other.get());
    drainEvents();
    // Hiding the second store does not bring the first one back: the pane falls to its form
    // without a store.
    EXPECT_TRUE(shownPaneHolds("zelto-settings-open-cash"));
}

TEST_F(ZeltoSettingsWorkspaceTest, ButtonsSendTheRegisterWindowToTheirPlace)
{
    openWindow(Mode::demonstration);
    showStore();
    struct Case {
        Section section;
        const char* button;
        ZeltoSettingsNavigation::Destination destination;
        std::vector<Mode> modeChanges;
    };
    // All three buttons are pressed with a store on screen. Only the backup also asks for a change
    // of mode, since the window is in demonstration and its destination is the local options.
    const Case cases[] = {
        {Section::sales, "zelto-settings-open-cash", ZeltoSettingsNavigation::Destination::to(ZeltoSection::cash), {}},
        {Section::catalog, "zelto-settings-open-inventory",
         ZeltoSettingsNavigation::Destination::to(ZeltoSection::inventory), {}},
        {Section::data, "zelto-settings-open-backup", ZeltoSettingsNavigation::Destination::localOptions(),
         {Mode::local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared for each row, so the comparison below sees only what this button caused.
        modeChanges.clear();
        // The counter runs on through the rows, so the test compares the difference: one click
        // must ask for the register window exactly once.
        const int shownBefore = registerShown;
        pick(c.section);
        findNamed<QAbstractButton>(*window->pane(c.section), c.button)->click();
        drainEvents();
        ASSERT_TRUE(navigation.request());
        EXPECT_EQ(navigation.request()->destination, c.destination);
        EXPECT_EQ(registerShown, shownBefore + 1);
        EXPECT_EQ(modeChanges, c.modeChanges);
    }
    // Without the program's account there is no move to offer: no button
    // that could only be disabled.
    EXPECT_EQ(window->pane(Section::data)->findChild<QAbstractButton*>(QStringLiteral("zelto-settings-migrate")), nullptr);
}

TEST_F(ZeltoSettingsWorkspaceTest, EscapeClosesTheWindowFromWhereverTheFocusIs)
{
    struct Case {
        const char* name;
        const char* focus;
    };
    const Case cases[] = {
        {"the window itself", nullptr},
        {"the search field", "zelto-settings-search"},
        {"a section row", "zelto-settings-section-data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow(Mode::demonstration);
        QWidget* target = c.focus ? findNamed(*window, c.focus) : window.get();
        ASSERT_NE(target, nullptr);
        // The key is sent to the named widget and not to the window, so a row passes only if
        // Escape is acted on from there.
        QTest::keyClick(target, Qt::Key_Escape);
        drainEvents();
        EXPECT_FALSE(window->isVisible());
    }
    // Any other key leaves it open.
    openWindow(Mode::demonstration);
    // Escape with Shift held counts as another key and must not close the window.
    QTest::keyClick(window.get(), Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(findNamed(*window, "zelto-settings-search"), Qt::Key_A);
    drainEvents();
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
