/*
 * Drives the product dialog in its two forms: without a line it captures a new product, and with
 * an order line it edits quantity and price. What is typed is checked by the sheet and turned into
 * a quantity and centavos before the save callback gets it; a callback that throws keeps the sheet
 * open with the message. The first tests use recording callbacks or none to look at the sheet
 * alone, and the later ones pass values on to a demo register and compare its state.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoProductSheet.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

// The arguments of one save callback. With the defaulted equality a whole vector can be compared,
// which checks the values and also that the callback ran exactly once.
struct ProductSheetSaved {
    QString name;
    int64_t quantity;
    int64_t priceCents;
    bool operator==(const ProductSheetSaved&) const = default;
};

QLabel* errorLine(const ZeltoProductSheet& sheet)
{
    return named<QLabel>(sheet, QStringLiteral("product-sheet-error"));
}

// click() runs the button's handler before returning, so the outcome can be checked on the next
// line.
void save(ZeltoProductSheet& sheet)
{
    named<QPushButton>(sheet, QStringLiteral("product-sheet-save"))->click();
}

TEST(ZeltoProductSheetTest, PriceIsReadAsPesosOrRefusedBeforeSaving)
{
    struct Case {
        const char* name;
        QString typed;
        // Centavos expected by the callback; nullopt marks text that must be refused.
        std::optional<int64_t> cents;
    };
    // Outer blanks are ignored and a single decimal counts as tens of centavos, so "  12.5 "
    // becomes 1 250. A third decimal is refused and not rounded, and a comma is refused so that
    // "1,000" is read neither as 1 nor as 1000.
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"blanks around", QStringLiteral("  12.5 "), 1'250},
        {"dot without decimals", QStringLiteral("12."), 1'200},
        {"three decimals", QStringLiteral("1.234"), std::nullopt},
        {"thousands separator", QStringLiteral("1,000"), std::nullopt},
        {"ten digits", QStringLiteral("1234567890"), std::nullopt},
        {"negative", QStringLiteral("-5"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and the sheet are new for each case, so an error line or a saved value cannot
        // carry over to the next one.
        std::vector<ProductSheetSaved> saved;
        ZeltoProductSheet sheet(std::nullopt, [&](const QString& name, int64_t quantity, int64_t priceCents) {
            saved.push_back({name, quantity, priceCents});
        });
        sheet.show();
        type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-name")), QStringLiteral("Bolsa grande"));
        type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price")), c.typed);
        save(sheet);

        if (c.cents) {
            // The quantity is 1 because the test never touches the spin box.
            EXPECT_EQ(saved, (std::vector<ProductSheetSaved>{{QStringLiteral("Bolsa grande"), 1, *c.cents}}));
            EXPECT_FALSE(sheet.isVisible());
        } else {
            EXPECT_TRUE(saved.empty());
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(errorLine(sheet)->text(), QStringLiteral("Revisa el precio unitario."));
        }
    }
}

TEST(ZeltoProductSheetTest, QuickProductStartsEmptyWithOneUnitAndTheStepperStaysInRange)
{
    // The save callback is empty, so this test reads and steps the fields but never presses save.
    ZeltoProductSheet sheet(std::nullopt, {});
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("product-sheet-name"))->text(), QString());
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price"))->text(), QString());
    auto* quantity = named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"));
    EXPECT_EQ(quantity->value(), 1);
    // text() includes the spin box prefix, while value() is the bare number.
    EXPECT_EQ(quantity->text(), QStringLiteral("Cantidad: 1"));
    quantity->stepDown();
    EXPECT_EQ(quantity->value(), 1);
    // Stepping at either limit has to stop there: 9 999 must not wrap round to 1, nor 1 to 9 999.
    quantity->setValue(9'999);
    quantity->stepUp();
    EXPECT_EQ(quantity->value(), 9'999);
    EXPECT_EQ(named<QPushButton>(sheet, QStringLiteral("product-sheet-save"))->text(),
              QStringLiteral("Agregar a la orden"));
}

TEST(ZeltoProductSheetTest, ATypedQuantityOutsideTheRangeIsNamedBeforeAnythingIsSaved)
{
    struct Case {
        QString typed;
        // The value the sheet falls back to after refusing, which is the limit nearest to the
        // typed number: 1 for -5 and 9 999 for 99999.
        int kept;
    };
    for (const Case& c : {Case{QStringLiteral("-5"), 1}, Case{QStringLiteral("99999"), 9'999}}) {
        SCOPED_TRACE(c.typed.toStdString());
        std::vector<int64_t> saved;
        ZeltoProductSheet sheet(std::nullopt,
                                [&](const QString&, int64_t quantity, int64_t) { saved.push_back(quantity); });
        sheet.show();
        type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-name")), QStringLiteral("Caja"));
        type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price")), QStringLiteral("10"));
        auto* quantity = named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"));
        type(quantity, c.typed);
        // A plain QSpinBox limited to 1 to 9 999 would reject these keystrokes. Here they must
        // stay in the editor, so that the save can refuse them instead of quietly using another
        // number.
        EXPECT_EQ(quantity->text(), QStringLiteral("Cantidad: ") + c.typed) << "nothing typed is dropped";

        // This local hides the save() helper, so the button is clicked directly here.
        auto* save = named<QPushButton>(sheet, QStringLiteral("product-sheet-save"));
        // The first click only reports the problem and corrects the value; the callback must not
        // run, although name and price are valid.
        save->click();
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(errorLine(sheet)->text(), QStringLiteral("Captura una cantidad de 1 a 9 999 unidades."));
        // isVisibleTo() asks whether the line itself is hidden within the sheet, whatever the
        // state of the window.
        EXPECT_TRUE(errorLine(sheet)->isVisibleTo(&sheet));
        EXPECT_EQ(quantity->value(), c.kept);

        // The quantity now shown is the one saved.
        save->click();
        EXPECT_EQ(saved, std::vector<int64_t>{c.kept});
    }
}

class ProductSheetStoreTest : public LocalTest::Fixture {
protected:
    // A member because the callbacks from lineSave() reach it through `this`; a test must open it
    // before saving a sheet.
    std::unique_ptr<ZeltoDemoRegister> store;

    // The window's save of the line sheet: no override when the catalog
    // price is typed back.
    ZeltoProductSheet::OnSave lineSave(const ZeltoOrderLine& line)
    {
        // The line is captured by copy, so its id and catalog price stay those of the moment the
        // sheet was built, even after the store changes. For a catalog price of 4 900, a typed 4
        // 900 is passed as nullopt and 4 000 as an override.
        return [this, line](const QString&, int64_t quantity, int64_t priceCents) {
            store->editLine(line.id(), quantity,
                            priceCents == line.product.priceCents ? std::nullopt : std::optional(priceCents));
        };
    }
};

TEST_F(ProductSheetStoreTest, QuickProductRefusedByTheStoreKeepsTheSheetAndItsValues)
{
    store = openDemo(business());
    const ZeltoDemoState before = store->state();
    ZeltoProductSheet sheet(std::nullopt, [this](const QString& name, int64_t quantity, int64_t priceCents) {
        // The sheet hands over quantity before price, while the store takes price before quantity.
        // Both are integers, so a swap would compile unnoticed.
        store->addQuickProduct(name, priceCents, quantity);
    });
    sheet.show();
    // Price and quantity are valid, which leaves the blank name as the only ground for refusal.
    type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-name")), QStringLiteral("   "));
    type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price")), QStringLiteral("35"));
    named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"))->setValue(3);
    save(sheet);

    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(errorLine(sheet)->text(), QStringLiteral("Escribe el nombre del producto."));
    EXPECT_EQ(store->state(), before);
    // The refusal must not reset the other fields, because the second save below relies on the 35
    // and the 3 still being there.
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price"))->text(), QStringLiteral("35"));
    EXPECT_EQ(named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"))->value(), 3);

    // Corrected, the same sheet adds the article.
    type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-name")), QStringLiteral(" Envoltura "));
    save(sheet);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(store->state().order.lines.size(), 1u);
    // The blanks typed around the name are gone in the stored product.
    EXPECT_EQ(store->state().order.lines[0].product.name, QStringLiteral("Envoltura"));
    EXPECT_EQ(store->state().order.lines[0].quantity, 3);
    // The typed 35 pesos arrive as 3 500 centavos.
    EXPECT_EQ(store->state().order.lines[0].unitCents(), 3'500);
}

TEST_F(ProductSheetStoreTest, LineEditShowsPricesAndTypingTheCatalogPriceBackRemovesTheOverride)
{
    store = openDemo(business());
    store->add(QStringLiteral("cafe"), 2);
    // Sets an override of 4 000 over the catalog price of 4 900, so the sheet has two different
    // prices to show.
    store->editLine(QStringLiteral("cafe"), 2, 4'000);
    const ZeltoOrderLine line = store->state().order.lines.front();

    ZeltoProductSheet sheet(line, lineSave(line));
    sheet.show();
    // When editing a line the name is a QLabel, while the quick product form has a QLineEdit under
    // the same object name; the lookup type has to match the form.
    EXPECT_EQ(named<QLabel>(sheet, QStringLiteral("product-sheet-name"))->text(), QStringLiteral("Café"));
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price"))->text(), QStringLiteral("40.00"));
    EXPECT_EQ(named<QLabel>(sheet, QStringLiteral("product-sheet-original-price"))->text(),
              ZeltoMoney::formatted(4'900));
    EXPECT_EQ(named<QPushButton>(sheet, QStringLiteral("product-sheet-save"))->text(), QStringLiteral("Guardar"));

    // 49 pesos become 4 900 centavos, equal to the catalog price, so lineSave() sends nullopt and
    // the override of 4 000 disappears.
    type(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price")), QStringLiteral("49"));
    named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"))->setValue(4);
    save(sheet);

    EXPECT_FALSE(sheet.isVisible());
    const ZeltoOrderLine& saved = store->state().order.lines.front();
    EXPECT_EQ(saved.quantity, 4);
    EXPECT_EQ(saved.priceOverrideCents, std::nullopt);
}

TEST_F(ProductSheetStoreTest, LineWithoutOverrideShowsTheCatalogPriceAndNoOriginalRow)
{
    store = openDemo(business());
    store->add(QStringLiteral("pan"), 1);
    const ZeltoOrderLine line = store->state().order.lines.front();
    // Only the initial contents are read, so this sheet is never shown.
    ZeltoProductSheet sheet(line, lineSave(line));
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("product-sheet-price"))->text(), QStringLiteral("25.00"));
    // The lookup gives null when no widget has that name: without an override the original price
    // row must not exist at all.
    EXPECT_EQ(named(sheet, QStringLiteral("product-sheet-original-price")), nullptr);
}

TEST_F(ProductSheetStoreTest, LineEditRefusedByStockKeepsTheSheetAndTheOrder)
{
    store = openDemo(business());
    store->add(QStringLiteral("pan"), 1);
    const ZeltoDemoState before = store->state();
    const ZeltoOrderLine line = before.order.lines.front();
    ZeltoProductSheet sheet(line, lineSave(line));
    sheet.show();
    // Six is within the spin box range, so the sheet's own check lets it through and the refusal
    // comes from the store.
    named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"))->setValue(6);
    save(sheet);

    EXPECT_TRUE(sheet.isVisible());
    // The expected text is obtained by making the same edit directly on the store, so the test
    // does not repeat the wording of the message.
    EXPECT_EQ(errorLine(sheet)->text(),
              LocalTest::failureOf([&] { store->editLine(QStringLiteral("pan"), 6, std::nullopt); }));
    // Without this check the comparison above could also pass if neither attempt had failed.
    EXPECT_NE(errorLine(sheet)->text(), LocalTest::kNoFailure);
    // Covers both attempts, through the sheet and directly: neither may leave a partial change.
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(named<QSpinBox>(sheet, QStringLiteral("product-sheet-quantity"))->value(), 6);
}

}  // namespace
