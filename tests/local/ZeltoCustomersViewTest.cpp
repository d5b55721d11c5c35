/*
 * Exercises the customers pane against a real demo store, together with the file and editor sheets
 * that open from it. A click on a row opens the customer's file, and from there the tests edit the
 * customer, use her in the order or open the receipt of a purchase. The two callbacks given to the
 * pane stand for the window: they record what they receive and whether the file was still open at
 * that moment, because the file has to close before the window acts. Saving goes through the
 * store, so results are checked both in its state and in the pane's list.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "local/ZeltoCustomerDetail.h"
#include "local/ZeltoCustomerEditor.h"
#include "local/ZeltoCustomersView.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

// Takes its arguments in the order of the aggregate's fields, so an absent e-mail before a given
// phone has to be written out as std::nullopt.
ZeltoCustomer customer(const char* id, const char* name, std::optional<QString> email = {},
                       std::optional<QString> phone = {}, std::optional<QString> whatsapp = {},
                       std::optional<QString> address = {})
{
    return ZeltoCustomer{QString::fromUtf8(id), QString::fromUtf8(name), email, phone, whatsapp, address};
}

TEST(ZeltoCustomersViewMatchTest, MatchesNameEmailAndPhoneJoinedBySpaces)
{
    const ZeltoCustomer rosa = customer("rosa", "Rosa Almaraz", QStringLiteral("rosa@correo.mx"),
                                        QStringLiteral("55 1234 5678"), QStringLiteral("55 9999 0000"),
                                        QStringLiteral("Calle Sur 12"));
    struct Case {
        const char* name;
        ZeltoCustomer customer;
        QString query;
        bool matches;
    };
    // Queries that straddle two fields pin the single space between them: ".mx 55 12" ends the
    // e-mail and begins the phone. Ana has neither, so her text is her name and two separators,
    // which "Ana  " still finds.
    const Case cases[] = {
        {"spaces only match everyone", rosa, QStringLiteral("  \n "), true},
        {"without the accent", ZeltoCustomer::general(), QStringLiteral("publico"), true},
        {"capitals", rosa, QStringLiteral("ALMARAZ"), true},
        {"across name and e-mail", rosa, QStringLiteral("Almaraz rosa@"), true},
        {"across e-mail and phone", rosa, QStringLiteral(".mx 55 12"), true},
        {"phone", rosa, QStringLiteral("1234"), true},
        {"WhatsApp is not searched", rosa, QStringLiteral("9999"), false},
        {"address is not searched", rosa, QStringLiteral("Calle Sur"), false},
        {"absent e-mail is empty text", customer("ana", "Ana"), QStringLiteral("Ana  "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.customer.matches(c.query), c.matches);
    }
}

class ZeltoCustomersViewTest : public Fixture {
protected:
    // Declared before the pane, which is built on it, so that the pane is destroyed first.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoCustomersView> pane;
    std::vector<ZeltoCustomer> used;
    std::vector<ZeltoSale> receipts;
    // Whether the pane still had its file open when the window was asked.
    std::vector<bool> dossierOpenAtCall;

    void SetUp() override
    {
        // The two customers added here follow those of business(), giving the rows the tests count
        // on: 0 the general public, 1 Rosa, 2 Eduardo with only a WhatsApp, 3 Mariana with an
        // e-mail and a phone.
        ZeltoDemoState state = business();
        state.customers.push_back(customer("lalo", "Eduardo Núñez", std::nullopt, std::nullopt,
                                           QStringLiteral("55 4444 3333")));
        state.customers.push_back(customer("mari", "Mariana Paz", QStringLiteral("mari@paz.mx"),
                                           QStringLiteral("55 1111 2222")));
        store = openDemo(state);
        pane = std::make_unique<ZeltoCustomersView>(
            *store,
            [this](const ZeltoCustomer& c) {
                // Looked up inside the callback, since by the time the test checks anything the
                // file would be closed in either order of events.
                dossierOpenAtCall.push_back(openSheet<ZeltoCustomerDetail>(*pane) != nullptr);
                used.push_back(c);
            },
            [this](const ZeltoSale& sale) {
                dossierOpenAtCall.push_back(openSheet<ZeltoCustomerDetail>(*pane) != nullptr);
                receipts.push_back(sale);
            });
        pane->resize(900, 600);
        pane->show();
        drain();
    }

    QTableWidget* table() const { return named<QTableWidget>(*pane, QStringLiteral("zelto-customers-table")); }
    QStringList listedNames() const
    {
        QStringList names;
        // Read from the pane's own list and not from the table cells, so it also works while the
        // table is hidden.
        for (const ZeltoCustomer& c : pane->listed())
            names << c.name;
        return names;
    }
    void search(const QString& text) const
    {
        type(named<QLineEdit>(*pane, QStringLiteral("zelto-local-customers-search")), text);
        drain();
    }
    void openFile(int row) const
    {
        // Item views take mouse events on their viewport, and visualItemRect gives its rectangle
        // in viewport coordinates, so the two belong together. The row counts within the current
        // search results: after a search with one match, that customer is row 0.
        const QRect cell = table()->visualItemRect(table()->item(row, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
        drain();
    }
    // The root decides which editor is found: a new customer's opens from the pane, an existing
    // customer's from her file.
    ZeltoCustomerEditor* editor(const QObject& root) const { return openSheet<ZeltoCustomerEditor>(root); }
    void fill(ZeltoCustomerEditor* sheet, const char* field, const QString& text) const
    {
        // The text replaces what the field held: typing "Mar Paz" over "Mariana Paz" must leave
        // just "Mar Paz".
        type(named<QLineEdit>(*sheet, QString::fromUtf8(field)), text);
    }
    void saveEditor(ZeltoCustomerEditor* sheet) const
    {
        // Pending events are run after the click so that a sheet that closes is gone, and the one
        // that follows is open, before the test looks for either.
        named<QPushButton>(*sheet, QStringLiteral("zelto-save-customer"))->click();
        drain();
    }
};

TEST_F(ZeltoCustomersViewTest, ListsAndSearchesTheStoresCustomers)
{
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Público general"), QStringLiteral("Rosa Almaraz"),
                                          QStringLiteral("Eduardo Núñez"), QStringLiteral("Mariana Paz")}));
    EXPECT_EQ(table()->item(2, 1)->text(), QStringLiteral("—"));
    // WhatsApp stands in for a missing phone; a customer with neither shows a dash.
    EXPECT_EQ(table()->item(2, 2)->text(), QStringLiteral("55 4444 3333"));
    EXPECT_EQ(table()->item(1, 2)->text(), QStringLiteral("—"));
    EXPECT_EQ(table()->item(3, 1)->text(), QStringLiteral("mari@paz.mx"));
    EXPECT_EQ(table()->item(3, 0)->toolTip(), QStringLiteral("Abrir ficha de Mariana Paz"));

    // Typed without capital or accent, yet it has to find "Núñez".
    search(QStringLiteral("nunez"));
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Eduardo Núñez")});
    // These digits occur only in Eduardo's WhatsApp, which the table shows but the search leaves
    // out, so the list comes up empty.
    search(QStringLiteral("4444"));
    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_FALSE(shown(table(), *pane));
    // The message is recognised by its text among the pane's labels, and it must be visible as
    // well, since a hidden label with the same text would prove nothing.
    bool emptyShown = false;
    for (QLabel* label : pane->findChildren<QLabel*>())
        emptyShown |= label->text() == QStringLiteral("Sin clientes") && label->isVisible();
    EXPECT_TRUE(emptyShown);
}

TEST_F(ZeltoCustomersViewTest, NewCustomerIsListedAndItsFileOpensWhenTheEditorCloses)
{
    // A query that the new customer will not match, so that saving has something to clear.
    search(QStringLiteral("rosa"));
    named<QPushButton>(*pane, QStringLiteral("zelto-new-customer"))->click();
    drain();
    ZeltoCustomerEditor* sheet = editor(*pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Nuevo cliente"));

    // A refusal stays in the editor with what was typed.
    fill(sheet, "zelto-customer-name", QStringLiteral("Óscar Gil"));
    fill(sheet, "zelto-customer-email", QStringLiteral("oscar@"));
    // Counted before the refused attempt, so that one figure serves both checks: unchanged after
    // the refusal, one more after the save that succeeds.
    const size_t customersBefore = store->state().customers.size();
    saveEditor(sheet);
    // The same pointer shows that the editor stayed open and was not replaced by a fresh one,
    // which would have lost the typed text.
    EXPECT_EQ(editor(*pane), sheet);
    auto* error = named<QLabel>(*sheet, QStringLiteral("zelto-customer-error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Revisa la dirección de correo."));
    EXPECT_EQ(store->state().customers.size(), customersBefore);
    EXPECT_EQ(named<QLineEdit>(*sheet, QStringLiteral("zelto-customer-name"))->text(), QStringLiteral("Óscar Gil"));

    // Only the e-mail is corrected; the name kept from the refused attempt is what gets saved.
    fill(sheet, "zelto-customer-email", QStringLiteral("oscar@gil.mx"));
    saveEditor(sheet);
    EXPECT_EQ(editor(*pane), nullptr);
    ASSERT_EQ(store->state().customers.size(), customersBefore + 1);
    EXPECT_EQ(store->state().customers.back().name, QStringLiteral("Óscar Gil"));
    // The query did not match the new customer, so it was emptied.
    EXPECT_EQ(pane->query(), QString());
    EXPECT_TRUE(named<QLineEdit>(*pane, QStringLiteral("zelto-local-customers-search"))->text().isEmpty());
    EXPECT_TRUE(listedNames().contains(QStringLiteral("Óscar Gil")));
    ZeltoCustomerDetail* file = openSheet<ZeltoCustomerDetail>(*pane);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->customer(), store->state().customers.back());
    EXPECT_EQ(file->objectName(), QStringLiteral("zelto-local-customer-dossier"));
}

TEST_F(ZeltoCustomersViewTest, UsingTheCustomerHappensOnlyAfterTheFileHasClosed)
{
    openFile(0);
    ZeltoCustomerDetail* file = openSheet<ZeltoCustomerDetail>(*pane);
    ASSERT_NE(file, nullptr);
    // The general public customer cannot be edited.
    EXPECT_FALSE(shown(named<QPushButton>(*file, QStringLiteral("zelto-edit-customer")), *file));
    button(*file, QStringLiteral("Usar en la orden"))->click();
    drain();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], ZeltoCustomer::general());
    // A single false says two things: the window was called once, and no file was open at that
    // moment.
    EXPECT_EQ(dossierOpenAtCall, std::vector<bool>{false});

    // Closing the file hands nothing to the window.
    openFile(1);
    button(*openSheet<ZeltoCustomerDetail>(*pane), QStringLiteral("Cerrar"))->click();
    drain();
    EXPECT_EQ(used.size(), 1u);
    EXPECT_TRUE(receipts.empty());
}

// "Guardar y seleccionar" in Clientes does what it says: the customer
// created or edited there is the sale in progress's customer from then on,
// with the details just saved, whether or not her file is then used.
TEST_F(ZeltoCustomersViewTest, SavingACustomerInClientesChoosesHerForTheOrder)
{
    // The order starts out with Rosa, so finding Óscar or Mariana in it later can come only from
    // the saves below.
    store->selectCustomer(store->state().customers[1]);

    named<QPushButton>(*pane, QStringLiteral("zelto-new-customer"))->click();
    drain();
    EXPECT_EQ(named<QPushButton>(*editor(*pane), QStringLiteral("zelto-save-customer"))->text(),
              QStringLiteral("Guardar y seleccionar"));
    fill(editor(*pane), "zelto-customer-name", QStringLiteral("Óscar Gil"));
    saveEditor(editor(*pane));
    // The file is closed without pressing "Usar en la orden", which leaves the save as the only
    // step that can have changed the order's customer.
    button(*openSheet<ZeltoCustomerDetail>(*pane), QStringLiteral("Cerrar"))->click();
    drain();
    EXPECT_EQ(store->state().order.customer.name, QStringLiteral("Óscar Gil")) << "a new customer";

    search(QStringLiteral("mariana"));
    openFile(0);
    ZeltoCustomerDetail* file = openSheet<ZeltoCustomerDetail>(*pane);
    named<QPushButton>(*file, QStringLiteral("zelto-edit-customer"))->click();
    drain();
    // The editor belongs to the file here, not to the pane. The phone changes from "55 1111 2222",
    // so the order must take the saved details and not those she had when the file was opened.
    fill(editor(*file), "zelto-customer-phone", QStringLiteral("55 2222 3333"));
    saveEditor(editor(*file));
    button(*file, QStringLiteral("Cerrar"))->click();
    drain();
    EXPECT_EQ(store->state().order.customer.name, QStringLiteral("Mariana Paz")) << "an edited one";
    EXPECT_EQ(store->state().order.customer.phone, QStringLiteral("55 2222 3333"));
    EXPECT_TRUE(used.empty()) << "the pane stays where it is";
}

TEST_F(ZeltoCustomersViewTest, ReceiptOfAPurchaseOpensAfterTheFileHasClosed)
{
    store->selectCustomer(store->state().customers[1]);
    store->add(QStringLiteral("cafe"), 1);
    // Paid in cash with exactly the order's total. The sale belongs to Rosa, selected above, so it
    // appears among the purchases in her file at row 1.
    const ZeltoSale sale = store->complete(store->state().order, cash(ZeltoTotals(store->state().order).totalCents()));
    openFile(1);
    ZeltoCustomerDetail* file = openSheet<ZeltoCustomerDetail>(*pane);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->purchases().size(), 1u);
    // Searched without an object name, which works as long as the purchases table is the first
    // table found in the file.
    auto* purchases = file->findChild<QTableWidget*>();
    EXPECT_EQ(purchases->item(0, 0)->text(), sale.order.folio());
    EXPECT_EQ(purchases->item(0, 0)->toolTip(), QStringLiteral("Abre el comprobante guardado"));
    QTest::mouseClick(purchases->viewport(), Qt::LeftButton, {}, purchases->visualItemRect(purchases->item(0, 0)).center());
    drain();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0], sale);
    EXPECT_EQ(dossierOpenAtCall, std::vector<bool>{false});
    EXPECT_EQ(openSheet<ZeltoCustomerDetail>(*pane), nullptr);
}

TEST_F(ZeltoCustomersViewTest, EditingFromTheFileRedrawsItAndEmptiesAQueryItNoLongerMatches)
{
    search(QStringLiteral("mariana"));
    openFile(0);
    ZeltoCustomerDetail* file = openSheet<ZeltoCustomerDetail>(*pane);
    ASSERT_NE(file, nullptr);
    named<QPushButton>(*file, QStringLiteral("zelto-edit-customer"))->click();
    drain();
    ZeltoCustomerEditor* sheet = editor(*file);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Editar cliente"));
    EXPECT_EQ(named<QLineEdit>(*sheet, QStringLiteral("zelto-customer-email"))->text(), QStringLiteral("mari@paz.mx"));
    fill(sheet, "zelto-customer-name", QStringLiteral("Mar Paz"));
    saveEditor(sheet);
    EXPECT_EQ(editor(*file), nullptr);
    // The same file must survive the edit and show the new name; closing it and opening another
    // would give a different object.
    EXPECT_EQ(openSheet<ZeltoCustomerDetail>(*pane), file);
    EXPECT_EQ(file->customer().name, QStringLiteral("Mar Paz"));
    EXPECT_EQ(file->customer().id, QStringLiteral("mari"));
    EXPECT_EQ(pane->query(), QString());
    EXPECT_TRUE(listedNames().contains(QStringLiteral("Mar Paz")));
}

}  // namespace
