/*
 * Drives the customers section of the register window by object name, over a fake service whose
 * directory the tests fill, restrict or make fail. The tests open the register first, then reach
 * the section or its editor from the sidebar, the sale's customer button or a direct section
 * change. Answers arrive through the event loop, so steps wait on screen state with until() before
 * they check anything. Checks cover both sides: what the window shows, and what the service was
 * asked for or left holding. The fixture's operations and directory objects are shared by all of
 * these steps, so answers and records are set before the action that reads them.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTableWidget>
#include <QToolButton>

#include "connected/credit/screen/ZeltoConnectedCustomerCreditView.h"
#include "connected/directory/screen/ZeltoConnectedCustomerDossier.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceCredit.h"
#include "support/FakeServiceDirectory.h"
#include "support/LayoutCheck.h"

// The register's customers section, reached by its sidebar row in the real
// window of 1,024 × 700, over the loopback service's directory.

namespace {

using Task = ZeltoConnectedBusinessProfile::Task;
using Reply = FakeService::Reply;

// Expected with a locked editor when the service holds the write for approval; the directory gains
// no record.
const QString kHeld = QStringLiteral(
    "Quembino recibió el cambio y lo dejó pendiente de aprobación. La ficha sigue mostrando los datos vigentes.");
// Expected when the write ends in a server error. The editor locks here too, so the same form
// cannot be sent again.
const QString kUncertain =
    QStringLiteral("Quembino no confirmó el cambio. Actualiza y revisa los datos antes de volver a intentarlo.");

// Gives the layout faults of a widget tree, one per line, or an empty string when there are none.
// Being text, a failed comparison with "" prints the faults themselves.
std::string faultsOfCustomersSection(const QWidget& root)
{
    ScreenTest::drain();
    // Layout may still be settling after the drain, so this allows up to two seconds for the
    // faults to go. A timeout is not an error here: the faults are read again below and the
    // caller's comparison reports them.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

class CustomersSectionTest : public RegisterSaleTest {
protected:
    // The register open on reg-1 for an operator of `role`, settled, in the
    // window of 1,024 × 700.
    ZeltoConnectedRegisterWorkspace& registerOpen(const QString& role = QStringLiteral("admin"))
    {
        // The role is written into the context before settled(), so the register starts with it;
        // setting it afterwards would come too late for what is decided on opening.
        const_cast<JsonValue*>(fake.context.find("user"))->set("role", role);
        ZeltoConnectedRegisterWorkspace& open = settled();
        workspace->resize(1024, 700);
        return open;
    }
    // "Clientes" in the sidebar, and its first page loaded.
    ZeltoConnectedCustomersView* customers()
    {
        // Records meant for the first page must be in the directory before this click, which leads
        // to the first read.
        named<QAbstractButton>("zelto-pos-customers")->click();
        auto* view = named<ZeltoConnectedCustomersView>("zelto-connected-customers");
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(view && view->isVisible());
        EXPECT_TRUE(until([&] { return !view->state().loading; }));
        return view;
    }
    // Appends customers with numbered ids and surnames padded to two digits: i = 3 gives cus-3
    // with surname N03. Ids start at 1 on every call, so a second call in the same test would
    // repeat them.
    void addCustomers(int count)
    {
        for (int i = 1; i <= count; ++i)
            directory.customers.push_back(FakeServiceDirectory::customer(QStringLiteral("cus-%1").arg(i),
                                                                         QStringLiteral("Cliente"),
                                                                         QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    QTableWidget* table() const { return named<QTableWidget>("zelto-connected-customers-table"); }
    // Null when no editor is open, so tests use it both to get the sheet and to wait for it to
    // close.
    ZeltoConnectedCustomerEditor* editor() const { return ScreenTest::openSheet<ZeltoConnectedCustomerEditor>(*workspace); }
    // Fills the editor's names and presses "Guardar".
    void saveNew(ZeltoConnectedCustomerEditor& sheet, const QString& first, const QString& last)
    {
        ScreenTest::type(sheet.field("firstName"), first);
        ScreenTest::type(sheet.field("lastName"), last);
        // The outcome is not known when this returns. Callers wait for the editor to close, or for
        // busy() to end when it is expected to stay open.
        sheet.saveButton()->click();
    }

    // Declared before the directory, which takes it in its constructor; members are built in
    // declaration order.
    FakeServiceOperations operations{service, fake};
    FakeServiceDirectory directory{operations, catalog};
};

TEST_F(CustomersSectionTest, SearchesPagesAndCorrectsThePage)
{
    registerOpen();
    addCustomers(35);
    ZeltoConnectedCustomersView* view = customers();
    ASSERT_TRUE(table()->isVisible());
    // A page holds 30 rows, so 35 customers make two pages, the second with 5.
    EXPECT_EQ(table()->rowCount(), 30);
    auto* pages = named<ZeltoConnectedDirectoryPagination>("zelto-connected-customers-pages");
    ASSERT_TRUE(pages->isVisible());
    EXPECT_EQ(pages->caption()->text(), QStringLiteral("Página 1 de 2"));
    EXPECT_EQ(faultsOfCustomersSection(*workspace), "");

    pages->next()->click();
    // The page number is part of the condition because loading alone is also false before a read
    // has begun.
    ASSERT_TRUE(until([&] { return !view->state().loading && view->state().request.page == 2; }));
    EXPECT_EQ(table()->rowCount(), 5);
    EXPECT_FALSE(pages->next()->isEnabled());

    // Records deleted elsewhere: a reload of page 2 shows page 1 instead.
    directory.customers.resize(10);
    // Page 2 is asked for again while only ten records remain. The view has to end on page 1 with
    // all ten, and with a single page the pager hides.
    named<QAbstractButton>("zelto-connected-customers-refresh")->click();
    ASSERT_TRUE(until([&] { return !view->state().loading && view->state().request.page == 1; }));
    EXPECT_EQ(table()->rowCount(), 10);
    EXPECT_FALSE(pages->isVisible());

    // A search goes back to page 1, trimmed.
    auto* search = named<QLineEdit>("zelto-connected-customers-search");
    ScreenTest::type(search, "  N03 ");
    QTest::keyClick(search, Qt::Key_Return);
    // The state holds the trimmed text. N03 is among the ten customers left, and the padded
    // surname makes it the only match.
    ASSERT_TRUE(until([&] { return !view->state().loading && view->state().request.query == "N03"; }));
    EXPECT_EQ(table()->rowCount(), 1);
    // Checks the request itself, so the search is known to have been sent to the service without
    // its spaces.
    EXPECT_EQ(service.requests("/api/crm/customers").last().queryValue("q"), QString("N03"));
}

TEST_F(CustomersSectionTest, ARefusedDirectoryFallsBackToTheRegisterSearch)
{
    registerOpen();
    // Both answers are set before the section opens: the directory refuses with 403, and the
    // register's own search returns one customer with just an id and a name.
    operations.answer("GET", "/api/crm/customers", Reply::empty(403));
    operations.answer("GET", "/api/mobile/pos/customers",
                      Reply::json(200, JsonValue(JsonValue::Object{
                                           {"data", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{
                                                        {"documentId", "cus-7"}, {"name", "Ana Ruiz"}})})}})));
    ZeltoConnectedCustomersView* view = customers();
    // The refusal must not surface as a failure, since the second route supplied a list.
    EXPECT_FALSE(view->state().failure);
    ASSERT_TRUE(table()->isVisible());
    ASSERT_EQ(table()->rowCount(), 1);
    // No file to open: the name leads to the customer's account statement.
    auto* name = named<QAbstractButton>("zelto-connected-customers-open-cus-7");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Ana Ruiz"));
    // A dash stands in the column for which the shorter record has no value.
    EXPECT_EQ(table()->item(0, 1)->text(), QStringLiteral("—"));
    EXPECT_FALSE(named("zelto-connected-customers-pages")->isVisible());
    EXPECT_EQ(faultsOfCustomersSection(*workspace), "");
}

TEST_F(CustomersSectionTest, ANewCustomerIsSavedAndTheListReloads)
{
    registerOpen();
    addCustomers(1);
    ZeltoConnectedCustomersView* view = customers();
    named<QAbstractButton>("zelto-connected-customers-new")->click();
    ZeltoConnectedCustomerEditor* sheet = editor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Nuevo cliente"));
    EXPECT_EQ(sheet->field("creditLimit")->placeholderText(), QStringLiteral("0.00"));
    EXPECT_EQ(faultsOfCustomersSection(*sheet), "");
    saveNew(*sheet, "Zoe", "Luna");
    // On success the editor closes by itself; staying open would mean the save was refused or left
    // uncertain.
    ASSERT_TRUE(until([&] { return !editor(); }));
    // No refresh is pressed here: the count going from 1 to 2 shows that saving reloads the list.
    ASSERT_TRUE(until([&] { return !view->state().loading && view->state().customers.size() == 2; }));
    EXPECT_EQ(directory.customers.back().find("name")->toQString(), QStringLiteral("Zoe Luna"));
}

TEST_F(CustomersSectionTest, ApprovalAndUncertaintyLockTheEditor)
{
    registerOpen();
    customers();
    // One way for a save to end without a new record: arrange prepares the service, last is the
    // surname typed, shown and locked are what the editor must then report.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString last;
        QString shown;
        bool locked;
    };
    // The missing surname can be corrected, so the editor stays usable. The other two leave a
    // write whose result is pending or unknown, so they lock it.
    const Case cases[] = {
        {"no surname", [] {}, "", QStringLiteral("Captura el nombre y los apellidos. Cada campo admite hasta 255 caracteres."),
         false},
        {"held for approval", [this] { directory.approvalRequired = true; }, "Luna", kHeld, true},
        {"a server error", [this] { directory.failNextWrite(FakeServiceWriteFault::serverError); }, "Luna", kUncertain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        named<QAbstractButton>("zelto-connected-customers-new")->click();
        ZeltoConnectedCustomerEditor* sheet = editor();
        ASSERT_NE(sheet, nullptr);
        saveNew(*sheet, "Zoe", c.last);
        ASSERT_TRUE(until([&] { return !sheet->busy(); }));
        EXPECT_EQ(sheet->outcome()->text(), c.shown);
        EXPECT_EQ(sheet->locked(), c.locked);
        // Locking shows in two places: saving is disabled, and the other button reads "Cerrar"
        // instead of "Cancelar", as there is nothing left to cancel.
        EXPECT_EQ(sheet->saveButton()->isEnabled(), !c.locked);
        EXPECT_EQ(sheet->closeButton()->text(), c.locked ? QStringLiteral("Cerrar") : QStringLiteral("Cancelar"));
        EXPECT_EQ(faultsOfCustomersSection(*sheet), "");
        sheet->closeButton()->click();
        ASSERT_TRUE(until([&] { return !editor(); }));
        // The flag stays set until cleared; left on, it would carry over into the server error
        // case.
        directory.approvalRequired = false;
    }
    // None of the three cases may leave a customer behind.
    EXPECT_TRUE(directory.customers.empty());
}

TEST_F(CustomersSectionTest, TheRoleDecidesWhatTheEditorOffers)
{
    struct Case {
        const char* role;
        bool create;
        bool credit;
        bool fiscal;
    };
    // The offers narrow step by step: "gerente" loses the fiscal section, "cajera" the credit one
    // as well, and "mesero" cannot create at all.
    const Case cases[] = {{"admin", true, true, true}, {"gerente", true, true, false}, {"cajera", true, false, false},
                          {"mesero", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // GoogleTest runs SetUp() once per test, so it is called again here to give each role its
        // own workspace. It has to come before registerOpen(), which writes the role.
        SetUp();
        registerOpen(c.role);
        customers();
        auto* create = named<QAbstractButton>("zelto-connected-customers-new");
        ASSERT_EQ(create != nullptr, c.create);
        if (!create) {
            // The window is dropped on this path too, so the next role does not start beside the
            // old one.
            workspace.reset();
            continue;
        }
        create->click();
        ZeltoConnectedCustomerEditor* sheet = editor();
        ASSERT_NE(sheet, nullptr);
        QStringList sections;
        for (QGroupBox* box : sheet->findChildren<QGroupBox*>())
            sections << box->title();
        // The lists are compared in order. For "gerente" the result must be Contacto, Dirección,
        // Crédito.
        QStringList expected{"Contacto", "Dirección"};
        if (c.credit)
            expected << "Crédito";
        if (c.fiscal)
            expected << "Tratamiento fiscal";
        EXPECT_EQ(sections, expected);
        sheet->closeButton()->click();
        workspace.reset();
    }
}

// Return on a customer, her row or her name focused, opens her file as a
// click on her name does.
TEST_F(CustomersSectionTest, ReturnOnACustomerOpensHerFile)
{
    registerOpen();
    addCustomers(2);
    customers();
    // Looks the file up anew on each call, so it can serve to wait for opening and for closing.
    const auto file = [&] { return ScreenTest::openSheet<ZeltoConnectedCustomerDossier>(*workspace); };
    struct Case {
        const char* name;
        std::function<QWidget*()> focused;
    };
    const Case cases[] = {
        {"her row", [&]() -> QWidget* {
             // Rows count from zero, so row 1 is cus-2, the same customer as in the name case.
             table()->setCurrentCell(1, 1);
             return table();
         }},
        {"her name", [&]() -> QWidget* { return named<QAbstractButton>("zelto-connected-customers-open-cus-2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.focused();
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_TRUE(until([&] { return file() != nullptr; }));
        ASSERT_TRUE(until([&] { return !file()->state().busy && file()->state().record; }));
        EXPECT_EQ(file()->state().record->documentId, QStringLiteral("cus-2"));
        file()->reject();
        // The file must be gone before the next case, or its wait for an open file would be met by
        // this one.
        ASSERT_TRUE(until([&] { return file() == nullptr; }));
    }
}

// The purchases read is answered last, after the quotes tab took the
// screen: its late answer shows nothing.
TEST_F(CustomersSectionTest, TabsSwitchedFastShowOnlyTheLastOne)
{
    registerOpen();
    addCustomers(1);
    directory.quotes["cus-1"] = {JsonValue(JsonValue::Object{{"documentId", "q-1"}, {"quote_number", 7},
                                                             {"total_cents", "150000"}, {"quote_status", "accepted"}})};
    customers();
    auto* open = named<QAbstractButton>("zelto-connected-customers-open-cus-1");
    ASSERT_NE(open, nullptr);
    open->click();
    auto* dossier = ScreenTest::openSheet<ZeltoConnectedCustomerDossier>(*workspace);
    ASSERT_NE(dossier, nullptr);
    ASSERT_TRUE(until([&] { return !dossier->state().busy; }));
    EXPECT_EQ(faultsOfCustomersSection(*dossier), "");

    // A copy taken before the route is overridden, to build the late answers from.
    const JsonValue record = *directory.findCustomer("cus-1");
    bool holding = true;
    // While holding is true, reads of this customer stay unanswered. Afterwards they get the
    // marked name and the orders page they asked for.
    operations.answer("GET", "/api/crm/customers/cus-1", [&](const FakeService::Request& request) {
        if (holding)
            return Reply::hold();
        JsonValue late = record;
        late.set("name", "Respuesta tardía");
        late.set("ordersMeta", JsonValue(JsonValue::Object{{"page", int64_t(request.queryValue("ordersPage")->toLongLong())}}));
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", late}}));
    });
    const int held = service.heldCount();
    dossier->selectTab(ZeltoConnectedCustomerDossier::Tab::purchases);
    // The count was taken before the tab changed, so its rise proves that the purchases read is
    // waiting at the service before quotes is chosen.
    ASSERT_TRUE(until([&] { return service.heldCount() > held; }));
    dossier->selectTab(ZeltoConnectedCustomerDossier::Tab::quotes);
    // The quotes tab has to finish loading although the purchases read is still held.
    ASSERT_TRUE(until([&] { return !dossier->state().busy; }));
    holding = false;
    JsonValue late = record;
    late.set("name", "Respuesta tardía");
    late.set("ordersMeta", JsonValue(JsonValue::Object{{"page", 1}}));
    // Releases the held read with a name no other answer carries, so any trace of it on screen can
    // be recognised.
    service.answerHeld(service.heldIndex("/api/crm/customers/cus-1"),
                       Reply::json(200, JsonValue(JsonValue::Object{{"data", late}})));
    // Lets the late answer be delivered first; without this the checks below could pass merely
    // because it had not arrived.
    ScreenTest::drain();
    EXPECT_EQ(dossier->state().section, ZeltoConnectedCustomerDossier::Tab::quotes);
    EXPECT_NE(dossier->state().record->name, QStringLiteral("Respuesta tardía"));
    auto* quotes = dossier->findChild<QTableWidget*>("zelto-connected-customer-dossier-quotes");
    ASSERT_TRUE(quotes && quotes->isVisible());
    EXPECT_EQ(quotes->item(0, 2)->text(), QStringLiteral("Aceptada"));
    EXPECT_EQ(faultsOfCustomersSection(*dossier), "");
}

TEST_F(CustomersSectionTest, TheOrderPanelsNewCustomerGoesOnTheOrder)
{
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    named<QAbstractButton>("zelto-connected-sale-customer")->click();
    QAbstractButton* create = nullptr;
    ASSERT_TRUE(until([&] {
        // The popover is a window of its own, so it is sought among the application's top-level
        // widgets, and again on each try until it is visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == "zelto-connected-sale-customer-popover")
                create = window->findChild<QAbstractButton*>("zelto-connected-sale-new-customer");
        return create != nullptr;
    }));
    create->click();
    ZeltoConnectedCustomerEditor* sheet = editor();
    ASSERT_NE(sheet, nullptr);
    ScreenTest::type(sheet->field("creditLimit"), "2500");
    saveNew(*sheet, "Zoe", "Luna");
    ASSERT_TRUE(until([&] { return !editor(); }));
    const auto chosen = open.salePanel().checkoutCustomer();
    // The new customer is put on the order without being picked from a list.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("Zoe Luna"));
    EXPECT_TRUE(chosen->creditEnabled);
    // The limit is typed in whole units and kept in cents: 2500 becomes 250000. Entering it is all
    // the test does to have credit enabled.
    EXPECT_EQ(chosen->creditLimitCents, 250000);
}

TEST_F(CustomersSectionTest, AnOperatorWhoMayNotManageCustomersIsNotOfferedANewOne)
{
    registerOpen("mesero");
    named<QAbstractButton>("zelto-connected-sale-customer")->click();
    QWidget* popover = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == "zelto-connected-sale-customer-popover")
                popover = window;
        return popover != nullptr;
    }));
    // The popover itself still opens for this role; only the button is absent.
    EXPECT_EQ(popover->findChild<QAbstractButton*>("zelto-connected-sale-new-customer"), nullptr);
    popover->close();
}

TEST_F(CustomersSectionTest, TheOnboardingTaskOpensTheEditorOnce)
{
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    open.startBusinessTask(Task::addCustomer);
    open.setSection(ZeltoSection::customers);
    ASSERT_TRUE(until([&] { return editor() != nullptr; }));
    // Opening the editor uses up the request, which is why coming back to the section does not
    // open it again.
    EXPECT_FALSE(open.state().createCustomerRequest);
    editor()->closeButton()->click();
    ASSERT_TRUE(until([&] { return !editor(); }));
    open.setSection(ZeltoSection::register_);
    open.setSection(ZeltoSection::customers);
    // Gives a second editor time to appear, so that finding none means something.
    ScreenTest::drain();
    EXPECT_EQ(editor(), nullptr);
}

}  // namespace

namespace {

// A customer's file leads to the account statement, where a cash payment
// on account is taken and its change shown.
TEST_F(CustomersSectionTest, ACustomersAccountTakesACashPaymentOnAccount)
{
    registerOpen();
    addCustomers(1);
    // Set up before the statement is opened, so the account is there when it is read.
    FakeServiceCredit credit{operations};
    credit.put("cus-1", {"Cliente N01", {{"ord-1", "F-1", 50000, 20000}}, 10000});
    customers();
    named<QAbstractButton>("zelto-connected-customers-open-cus-1")->click();
    auto* dossier = ScreenTest::openSheet<ZeltoConnectedCustomerDossier>(*workspace);
    ASSERT_NE(dossier, nullptr);
    named<QAbstractButton>("zelto-connected-customer-dossier-statement")->click();
    ZeltoConnectedCustomerCreditView* view = nullptr;
    // Waits for the statement itself and not just for the view, since the payment fields are used
    // right after.
    ASSERT_TRUE(until([&] {
        for (auto* found : dossier->findChildren<ZeltoConnectedCustomerCreditView*>())
            view = found;
        return view && view->model().state().statement && !view->model().state().busy;
    }));
    // The payment controls are looked up from the view's own window, not from the register's.
    QWidget& sheet = *view->window();
    EXPECT_EQ(faultsOfCustomersSection(sheet), "");
    // 350 paid out of 400 received leaves 50 in change, so the change label must be showing
    // afterwards.
    ScreenTest::type(ScreenTest::named(sheet, QStringLiteral("zelto-customer-credit-payment-amount")), "350");
    ScreenTest::type(ScreenTest::named(sheet, QStringLiteral("zelto-customer-credit-received")), "400");
    ScreenTest::named<QCheckBox>(sheet, QStringLiteral("zelto-customer-credit-confirmed"))->setChecked(true);
    ScreenTest::named<QAbstractButton>(sheet, QStringLiteral("zelto-customer-credit-pay"))->click();
    // A message alone is not enough: the model must also have stopped being busy before the
    // results are read.
    ASSERT_TRUE(until([&] { return view->model().state().message.has_value() && !view->model().state().busy; }));
    ScreenTest::drain();
    EXPECT_EQ(ScreenTest::named<QLabel>(sheet, QStringLiteral("zelto-customer-credit-message"))->text(), QStringLiteral("Abono aplicado en Quembino."));
    EXPECT_TRUE(ScreenTest::named(sheet, QStringLiteral("zelto-customer-credit-change"))->isVisible());
    EXPECT_EQ(ScreenTest::named<QLabel>(sheet, QStringLiteral("zelto-customer-credit-change"))->accessibleDescription(),
              QStringLiteral("Cambio entregado"));
    // One press of the button must reach the account as exactly one payment.
    EXPECT_EQ(credit.applied("cus-1"), 1);
    EXPECT_EQ(faultsOfCustomersSection(sheet), "");
}

}  // namespace
