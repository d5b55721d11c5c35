/*
 * Drives the customers list through its widgets and checks its state, its table and the requests
 * it sends. Given an account from admin(), the view reads the directory; without one it falls back
 * to the search function handed to it, which the fixture counts. Tests seed the directory or
 * script its answers first, show the view, and wait for loading to end before reading rows. From a
 * row the path goes on to the dossier and its editor, whose confirmed save comes back as a reload
 * of the list.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "connected/directory/DirectoryTestFixture.h"
#include "connected/directory/screen/ZeltoConnectedCustomerDossier.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "domain/ZeltoMoney.h"
#include "ui/ScreenTestSupport.h"

// The customers list on its own, over the loopback service's directory.

namespace {

using View = ZeltoConnectedCustomersView;
using Customer = ZeltoConnectedCheckoutCustomer;
using Reply = FakeService::Reply;

// Keeps the count and the last text of fallback searches, so a test can tell which source filled
// the list.
class CustomersViewTest : public DirectoryTest {
protected:
    // The owner's plain search, counted.
    View::Search search()
    {
        // The coroutine awaits nothing, so it finishes within the call. It captures the fixture by
        // pointer, which is valid because each view is a local of the test body and goes first.
        return [this](QString query) -> QCoro::Task<std::vector<Customer>> {
            ++searches;
            lastSearch = query;
            co_return std::vector<Customer>{{"r-1", "Mostrador", false, 0, 0}};
        };
    }
    // Returns false after 20 seconds instead of failing by itself, so callers wrap it in
    // ASSERT_TRUE. If nothing is loading it returns at once.
    bool settled(const View& view) { return QTest::qWaitFor([&] { return !view.state().loading; }, 20000); }

    int searches = 0;
    QString lastSearch;
};

// Available credit is limit minus balance, floored at zero, and needs a limit: 1000 less 1500
// shows as zero, while a balance of 150 with no limit shows a dash.
TEST_F(CustomersViewTest, CreditColumnsShowWhatTheCustomerCanUse)
{
    const auto a = admin();
    const auto with = [](const char* id, JsonValue::Object credit) {
        return FakeServiceDirectory::customer(id, "Ana", id, std::move(credit));
    };
    // The last customer has an empty email, so the contact column must pass over it and show the
    // phone.
    directory->customers = {with("c-1", {}), with("c-2", {{"credit_balance", 150}}),
                            with("c-3", {{"credit_limit", 1000}, {"credit_balance", 1500}}),
                            with("c-4", {{"email", ""}, {"phone", "55 1234"}})};
    View view(search(), a, std::nullopt, std::nullopt);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(settled(view));
    auto* table = view.findChild<QTableWidget*>("zelto-connected-customers-table");
    ASSERT_TRUE(table && table->isVisible());
    struct Row {
        const char* contact;
        QString balance;
        QString available;
    };
    // Expected rows follow the order in which the customers were seeded.
    const Row rows[] = {{"—", "—", "—"},
                        {"—", ZeltoMoney::formatted(150), "—"},
                        {"—", ZeltoMoney::formatted(1500), ZeltoMoney::formatted(0)},
                        {"55 1234", "—", "—"}};
    // Reads the table as a screen reader would, through its accessible interface rather than
    // through the items.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(spoken && spoken->tableInterface());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // The name, a button drawn over its cell, is what the cell says.
        auto* name = qobject_cast<QAbstractButton*>(table->cellWidget(row, 0));
        ASSERT_TRUE(name);
        EXPECT_EQ(spoken->tableInterface()->cellAt(row, 0)->text(QAccessible::Name), name->text());
        EXPECT_EQ(table->item(row, 1)->text(), QString::fromUtf8(rows[row].contact));
        EXPECT_EQ(table->item(row, 2)->text(), rows[row].balance);
        EXPECT_EQ(table->item(row, 3)->text(), rows[row].available);
    }
    EXPECT_EQ(searches, 0) << "the directory answered";
}

// With no account the list still works as a plain one, but offers neither a sheet nor a button to
// create a customer.
TEST_F(CustomersViewTest, WithoutADirectoryNothingOpensAndTheRequestIsConsumed)
{
    bool request = true;
    // The create request is a getter and setter over a local flag that starts true. The view must
    // set it to false even though it opens nothing, or the request would stay pending for its
    // owner.
    View view(search(), std::nullopt, View::CreateRequest{[&] { return request; }, [&](bool value) { request = value; }},
              std::nullopt);
    view.show();
    ASSERT_TRUE(settled(view));
    EXPECT_FALSE(request);
    EXPECT_EQ(view.sheet(), nullptr);
    EXPECT_EQ(view.findChild<QAbstractButton*>("zelto-connected-customers-new"), nullptr);
    // Exactly one call: the fallback search filled the list, and showing the view did not repeat
    // it.
    EXPECT_EQ(searches, 1);
    auto* table = view.findChild<QTableWidget*>("zelto-connected-customers-table");
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Mostrador")) << "a plain name, nothing to open";
    EXPECT_EQ(traffic(), 0);
}

// A search submitted while a page loads takes the screen; the page's late
// answer changes nothing.
TEST_F(CustomersViewTest, ALateAnswerOfAnEarlierRequestIsDropped)
{
    const auto a = admin();
    directory->customers = {FakeServiceDirectory::customer("c-1", "Ana", "Ruiz"),
                            FakeServiceDirectory::customer("c-2", "Luis", "Paz")};
    bool hold = true;
    // A request without search text is held, while one with text is answered at once with c-2, so
    // the later request finishes first.
    operations.answer("GET", "/api/crm/customers", [&](const FakeService::Request& request) {
        if (hold && request.queryValue("q") == QString())
            return Reply::hold();
        return Reply::json(200, JsonValue(JsonValue::Object{
                                    {"data", JsonValue(JsonValue::Array{*directory->findCustomer("c-2")})}}));
    });
    View view(search(), a, std::nullopt, std::nullopt);
    view.show();
    // The first page must have reached the service before the search is typed; otherwise there
    // would be no earlier answer left to arrive late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 20000));
    EXPECT_TRUE(view.state().loading);
    ScreenTest::type(view.findChild<QLineEdit*>("zelto-connected-customers-search"), "Luis");
    // Emitting the signal submits the search without a key event.
    view.findChild<QLineEdit*>("zelto-connected-customers-search")->returnPressed();
    ASSERT_TRUE(settled(view));
    // Stops the test here if the list is empty, since front() is called on it below.
    ASSERT_EQ(view.state().customers.size(), 1u);
    // Now the first request gets its answer, carrying c-1. Were it applied, the front row would
    // change from c-2 to c-1.
    service.answerHeld(service.heldIndex("/api/crm/customers"),
                       Reply::json(200, JsonValue(JsonValue::Object{
                                            {"data", JsonValue(JsonValue::Array{*directory->findCustomer("c-1")})}})));
    // Lets the late answer be processed before the checks; without this they could pass merely
    // because it had not arrived yet.
    ScreenTest::drain();
    EXPECT_EQ(view.state().customers.front().id, "c-2");
    EXPECT_EQ(view.state().request.query, "Luis");
    EXPECT_FALSE(view.state().loading);
}

// A confirmed edit in the customer's file shows at once, tells the list
// once, and reads the tab on screen again.
TEST_F(CustomersViewTest, AnEditInTheFileReloadsTheList)
{
    const auto a = admin();
    directory->customers = {FakeServiceDirectory::customer("c-1", "Ana", "Ruiz")};
    View view(search(), a, std::nullopt, std::nullopt);
    view.show();
    ASSERT_TRUE(settled(view));
    // The object name of each open button ends in the customer's id.
    view.findChild<QAbstractButton*>("zelto-connected-customers-open-c-1")->click();
    auto* dossier = qobject_cast<ZeltoConnectedCustomerDossier*>(view.sheet());
    ASSERT_NE(dossier, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dossier->state().busy; }, 20000));
    // Counts only GET requests, so that a save written to the same path is not taken for a read.
    const auto reads = [this] {
        int gets = 0;
        for (const FakeService::Request& request : service.requests("/api/crm/customers/c-1"))
            gets += request.method == "GET";
        return gets;
    };
    // Both starting counts are taken after the dossier's first load has ended, so that load does
    // not enter the differences checked below.
    const int before = reads();
    const int lists = service.count("/api/crm/customers");
    dossier->editButton()->click();
    auto* editor = ScreenTest::openSheet<ZeltoConnectedCustomerEditor>(*dossier);
    ASSERT_NE(editor, nullptr);
    ScreenTest::type(editor->field("lastName"), "Ruiz Paz");
    editor->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }, 20000));
    // The dossier and the list reload separately, so both must be idle before either count is
    // final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dossier->state().busy && !view.state().loading; }, 20000));
    // The dossier's own record holds the new last name, not just the editor's field.
    EXPECT_EQ(dossier->state().record->lastName, QString("Ruiz Paz"));
    EXPECT_EQ(service.count("/api/crm/customers"), lists + 1) << "the list reloaded once";
    // The save's read-back, then the dossier's own new read.
    EXPECT_EQ(reads(), before + 2);
}

}  // namespace
