/*
 * Drives the kiosk orders window through its widgets while a KioskDesk answers its requests,
 * product lookups and claims. A test arranges the desk, opens the view, clicks or types, and waits
 * on view->state() before it checks labels, buttons and what reached the callbacks. The desk can
 * hold chosen requests and release them later, which lets a test look at the window in the middle
 * of a load or a claim. Widgets are found by object name, so renaming one in the view breaks the
 * lookups here.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "connected/orders/kiosk/KioskDesk.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "support/LayoutCheck.h"
#include "support/WaitFor.h"

namespace {

using KioskOrdersView = ZeltoConnectedKioskOrdersView;

const ZeltoConnectedScope kOrdersViewScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};
// Repeats the tenant, branch and register ids of the scope, and its "42" is the operatorID given
// in inputs(). An order claimed by actor 42 on reg-1 therefore counts as this operator's own in
// the tests below.
const ZeltoConnectedOwner kOwner{{"42", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};

// The view is declared last so that it is destroyed first: its callbacks capture this and use the
// desk and the two vectors.
class KioskOrdersViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    KioskDesk desk;
    std::vector<ZeltoConnectedKioskCheckout> handedOff;
    std::vector<QString> viewed;
    std::unique_ptr<KioskOrdersView> view;

    // Without a folio the view starts on the first page of the list; with one it starts on that
    // order alone.
    KioskOrdersView::Inputs inputs(std::optional<QString> resume = std::nullopt)
    {
        KioskOrdersView::Inputs in;
        in.scope = kOrdersViewScope;
        in.operatorID = "42";
        in.request = [this](QString path, QByteArray body) { return desk.request(std::move(path), std::move(body)); };
        in.lookupProducts = [this] { return desk.products(); };
        // The coroutine captures nothing and returns a namespace constant, so it depends on no
        // object that could go away before it finishes. A test empties this callback to stand for
        // a register that cannot take orders.
        in.authorizeClaim = []() -> QCoro::Task<ZeltoConnectedOwner> { co_return kOwner; };
        in.claim = [this](QByteArray body) { return desk.claim(std::move(body), kOwner); };
        in.onCheckout = [this](const ZeltoConnectedKioskCheckout& checkout) { handedOff.push_back(checkout); };
        in.onViewOrder = [this](const QString& id) { viewed.push_back(id); };
        in.resumeFolio = std::move(resume);
        // The path is copied into the callback, which builds a new journal object over the same
        // folder whenever it is called.
        const QString journal = folder.path();
        in.journal = [journal] { return ZeltoConnectedKioskClaimJournal(journal); };
        return in;
    }

    void open(KioskOrdersView::Inputs in)
    {
        view = std::make_unique<KioskOrdersView>(std::move(in));
        view->show();
        // This passes at once if loading is already false, so it counts on the view having begun
        // its read by the time show() returns.
        waitFor([&] { return !view->state().loading; });
    }

    template <class T = QWidget>
    T* find(const QString& name) const
    {
        // Gives null when there is no such widget, which tests also use to check that a button is
        // absent.
        return view->findChild<T*>(name);
    }
    // A missing label reads as an empty string, and a hidden one still gives its text.
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // Picks the row by its widget's object name, and the change of current row is what makes the
    // view open the order. The folio has to be on the page being shown. The wait asks for a
    // detail, not for this folio's detail.
    void choose(const QString& folio)
    {
        auto* list = find<QListWidget>("zelto-connected-kiosk-list");
        for (int i = 0; i < list->count(); ++i)
            if (list->itemWidget(list->item(i))->objectName() == "zelto-connected-kiosk-order-" + folio)
                list->setCurrentRow(i);
        waitFor([&] { return view->state().detail.has_value(); });
    }
};

TEST_F(KioskOrdersViewTest, PagesOfThirty)
{
    // The desk starts with one order, K-000001, so adding 30 makes 31: 30 rows on page 1 and a
    // single one on page 2.
    desk.addOrders(30);
    open(inputs());
    EXPECT_EQ(view->state().rows.size(), 30u);
    EXPECT_EQ(text("zelto-connected-kiosk-page"), QString::fromUtf8("Página 1 de 2"));
    EXPECT_FALSE(find<QPushButton>("zelto-connected-kiosk-previous")->isEnabled());
    find<QPushButton>("zelto-connected-kiosk-next")->click();
    waitFor([&] { return !view->state().loading; });
    EXPECT_EQ(view->state().rows.size(), 1u);
    EXPECT_EQ(text("zelto-connected-kiosk-page"), QString::fromUtf8("Página 2 de 2"));
    EXPECT_FALSE(find<QPushButton>("zelto-connected-kiosk-next")->isEnabled());
    EXPECT_TRUE(LayoutCheck::faults(*view).isEmpty()) << LayoutCheck::faults(*view).join('\n').toStdString();

    // Thirty or fewer need no paging.
    desk.orders.resize(30);
    // Pressed while page 2 is showing, a page that the shortened list no longer has.
    find<QPushButton>("zelto-connected-kiosk-refresh")->click();
    waitFor([&] { return !view->state().loading; });
    EXPECT_FALSE(find<QWidget>("zelto-connected-kiosk-page")->isVisibleTo(view.get()));
}

// A screen reader says each order's row as it shows: its folio, its state
// and its total, which its row's widget draws over an item.
TEST_F(KioskOrdersViewTest, EachOrderRowIsSpokenAsShown)
{
    desk.addOrders(2);
    open(inputs());
    auto* list = find<QListWidget>("zelto-connected-kiosk-list");
    ASSERT_GE(list->count(), 2);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(list);
    // An assertion that stops the test, since both pointers are used in the loop. To accessibility
    // a list is a table with one column, hence cellAt(row, 0).
    ASSERT_TRUE(spoken && spoken->tableInterface());
    for (int row = 0; row < list->count(); ++row) {
        QStringList shown;
        // The labels come in the order the row holds them, so the spoken name must join the three
        // texts in that same order, with ", " between them.
        for (const QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>())
            shown << label->text();
        EXPECT_EQ(shown.size(), 3);
        EXPECT_EQ(spoken->tableInterface()->cellAt(row, 0)->text(QAccessible::Name), shown.join(QStringLiteral(", ")));
    }
}

TEST_F(KioskOrdersViewTest, AResumedFolioDropsTheHeldFirstPage)
{
    desk.addOrders(2);
    // Only paths ending in "/list" are held, so the lookup of the folio can finish while a read of
    // the first page is still waiting.
    desk.hold = [](const QString& path, const JsonValue&) { return path.endsWith("/list"); };
    view = std::make_unique<KioskOrdersView>(inputs(QString("K-000002")));
    view->show();
    waitFor([&] { return !view->state().loading; });
    ASSERT_EQ(view->state().rows.size(), 1u);
    EXPECT_EQ(view->state().rows[0].folio, "K-000002");
    EXPECT_EQ(find<QLineEdit>("zelto-connected-kiosk-folio")->text(), "K-000002");
    // Cleared before the release, so that a later request is not held again.
    desk.hold = {};
    desk.release();
    QTest::qWait(0);
    // The late reply has to be delivered before the checks. Without these waits they would pass
    // merely because it had not come yet.
    waitFor([&] { return desk.gate->isActive() == false; });
    QCoreApplication::processEvents();
    EXPECT_EQ(view->state().rows.size(), 1u) << "the page-1 reply that came late changed nothing";
    EXPECT_FALSE(view->state().pagination);
    EXPECT_TRUE(view->state().detail) << "the folio's order opens at once";
}

TEST_F(KioskOrdersViewTest, FolioSearch)
{
    open(inputs());
    auto* field = find<QLineEdit>("zelto-connected-kiosk-folio");
    auto* hint = find<QLabel>("zelto-connected-kiosk-invalid-folio");
    auto* search = find<QPushButton>("zelto-connected-kiosk-search");
    // Blanks alone are no search, so the button stays disabled.
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(search->isEnabled());
    field->clear();
    // "12" is text but not a folio: Return shows the hint and leaves the one listed row alone. The
    // next edit, here a Backspace, takes the hint away.
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(hint->isVisibleTo(view.get()));
    EXPECT_EQ(view->state().rows.size(), 1u) << "the list stays as it was";
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(hint->isVisibleTo(view.get()));

    field->clear();
    // Spaces are trimmed and letters raised, so "  k-000001 " is searched and shown as "K-000001".
    QTest::keyClicks(field, "  k-000001 ");
    // Counted after the typing and before Return, so the difference of one belongs to the search
    // alone.
    const size_t readsBefore = desk.paths.size();
    QTest::keyClick(field, Qt::Key_Return);
    waitFor([&] { return !view->state().loading; });
    EXPECT_EQ(field->text(), "K-000001");
    ASSERT_TRUE(view->state().detail);
    EXPECT_EQ(desk.paths.size(), readsBefore + 1) << "the found order opens without a second read: " << QStringList(desk.paths.begin(), desk.paths.end()).join(' ').toStdString();
    EXPECT_TRUE(find<QWidget>("zelto-connected-kiosk-order-K-000001"));

    field->clear();
    // A well-formed folio that the desk does not have empties the list, unlike the malformed "12",
    // which left it as it was.
    QTest::keyClicks(field, "K-999999");
    QTest::keyClick(field, Qt::Key_Return);
    waitFor([&] { return !view->state().loading; });
    EXPECT_TRUE(view->state().rows.empty());
    EXPECT_TRUE(view->findChild<QLabel*>() != nullptr);
}

TEST_F(KioskOrdersViewTest, ReserveAndChargeAfterConfirmation)
{
    open(inputs());
    choose("K-000001");
    // Product names arrive apart from the order's detail. The layout is checked once they are in,
    // with the final texts in place.
    waitFor([&] { return view->state().productNamesLoaded; });
    auto* charge = find<QPushButton>("zelto-connected-kiosk-start-checkout");
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->text(), "Reservar y cobrar");
    EXPECT_TRUE(LayoutCheck::faults(*view).isEmpty()) << LayoutCheck::faults(*view).join('\n').toStdString();

    // "Cancelar" reserves nothing.
    charge->click();
    // The click has returned with the box still open, so the view must show it without blocking.
    // It is found as a child of the window.
    auto* box = find<QMessageBox>("zelto-connected-kiosk-confirmation");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), QString::fromUtf8("El pedido K-000001 quedará reservado para tu operador y caja."));
    box->findChild<QPushButton*>("zelto-connected-kiosk-confirm-cancel")->click();
    // Lets queued events run first, so that a claim queued by the cancel button would have reached
    // the desk before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desk.claimBodies.empty());

    // While the claim is out, nothing else can start and the window stays.
    desk.hold = [](const QString& path, const JsonValue&) { return path.endsWith("/claim"); };
    find<QPushButton>("zelto-connected-kiosk-start-checkout")->click();
    box = find<QMessageBox>("zelto-connected-kiosk-confirmation");
    ASSERT_TRUE(box);
    box->findChild<QPushButton*>("zelto-connected-kiosk-confirm")->click();
    // The body is recorded when the claim reaches the desk, while its answer is still held. That
    // is the moment when reserving must be true.
    waitFor([&] { return !desk.claimBodies.empty(); });
    EXPECT_TRUE(view->state().reserving);
    EXPECT_FALSE(find<QWidget>("zelto-connected-kiosk-inbox")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("zelto-connected-kiosk-close")->isEnabled());
    // Escape ends in reject() on a QDialog, so calling it directly checks that the window refuses
    // to close while the claim has no answer.
    view->reject();
    EXPECT_TRUE(view->isVisible());
    desk.release();
    waitFor([&] { return !handedOff.empty(); });
    ASSERT_EQ(handedOff.size(), 1u);
    EXPECT_EQ(handedOff[0].items.size(), 2u);
    // One claim was applied in all, so the cancelled confirmation added none.
    EXPECT_EQ(desk.claimsApplied, 1);
    // Waited for apart from the hand-off, because the window may close after onCheckout has run.
    waitFor([&] { return !view->isVisible(); });
    EXPECT_EQ(view->result(), QDialog::Accepted);
}

TEST_F(KioskOrdersViewTest, NamesAreReadOnceAndMissingOnesSayProducto)
{
    // Takes one product out of the catalogue, so the second line of K-000001 has no name to show
    // and falls back to "Producto".
    desk.catalog.pop_back();
    desk.addOrders(1);
    open(inputs());
    choose("K-000001");
    waitFor([&] { return view->state().productNamesLoaded; });
    QStringList names;
    for (auto* label : view->findChildren<QLabel*>("zelto-connected-kiosk-line-name"))
        names << label->text();
    EXPECT_EQ(names, QStringList({QString::fromUtf8("Café"), "Producto"}));
    // A second order opens with the names already read, so the count of catalogue loads stays at
    // 1.
    choose("K-000002");
    EXPECT_EQ(desk.catalogLoads, 1);
}

TEST_F(KioskOrdersViewTest, ActionsForWhatTheOrderIs)
{
    // actorId is a number here and a string in the next two, so the expected buttons are reached
    // through both forms.
    const char* linkedElsewhere = R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":43,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})";
    const char* mineWithSale = R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":"42","registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})";
    const char* mine = R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":"42","registerDocumentId":"reg-1"}})";
    struct Case {
        const char* name;
        const char* changes;
        bool authorized;
        const char* charge;
        bool linked;
    };
    // The claim decides the button. Pending gives "Reservar y cobrar". Actor 42 on reg-1 matches
    // the inputs and gives "Abrir cobro", or "Abrir saldo de la venta" when a sale is linked.
    // Actor 43 leaves only the linked sale to look at.
    const Case cases[] = {
        {"pending", "{}", true, "Reservar y cobrar", false},
        {"mine", mine, true, "Abrir cobro", false},
        {"mine with a sale", mineWithSale, true, "Abrir saldo de la venta", false},
        {"pending, the register cannot take it", "{}", false, nullptr, false},
        {"another operator's with a sale", linkedElsewhere, true, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so changes from one case do not reach the next. The callbacks go
        // through this and see the new desk.
        desk = KioskDesk();
        const JsonValue changes = parseJson(std::string_view(c.changes));
        // Lays the case's fields over K-000001. An empty object leaves it pending.
        for (const auto& [key, value] : changes.object())
            desk.orders[0].set(key, value);
        auto in = inputs();
        if (!c.authorized)
            in.authorizeClaim = {};
        open(std::move(in));
        choose("K-000001");
        auto* charge = find<QPushButton>("zelto-connected-kiosk-start-checkout");
        // A missing button and a null expectation both become an empty string, so one comparison
        // covers presence and text.
        EXPECT_EQ(charge ? charge->text() : QString(), c.charge ? QString::fromUtf8(c.charge) : QString());
        EXPECT_EQ(find<QPushButton>("zelto-connected-kiosk-linked-sale") != nullptr, c.linked);
    }

    // The linked sale opens read-only once a fresh reading confirms it.
    find<QPushButton>("zelto-connected-kiosk-linked-sale")->click();
    // The view still open is that of the last case, so the case with a linked sale has to stay at
    // the end of the table.
    waitFor([&] { return !viewed.empty(); });
    EXPECT_EQ(viewed, std::vector<QString>{"ord-1"});
}

}  // namespace
