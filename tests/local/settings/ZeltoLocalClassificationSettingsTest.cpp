/*
 * Drives the category settings pane through its own widgets and checks the outcome in the demo
 * register behind it. The fixture keeps both: a test opens the pane on a prepared state, then the
 * helpers find controls by object name or accessible name, act on them and drain pending events
 * before results are read. One test checks the tree and its controls as the operator's role
 * changes. The other is a single long sequence of creating, renaming, moving and deleting, where
 * later steps rely on the names and positions that earlier ones left behind.
 */
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/settings/ZeltoLocalClassificationSettingsModel.h"
#include "local/settings/ZeltoLocalClassificationEditorView.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

// The pane is built on the register by reference, so it is declared after it: members are
// destroyed in reverse order, and the pane goes first.
class ZeltoLocalClassificationSettingsTest : public LocalTest::Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoLocalClassificationSettings> pane;

    // The pane has to be shown, because isVisible() is false for a widget whose window is hidden
    // and several checks below use it.
    void openPane(ZeltoDemoState state)
    {
        store = openDemo(std::move(state));
        pane = std::make_unique<ZeltoLocalClassificationSettings>(*store);
        pane->resize(600, 500);
        pane->show();
        drain();
    }

    // Drops the pane while its register still exists, then drains what that left queued.
    void TearDown() override
    {
        pane.reset();
        drain();
    }

    // The category names the tree shows, in order.
    QStringList shownNames() const
    {
        // Reads the register's category list, not the widgets; whether a row is on screen is
        // checked through its "Acciones de" button.
        QStringList names;
        for (const ZeltoLocalCategory& category : store->localCategories())
            names << category.name;
        return names;
    }

    // Chooses an entry of the "…" menu of a category or subcategory.
    void choose(const QString& name, const QString& entry)
    {
        // The button is found by the category's current name, so after a rename callers must pass
        // the new one. A failed ASSERT here leaves only this helper, and the test goes on.
        auto* actions = accessible<QToolButton>(*pane, QStringLiteral("Acciones de ") + name);
        ASSERT_NE(actions, nullptr) << name.toStdString();
        ASSERT_TRUE(actions->isVisibleTo(pane.get()));
        QAction* found = nullptr;
        for (QAction* action : actions->menu()->actions())
            if (action->text() == entry)
                found = action;
        ASSERT_NE(found, nullptr) << entry.toStdString();
        // Triggering the action directly avoids popping up the menu, which would wait for a
        // person.
        found->trigger();
        drain();
    }

    // Ask again after each step and don't keep the pointer: it is null once a save succeeds or the
    // sheet is dismissed.
    ZeltoLocalClassificationEditorView* editor() const { return pane->editorView(); }

    // An empty description leaves that field as it was, so this helper cannot clear one.
    void fill(const QString& name, const QString& description = {})
    {
        type(named<QLineEdit>(*editor(), QStringLiteral("zelto-local-classification-name")), name);
        if (!description.isEmpty())
            named<QPlainTextEdit>(*editor(), QStringLiteral("zelto-local-classification-description"))
                ->setPlainText(description);
    }

    // click() does nothing on a disabled button, so a save that is not allowed yet leaves the
    // sheet open.
    void save()
    {
        named<QPushButton>(*editor(), QStringLiteral("zelto-local-classification-save"))->click();
        drain();
    }

    // Needs an open sheet. Returns an empty string when the label is absent or hidden, so leftover
    // text in a hidden label does not count as a failure.
    QString sheetFailure() const
    {
        QLabel* failure = named<QLabel>(*editor(), QStringLiteral("zelto-failure"));
        return failure && failure->isVisible() ? failure->text() : QString();
    }

    QString paneFailure() const
    {
        auto* failure = named<QLabel>(*pane, QStringLiteral("zelto-local-classifications-failure"));
        return failure->isVisible() ? failure->text() : QString();
    }

    // Needs a removal entry chosen first, since that is what brings up the confirmation.
    void confirmRemoval()
    {
        QMessageBox* box = pane->removalConfirmation();
        ASSERT_NE(box, nullptr);
        named<QPushButton>(*box, QStringLiteral("zelto-local-classification-remove"))->click();
        drain();
    }
};

TEST_F(ZeltoLocalClassificationSettingsTest, TheTreeShowsWhatProductsNameAndTheControlsOnlyForAnAdministrator)
{
    ZeltoDemoState state = business();
    // Categories named by products appear in the tree too, so every product must lose its own for
    // the empty state to show.
    for (ZeltoProduct& product : state.catalog)
        product.category.clear();
    openPane(state);
    EXPECT_TRUE(named<QWidget>(*pane, QStringLiteral("zelto-local-classifications-empty"))->isVisible());

    // A product that names a category shows it, although it was never stored.
    ZeltoInventoryProductInput input;
    input.name = QStringLiteral("Té helado");
    input.priceCents = 3'000;
    input.category = QStringLiteral("Bebidas frías");
    store->saveInventoryProduct(input.validated(false, std::nullopt), std::nullopt);
    drain();
    EXPECT_FALSE(named<QWidget>(*pane, QStringLiteral("zelto-local-classifications-empty"))->isVisible());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Bebidas frías")});
    // The name comes from the product alone; showing it must not write a category list into the
    // state.
    EXPECT_FALSE(store->state().localCategories.has_value());
    EXPECT_TRUE(named<QWidget>(*pane, QStringLiteral("zelto-local-classifications-new"))->isVisible());
    EXPECT_NE(accessible<QToolButton>(*pane, QStringLiteral("Acciones de Bebidas frías")), nullptr);

    // Another role sees the tree without the button or any menu.
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    // The same pane stays open across the change of role, so it has to update itself.
    drain();
    EXPECT_FALSE(named<QWidget>(*pane, QStringLiteral("zelto-local-classifications-new"))->isVisible());
    // A menu button may still exist as long as it is hidden, so each one is tested for visibility
    // and name together.
    for (QToolButton* button : pane->findChildren<QToolButton*>())
        EXPECT_FALSE(button->isVisibleTo(pane.get()) && button->accessibleName().startsWith(QStringLiteral("Acciones")));
}

TEST_F(ZeltoLocalClassificationSettingsTest, CreateRenameMoveAndDeleteGoThroughTheRegister)
{
    ZeltoDemoState state = business();
    state.catalog[1].category = QStringLiteral("Panadería");
    state.catalog[1].inventoryDetails = ZeltoProductInventoryDetails();
    state.catalog[1].inventoryDetails->subcategory = QStringLiteral("Dulce");
    // Puts the product into the current order and, through the copy below, into a held one. Order
    // lines carry their own copy of the product, so a rename has to reach each of them.
    state.order.lines = {ZeltoOrderLine{state.catalog[1], 1, std::nullopt}};
    ZeltoOrder held = state.order;
    held.id = QUuid::createUuid();
    // Taking the number with the increment keeps the next order from reusing it.
    held.number = state.nextOrderNumber++;
    state.heldOrders = {held};
    openPane(state);
    // A sale recorded before the rename keeps its texts.
    store->complete(store->state().order, LocalTest::cash(2'500));
    drain();

    // New category: "Guardar" waits for a name, which is stored trimmed.
    named<QPushButton>(*pane, QStringLiteral("zelto-local-classifications-new"))->click();
    drain();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->windowTitle(), QStringLiteral("Nueva categoría"));
    auto* saveButton = named<QPushButton>(*editor(), QStringLiteral("zelto-local-classification-save"));
    EXPECT_FALSE(saveButton->isEnabled());
    // Spaces alone count as no name.
    fill(QStringLiteral("   "));
    EXPECT_FALSE(saveButton->isEnabled());
    fill(QStringLiteral("  Temporada  "), QStringLiteral("Solo en diciembre"));
    EXPECT_TRUE(saveButton->isEnabled());
    save();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(shownNames(), (QStringList{"Bebidas", "Panadería", "Temporada"}));
    EXPECT_EQ(store->localCategories()[2].description, QStringLiteral("Solo en diciembre"));

    // Rename a category only products named: catalog, current and held
    // orders follow; the sale does not.
    choose(QStringLiteral("Panadería"), QStringLiteral("Editar categoría"));
    EXPECT_EQ(editor()->windowTitle(), QStringLiteral("Editar categoría"));
    fill(QStringLiteral("Horno"));
    save();
    EXPECT_EQ(store->state().catalog[1].category, QStringLiteral("Horno"));
    EXPECT_EQ(store->state().heldOrders[0].lines[0].product.category, QStringLiteral("Horno"));
    // The sale was completed while the product was still under "Panadería", and its copy must stay
    // that way.
    EXPECT_EQ(store->state().sales.front().order.lines[0].product.category, QStringLiteral("Panadería"));

    // A duplicate name differing only in case and accents is refused in the
    // sheet, which keeps what was typed.
    choose(QStringLiteral("Temporada"), QStringLiteral("Editar categoría"));
    fill(QStringLiteral("bébidas"));
    save();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(sheetFailure(), QStringLiteral("Hay categorías duplicadas en el catálogo local."));
    EXPECT_EQ(named<QLineEdit>(*editor(), QStringLiteral("zelto-local-classification-name"))->text(),
              QStringLiteral("bébidas"));
    editor()->reject();
    drain();
    // Dismissing the sheet must also drop the draft from the model, or the refused name would
    // outlive it.
    EXPECT_EQ(pane->model().state().draft, std::nullopt);

    // A subcategory saved with "Seleccionar" is refused without a call.
    choose(QStringLiteral("Temporada"), QStringLiteral("Nueva subcategoría"));
    auto* parent = named<QComboBox>(*editor(), QStringLiteral("zelto-local-classification-parent"));
    EXPECT_EQ(parent->currentText(), QStringLiteral("Temporada"));
    // Index 0 is the "Seleccionar" entry; the sheet had preselected the category whose menu opened
    // it.
    parent->setCurrentIndex(0);
    // Taken just before saving and compared whole afterwards, so a change to any part of the state
    // would show.
    const ZeltoDemoState before = store->state();
    fill(QStringLiteral("Navidad"));
    save();
    EXPECT_EQ(sheetFailure(), QStringLiteral("Selecciona una categoría."));
    EXPECT_EQ(store->state(), before);

    // Moving a subcategory to another category puts it last there and
    // renames its products.
    editor()->reject();
    drain();
    choose(QStringLiteral("Dulce"), QStringLiteral("Editar subcategoría"));
    EXPECT_EQ(editor()->windowTitle(), QStringLiteral("Editar subcategoría"));
    // Looked up again because the earlier combo box belonged to the sheet that was just dismissed.
    parent = named<QComboBox>(*editor(), QStringLiteral("zelto-local-classification-parent"));
    parent->setCurrentIndex(parent->findText(QStringLiteral("Temporada")));
    fill(QStringLiteral("Dulce navideño"));
    save();
    EXPECT_EQ(editor(), nullptr);
    // Positions are now 0 "Bebidas", 1 "Horno" and 2 "Temporada". The subcategory leaves 1 for 2,
    // and the product's category text must change with it.
    const std::vector<ZeltoLocalCategory> tree = store->localCategories();
    EXPECT_TRUE(tree[1].subcategories.empty());
    ASSERT_EQ(tree[2].subcategories.size(), 1u);
    EXPECT_EQ(tree[2].subcategories[0].name, QStringLiteral("Dulce navideño"));
    EXPECT_EQ(store->state().catalog[1].category, QStringLiteral("Temporada"));
    EXPECT_EQ(store->state().catalog[1].subcategory(), QStringLiteral("Dulce navideño"));

    // Deleting a category that still has a subcategory is refused under the
    // header; the confirmation names what goes.
    choose(QStringLiteral("Temporada"), QStringLiteral("Eliminar categoría"));
    ASSERT_NE(pane->removalConfirmation(), nullptr);
    EXPECT_EQ(pane->removalConfirmation()->text(), QStringLiteral("¿Eliminar esta clasificación?"));
    EXPECT_EQ(pane->removalConfirmation()->informativeText(), QStringLiteral("Temporada"));
    confirmRemoval();
    EXPECT_EQ(paneFailure(),
              QStringLiteral("Reclasifica los artículos y elimina las subcategorías antes de eliminar esta categoría."));
    EXPECT_EQ(shownNames(), (QStringList{"Bebidas", "Horno", "Temporada"}));

    // A subcategory in use is refused too; dismissing the confirmation
    // withdraws it and leaves the message.
    choose(QStringLiteral("Dulce navideño"), QStringLiteral("Eliminar subcategoría"));
    EXPECT_EQ(pane->removalConfirmation()->informativeText(), QStringLiteral("Dulce navideño"));
    pane->removalConfirmation()->reject();
    drain();
    EXPECT_EQ(pane->model().state().removal, std::nullopt);
    // Chosen a second time because the dismissal withdrew the first request.
    choose(QStringLiteral("Dulce navideño"), QStringLiteral("Eliminar subcategoría"));
    confirmRemoval();
    EXPECT_EQ(paneFailure(), QStringLiteral("Reclasifica los artículos de esta subcategoría antes de eliminarla."));

    // A category nothing uses any more goes, and the message with it.
    choose(QStringLiteral("Horno"), QStringLiteral("Eliminar categoría"));
    confirmRemoval();
    EXPECT_EQ(paneFailure(), QString());
    EXPECT_EQ(shownNames(), (QStringList{"Bebidas", "Temporada"}));
}

}  // namespace
