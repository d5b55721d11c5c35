/*
 * Opens the register window on a prepared state, shrinks it to its smallest size and measures the
 * widgets that result: whether texts, buttons and table columns fit, and whether widgets keep
 * their place when something else appears. The state has to be filled in before the window is
 * opened on it. The tests that read geometry call atMinimumSize() first, which drains the pending
 * events so that positions have settled. Where movement matters, rectangles are taken before the
 * action and compared after it. Widgets are found by object name or by their Spanish text, so a
 * change to either breaks these tests as surely as a change of layout.
 */
#include <map>
#include <set>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashView.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoSalesView.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAmountLabel.h"

using namespace ScreenTest;

namespace {

// The register window inside the main window at its minimum size
// (1024 × 700), less the menu bar.
constexpr int kMinimumWidth = 1024;
// 676 is the 700 of the minimum height less 24 pixels for the menu bar, which this window does not
// contain itself.
constexpr int kMinimumHeight = 676;

// The largest amount an order line, an order or a fund may hold.
constexpr int64_t kLargest = 1'000'000'000'000;

// Whether a table shows every cell and heading of a column whole.
bool columnWhole(QTableView* table, int column)
{
    // Three separate ways a column can be cut are measured: a cell wider than the section, a
    // heading wider than the section, and a section that runs past the edge of the viewport.
    QHeaderView* header = table->horizontalHeader();
    const int width = header->sectionSize(column);
    // QTableView redeclares sizeHintForColumn() as protected, so the call goes through the base
    // class, where it is public. It is virtual, so the table's own measure still answers.
    const bool cells = static_cast<QAbstractItemView*>(table)->sizeHintForColumn(column) <= width;
    const bool heading = header->sectionSizeHint(column) <= width;
    // The position is relative to the viewport. A section that starts at 900 and is 100 wide needs
    // a viewport of at least 1000. The right edge alone is compared, so the answer is meant for a
    // table not scrolled sideways.
    const bool inView = header->sectionViewportPosition(column) + width <= table->viewport()->width();
    return cells && heading && inView;
}

}  // namespace

// Both helpers drain events before they return, so a caller may measure straight away. They work
// on the fixture's current window, which must have been opened before.
class ZeltoWindowLayoutTest : public WindowFixture {
protected:
    void atMinimumSize()
    {
        window->resize(kMinimumWidth, kMinimumHeight);
        drainEvents();
    }
    // Asks the window for the sheet and lets events run before fetching the dialog. The result can
    // be null if no sheet came up, so callers assert on it before use.
    QDialog* openCheckout(ZeltoPayment::Method method)
    {
        window->setSheet(ZeltoSheet::checkout(method));
        drainEvents();
        return window->presentedSheet();
    }
};

TEST_F(ZeltoWindowLayoutTest, TheCheckoutShowsEveryRowOfEachMethodAtTheMinimumWindowSize)
{
    // One payment method with the rows its sheet must show. The rows are object names, and
    // freeLocal picks which kind of register the window is opened on.
    struct Case {
        const char* name;
        ZeltoPayment::Method method;
        bool freeLocal;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {"cash", ZeltoPayment::Method::cash, false,
         {"checkout-total", "cash-received", "checkout-change", "confirm-checkout"}},
        {"card", ZeltoPayment::Method::card, true,
         {"checkout-total", "checkout-reference", "confirm-external-payment", "confirm-checkout"}},
        {"transfer", ZeltoPayment::Method::transfer, true,
         {"checkout-total", "checkout-transfer-instructions", "checkout-reference", "confirm-external-payment",
          "confirm-checkout"}},
        {"mixed", ZeltoPayment::Method::mixed, false,
         {"checkout-total", "checkout-part-1-amount", "checkout-part-1-received", "checkout-part-2-amount",
          "checkout-assigned", "confirm-checkout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = business(c.freeLocal);
        ZeltoLocalOperationPreferences preferences;
        // The instructions are set in all four cases, but the transfer case alone lists the row
        // that shows them. Their length makes that sheet the harder one to fit.
        preferences.transferInstructions = QStringLiteral("Banco del Centro · CLABE 012 180 0012 3456 7890 · a nombre "
                                                          "de Papelería Robles; envía el comprobante por WhatsApp.");
        state.localOperationPreferences = preferences;
        // A file per case, such as "cash.sqlite3", keeps the orders and settings of one method out
        // of the next one's register.
        const QString file = QStringLiteral("%1.sqlite3").arg(QLatin1String(c.name));
        // The two open functions return different pointer types, and the conditional operator
        // needs one common type, hence the cast to the shared base on both sides.
        openWindow(c.freeLocal ? std::shared_ptr<ZeltoDemoRegister>(openFree(state, file))
                               : std::shared_ptr<ZeltoDemoRegister>(openDemo(state, file)));
        store->add(QStringLiteral("cafe"), 1);
        store->editOrder({}, ZeltoDiscount::fixed(100), std::nullopt, std::nullopt);
        // Needed in every round, since each case has just opened a new window at its own size.
        atMinimumSize();

        QDialog* sheet = openCheckout(c.method);
        ASSERT_NE(sheet, nullptr);
        EXPECT_LE(sheet->height(), window->height());
        for (const char* row : c.rows)
            EXPECT_TRUE(wholeInView(sheet->findChild<QWidget*>(QString::fromLatin1(row)), *sheet)) << row;
        // The three labels are looked for whatever the method. One that the sheet does not have
        // comes back null and is skipped; whether it ought to be there is settled by the rows
        // above.
        for (auto* amount : {sheet->findChild<QLabel*>(QStringLiteral("checkout-total")),
                             sheet->findChild<QLabel*>(QStringLiteral("checkout-change")),
                             sheet->findChild<QLabel*>(QStringLiteral("checkout-assigned"))}) {
            if (amount) {
                EXPECT_TRUE(textWhole(amount)) << amount->objectName().toStdString();
            }
        }
        // Before any cash is typed by the test the change must already read as a formatted zero,
        // not as an empty text.
        if (c.method == ZeltoPayment::Method::cash) {
            EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("checkout-change"))->text(), ZeltoMoney::formatted(0));
        }
        // The faults are joined into one string and compared with an empty one, so a failure
        // prints all of them and not just a count.
        EXPECT_EQ(LayoutCheck::faults(*sheet).join(QLatin1Char('\n')).toStdString(), "");
        // The sheet is dismissed before its window is destroyed, and the events left by both are
        // drained before the next case opens another window.
        window->setSheet(std::nullopt);
        window.reset();
        drainEvents();
    }
}

TEST_F(ZeltoWindowLayoutTest, TheLargestAmountsShowWholeInEveryPane)
{
    // Price and opening fund are both set to the limit, so one sale drives every later pane to its
    // widest figures. Amounts are in cents: kLargest reads as $10,000,000,000.00.
    ZeltoDemoState state = business();
    ZeltoProduct watch = LocalTest::product("reloj", "Reloj de colección con estuche", kLargest, std::nullopt);
    state.catalog.push_back(watch);
    state.activeShift->openingCents = kLargest;
    openDemoWindow(state);
    atMinimumSize();

    // The order panel: the line, its unit price, the total and the charge button.
    store->add(QStringLiteral("reloj"), 1);
    drainEvents();
    for (const char* name : {"order-line-amount", "order-line-unit-price", "order-total"}) {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), ZeltoMoney::formatted(kLargest)) << name;
        EXPECT_TRUE(textWhole(label)) << name;
        EXPECT_TRUE(wholeInView(label, *window)) << name;
    }
    auto* charge = named<QPushButton>("open-checkout");
    // A button has no label to pass to textWhole(), so its wanted width is compared with the width
    // it got. A hint wider than the button would mean a cut caption.
    EXPECT_LE(charge->sizeHint().width(), charge->width());

    // The checkout's total.
    QDialog* sheet = openCheckout(ZeltoPayment::Method::cash);
    ASSERT_NE(sheet, nullptr);
    auto* total = sheet->findChild<QLabel*>(QStringLiteral("checkout-total"));
    EXPECT_EQ(total->text(), ZeltoMoney::formatted(kLargest));
    EXPECT_TRUE(textWhole(total));
    EXPECT_TRUE(wholeInView(total, *sheet));
    // The checkout was opened just to be measured. It is closed without charging, so the order is
    // still there for the sale made below.
    window->setSheet(std::nullopt);
    drainEvents();

    // The sales pane: the sale's row and the summary.
    const ZeltoOrder order = store->state().order;
    // Paid with exactly the total, so no change is due and the full amount counts as cash sales in
    // the drawer, which the cash pane's figures below rely on.
    store->complete(order, LocalTest::cash(kLargest));
    click("zelto-pos-sales");
    auto* table = named<QTableView>("zelto-local-sales-table");
    ASSERT_NE(table, nullptr);
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        // Hidden columns have nothing to show, and a stretched column takes whatever width is left
        // over, so neither is held to its contents' width.
        if (!table->horizontalHeader()->isSectionHidden(column) &&
            table->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Stretch) {
            EXPECT_TRUE(columnWhole(table, column)) << "column " << column;
        }
    }
    // The summary's labels are found through the table's parent and picked by their peso sign, so
    // a new amount placed there is checked without being named here.
    for (QLabel* label : table->parentWidget()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window.get()) && label->text().contains(u'$')) {
            EXPECT_TRUE(textWhole(label)) << label->text().toStdString();
        }
    }

    // The cash pane: the fund, the cash sales and what the drawer holds.
    click("zelto-pos-cash");
    auto* cash = window->findChild<ZeltoCashView*>();
    ASSERT_NE(cash, nullptr);
    // The fund and the cash sales are each kLargest and the drawer holds their sum, 2 * kLargest,
    // or $20,000,000,000.00. Two distinct texts are therefore expected on three labels.
    const QStringList figures{ZeltoMoney::formatted(kLargest), ZeltoMoney::formatted(2 * kLargest)};
    int shown = 0;
    for (QLabel* label : cash->findChildren<QLabel*>()) {
        if (figures.contains(label->text())) {
            ++shown;
            EXPECT_TRUE(textWhole(label)) << label->accessibleName().toStdString();
            EXPECT_TRUE(wholeInView(label, *window)) << label->accessibleName().toStdString();
        }
    }
    // Without this count the loop above would pass even if no label carried the expected figures.
    EXPECT_EQ(shown, 3);

    // The closing history: its headings and the counted cash.
    store->closeShift(kLargest, QStringLiteral("Arqueo de prueba"), std::nullopt, std::nullopt);
    // The shift was closed with kLargest counted against twice that expected, so the record in the
    // history is one with a difference as large as the amounts themselves.
    drainEvents();
    buttonLabelled(*cash, QStringLiteral("Historial de cierres"))->click();
    drainEvents();
    auto* history = window->findChild<QTableWidget*>(QStringLiteral("cash-history-table"));
    ASSERT_NE(history, nullptr);
    // The bound leaves the last column out: with n columns, those from 0 to n - 2 are checked.
    for (int column = 0; column + 1 < history->columnCount(); ++column)
        EXPECT_TRUE(columnWhole(history, column)) << history->horizontalHeaderItem(column)->text().toStdString();
}

TEST_F(ZeltoWindowLayoutTest, AMillionPesoLineKeepsItsAmountsWholeAndGivesItsNameRoom)
{
    // 100,000,000 cents are the $1,000,000.00 expected below. The long name competes with the
    // amounts for the width of the line.
    ZeltoDemoState state = business();
    state.catalog.push_back(
        LocalTest::product("reloj", "Reloj de oro con diamantes incrustados", 100'000'000, std::nullopt));
    openDemoWindow(state);
    atMinimumSize();
    store->add(QStringLiteral("reloj"), 1);
    drainEvents();

    auto* line = named<QWidget>("order-line");
    ASSERT_NE(line, nullptr);
    for (const char* name : {"order-line-amount", "order-line-unit-price"}) {
        auto* amount = line->findChild<ZeltoAmountLabel*>(QString::fromLatin1(name));
        ASSERT_NE(amount, nullptr) << name;
        EXPECT_EQ(amount->text(), QStringLiteral("$1,000,000.00")) << name;
        // Stricter than the test of the largest amounts, which compares no fonts: here the font
        // drawn must equal the font set, so an amount that fits by being drawn smaller fails.
        EXPECT_EQ(amount->drawnFont(), amount->font()) << name << ": drawn at its full size";
        EXPECT_TRUE(wholeInView(amount, *window)) << name;
    }
    // The name wraps between words, none cut, every line of it seen.
    auto* productName = line->findChild<QLabel*>(QStringLiteral("order-line-name"));
    ASSERT_NE(productName, nullptr);
    const QFontMetrics metrics(productName->font());
    // Wrapping can break between words but cannot narrow a word, so each one is measured alone
    // against the width inside the label's margins.
    for (const QString& word : productName->text().split(u' '))
        EXPECT_LE(metrics.horizontalAdvance(word), productName->contentsRect().width()) << word.toStdString();
    // heightForWidth() gives the height the wrapped text needs at the width the label really has.
    // A lower label would hide its last line.
    EXPECT_GE(productName->height(), productName->heightForWidth(productName->width()));
    EXPECT_TRUE(wholeInView(productName, *window));
}

TEST_F(ZeltoWindowLayoutTest, TheInventoryGivesTheArticleRoomAndCutsNoOtherColumn)
{
    ZeltoDemoState state = business();
    state.catalog.push_back(LocalTest::product("reloj", "Reloj de colección", 100'000'000, std::nullopt));
    state.catalog.back().category = QStringLiteral("Relojería fina");
    openDemoWindow(state);
    atMinimumSize();
    click("zelto-pos-inventory");
    auto* table = named<QTableView>("zelto-local-inventory-table");
    ASSERT_NE(table, nullptr);
    // The order is that of the model's columns, so the indexes used below follow from it: 0 is
    // "Artículo", 1 is "SKU" and 4 is "Categoría".
    const QStringList headings{"Artículo", "SKU",        "Número rápido", "Tipo",
                               "Categoría", "Existencia", "Precio",        "Impuesto"};
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        // value() returns an empty string past the end of the list, so an extra column with a
        // title fails the comparison instead of reading out of range.
        SCOPED_TRACE(headings.value(column).toStdString());
        EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal).toString(), headings.value(column));
        EXPECT_TRUE(columnWhole(table, column));
    }
    EXPECT_GE(table->horizontalHeader()->sectionSize(0), 160);

    // With room to spare the two flexible columns share it.
    window->resize(1600, 900);
    drainEvents();
    // The SKU column must keep its fixed width in the wider window, or it would take a part of the
    // room meant for columns 0 and 4.
    EXPECT_EQ(table->horizontalHeader()->sectionSize(1), 110);
    // One pixel of difference is allowed because an odd width cannot be halved evenly: 501 pixels
    // become 251 and 250.
    EXPECT_LE(std::abs(table->horizontalHeader()->sectionSize(0) - table->horizontalHeader()->sectionSize(4)), 1);
}

TEST_F(ZeltoWindowLayoutTest, TheCsvNoticeShowsWholeAndMovesNothing)
{
    openDemoWindow(business());
    for (int sale = 0; sale < 3; ++sale)
        sell(QStringLiteral("cafe"));
    atMinimumSize();
    click("zelto-pos-sales");
    auto* pane = window->findChild<ZeltoSalesView*>();
    ASSERT_NE(pane, nullptr);
    // The chooser answers at once with a path built by the fixture from the proposed name, so the
    // export runs without a file dialog waiting for the user.
    pane->setExportPathChooser(
        [this](QWidget*, const QString& name) -> std::optional<QString> { return path(name); });
    auto* table = named<QTableView>("zelto-local-sales-table");
    auto* filterByDay = buttonLabelled(*window, QStringLiteral("Filtrar por día"));
    ASSERT_NE(filterByDay, nullptr);
    // Both places are taken with the sales pane already showing and before the export, so a later
    // difference can come from the notice alone.
    const QRect tableBefore = placeOf(table);
    const QRect filterBefore = placeOf(filterByDay);

    click("sales-export-csv");
    auto* notice = named<QLabel>("sales-export-done");
    EXPECT_EQ(notice->text(), QStringLiteral("CSV guardado: 3 ventas en quembino-ventas-demo.csv."));
    EXPECT_TRUE(textWhole(notice));
    EXPECT_TRUE(wholeInView(notice, *window));
    // A long label can raise the minimum width of its layout and so widen the whole window. The
    // notice would then fit, but not at the size under test.
    EXPECT_EQ(window->width(), kMinimumWidth);
    EXPECT_EQ(placeOf(table), tableBefore);
    EXPECT_EQ(placeOf(filterByDay), filterBefore);
}

TEST_F(ZeltoWindowLayoutTest, ASheetsButtonsStayPutWhenItsFailureLineAppears)
{
    // A sheet, the button that submits it, and the label and text expected when it is submitted
    // with the needed input left blank.
    struct Case {
        const char* name;
        ZeltoSheet sheet;
        const char* primary;
        const char* failure;
        QString message;
    };
    const Case cases[] = {
        {"quick product", ZeltoSheet::of(ZeltoSheet::Kind::product), "product-sheet-save", "product-sheet-error",
         QStringLiteral("Revisa el precio unitario.")},
        {"checkout", ZeltoSheet::checkout(ZeltoPayment::Method::cash), "confirm-checkout", "checkout-error",
         QStringLiteral("Ingresa el efectivo recibido.")},
    };
    openDemoWindow(business());
    // The checkout case needs an order to charge; the quick product sheet does not use it.
    store->add(QStringLiteral("cafe"), 1);
    atMinimumSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setSheet(c.sheet);
        drainEvents();
        QDialog* sheet = window->presentedSheet();
        ASSERT_NE(sheet, nullptr);
        // Nothing typed: the quick product has no price, the cash is cleared.
        if (auto* received = sheet->findChild<QLineEdit*>(QStringLiteral("cash-received")))
            type(received, QString());
        auto* primary = sheet->findChild<QPushButton*>(QString::fromLatin1(c.primary));
        ASSERT_NE(primary, nullptr);
        // Measured after the cash field is cleared, so that whatever clearing does to the layout
        // is not blamed on the failure line.
        std::vector<QRect> before;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            before.push_back(placeOf(button));

        primary->click();
        drainEvents();
        auto* failure = sheet->findChild<QLabel*>(QString::fromLatin1(c.failure));
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(failure->isVisibleTo(sheet));
        EXPECT_EQ(failure->text(), c.message);
        std::vector<QRect> after;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            after.push_back(placeOf(button));
        // The rectangles are compared one by one in findChildren() order, so a button that is
        // added, removed or reordered fails as well as one that moves.
        EXPECT_EQ(after, before);
        window->setSheet(std::nullopt);
        drainEvents();
    }
}

TEST_F(ZeltoWindowLayoutTest, AFailedScanCoversNoTileAndEndsWhenTheSectionIsLeft)
{
    openDemoWindow(business());
    atMinimumSize();
    QAbstractButton* tile = buttonLabelled(*window, QStringLiteral("Agregar Pan dulce"));
    ASSERT_NE(tile, nullptr);
    const QRect before = placeOf(tile);

    auto* scan = named<QLineEdit>("zelto-local-scan");
    // The code must match neither a product nor an order in business(), or no notice would appear.
    QTest::keyClicks(scan, QStringLiteral("0000000000"));
    QTest::keyClick(scan, Qt::Key_Return);
    drainEvents();
    auto* notice = named<QLabel>("zelto-local-scan-notice");
    ASSERT_TRUE(notice->isVisibleTo(window.get()));
    EXPECT_EQ(notice->text(), QStringLiteral("El código no coincide con un producto ni con un pedido."));
    // The tile is looked up again instead of through the earlier pointer, so the comparison does
    // not depend on the same widget having survived.
    EXPECT_EQ(placeOf(buttonLabelled(*window, QStringLiteral("Agregar Pan dulce"))), before);

    // Going to the sales and straight back is all that happens between the two checks, so it is
    // the change of section that has to end the notice.
    click("zelto-pos-sales");
    click("zelto-pos-register");
    EXPECT_FALSE(named<QLabel>("zelto-local-scan-notice")->isVisibleTo(window.get()));
    EXPECT_EQ(placeOf(buttonLabelled(*window, QStringLiteral("Agregar Pan dulce"))), before);
}

TEST_F(ZeltoWindowLayoutTest, TheSupportSectionInvitesToConnectAnAccount)
{
    openDemoWindow(business());
    click("zelto-pos-support");
    auto* pane = named<QWidget>("zelto-connected-support");
    ASSERT_NE(pane, nullptr);
    QStringList texts;
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->isVisibleTo(window.get()))
            texts << label->text();
    // The whole list is compared, so an additional visible label or a different order fails too,
    // not just a missing sentence.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ayuda y soporte"), QStringLiteral("Accede al soporte de Quembino"),
                                  QStringLiteral("Conecta tu cuenta para consultar el Centro de ayuda y los canales de atención.")}));
    // The sections must not exist at all here; hiding them would not be enough.
    EXPECT_EQ(pane->findChild<QWidget*>("zelto-connected-support-sections"), nullptr);
}

TEST_F(ZeltoWindowLayoutTest, AddingAProductMovesNoTile)
{
    ZeltoDemoState state = business();
    // Enough products for a second row of tiles under the first.
    for (int index = 1; index <= 8; ++index) {
        const QByteArray id = "extra-" + QByteArray::number(index);
        const QByteArray name = "Artículo " + QByteArray::number(index);
        state.catalog.push_back(LocalTest::product(id.constData(), name.constData(), 1'000, 20));
    }
    openDemoWindow(state);
    atMinimumSize();
    // Every tile and its add button, as the pointer finds them.
    auto places = [this] {
        // Tiles are keyed by product ID and buttons by accessible name, such as "extra-1" and
        // "Agregar Artículo 1", so one map holds both. Comparing two such maps catches a widget
        // that moved, appeared or vanished.
        std::map<QString, QRect> found;
        for (QWidget* tile : window->findChildren<QWidget*>(QStringLiteral("catalog-tile")))
            if (tile->isVisibleTo(window.get()))
                found[tile->property("productID").toString()] = placeOf(tile);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(window.get()) && button->accessibleName().startsWith(QStringLiteral("Agregar ")))
                found[button->accessibleName()] = placeOf(button);
        return found;
    };
    const std::map<QString, QRect> before = places();
    // The grid makes tiles only for what is on screen: at least two rows of
    // them must be there for a move to show.
    std::set<int> rows;
    for (const auto& [id, place] : before)
        rows.insert(place.top());
    ASSERT_GE(rows.size(), 2u);

    addFromCatalog(QStringLiteral("Café"));
    addFromCatalog(QStringLiteral("Café"));
    addFromCatalog(QStringLiteral("Pan dulce"));
    // Three additions give two lines, because the second coffee joins the line of the first. This
    // also proves that the clicks reached the order before the places are compared.
    ASSERT_EQ(store->state().order.lines.size(), 2u);
    EXPECT_EQ(places(), before);
}

TEST_F(ZeltoWindowLayoutTest, TheCashPaneWithoutAShiftShowsItsSentenceWhole)
{
    ZeltoDemoState state = business();
    // Without an active shift the pane asks for the opening fund, which is the sentence looked for
    // below.
    state.activeShift.reset();
    openDemoWindow(state);
    atMinimumSize();
    click("zelto-pos-cash");
    const QString sentence = QStringLiteral("Registra el fondo inicial para abrir la caja.");
    QLabel* shown = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window.get()) && label->text() == sentence)
            shown = label;
    ASSERT_NE(shown, nullptr);
    // The sentence may wrap, so it is the height needed at the label's actual width that has to
    // fit, not the width of the text on one line.
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
    EXPECT_TRUE(wholeInView(shown, *window));
}

// The register's search and scan prompts are read whole at the window's
// minimum size, not cut with "…".
TEST_F(ZeltoWindowLayoutTest, TheSearchAndScanPromptsShowWhole)
{
    openDemoWindow(business());
    atMinimumSize();
    for (const char* name : {"catalog-search", "zelto-local-scan"}) {
        SCOPED_TRACE(name);
        const auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        // Four pixels, two on each side, are taken off the inner width before comparing: with 200
        // pixels inside, the prompt may be at most 196 wide.
        EXPECT_GE(field->contentsRect().width() - 2 * 2,
                  field->fontMetrics().horizontalAdvance(field->placeholderText()));
    }
}

TEST_F(ZeltoWindowLayoutTest, TheCategoryTabsLieOnTheCatalogsOwnBackground)
{
    // The subcategories' row is the same kind of row.
    openDemoWindow(business());
    atMinimumSize();
    auto* row = window->findChild<QScrollArea*>(QStringLiteral("catalog-category"));
    ASSERT_NE(row, nullptr);
    // The finding comes back as text and is empty when there is none, so a failure prints what was
    // found.
    EXPECT_EQ(LayoutCheck::bandAcross(*row), "");
}
