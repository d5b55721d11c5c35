/*
 * Drives the inventory section from the sidebar click through to the fake service and back,
 * checking the table, menu, sheets and exported file. A test calls registerOpen, then inventory,
 * then waits with idle, because each needs what the one before has set up. Changes made in a sheet
 * go to the service, and the tests look for them in the reloaded model, finding rows by article
 * name. The hold and alter hooks of the fake catalog delay or spoil chosen replies, so a test
 * decides in which order answers arrive.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"
#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/inventory/ZeltoConnectedInventoryTaxSheet.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/inventory/ZeltoConnectedProductEditor.h"
#include "connected/inventory/ZeltoConnectedStockMovementSheet.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "entry/ZeltoQuickNumberEditor.h"
#include "entry/ZeltoQuickNumberInventoryCell.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoFiles.h"
#include "support/FakeServiceDirectory.h"
#include "support/LayoutCheck.h"

// The register's inventory section, reached by its sidebar row in the real
// window of 1,024 × 700, over the loopback service's catalog and directory.

namespace {

using View = ZeltoConnectedInventoryView;
using Model = ZeltoConnectedInventoryTableModel;
using Task = ZeltoConnectedBusinessProfile::Task;
using Reply = FakeService::Reply;

// Gives the layout faults under root as one string, empty when there are none, so a failed
// comparison prints them. Layout may still be moving after an action, so it waits up to two
// seconds for the faults to go. The result of the wait is dropped because the final call reports
// whatever is left.
std::string faultsOf(const QWidget& root)
{
    ScreenTest::drain();
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

// Adds an administrative directory, quick numbers and an export target to the sale fixture. The
// tests count on the two articles the base catalog already holds, Café and Té, when they work out
// rows and pages.
class InventorySectionTest : public RegisterSaleTest {
protected:
    void SetUp() override
    {
        RegisterSaleTest::SetUp();
        catalog.categories = {FakeServiceCatalog::category(
            1, "cat-1", "Panadería", {FakeServiceCatalog::subcategory(7, "sub-7", "Pan dulce")})};
        directory.treatments = {
            JsonValue(JsonValue::Object{{"documentId", "t-1"}, {"code", "IVA16"}, {"name", "IVA 16%"}}),
            JsonValue(JsonValue::Object{{"documentId", "t-2"}, {"code", "EXENTO"}, {"name", "Exento"}})};
    }

    // The register open on reg-1 for an operator of `role`, settled, in the
    // window of 1,024 × 700, with this computer's quick numbers.
    ZeltoConnectedRegisterWorkspace& registerOpen(const QString& role = QStringLiteral("admin"))
    {
        // The role has to be in the fake context before settled() opens the register, which reads
        // the operator from there.
        const_cast<JsonValue*>(fake.context.find("user"))->set("role", role);
        ZeltoConnectedRegisterWorkspace& open = settled();
        workspace->setQuickNumbers(&quickNumbers);
        // Stands in for the save panel: it notes the name offered and answers with a path in the
        // temporary folder. An empty proposed therefore means that no panel was asked for.
        open.setExportChooser([this](QWidget*, const QString& name) -> std::optional<QString> {
            proposed = name;
            return exportPath;
        });
        workspace->resize(1024, 700);
        return open;
    }
    // "Inventario" in the sidebar, its list and categories read.
    View* inventory()
    {
        named<QAbstractButton>("zelto-pos-inventory")->click();
        auto* view = named<View>("zelto-connected-inventory");
        EXPECT_TRUE(view && view->isVisible());
        // Waiting for the categories as well as the list lets a test open the editor with its
        // choices ready. The checks are EXPECT because the ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(until([&] { return !view->state().loading && !view->state().categories.empty(); }));
        return view;
    }
    // True once no read, write or export preparation is running and the summary has been settled.
    // A summary that could not be read counts as settled too; otherwise a test with a failing
    // summary would wait until the time limit.
    bool idle(View* view)
    {
        return until([&] {
            const View::State& s = view->state();
            return !s.loading && !s.working && !s.preparingExport && (s.summary || s.summaryUnavailable);
        });
    }
    // Adds articles a-001, a-002 and so on, named "Artículo 1", "Artículo 2". The names differ,
    // which rowOf needs. Call it before the section reads the catalog, since it changes only the
    // fake service and not a list already shown.
    void addArticles(int count, JsonValue::Object extra = {})
    {
        for (int i = 1; i <= count; ++i)
            catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("a-%1").arg(i, 3, 10, QLatin1Char('0')),
                                                                   QStringLiteral("Artículo %1").arg(i), QString(), extra));
    }
    // Searches only the rows now in the model, so an article on another page gives -1 just as a
    // deleted one does. With equal names the first row wins.
    int rowOf(View* view, const QString& name) const
    {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->product(row).name == name)
                return row;
        return -1;
    }
    // A missing article gives an empty string instead of a failure, so a wait on a cell's text
    // simply goes on until the row has loaded.
    QString cell(View* view, const QString& name, int column) const
    {
        const int row = rowOf(view, name);
        return row < 0 ? QString() : view->model()->index(row, column).data().toString();
    }
    // Clears first, then adds row after row, so the selection ends as exactly the names given.
    // Each name must be in the loaded rows, because rowOf's -1 is passed on to the model as it is.
    void select(View* view, const QStringList& names) const
    {
        view->table()->clearSelection();
        for (const QString& name : names)
            view->table()->selectionModel()->select(view->model()->index(rowOf(view, name), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Looks the action up afresh in the button's menu. The result is null when the role has no
    // such action, but the button itself must exist.
    QAction* action(const char* name) const { return named<QToolButton>("zelto-connected-inventory-actions")->menu()->findChild<QAction*>(name); }
    template <typename Sheet>
    Sheet* sheet() const
    {
        // Null when no sheet of this type is open, which is how the tests wait for one to close.
        return ScreenTest::openSheet<Sheet>(*workspace);
    }

    FakeServiceOperations operations{service, fake};
    // Built from operations and the base's catalog, so it must stay below operations: members are
    // constructed in the order they are declared. The same holds for quickNumbers after
    // quickSettings, and for exportPath after exports.
    FakeServiceDirectory directory{operations, catalog};
    ZeltoMemorySettingsStore quickSettings;
    ZeltoQuickNumbers quickNumbers{quickSettings, QStringLiteral("zelto.quick-numbers.v1")};
    QTemporaryDir exports;
    QString exportPath = exports.filePath("inventario.csv");
    QString proposed;
};

// One article goes through its whole life here: created, restocked, taxed, exported, numbered and
// deleted. Each step relies on the state left by the one before, so the steps cannot be reordered
// or run alone.
TEST_F(InventorySectionTest, ANewUsersPath)
{
    registerOpen();
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    EXPECT_EQ(faultsOf(*workspace), "");

    // "Nuevo artículo".
    named<QAbstractButton>("zelto-connected-inventory-new")->click();
    auto* editor = sheet<ZeltoConnectedProductEditor>();
    ASSERT_NE(editor, nullptr);
    // The sheet appears before its draft is ready, so the fields are filled in only once the draft
    // exists.
    ASSERT_TRUE(until([&] { return editor->state().draft.has_value(); }));
    EXPECT_EQ(faultsOf(*editor), "");
    const auto field = [&](const char* name) {
        return ScreenTest::named<QWidget>(*editor, QStringLiteral("zelto-connected-inventory-editor-") + name);
    };
    ScreenTest::type(field("name"), "Concha");
    static_cast<QComboBox*>(field("subcategory"))->setCurrentIndex(1);
    // Index 1 is t-1, as the "IVA 16%" cell below confirms, so the entry at index 0 is not a
    // treatment.
    static_cast<QComboBox*>(field("treatment"))->setCurrentIndex(1);
    ScreenTest::type(field("price"), "12.50");
    ScreenTest::type(field("initial-stock"), "3");
    ScreenTest::type(field("minimum"), "5");
    editor->saveButton()->click();
    ASSERT_TRUE(until([&] { return !sheet<ZeltoConnectedProductEditor>(); }));
    // The sheet closes before the reloaded list is certain to be in place. Waiting for the row and
    // for the end of loading keeps the cell checks off a half-finished read.
    ASSERT_TRUE(until([&] { return rowOf(view, "Concha") >= 0 && !view->state().loading; }));
    // A stock of 3 is under the minimum of 5, hence the "Baja" mark. After the entry of 10 below,
    // 13 is above 5 and the mark goes.
    EXPECT_EQ(cell(view, "Concha", Model::stock), QStringLiteral("3 · Baja"));
    EXPECT_EQ(cell(view, "Concha", Model::price), QStringLiteral("$12.50"));
    EXPECT_EQ(cell(view, "Concha", Model::tax), QStringLiteral("IVA 16%"));

    // "Registrar movimiento": an entry of 10 at 11.00.
    select(view, {"Concha"});
    action("zelto-connected-inventory-movement")->trigger();
    auto* movement = sheet<ZeltoConnectedStockMovementSheet>();
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(faultsOf(*movement), "");
    ScreenTest::type(movement->quantityField(), "10");
    ScreenTest::type(movement->reasonField(), "Compra");
    ScreenTest::type(movement->costField(), "11.00");
    ScreenTest::button(*movement, "Registrar movimiento")->click();
    // The sheet stays open to show its receipt, with 3 before and 3 + 10 = 13 after, and closes
    // only on "Cerrar".
    ASSERT_TRUE(until([&] { return movement->state().receipt.has_value(); }));
    EXPECT_EQ(ScreenTest::named<QLabel>(*movement, "zelto-connected-inventory-movement-before")->text(), "3");
    EXPECT_EQ(ScreenTest::named<QLabel>(*movement, "zelto-connected-inventory-movement-after")->text(), "13");
    ScreenTest::button(*movement, "Cerrar")->click();
    ASSERT_TRUE(until([&] { return !sheet<ZeltoConnectedStockMovementSheet>(); }));
    // The new revision reached the live view.
    ASSERT_TRUE(until([&] { return cell(view, "Concha", Model::stock) == QStringLiteral("13") && !view->state().loading; }));

    // "Asignar tratamiento fiscal" to two rows.
    select(view, {"Concha", "Café"});
    ASSERT_EQ(view->state().selection.size(), 2u);
    action("zelto-connected-inventory-tax")->trigger();
    auto* tax = sheet<ZeltoConnectedInventoryTaxSheet>();
    ASSERT_NE(tax, nullptr);
    // The picker is filled by a read of its own, so both treatments must have arrived before index
    // 2 can mean t-2.
    ASSERT_TRUE(until([&] { return tax->treatments().size() == 2; }));
    EXPECT_EQ(faultsOf(*tax), "");
    tax->picker()->setCurrentIndex(2);
    tax->applyButton()->click();
    ASSERT_TRUE(until([&] { return !sheet<ZeltoConnectedInventoryTaxSheet>(); }));
    // The new article's id is not known in advance, so it is taken from the model. It is kept in a
    // variable because the last checks need it after the row has gone.
    const QString created = view->model()->product(rowOf(view, "Concha")).documentID;
    // One entry in the list means that both articles went out in a single batch, Café's p-1 first
    // and the new article after it.
    EXPECT_EQ(directory.batches, QStringList{QStringLiteral("t-2: p-1 %1").arg(created)});
    ASSERT_TRUE(until([&] { return cell(view, "Café", Model::tax) == QStringLiteral("Exento") && idle(view); }));

    // "Exportar CSV": the exact bytes, under the proposed name.
    named<QAbstractButton>("zelto-connected-inventory-export")->click();
    ASSERT_TRUE(until([&] { return !view->state().preparingExport && !view->state().exporting; }));
    EXPECT_EQ(proposed, QStringLiteral("quembino-inventario.csv"));
    // The file starts with a UTF-8 byte order mark and parts its lines with CRLF, with none after
    // the last. Text is quoted and numbers are bare, but a stock that is not followed is written
    // as a quoted empty field. The tax column carries the code, "EXENTO", where the table shows
    // the name, "Exento".
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF")
        + "\"Producto\",\"SKU\",\"Tipo\",\"Categoría\",\"Subcategoría\",\"Precio\",\"Existencia\",\"Mínimo\",\"Tratamiento fiscal\"\r\n"
          "\"Café\",\"ABC\",\"Producto\",\"\",\"\",12.50,\"\",\"\",\"EXENTO\"\r\n"
          "\"Té\",\"TE1\",\"Producto\",\"\",\"\",25.00,\"\",\"\",\"standard\"\r\n"
          "\"Concha\",\"\",\"Producto\",\"\",\"\",12.50,13,5,\"EXENTO\"";
    EXPECT_EQ(ZeltoFiles::read(exportPath, 1 << 20), std::optional(expected));

    // A quick number, then a confirmed deletion frees it.
    const ZeltoQuickNumberScope scope = ZeltoQuickNumberScope::connected(*account->scope());
    // Setting the route opens the number editor directly, without a click on the cell.
    view->setRoute(View::Route{View::Route::Kind::quickNumber, {}, view->model()->product(rowOf(view, "Concha")), {}});
    auto* numberSheet = sheet<ZeltoQuickNumberEditor>();
    ASSERT_NE(numberSheet, nullptr);
    numberSheet->commit("7");
    ASSERT_EQ(quickNumbers.number(created, scope), std::optional<int64_t>(7));
    ASSERT_TRUE(until([&] { return !sheet<ZeltoQuickNumberEditor>(); }));
    EXPECT_EQ(cell(view, "Concha", Model::quickNumber), QStringLiteral("7"));
    select(view, {"Concha"});
    action("zelto-connected-inventory-delete")->trigger();
    QMessageBox* confirmation = view->removalConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(),
              QStringLiteral("Quembino comprobará si Concha está asociado a ventas u otros registros."));
    confirmation->findChild<QPushButton*>("zelto-connected-inventory-delete-confirm")->click();
    ASSERT_TRUE(until([&] { return view->state().notice == QStringLiteral("Eliminación confirmada.") && idle(view); }));
    // Deletion must also drop the number kept on this computer, or 7 would still belong to an
    // article that no longer exists.
    EXPECT_EQ(quickNumbers.number(created, scope), std::nullopt);
    ASSERT_TRUE(until([&] { return rowOf(view, "Concha") < 0; }));
}

TEST_F(InventorySectionTest, TheTaxColumnNamesEachTreatment)
{
    // Replaces the base's articles before the register opens, so that every read returns these
    // three. Two codes match a treatment of the fixture and the third matches none.
    catalog.products = {FakeServiceCatalog::product("p-1", "Concha", "CON", {{"taxCategoryCode", "IVA16"}}),
                        FakeServiceCatalog::product("p-2", "Bolillo", "BOL", {{"taxCategoryCode", "EXENTO"}}),
                        FakeServiceCatalog::product("p-3", "Dona", "DON", {{"taxCategoryCode", "IEPS8"}})};
    registerOpen();
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    // The names come from the treatments, which idle does not watch, so the first cell is waited
    // for. Once it shows a name, the other two can be checked directly.
    ASSERT_TRUE(until([&] { return cell(view, "Concha", Model::tax) == "IVA 16%"; })) << cell(view, "Concha", Model::tax).toStdString();
    EXPECT_EQ(cell(view, "Bolillo", Model::tax), "Exento");
    // A code no treatment read names stays as the article carries it.
    EXPECT_EQ(cell(view, "Dona", Model::tax), "IEPS8");
    EXPECT_EQ(faultsOf(*workspace), "");
}

// What a role may do: manages covers creating, editing, stock movements and quick numbers, while
// administers covers tax treatment and deletion. In the cases below, a role that administers also
// manages.
struct RoleCase {
    const char* role;
    bool manages;
    bool administers;
};

// GoogleTest finds this overload by argument type and prints the role in failure messages in place
// of the struct's raw bytes.
void PrintTo(const RoleCase& c, std::ostream* out)
{
    *out << '"' << c.role << '"';
}

// The section fixture already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second copy of that base.
class InventoryRolesTest : public InventorySectionTest, public testing::WithParamInterface<RoleCase> {};

TEST_P(InventoryRolesTest, EachRoleSeesItsWrites)
{
    const RoleCase& c = GetParam();
    registerOpen(QString::fromLatin1(c.role));
    // Added before inventory() opens the section, so that the section's read of the list includes
    // it.
    catalog.products.push_back(FakeServiceCatalog::product("p-9", "Mantecada", "MAN", {{"taxCategoryCode", "IVA16"}}));
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    // Every role reads the tax treatment by its name, as an administrator does.
    EXPECT_TRUE(until([&] { return cell(view, "Mantecada", Model::tax) == QStringLiteral("IVA 16%"); }))
        << cell(view, "Mantecada", Model::tax).toStdString();
    EXPECT_EQ(shown("zelto-connected-inventory-new"), c.manages);
    EXPECT_EQ(shown("zelto-connected-inventory-actions"), c.manages);
    // Where a role meets no article actions, it is told who may.
    EXPECT_EQ(shown("zelto-connected-inventory-role-notice"), !c.manages);
    if (!c.manages) {
        EXPECT_EQ(workspace->findChild<QLabel*>("zelto-connected-inventory-role-notice")->text(),
                  QStringLiteral("Solo un supervisor, un gerente, un administrador o el propietario crea y edita "
                                 "artículos."));
    }
    EXPECT_TRUE(shown("zelto-connected-inventory-export"));
    EXPECT_TRUE(shown("zelto-connected-inventory-refresh"));
    // The actions are looked up only where their button is shown, because action() goes through
    // the button's menu. A supervisor has edit and movement, but the tax and delete actions are
    // absent rather than disabled.
    if (c.manages) {
        EXPECT_NE(action("zelto-connected-inventory-edit"), nullptr);
        EXPECT_NE(action("zelto-connected-inventory-movement"), nullptr);
        EXPECT_EQ(action("zelto-connected-inventory-tax") != nullptr, c.administers);
        EXPECT_EQ(action("zelto-connected-inventory-delete") != nullptr, c.administers);
    }
    EXPECT_EQ(view->model()->index(0, Model::quickNumber).data(ZeltoQuickNumberInventoryCell::kEditableRole).toBool(),
              c.manages);
    // The quick-number save checks the role again.
    EXPECT_EQ(faultsOf(*workspace), "");
    // A click on the quick-number cell opens its editor only for a manager.
    const QRect cellPlace = view->table()->visualRect(view->model()->index(0, Model::quickNumber));
    // visualRect gives viewport coordinates and the viewport receives an item view's mouse events,
    // so the click is sent there and not to the table.
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, cellPlace.center());
    EXPECT_EQ(sheet<ZeltoQuickNumberEditor>() != nullptr, c.manages);
    // Whoever reaches the editor, its save checks the role again.
    const ZeltoConnectedProduct first = view->model()->product(0);
    // Opens the editor for roles whose click was refused, so that commit itself has to turn them
    // away.
    view->setRoute(View::Route{View::Route::Kind::quickNumber, {}, first, {}});
    auto* numberSheet = sheet<ZeltoQuickNumberEditor>();
    ASSERT_NE(numberSheet, nullptr);
    numberSheet->commit("7");
    EXPECT_EQ(numberSheet->failure(),
              c.manages ? QString() : QStringLiteral("Se requiere permiso para gestionar el inventario."));
    // Looks in the store as well as at the message, since a refusal that still saved the number
    // would pass the check above. For a manager, the same line proves that the number was stored.
    EXPECT_EQ(quickNumbers.number(first.documentID, ZeltoQuickNumberScope::connected(*account->scope())).has_value(),
              c.manages);
}

INSTANTIATE_TEST_SUITE_P(Roles, InventoryRolesTest,
                         testing::Values(RoleCase{"admin", true, true}, RoleCase{"supervisor", true, false},
                                         RoleCase{"cajero", false, false}, RoleCase{"", false, false}),
                         [](const testing::TestParamInfo<RoleCase>& info) {
                             // GoogleTest needs a non-empty name for each case, so the empty role
                             // is called "none".
                             return std::string(*info.param.role ? info.param.role : "none");
                         });

// Goes through the selections that matter: none, one article with followed stock, one without, and
// two together.
TEST_F(InventorySectionTest, SelectionDecidesTheMenu)
{
    registerOpen();
    catalog.products.push_back(FakeServiceCatalog::product("p-3", "Bolillo", "BOL", {{"stock", 0}, {"reorderPoint", 5}}));
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    // Zero stock is also below the reorder point of 5, but "Agotado" takes precedence over "Baja".
    EXPECT_EQ(cell(view, "Bolillo", Model::stock), QStringLiteral("Agotado"));
    EXPECT_EQ(cell(view, "Café", Model::stock), QStringLiteral("Sin seguimiento"));
    EXPECT_FALSE(action("zelto-connected-inventory-edit")->isEnabled());
    EXPECT_FALSE(action("zelto-connected-inventory-tax")->isEnabled());
    select(view, {"Bolillo"});
    EXPECT_TRUE(action("zelto-connected-inventory-edit")->isEnabled());
    EXPECT_TRUE(action("zelto-connected-inventory-movement")->isEnabled());
    select(view, {"Café"});
    EXPECT_FALSE(action("zelto-connected-inventory-movement")->isEnabled()) << "stock not followed";
    select(view, {"Café", "Bolillo"});
    // Editing and deleting take exactly one article, while a tax treatment can be given to several
    // at once.
    EXPECT_FALSE(action("zelto-connected-inventory-edit")->isEnabled());
    EXPECT_FALSE(action("zelto-connected-inventory-delete")->isEnabled());
    EXPECT_TRUE(action("zelto-connected-inventory-tax")->isEnabled());
}

TEST_F(InventorySectionTest, AKindFilterReadsTheWholeCatalogAndCounts)
{
    registerOpen();
    addArticles(250);
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    auto* pages = named<ZeltoConnectedDirectoryPagination>("zelto-connected-inventory-pages");
    ASSERT_TRUE(pages->isVisible());
    // 250 added articles and the two of the base make 252. At 100 to a page that is three pages,
    // the last with 52 rows.
    EXPECT_EQ(pages->caption()->text(), QStringLiteral("Página 1 de 3"));
    pages->next()->click();
    ASSERT_TRUE(idle(view));
    pages->next()->click();
    // Names the page it expects, because an idle view alone could still be the one showing page 2.
    ASSERT_TRUE(until([&] { return view->state().request.page == 3 && !view->state().loading; }));
    EXPECT_EQ(view->model()->rowCount(), 52);

    auto* kind = named<QComboBox>("zelto-connected-inventory-kind");
    // QComboBox emits activated only for a user's choice and not for setCurrentIndex, so the test
    // emits it itself. The box's own index does not move.
    Q_EMIT kind->activated(1);
    ASSERT_TRUE(idle(view));
    EXPECT_EQ(view->state().request.page, 1);
    // A filtered list is held whole, so there is no page, the pager hides and a count takes its
    // place. The request, which stood at page 3, goes back to 1.
    ASSERT_TRUE(view->state().filtered);
    EXPECT_FALSE(view->state().page);
    EXPECT_FALSE(pages->isVisible());
    EXPECT_TRUE(shown("zelto-connected-inventory-count"));
    EXPECT_EQ(named<QLabel>("zelto-connected-inventory-count")->text(), QStringLiteral("252 artículos"));
    EXPECT_EQ(view->model()->rowCount(), 252);
    EXPECT_EQ(faultsOf(*workspace), "");

    // "Por reponer": the articles at or below their threshold.
    catalog.products.push_back(FakeServiceCatalog::product("p-9", "Pocas", "POC", {{"stock", 2}, {"minStock", 2}}));
    Q_EMIT named<QComboBox>("zelto-connected-inventory-availability")->activated(2);
    ASSERT_TRUE(idle(view));
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(cell(view, "Pocas", Model::stock), QStringLiteral("2 · Baja"));
}

TEST_F(InventorySectionTest, ADeletionThatEmptiesTheLastPageShowsTheOneBefore)
{
    registerOpen();
    addArticles(99);  // 101 with café and té
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    named<ZeltoConnectedDirectoryPagination>("zelto-connected-inventory-pages")->next()->click();
    ASSERT_TRUE(until([&] { return view->state().request.page == 2 && !view->state().loading; }));
    // With 101 articles, page 2 holds just one, and deleting it leaves that page with nothing to
    // show.
    ASSERT_EQ(view->model()->rowCount(), 1);
    select(view, {view->model()->product(0).name});
    action("zelto-connected-inventory-delete")->trigger();
    view->removalConfirmation()->findChild<QPushButton*>("zelto-connected-inventory-delete-confirm")->click();
    // The view must step back to page 1 by itself and show its 100 rows. That is now the only
    // page, so the pager is hidden below.
    ASSERT_TRUE(until([&] { return view->state().request.page == 1 && idle(view) && view->model()->rowCount() == 100; }));
    EXPECT_EQ(view->state().notice, QStringLiteral("Eliminación confirmada."));
    EXPECT_FALSE(named("zelto-connected-inventory-pages")->isVisible());
}

TEST_F(InventorySectionTest, AReplyToAnOlderSearchIsDropped)
{
    registerOpen();
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    // Holds back only the reply to the first search, so the second can overtake it.
    catalog.hold = [](const FakeService::Request& r) { return r.queryValue("q") == QStringLiteral("Caf"); };
    auto* search = named<QLineEdit>("zelto-connected-inventory-search");
    ScreenTest::type(search, "Caf");
    QTest::keyClick(search, Qt::Key_Return);
    // The first request must have reached the service before the second search starts, or there
    // would be no older reply to release.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    // The spaces test trimming as well: the query is expected to be "Té".
    ScreenTest::type(search, " Té ");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(idle(view));
    ASSERT_TRUE(catalog.release("/api/mobile/pos/products"));
    // Lets the late reply be delivered before the checks. Without this they could pass merely
    // because it had not arrived yet.
    ScreenTest::drain();
    EXPECT_EQ(view->state().request.query, QStringLiteral("Té"));
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->product(0).name, QStringLiteral("Té"));
    EXPECT_FALSE(view->state().loading);
}

TEST_F(InventorySectionTest, AFailedSummaryLeavesTheTable)
{
    registerOpen();
    addArticles(150);
    // Only the summary reads page 2 here.
    catalog.alter = [](const FakeService::Request& r, JsonValue& reply) {
        // With 152 articles the table shows page 1 and the summary has to read on to page 2.
        // Replacing that page's data with a plain string makes it unreadable and leaves the
        // table's own page intact.
        if (r.path == QLatin1String("/api/mobile/pos/products") && r.queryValue("page") == QStringLiteral("2"))
            reply.set("data", "roto");
    };
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    ASSERT_TRUE(until([&] { return view->state().summaryUnavailable; }));
    EXPECT_TRUE(shown("zelto-connected-inventory-summary-unavailable"));
    EXPECT_TRUE(view->table()->isVisible());
    EXPECT_EQ(view->model()->rowCount(), 100);
    // A failed summary has its own flag and must not be reported as a failure of the list.
    EXPECT_FALSE(view->state().failure);

    // A later change of the catalog reads it again.
    catalog.alter = nullptr;
    // Raising the revision by one tells the view that the catalog has changed. The hook is removed
    // first, or the new summary would fail in the same way. This time it counts 150 + 2 = 152
    // articles.
    view->setCatalogRevision(view->inputs().catalogRevision + 1);
    ASSERT_TRUE(until([&] { return view->state().summary.has_value(); }));
    EXPECT_EQ(view->state().summary->articles, 152);
    EXPECT_TRUE(shown("zelto-connected-inventory-summary"));
}

TEST_F(InventorySectionTest, AnExportWhoseFilterChangedOpensNoPanel)
{
    registerOpen();
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    catalog.hold = [](const FakeService::Request&) { return true; };
    named<QAbstractButton>("zelto-connected-inventory-export")->click();
    // Makes sure the export's read is under way, with its reply held, before the filter changes.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    // Cleared before the filter changes, so that the filter's own read is answered at once and
    // only the export's reply stays behind.
    catalog.hold = nullptr;
    Q_EMIT named<QComboBox>("zelto-connected-inventory-kind")->activated(2);
    ASSERT_TRUE(until([&] { return !view->state().loading; }));
    ASSERT_TRUE(catalog.release("/api/mobile/pos/products"));
    ASSERT_TRUE(until([&] { return !view->state().preparingExport; }));
    // The articles prepared belong to the old filter, so the export ends quietly: no name offered,
    // no notice and no file.
    EXPECT_EQ(proposed, QString()) << "no save panel";
    EXPECT_FALSE(view->state().notice);
    EXPECT_FALSE(QFileInfo::exists(exportPath));
}

TEST_F(InventorySectionTest, TheServiceTaskLandsOnANewServiceEditor)
{
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    // The task is given before the section is opened. It leaves a request that the section takes
    // up by opening the editor with a service draft, and the request must then be cleared so that
    // it opens no second editor.
    open.startBusinessTask(Task::addService);
    open.setSection(ZeltoSection::inventory);
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedProductEditor>() != nullptr; }));
    auto* editor = sheet<ZeltoConnectedProductEditor>();
    ASSERT_TRUE(until([&] { return editor->state().draft.has_value(); }));
    EXPECT_EQ(editor->state().draft->kind, ZeltoConnectedProduct::Kind::service);
    EXPECT_FALSE(open.state().createServiceRequest);

    // "Gestionar inventario" opens the section.
    ScreenTest::button(*editor, "Cancelar")->click();
    ASSERT_TRUE(until([&] { return !sheet<ZeltoConnectedProductEditor>(); }));
    // Leaves the section first, so that the next task enters it anew. Managing the inventory asks
    // for no new article, so this time no editor may open.
    open.setSection(ZeltoSection::register_);
    open.startBusinessTask(Task::manageInventory);
    open.setSection(ZeltoSection::inventory);
    ASSERT_TRUE(until([&] { return shown("zelto-connected-inventory"); }));
    EXPECT_EQ(sheet<ZeltoConnectedProductEditor>(), nullptr);
}

}  // namespace

namespace {

// The quick-number cell answers the keyboard as it answers a click: Tab
// reaches the table, the arrows the cell, and Return or Space opens the
// article's number; assistive technology reads the cell's own text.
TEST_F(InventorySectionTest, TheQuickNumberCellOpensFromTheKeyboard)
{
    registerOpen();
    View* view = inventory();
    ASSERT_TRUE(idle(view));
    QTableView* table = view->table();
    // Hides the fixture's cell() inside this test. It is the first row's quick-number cell, which
    // both keys must reach.
    const QModelIndex cell = view->model()->index(0, Model::quickNumber);
    EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Asignar"));
    EXPECT_TRUE(table->focusPolicy() & Qt::TabFocus);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        table->setFocus(Qt::TabFocusReason);
        // Ctrl+Home puts the current cell at the top left, so both rounds start from the same
        // place wherever the last one ended.
        QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        // The limit of 12 steps ends the loop if the arrows never reach the column; the check
        // after it then fails instead of the test hanging.
        for (int step = 0; step < 12 && table->currentIndex().column() != Model::quickNumber; ++step)
            QTest::keyClick(table, Qt::Key_Right);
        ASSERT_EQ(table->currentIndex(), cell);
        QTest::keyClick(table, key);
        auto* editor = sheet<ZeltoQuickNumberEditor>();
        ASSERT_NE(editor, nullptr);
        editor->reject();
        // The first key's editor must be gone before the next round, or the lookup there could
        // find it and pass without Space having opened anything. Rejecting it saves no number, so
        // the cell is the same for both keys.
        ASSERT_TRUE(until([&] { return !sheet<ZeltoQuickNumberEditor>(); }));
    }
}

}  // namespace
