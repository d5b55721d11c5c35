/*
 * Works through the inventory as a user does: creating an article, filtering, exporting, recording
 * a stock movement and deleting. The tests act on the widgets by name and then compare three
 * things: what the view shows, what the store holds and, for the export, the bytes written. The
 * steps build on one another, since the filter chosen early in the first test still applies after
 * the movement. Menu actions work on the selected row, so a row is selected before its entry is
 * triggered.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "app/WindowTestSupport.h"
#include "domain/ZeltoMoney.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "local/inventory/ZeltoInventoryMovementSheet.h"
#include "local/inventory/ZeltoInventoryProductSheet.h"
#include "local/inventory/ZeltoInventoryView.h"

namespace {

class ZeltoWindowInventoryTest : public WindowFixture {
protected:
    ZeltoMemorySettingsStore quickSettings;
    ZeltoQuickNumbers quickNumbers{quickSettings, QStringLiteral("zelto.quick-numbers.v1")};

    // Needs a window that is already open. The quick numbers are handed over before the view is
    // shown, so that deleting an article can release its number.
    ZeltoInventoryView* openInventory()
    {
        window->setQuickNumbers(&quickNumbers);
        click("zelto-pos-inventory");
        return named<ZeltoInventoryView>("zelto-local-inventory");
    }

    // A missing widget is reported but does not stop the test, and null is returned to a caller
    // that may use it at once.
    template <class T>
    T* field(QWidget* root, const char* name)
    {
        T* found = root->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void choose(QComboBox* picker, const QString& text)
    {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user. It is emitted by hand so that slots connected to it run as well.
        Q_EMIT picker->activated(index);
    }

    void selectRowOf(ZeltoInventoryView* view, const QString& name)
    {
        for (size_t row = 0; row < view->visibleProducts().size(); ++row)
            if (view->visibleProducts()[row]->name == name) {
                // The position in visibleProducts is used as the table row, so both must keep the
                // same order. A name hidden by the current filter is not found and counts as a
                // failure.
                view->table()->selectRow(int(row));
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }

    // Returns null when no entry has exactly this text.
    static QAction* menuEntry(ZeltoInventoryView* view, const QString& text)
    {
        auto* actions = view->findChild<QToolButton*>(QStringLiteral("zelto-local-inventory-actions"));
        for (QAction* action : actions->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

TEST_F(ZeltoWindowInventoryTest, ANewUserCreatesAnArticleMovesItsStockFiltersAndExports)
{
    openDemoWindow(business());
    ZeltoInventoryView* view = openInventory();
    ASSERT_NE(view, nullptr);

    click("zelto-local-inventory-new");
    auto* sheet = qobject_cast<ZeltoInventoryProductSheet*>(view->presentedSheet());
    ASSERT_NE(sheet, nullptr);
    field<QLineEdit>(sheet, "zelto-local-product-name")->setText(QStringLiteral("Cuaderno"));
    field<QLineEdit>(sheet, "zelto-local-product-price")->setText(QStringLiteral("12.50"));
    choose(field<QComboBox>(sheet, "zelto-local-product-tax"), QStringLiteral("16% incluido"));
    field<QLineEdit>(sheet, "zelto-local-product-stock")->setText(QStringLiteral("3"));
    field<QLineEdit>(sheet, "zelto-local-product-minimum")->setText(QStringLiteral("5"));
    field<QPushButton>(sheet, "zelto-local-product-save")->click();
    drainEvents();
    EXPECT_EQ(view->presentedSheet(), nullptr);
    // A new article goes to the end of the catalog, so the last one is the one just saved.
    const ZeltoProduct created = store->state().catalog.back();
    EXPECT_EQ(created.name, QStringLiteral("Cuaderno"));
    // Typed amounts are stored as whole numbers: 12.50 becomes 1250 cents and 16% becomes 1600
    // basis points, with no fractions to round.
    EXPECT_EQ(created.priceCents, 1'250);
    EXPECT_EQ(created.taxBasisPoints, 1'600);
    EXPECT_EQ(created.stock, 3);
    EXPECT_EQ(created.inventoryDetails->minimumStock, 5);

    // "Por reponer" keeps only the new article; the export writes it.
    choose(field<QComboBox>(view, "zelto-local-inventory-stock"), QStringLiteral("Por reponer"));
    // With 3 in stock and a minimum of 5 the new article is due for restocking, and it is the only
    // one of the business that is.
    ASSERT_EQ(view->visibleProducts().size(), 1u);
    EXPECT_EQ(field<QLabel>(view, "zelto-local-inventory-result-count")->text(), QStringLiteral("1 resultado"));
    const QString csvPath = folder.filePath(QStringLiteral("inventario.csv"));
    QString proposed;
    ZeltoLocalFileChooser chooser;
    // Stands in for the file dialog: it records the name the view proposes and answers with a path
    // in the test's folder, so no dialog waits for input.
    chooser.exportPath = [&](QWidget*, const QString& name) -> std::optional<QString> {
        proposed = name;
        return csvPath;
    };
    view->setFileChooser(chooser);
    click("zelto-local-inventory-export");
    EXPECT_EQ(proposed, QStringLiteral("quembino-inventario.csv"));
    QFile written(csvPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The exact bytes: a byte order mark, quoted text and bare numbers, CR
    // LF between rows and none after the last.
    EXPECT_EQ(written.readAll(),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("\"Nombre\",\"SKU\",\"Código de barras\",\"Categoría\",\"Subcategoría\",\"Tipo\","
                             "\"Existencias\",\"Mínimo\",\"Reorden\",\"Estado\",\"Precio MXN\"\r\n"
                             "\"Cuaderno\",\"\",\"\",\"\",\"\",\"Producto\",3,5,\"\",\"Por reponer\",12.50").toUtf8());

    // An entry of 10 at 11.00 shows its receipt.
    selectRowOf(view, QStringLiteral("Cuaderno"));
    QAction* record = menuEntry(view, QStringLiteral("Registrar movimiento"));
    ASSERT_TRUE(record && record->isEnabled());
    record->trigger();
    drainEvents();
    auto* movement = qobject_cast<ZeltoInventoryMovementSheet*>(view->presentedSheet());
    ASSERT_NE(movement, nullptr);
    movement->quantityField()->setText(QStringLiteral("10"));
    movement->reasonField()->setPlainText(QStringLiteral("Compra a proveedor"));
    movement->costField()->setText(QStringLiteral("11.00"));
    field<QPushButton>(movement, "zelto-local-inventory-movement-save")->click();
    // Saving leaves the sheet open to show the receipt: 3 in stock and an entry of 10 give 13. It
    // closes only when the done button is pressed.
    ASSERT_TRUE(movement->receipt().has_value());
    EXPECT_EQ(movement->receipt()->before, 3);
    EXPECT_EQ(movement->receipt()->after, 13);
    EXPECT_TRUE(field<QLabel>(movement, "zelto-local-inventory-movement-receipt")->isVisible());
    field<QPushButton>(movement, "zelto-local-inventory-movement-done")->click();
    drainEvents();
    EXPECT_EQ(view->presentedSheet(), nullptr);
    // At 13 units it needs nothing any more.
    EXPECT_TRUE(view->visibleProducts().empty());

    click("zelto-local-inventory-history");
    auto* history = field<QTableWidget>(view, "zelto-local-inventory-history-table");
    ASSERT_TRUE(history->isVisible());
    // Row 0 is the movement just recorded, ahead of any earlier ones.
    EXPECT_EQ(history->item(0, 1)->text(), QStringLiteral("Cuaderno"));
    EXPECT_EQ(history->item(0, 2)->text(), QStringLiteral("Entrada · 10"));
    EXPECT_EQ(history->item(0, 3)->text(), QStringLiteral("3 → 13"));
    // The cost typed as 11.00 is 1100 cents. The expected text comes from the program's own
    // formatter, so the test does not fix the currency format.
    EXPECT_EQ(history->item(0, 5)->text(), ZeltoMoney::formatted(1'100));
}

TEST_F(ZeltoWindowInventoryTest, DeletingAnArticleASaleReferencesShowsTheRegistersMessageAndKeepsIt)
{
    openDemoWindow(business());
    sell(QStringLiteral("cafe"));
    quickNumbers.save(QStringLiteral("12"), QStringLiteral("pan"), QStringLiteral("Pan dulce"),
                      ZeltoQuickNumberScope::demo());
    ZeltoInventoryView* view = openInventory();
    selectRowOf(view, QStringLiteral("Café"));
    menuEntry(view, QStringLiteral("Eliminar artículo"))->trigger();
    drainEvents();
    click("zelto-local-inventory-delete-confirm");
    // The sale made above refers to this article, so the register refuses. The view keeps the
    // message, and the alert must show the same text.
    EXPECT_EQ(view->removalError(),
              QStringLiteral("El artículo tiene una orden, cotización o venta asociada. Conserva su registro."));
    auto* alert = named<QMessageBox>("zelto-local-inventory-delete-error");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), *view->removalError());
    // A refused removal keeps the selection as well as the article, while the successful one below
    // clears both the selection and the earlier message.
    EXPECT_EQ(view->selection(), std::set<QString>{QStringLiteral("cafe")});
    EXPECT_EQ(store->state().catalog.front().id, QStringLiteral("cafe"));
    alert->reject();
    drainEvents();

    // An article without history goes, and its number 12 is free again.
    selectRowOf(view, QStringLiteral("Pan dulce"));
    menuEntry(view, QStringLiteral("Eliminar artículo"))->trigger();
    drainEvents();
    click("zelto-local-inventory-delete-confirm");
    EXPECT_EQ(view->removalError(), std::nullopt);
    EXPECT_TRUE(view->selection().empty());
    EXPECT_EQ(quickNumbers.number(QStringLiteral("pan"), ZeltoQuickNumberScope::demo()), std::nullopt);
    quickNumbers.save(QStringLiteral("12"), QStringLiteral("cafe"), QStringLiteral("Café"),
                      ZeltoQuickNumberScope::demo());
}

}  // namespace
