/*
 * Goes through the settings window of the running program as a user would and follows each change
 * to where it takes effect: the checkout, the next sale, the catalog's categories or the program's
 * mode. SetUp() starts a new program for each test, with settings kept in memory. The
 * demonstration store serves two ends, setting the scene directly and showing what the screens
 * have written. What the settings ask of the register window passes through the navigation object,
 * and two tests listen to its signal because the order of the steps can only be seen at that
 * moment. The click helpers drain events before they return, so the next line finds the windows
 * settled.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "app/ZeltoWindow.h"
#include "local/ZeltoCheckoutView.h"
#include "local/engine/LocalTestSupport.h"
#include "local/settings/ZeltoLocalClassificationEditorView.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "platform/ZeltoSettings.h"
#include "support/WheelCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

// The program as a new user starts it, on the seeded demonstration, with
// the settings window reached from the register window's sidebar.
class ZeltoSettingsFlowTest : public ::testing::Test {
protected:
    // Shared with the program, so a test can read a flag at the moment the program has stored it.
    // Declared before app, so it outlives it.
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    std::unique_ptr<Quembino_ZeltoApp> app;

    void SetUp() override
    {
        // Only the program's name is passed, so this is a plain start without options, unlike one
        // under UI testing.
        app = std::make_unique<Quembino_ZeltoApp>(defaults, QStringList{QStringLiteral("zelto")}, opener.opener());
        app->mainWindow().show();
        drainEvents();
        ASSERT_EQ(app->mainWindow().content().screen(), ContentView::Screen::registerWindow);
    }

    // Drains what is still queued once the program is gone, so it does not run in the next test.
    void TearDown() override
    {
        app.reset();
        drainEvents();
    }

    // Valid as long as the program shows its demonstration register, which SetUp() has checked
    // through the screen.
    ZeltoDemoRegister& store() const { return *app->mainWindow().content().demoRegister(); }
    ZeltoWindow& registerWindow() const { return *findNamed<ZeltoWindow>(app->mainWindow(), "zelto-local-window"); }
    ZeltoSettingsWorkspace& settings() const { return app->settingsWindow(); }

    // Insists on an enabled button, as click() on a disabled one does nothing and the test would
    // fail further on with no hint of the cause. The root can be a window, a pane or a sheet, and
    // it narrows the search.
    static void click(const QObject& root, const char* name)
    {
        auto* button = findNamed<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        drainEvents();
    }

    // Opens "Ajustes" from the sidebar and the section by its row.
    void openSettings(const char* row)
    {
        click(registerWindow(), "zelto-pos-settings");
        // Checked between the two clicks, since the section's row lives in the window that the
        // first one opens.
        ASSERT_TRUE(settings().isVisible());
        click(settings(), row);
    }

    QWidget& pane(ZeltoSettingsSection section) const { return *settings().pane(section); }

    // The "Agregar" button of a catalog tile, the article found by its name
    // as on a screen too small for the whole catalog.
    void addFromCatalog(const QString& name)
    {
        auto* search = findNamed<QLineEdit>(registerWindow(), "catalog-search");
        ASSERT_NE(search, nullptr);
        search->setText(name);
        drainEvents();
        // The accessible name is compared whole, so Agua 600 ml needs a button called "Agregar
        // Agua 600 ml". isVisibleTo() looks at visibility inside the register window, which skips
        // tiles the search has filtered out without asking whether the window itself is on screen.
        for (QAbstractButton* button : registerWindow().findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&registerWindow()) && button->accessibleName() == QStringLiteral("Agregar ") + name) {
                button->click();
                search->clear();
                drainEvents();
                // Leaves the loop at once: its list of buttons dates from before the search was
                // cleared, and the tiles may have been rebuilt since.
                return;
            }
        FAIL() << "no tile for " << name.toStdString();
    }

    // Triggers an entry from the actions menu of the row called name, without opening the menu.
    // The row is found by the name it shows at that moment, so after a rename the new name has to
    // be passed.
    void choose(QWidget& root, const QString& name, const QString& entry)
    {
        QToolButton* actions = nullptr;
        for (QToolButton* button : root.findChildren<QToolButton*>())
            if (button->accessibleName() == QStringLiteral("Acciones de ") + name)
                actions = button;
        ASSERT_NE(actions, nullptr) << name.toStdString();
        for (QAction* action : actions->menu()->actions())
            if (action->text() == entry)
                action->trigger();
        drainEvents();
    }
};

// Saves three changes in one go and then looks for each in the register: the sale of a product at
// 0, the missing card method and the transfer text. Taking 24 pieces out is what brings Agua 600
// ml to 0.
TEST_F(ZeltoSettingsFlowTest, SalesSettingsChangeWhatTheCheckoutOffersAndWhatMayBeSold)
{
    // Agua 600 ml runs out.
    store().moveInventory(ZeltoInventoryMovementInput{QUuid::createUuid(), QStringLiteral("agua-600"),
                                                      ZeltoInventoryDirection::outgoing, 24,
                                                      QStringLiteral("Conteo de fin de mes"), std::nullopt});
    drainEvents();

    openSettings("zelto-settings-section-sales");
    EXPECT_EQ(findNamed<QLabel>(settings(), "zelto-settings-header")->text(), QStringLiteral("Ventas y caja"));
    QWidget& sales = pane(ZeltoSettingsSection::sales);
    // A click flips the box, so the test relies on the demonstration starting with card on and
    // selling out of stock off.
    click(sales, "zelto-local-settings-card");
    click(sales, "zelto-local-settings-out-of-stock");
    auto* instructions = findNamed<QPlainTextEdit>(sales, "zelto-local-settings-transfer-instructions");
    instructions->setFocus();
    ScreenTest::keys(instructions, QStringLiteral("CLABE 012180001234567897"));
    drainEvents();
    click(sales, "zelto-local-settings-save");
    EXPECT_TRUE(findNamed(sales, "zelto-local-settings-saved")->isVisible());
    // The store is asked and not the boxes, which would show the new state even if nothing had
    // been saved.
    EXPECT_FALSE(store().localSettings().cardEnabled);
    EXPECT_TRUE(store().localSettings().allowOutOfStock);
    EXPECT_EQ(store().localSettings().transferInstructions, QStringLiteral("CLABE 012180001234567897"));

    // The product at 0 goes into the order.
    addFromCatalog(QStringLiteral("Agua 600 ml"));
    // A new line is added at the end, behind those the order already had.
    EXPECT_EQ(store().state().order.lines.back().id(), QStringLiteral("agua-600"));

    // The checkout offers cash, transfer and mixed, with the instructions.
    click(registerWindow(), "open-checkout");
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(registerWindow().presentedSheet());
    ASSERT_NE(checkout, nullptr);
    EXPECT_NE(findNamed(*checkout, "checkout-method-cash"), nullptr);
    // With card switched off its method must be missing, while cash and transfer remain and a
    // mixed payment is still offered.
    EXPECT_EQ(findNamed(*checkout, "checkout-method-card"), nullptr);
    EXPECT_NE(findNamed(*checkout, "checkout-method-mixed"), nullptr);
    click(*checkout, "checkout-method-transfer");
    auto* shown = findNamed<QLabel>(*checkout, "checkout-transfer-instructions-text");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("CLABE 012180001234567897"));

    // Ctrl+, is the same way in.
    settings().hide();
    auto* entry = findNamed<QAction>(app->mainWindow(), "zelto-open-settings");
    ASSERT_NE(entry, nullptr);
    // The shortcut is compared and the action then triggered directly, so this part does not
    // depend on which window is active.
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    entry->trigger();
    drainEvents();
    EXPECT_TRUE(settings().isVisible());
}

TEST_F(ZeltoSettingsFlowTest, TheReceiptNameIsStoredTrimmedAndTheNextSaleCarriesIt)
{
    openSettings("zelto-settings-section-printing");
    auto* tabs = findNamed<QTabWidget>(pane(ZeltoSettingsSection::printing), "zelto-printer-settings");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    drainEvents();
    // Taken after the tab has changed, so the searches below stay within the receipt page.
    QWidget& receipt = *tabs->currentWidget();
    auto* name = findNamed<QLineEdit>(receipt, "zelto-local-receipt-business-name");
    ScreenTest::keys(name, QStringLiteral("  Cafetería Sur  "));
    click(receipt, "zelto-local-receipt-save");
    // The text is trimmed at both ends only; the space between the two words stays. The field must
    // show the stored form as well, which is checked next.
    EXPECT_EQ(store().localSettings().receiptBusinessName, QStringLiteral("Cafetería Sur"));
    EXPECT_EQ(name->text(), QStringLiteral("Cafetería Sur"));
    EXPECT_TRUE(findNamed(receipt, "zelto-local-receipt-saved")->isVisible());

    // The order is copied out of the state before complete() changes it, and is paid in cash with
    // its exact total.
    const ZeltoOrder order = store().state().order;
    const ZeltoSale sale = store().complete(order, LocalTest::cash(ZeltoTotals(order).totalCents()));
    // The name is read from the sale itself, which carries it along, and not from the settings.
    EXPECT_EQ(sale.receiptBusinessName, QStringLiteral("Cafetería Sur"));
}

TEST_F(ZeltoSettingsFlowTest, AnotherDemonstrationRoleSeesTheSaveButtonOffAndTheNote)
{
    // The role changes before the window opens, so the pane comes up for an operator who may not
    // save.
    store().changeDemoOperator(ZeltoDemoOperatorRole::sales);
    openSettings("zelto-settings-section-sales");
    QWidget& sales = pane(ZeltoSettingsSection::sales);
    // Makes a change worth saving, so that the button being off is owed to the role and not to an
    // untouched form.
    findNamed<QCheckBox>(sales, "zelto-local-settings-cash")->click();
    drainEvents();
    EXPECT_FALSE(findNamed<QAbstractButton>(sales, "zelto-local-settings-save")->isEnabled());
    auto* note = findNamed<QLabel>(sales, "zelto-local-settings-admin-note");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Selecciona al administrador de demostración para guardar estos cambios."));

    // "Ir a Caja" shows the register window at its cash section; the
    // settings window stays open.
    click(sales, "zelto-settings-open-cash");
    EXPECT_EQ(registerWindow().section(), ZeltoSection::cash);
    // The request has been taken up by now, so none is left over to move the register window a
    // second time.
    EXPECT_FALSE(app->settingsNavigation().request());
    EXPECT_TRUE(settings().isVisible());
}

// Follows a renamed category through the places that hold a copy of it, then moves a subcategory
// and tries to remove a category that is in use.
TEST_F(ZeltoSettingsFlowTest, CategoriesAreCreatedRenamedMovedAndKeptWhileInUse)
{
    // A sale, a held order and a current order, all with drinks.
    ZeltoOrder sold = store().state().order;
    store().complete(sold, LocalTest::cash(ZeltoTotals(sold).totalCents()));
    // Each step clears the way for the next: the sale has ended the seeded order, holdOrder() sets
    // the latte aside, and the water starts a new current order. Catalog, current order, held
    // order and sale each have a drink to look at.
    store().add(QStringLiteral("latte"), 1);
    store().holdOrder();
    store().add(QStringLiteral("agua"), 1);
    drainEvents();

    openSettings("zelto-settings-section-catalog");
    QWidget& catalog = pane(ZeltoSettingsSection::catalog);
    auto* classifications = findNamed<ZeltoLocalClassificationSettings>(catalog, "zelto-local-classifications");
    ASSERT_NE(classifications, nullptr);
    // Asks for the editor anew on each use, since every create or edit step opens it again. The
    // field is cleared first because an edit starts from the old name.
    const auto fill = [&](const QString& name) {
        ZeltoLocalClassificationEditorView* editor = classifications->editorView();
        ASSERT_NE(editor, nullptr);
        auto* field = findNamed<QLineEdit>(*editor, "zelto-local-classification-name");
        field->clear();
        ScreenTest::keys(field, name);
    };
    const auto save = [&] { click(*classifications->editorView(), "zelto-local-classification-save"); };

    click(catalog, "zelto-local-classifications-new");
    fill(QStringLiteral("Temporada"));
    save();
    choose(catalog, QStringLiteral("Bebidas"), QStringLiteral("Editar categoría"));
    fill(QStringLiteral("Cafetería"));
    save();
    EXPECT_EQ(store().state().catalog[0].category, QStringLiteral("Cafetería"));
    EXPECT_EQ(store().state().order.lines[0].product.category, QStringLiteral("Cafetería"));
    EXPECT_EQ(store().state().heldOrders[0].lines[0].product.category, QStringLiteral("Cafetería"));
    // The rename reaches the catalog, the current order and the held one, but a finished sale
    // keeps the category it was sold under.
    EXPECT_EQ(store().state().sales.front().order.lines[0].product.category, QStringLiteral("Bebidas"));

    choose(catalog, QStringLiteral("Cafetería"), QStringLiteral("Nueva subcategoría"));
    fill(QStringLiteral("Frías"));
    save();
    choose(catalog, QStringLiteral("Frías"), QStringLiteral("Editar subcategoría"));
    auto* parent = findNamed<QComboBox>(*classifications->editorView(), "zelto-local-classification-parent");
    // Picked by its text, so the test does not depend on the order of the entries.
    parent->setCurrentIndex(parent->findText(QStringLiteral("Temporada")));
    save();
    const std::vector<ZeltoLocalCategory> tree = store().localCategories();
    // The demonstration's two categories and Temporada make three, with the new one last. Frías
    // was created under the first and must now be found under the third alone.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_TRUE(tree[0].subcategories.empty());
    ASSERT_EQ(tree[2].subcategories.size(), 1u);
    EXPECT_EQ(tree[2].subcategories[0].name, QStringLiteral("Frías"));

    choose(catalog, QStringLiteral("Alimentos"), QStringLiteral("Eliminar categoría"));
    // The removal can be chosen and confirmed; the refusal comes after that, as a text in the
    // pane, and all three categories are still there.
    QMessageBox* confirmation = classifications->removalConfirmation();
    ASSERT_NE(confirmation, nullptr);
    click(*confirmation, "zelto-local-classification-remove");
    auto* failure = findNamed<QLabel>(catalog, "zelto-local-classifications-failure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(),
              QStringLiteral("Reclasifica los artículos y elimina las subcategorías antes de eliminar esta categoría."));
    EXPECT_EQ(store().localCategories().size(), 3u);
}

// The register window learns of the new mode from the stored flag: it is
// written before the window is asked to show its register section.
TEST_F(ZeltoSettingsFlowTest, AModeButtonStoresTheFlagBeforeTheRegisterWindowIsAsked)
{
    // Stays unset if the window is never asked, so the comparison with true below fails for a
    // missing request as well as for a flag stored too late.
    std::optional<bool> storedWhenAsked;
    QObject::connect(&app->settingsNavigation(), &ZeltoSettingsNavigation::requestChanged, app.get(), [this, &storedWhenAsked] {
        // The slot runs while the signal is being sent, so it sees the store as it is at that
        // instant. Changes that leave no request behind are passed over.
        if (app->settingsNavigation().request())
            storedWhenAsked = defaults.boolValue(QString::fromLatin1(Quembino_ZeltoApp::kFreeLocalKey), false);
    });
    click(registerWindow(), "zelto-pos-settings");
    // The window opens on the account section, which is where the mode buttons are.
    ASSERT_EQ(settings().currentSection(), ZeltoSettingsSection::account);
    click(settings(), "zelto-settings-account-open-local");
    EXPECT_EQ(storedWhenAsked, true);
    // The program and the window each report a mode, and the two must agree after the click.
    EXPECT_EQ(app->settingsMode(), ZeltoSettingsMode::local);
    EXPECT_EQ(settings().mode(), ZeltoSettingsMode::local);
    // The account pane now offers the two other modes.
    EXPECT_TRUE(findNamed(settings(), "zelto-settings-account-open-connected")->isVisible());
    EXPECT_TRUE(findNamed(settings(), "zelto-settings-account-open-demonstration")->isVisible());
}

// "Llevar datos a Quembino" in the program: the sheet opens over the
// settings window and, without a connected destination, leads to the
// connected account, the sheet closed first.
TEST_F(ZeltoSettingsFlowTest, TheMigrationSheetLeadsToTheConnectedAccount)
{
    click(registerWindow(), "zelto-pos-settings");
    settings().setSection(ZeltoSettingsSection::data);
    drainEvents();
    auto* migrate = findNamed<QAbstractButton>(settings(), "zelto-settings-migrate");
    ASSERT_TRUE(migrate->isEnabled());
    migrate->click();
    drainEvents();
    auto* sheet = settings().findChild<QDialog*>(QStringLiteral("zelto-migration"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet may be deleted while the test still needs to ask about it; this pointer turns null
    // then.
    QPointer<QDialog> watched(sheet);
    // The register window is asked for its register section once the sheet
    // is gone and the mode is the connected one.
    std::optional<bool> askedAfter;
    QObject::connect(&app->settingsNavigation(), &ZeltoSettingsNavigation::requestChanged, app.get(), [&] {
        // Only the first request is judged, as later ones find askedAfter already set. It becomes
        // true if, at that moment, the sheet is deleted or hidden, the mode is the connected one
        // and the destination is the register section. The state at the end could not show this
        // order.
        if (app->settingsNavigation().request() && !askedAfter)
            askedAfter = (watched.isNull() || !watched->isVisible())
                         && app->settingsMode() == ZeltoSettingsMode::connected
                         && app->settingsNavigation().request()->destination
                                == ZeltoSettingsNavigation::Destination::to(ZeltoSection::register_);
    });
    click(*sheet, "zelto-migration-open-connected");
    drainEvents();
    // A closed sheet may be hidden and still waiting for its deletion, or already deleted; both
    // count as closed.
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    EXPECT_EQ(app->settingsMode(), ZeltoSettingsMode::connected);
    EXPECT_EQ(askedAfter, true);
}

}  // namespace

// Scrolling over the pickers of every pane of the settings window, the
// catalog's classification editor and the register's mixed payment scrolls
// the page and changes nothing.
TEST_F(ZeltoSettingsFlowTest, TheWheelOverThePanesAndSheetsChangesNothing)
{
    // A turn of the wheel can go wrong in two ways: a picker takes another value, or the page
    // under it does not scroll. Both lists are joined so that a failure names the widgets.
    const auto expectNothingChanged = [](const WheelCheck::Outcome& outcome) {
        EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
        EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
    };
    openSettings("zelto-settings-section-account");
    // The prefix is shared by the section rows, such as zelto-settings-section-catalog, and leads
    // the check from page to page.
    WheelCheck::Outcome outcome = WheelCheck::turnOverEachPage(settings(), QStringLiteral("zelto-settings-section-"));
    // Shows that the wheel really was turned over a picker: with none found, the two lists would
    // have nothing to report and the test would pass without testing anything.
    EXPECT_TRUE(outcome.turned.contains("printing: zelto-printer-route")) << outcome.turned.join(u' ').toStdString();
    expectNothingChanged(outcome);

    click(settings(), "zelto-settings-section-catalog");
    QWidget& catalog = pane(ZeltoSettingsSection::catalog);
    // The editor for a new subcategory is opened because it has the picker for the parent
    // category.
    choose(catalog, QStringLiteral("Bebidas"), QStringLiteral("Nueva subcategoría"));
    auto* classifications = findNamed<ZeltoLocalClassificationSettings>(catalog, "zelto-local-classifications");
    ASSERT_NE(classifications->editorView(), nullptr);
    outcome = WheelCheck::turnOver(*classifications->editorView());
    EXPECT_EQ(outcome.turned, QStringList{"zelto-local-classification-parent"});
    expectNothingChanged(outcome);
    settings().hide();

    store().add(QStringLiteral("agua-600"), 1);
    drainEvents();
    click(registerWindow(), "open-checkout");
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(registerWindow().presentedSheet());
    ASSERT_NE(checkout, nullptr);
    // The mixed method is chosen first, as its form holds the pickers to be scrolled over.
    click(*checkout, "checkout-method-mixed");
    outcome = WheelCheck::turnOver(*checkout);
    // At least one picker with tender in its name must have been reached, for the same reason as
    // with the printer route above.
    EXPECT_FALSE(outcome.turned.filter("tender").isEmpty()) << outcome.turned.join(u' ').toStdString();
    expectNothingChanged(outcome);
}
