/*
 * Runs the whole program on its demonstration register, with the settings kept in memory, and
 * works it by buttons and keys. The tests follow a choice in the device pane to the key it is
 * stored under and to the catalog already open, and press the listed shortcuts to see what they do
 * in the register, checkout and settings windows. A test calls start() before it uses the other
 * helpers, since these reach into the running program; calling it again gives a fresh program on
 * the same store. Events are drained after an action so that queued work is done before the state
 * is read.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "app/ZeltoWindow.h"
#include "admin/settings/ZeltoDeviceSettingsPane.h"
#include "local/ZeltoCheckoutView.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoSettings.h"
#include "support/WaitFor.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"

namespace {

// "Este equipo" of the program as a person starts it, on the seeded
// demonstration whose register window shows its catalog.
class SettingsDeviceTest : public ::testing::Test {
protected:
    // The program writes into this very object, which is how the tests can read its keys. Declared
    // before app, so it outlives it.
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    std::unique_ptr<Quembino_ZeltoApp> app;

    // Ends a running program before it makes the next, so two of them do not work on the store at
    // once. The stored values stay: a test that wants a blank store has to clear it first.
    void start(QStringList arguments = {})
    {
        app.reset();
        // The program's name takes the first place, as on a command line, so callers pass just the
        // options.
        arguments.prepend(QStringLiteral("zelto"));
        app = std::make_unique<Quembino_ZeltoApp>(defaults, arguments, opener.opener());
        app->mainWindow().resize(1024, 700);
        app->mainWindow().show();
        drainEvents();
        ASSERT_EQ(app->mainWindow().content().screen(), ContentView::Screen::registerWindow);
    }
    // Events still queued are run here, after the program is gone, and not in the middle of the
    // next test.
    void TearDown() override
    {
        app.reset();
        drainEvents();
    }
    // This and the next helpers give references into the running program, valid until the next
    // start() or the end of the test.
    ZeltoWindow& registerWindow() const { return *findNamed<ZeltoWindow>(app->mainWindow(), "zelto-local-window"); }
    ZeltoDemoRegister& store() const { return *app->mainWindow().content().demoRegister(); }
    ZeltoSettingsWorkspace& settings() const { return app->settingsWindow(); }

    QWidget& openDevicePane()
    {
        app->openSettings();
        settings().resize(1024, 700);
        findNamed<QAbstractButton>(settings(), "zelto-settings-section-device")->click();
        drainEvents();
        return *settings().pane(ZeltoSettingsSection::device);
    }
    // Picks the segment labelled `label` of the picker `picker`.
    static void choose(QWidget& pane, const char* picker, const QString& label)
    {
        auto* segments = findNamed(pane, picker);
        ASSERT_NE(segments, nullptr) << picker;
        // Compares the text on screen, so callers pass the label and not the stored value:
        // Compacto is the label, compact is what gets stored.
        for (QAbstractButton* segment : segments->findChildren<QAbstractButton*>())
            if (segment->text() == label) {
                segment->click();
                drainEvents();
                return;
            }
        FAIL() << "no segment " << label.toStdString();
    }
    // Qt gives a window's shortcuts to the active window, so activation is waited for before keys
    // are pressed.
    static void activate(QWidget& window)
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Each case starts a program on a blank store and makes a single choice. The theme keeps its key
// under UI testing, while density and layout move to keys of their own.
TEST_F(SettingsDeviceTest, EachPickerWritesItsKeyAndOnlyTheCatalogOnesMoveUnderUITesting)
{
    struct Case {
        const char* name;
        bool uiTesting;
        const char* picker;
        QString label;
        const char* key;
        // Holds a text or a bool; its type decides below which reader of the store is used.
        QVariant stored;
    };
    const Case cases[] = {
        {"theme", false, "zelto-settings-theme", "Oscuro", "zelto.appearance", "Oscuro"},
        {"theme, UI testing: the same key", true, "zelto-settings-theme", "Claro", "zelto.appearance", "Claro"},
        {"density", false, "zelto-settings-density", "Compacto", "zelto.catalog.density", "compact"},
        {"density, UI testing", true, "zelto-settings-density", "Compacto", "zelto.ui-testing.catalog.density",
         "compact"},
        {"layout", false, "zelto-settings-layout", "Lista", "zelto.catalog.grid", false},
        {"layout, UI testing", true, "zelto-settings-layout", "Lista", "zelto.ui-testing.catalog.grid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the keys of the case before would still be there and turn up in written.
        defaults = ZeltoMemorySettingsStore();
        start(c.uiTesting ? QStringList{QStringLiteral("--ui-testing")} : QStringList{});
        QWidget& pane = openDevicePane();
        choose(pane, c.picker, c.label);
        // Collects which of the six keys hold a value and compares the whole list, so a write to a
        // second key fails too. For the layout case under UI testing just
        // zelto.ui-testing.catalog.grid may appear. No case expects zelto.ui-testing.appearance;
        // it is listed to show that it stays unset.
        QStringList written;
        for (const char* key : {"zelto.appearance", "zelto.catalog.density", "zelto.ui-testing.catalog.density",
                                "zelto.catalog.grid", "zelto.ui-testing.catalog.grid", "zelto.ui-testing.appearance"})
            if (defaults.value(QString::fromLatin1(key)).isValid())
                written << QString::fromLatin1(key);
        EXPECT_EQ(written, QStringList{QString::fromLatin1(c.key)});
        // The string_view makes this a comparison of text; two plain char pointers would compare
        // addresses.
        if (c.picker == std::string_view("zelto-settings-theme")) {
            EXPECT_EQ(app->state().appearance, c.uiTesting ? ZeltoAppearance::light : ZeltoAppearance::dark);
        }
        if (c.stored.typeId() == QMetaType::Bool) {
            // The fallback is true while both layout cases store false, so a missing value cannot
            // pass for a written one.
            EXPECT_EQ(defaults.boolValue(QString::fromLatin1(c.key), true), c.stored.toBool());
        } else {
            EXPECT_EQ(defaults.stringValue(QString::fromLatin1(c.key)), c.stored.toString());
        }
    }
}

TEST_F(SettingsDeviceTest, TheOpenCatalogFollowsCompactAndListAtOnce)
{
    start();
    // Both widgets are fetched before the pane opens and asked again after each choice, so it is
    // the open catalog itself that has to change.
    auto* tiles = findNamed<ZeltoCatalogItemsView>(registerWindow(), "zelto-catalog-cards");
    auto* layout = findNamed<ZeltoCatalogLayoutPicker>(registerWindow(), "zelto-catalog-layout");
    ASSERT_NE(tiles, nullptr);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(tiles->density(), ZeltoCatalogDensity::comfortable);
    EXPECT_TRUE(layout->useGrid());

    QWidget& pane = openDevicePane();
    choose(pane, "zelto-settings-density", QStringLiteral("Compacto"));
    EXPECT_EQ(tiles->density(), ZeltoCatalogDensity::compact);
    choose(pane, "zelto-settings-layout", QStringLiteral("Lista"));
    EXPECT_FALSE(layout->useGrid());
    // And back from the register's own picker: the stored value is one,
    // and the pane shows it.
    layout->setUseGrid(true);
    drainEvents();
    EXPECT_TRUE(ZeltoCatalogLayoutPicker::storedUseGrid(defaults, false));
    // Each segment is held against its own label: Tarjetas must be on and the others off.
    for (QAbstractButton* segment : findNamed(pane, "zelto-settings-layout")->findChildren<QAbstractButton*>())
        EXPECT_EQ(segment->isChecked(), segment->text() == QStringLiteral("Tarjetas"));
}

// The steps lean on each other. Putting the seeded order on hold leaves an empty one, so the
// scanned code gives exactly one line, and that line is what the checkout opens with.
TEST_F(SettingsDeviceTest, EveryListedShortcutDoesWhatTheSheetSays)
{
    // No guide introduction over the register.
    start({QStringLiteral("--ui-testing")});
    ZeltoWindow& window = registerWindow();
    activate(app->mainWindow());
    // A copy of the first product with a barcode; the seeded catalog must have one, as the result
    // is dereferenced unchecked.
    const ZeltoProduct scanned = *std::find_if(store().state().catalog.begin(), store().state().catalog.end(),
                                               [](const ZeltoProduct& product) { return !product.barcode.isEmpty(); });
    auto* search = findNamed<QLineEdit>(window, "catalog-search");
    ASSERT_NE(search, nullptr);

    // "Ctrl Mayús P": the seeded order is put on hold.
    ASSERT_FALSE(store().state().order.lines.empty());
    const size_t held = store().state().heldOrders.size();
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    drainEvents();
    EXPECT_EQ(store().state().heldOrders.size(), held + 1);
    EXPECT_TRUE(store().state().order.lines.empty());

    // "Ctrl F": the product search takes the keys (its button shows the
    // press before it moves the focus).
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return app->mainWindow().focusWidget() == search; }));

    // "Intro": a scanned code goes into the order.
    QTest::keyClicks(search, scanned.barcode);
    // Characters followed by Return are what a scanner that acts as a keyboard sends.
    QTest::keyClick(search, Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(store().state().order.lines.size(), 1u);
    EXPECT_EQ(store().state().order.lines.front().id(), scanned.id);

    // "Ctrl Intro": the checkout opens; "Esc" closes it.
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    // The sheet need not be up when the key press returns. The cast below gives null for a missing
    // sheet as well as for one of another kind.
    waitFor([&] { return window.presentedSheet() != nullptr; });
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(window.presentedSheet());
    ASSERT_NE(checkout, nullptr);
    QTest::keyClick(checkout, Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(window.presentedSheet(), nullptr);

    // "Ctrl ,": the settings window.
    activate(app->mainWindow());
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    drainEvents();
    ASSERT_TRUE(settings().isVisible());

    // "Esc" closes a sheet of the settings window, the window staying.
    findNamed<QAbstractButton>(settings(), "zelto-settings-section-device")->click();
    drainEvents();
    auto* device = findNamed<ZeltoDeviceSettingsPane>(settings(), "zelto-device-settings");
    findNamed<QAbstractButton>(*device, "zelto-device-shortcuts-open")->click();
    drainEvents();
    ASSERT_NE(device->sheet(), nullptr);
    QTest::keyClick(device->sheet(), Qt::Key_Escape);
    // sheet() gives null again once the sheet has closed, which is the sign waited for.
    ASSERT_TRUE(waitFor([&] { return device->sheet() == nullptr; }));
    EXPECT_TRUE(settings().isVisible());

    // "Ctrl W": the settings window closes; the register window stays.
    activate(settings());
    QTest::keyClick(&settings(), Qt::Key_W, Qt::ControlModifier);
    drainEvents();
    EXPECT_FALSE(settings().isVisible());
    // Ctrl W may close only the window it was pressed in.
    EXPECT_TRUE(app->mainWindow().isVisible());
}

}  // namespace
