/*
 * Works the quotes tab through its widgets, found by object name, and checks the outcome in the
 * view, its model and the fake service. A test builds the tab with `window`, lets the first
 * listing finish with `listed`, and then clicks, selects rows or confirms. Two kinds of time are
 * involved: delays in the program run on the fake clock and pass only when a test advances it,
 * while answers arrive through the event loop, which the helpers run until a condition holds.
 * Layout checks are repeated where the screen changes shape.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/quotes/QuotesModelFixture.h"
#include "connected/quotes/screen/ZeltoConnectedQuoteForm.h"
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "domain/ZeltoMoney.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "support/LayoutCheck.h"

using namespace std::chrono_literals;
using View = ZeltoConnectedQuotesView;

// The quotes tab as the sales section builds it, in a window of the
// smallest size the program is made for, over the real account.
class QuotesViewTest : public QuotesModelTest {
protected:
    // Builds and shows the tab and points `view` at it. The returned frame owns the view, so a
    // test must keep the frame for as long as it uses `view` or the helpers that go through it.
    std::unique_ptr<QWidget> window(std::vector<ZeltoConnectedQuoteItem> items = cart(), bool composeOnEntry = false)
    {
        auto frame = std::make_unique<QWidget>();
        frame->resize(1024, 700);
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        View::Inputs in;
        in.transport = &*transport;
        in.scope = scope();
        in.currency = QStringLiteral("MXN");
        in.timeZone = QStringLiteral("America/Mexico_City");
        in.cart = std::move(items);
        // `items` has been moved from by now, so the test for emptiness looks at `in.cart`. An
        // empty cart gets no cart id.
        if (!in.cart.empty())
            in.cartID = cartID;
        in.initialNotes = QStringLiteral("Entrega en sucursal");
        in.composeOnEntry = composeOnEntry;
        in.validityDays = []() -> QCoro::Task<int64_t> { co_return 30; };
        in.onOpenOrder = [this](const QString& id) { opened.append(id); };
        in.clock = &clock;
        in.journal = [this] { return journal(); };
        view = new View(std::move(in), frame.get());
        layout->addWidget(view);
        frame->show();
        return frame;
    }
    // The 170 ms wait passed and the listing answered.
    void listed()
    {
        // The clock has to move first: the listing waits on fake time, and running the event loop
        // alone would not start it. A failed assertion here ends only this helper, and the calling
        // test goes on.
        clock.advance(View::kDebounce);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->listing(); }, 20000));
    }
    template <typename T = QWidget>
    T* find(const char* name, QWidget* in = nullptr) const
    {
        // Searches the view unless another root is given; a form opened as a sheet is passed
        // explicitly. The result is null when no descendant has that name and type.
        return (in ? in : static_cast<QWidget*>(view))->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const
    {
        // False both for a widget that does not exist and for one that is hidden. Visibility also
        // depends on the parents, so it means something only once the frame is shown.
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    void click(const char* name, QWidget* in = nullptr)
    {
        auto* button = find<QAbstractButton>(name, in);
        ASSERT_TRUE(button) << name;
        // Checked before the click because a disabled button ignores the mouse; the test would
        // otherwise fail later, far from the cause.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The quote of the page's row selected and its detail read.
    void selectRow(int row)
    {
        auto* table = find<QTableView>("zelto-connected-quotes-list");
        table->selectRow(row);
        // A selected row is not enough: the detail is read afterwards, and the buttons and menu
        // that tests look at depend on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->active().has_value() && !view->reading(); }, 20000));
    }
    QAction* menuAction(const char* name) const
    {
        auto* more = find<QToolButton>("zelto-connected-quote-more");
        // Null when the button, its menu or the action is missing, so a test can take null as "not
        // offered".
        return more && more->menu() ? more->menu()->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    void confirm()
    {
        // Waits for the confirmation to open, presses its confirm button and then waits until the
        // view is no longer busy. The action that asks for the confirmation must be triggered
        // before this is called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->confirmation() != nullptr; }, 5000));
        view->confirmation()->findChild<QPushButton*>("zelto-connected-quote-decision-confirm")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->busy(); }, 20000));
    }

    // Not owned here; it dangles once the frame from `window` is destroyed.
    View* view = nullptr;
    QStringList opened;
};

TEST_F(QuotesViewTest, CreatesTheOrdersQuoteByClicks)
{
    auto frame = window();
    listed();
    EXPECT_TRUE(shown("zelto-connected-quotes-list") || view->answer()->data.empty());
    EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());

    click("zelto-connected-quote-create");
    auto* form = qobject_cast<ZeltoConnectedQuoteForm*>(view->sheet());
    ASSERT_TRUE(form);
    EXPECT_EQ(LayoutCheck::faults(*form), QStringList());
    auto* submit = find<QPushButton>("zelto-connected-quote-submit", form);
    EXPECT_EQ(submit->text(), "Revisar importes");
    // The same button serves two steps: the first press has the amounts reviewed, and only then
    // does its text change and a second press create the quote.
    click("zelto-connected-quote-submit", form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->reviewed().has_value(); }, 20000)) << form->failure().value_or("").toStdString();
    EXPECT_TRUE(find("zelto-connected-quote-total", form)->isVisible());
    EXPECT_EQ(find<QLabel>("zelto-connected-quote-total", form)->text(), ZeltoMoney::formatted(kTotal));
    EXPECT_EQ(submit->text(), "Crear cotización");
    EXPECT_EQ(LayoutCheck::faults(*form), QStringList());
    // The form may be deleted when it closes. The QPointer then becomes null, so the wait below
    // can ask about the sheet without touching a dead object.
    const QPointer<QDialog> sheet = form;
    click("zelto-connected-quote-submit", form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->state().message.has_value(); }, 20000));
    // Advances the clock once more, so that a listing waiting since the creation can run and the
    // new quote can become the active one.
    listed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->active().has_value(); }, 20000));

    EXPECT_EQ(find<QLabel>("zelto-connected-quotes-message")->text(), "✓ Cotización guardada en Quembino.");
    ASSERT_EQ(quotes->created(), 1);
    EXPECT_EQ(view->active()->id, quotes->quotes().front().id);
    EXPECT_EQ(view->answer()->data.size(), 1u);
    EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());
}

TEST_F(QuotesViewTest, TheFormRefusesAValidityOutOfFormatAndProposesTheBranchDefault)
{
    // 30 days on 31 January 2025 in Mexico City.
    clock.setNow(QDateTime(QDate(2025, 1, 31), QTime(18, 0), QTimeZone::utc()));
    auto frame = window();
    listed();
    click("zelto-connected-quote-create");
    auto* form = qobject_cast<ZeltoConnectedQuoteForm*>(view->sheet());
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->expiry().isEmpty(); }, 5000));
    // 18:00 UTC is noon in Mexico City, so the day is still 31 January. Thirty days on: 28
    // February is day 28, 1 March day 29 and 2 March day 30.
    EXPECT_EQ(form->expiry(), "2025-03-02");
    EXPECT_TRUE(find<QCheckBox>("zelto-connected-quote-expiry-switch", form)->isChecked());

    // An edit form opened on a quote whose validity is no day.
    ZeltoConnectedQuoteForm::Inputs in;
    in.title = "Cotización";
    in.expiry = "2025-3-1";
    int updates = 0;
    // Stands in for the write and only counts its calls; a count of 0 shows that the form stopped
    // at its own check.
    in.update = [&](QString, std::optional<QString>, QString) -> QCoro::Task<> {
        ++updates;
        co_return;
    };
    in.format = [](int64_t cents) { return ZeltoMoney::formatted(cents); };
    in.timeZone = QTimeZone("America/Mexico_City");
    ZeltoConnectedQuoteForm edit(std::move(in), clock);
    edit.show();
    EXPECT_FALSE(find("zelto-connected-quote-customer", &edit)) << "no customer row in edit mode";
    // The refusal is complete when this call returns: the message is there and the form is not
    // busy, with no clock or event loop involved.
    edit.submit();
    EXPECT_EQ(edit.failure(), "Usa el formato AAAA-MM-DD para la vigencia.");
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(edit.busy());
    // A blank title keeps the main button off.
    find<QLineEdit>("zelto-connected-quote-title", &edit)->setText("   ");
    EXPECT_FALSE(find<QPushButton>("zelto-connected-quote-submit", &edit)->isEnabled());
}

TEST_F(QuotesViewTest, StaleListingsAreDroppedAndThePageIsClamped)
{
    for (int i = 0; i < 60; ++i)
        quotes->add(QStringLiteral("Cotización %1").arg(i), 1000 + i);
    auto frame = window();
    listed();
    // A page size from 20 to 29 fits both counts in this test: 60 quotes fill three pages, and the
    // 30 left later fill two.
    EXPECT_EQ(view->pageCount(), 3);
    EXPECT_EQ(find<QLabel>("zelto-connected-quotes-page")->text(), "Página 1 de 3");
    click("zelto-connected-quotes-next");
    EXPECT_FALSE(find("zelto-connected-quotes-next")->isEnabled()) << "one listing at a time";
    // The next click needs this: the button stays off until the listing is done, and `click`
    // asserts that it is enabled.
    listed();
    EXPECT_EQ(view->page(), 2);
    click("zelto-connected-quotes-next");
    listed();
    EXPECT_EQ(view->page(), 3);

    // A search typed while a listing waits: only the newer one is shown.
    service.clearLog();
    for (const QString& typed : {QStringLiteral("C"), QStringLiteral("Cotiz"), QStringLiteral("Cotización 5")})
        find<QLineEdit>("zelto-connected-quotes-search")->setText(typed);
    // Typing returns to page 1 at once, before any listing has gone out.
    EXPECT_EQ(view->page(), 1);
    listed();
    EXPECT_EQ(service.count("/api/sales/quotes"), 1) << "the keystrokes within 170 ms made one listing";
    // The titles run from 0 to 59, so the ones that qualify are 5 and 50 to 59.
    for (const auto& quote : view->answer()->data)
        EXPECT_TRUE(quote.title.startsWith("Cotización 5"));

    // Fewer pages than the page shown: the last one is listed instead.
    find<QLineEdit>("zelto-connected-quotes-search")->clear();
    listed();
    click("zelto-connected-quotes-next");
    listed();
    click("zelto-connected-quotes-next");
    listed();
    ASSERT_EQ(view->page(), 3);
    // Removes quotes behind the view's back while it shows page 3, which no longer exists once 30
    // are left.
    while (quotes->quotes().size() > 30)
        quotes->erase(quotes->quotes().front().id);
    click("zelto-connected-quotes-refresh");
    clock.advance(View::kDebounce);
    // Waits for the page number and not for the end of one listing, since the answer for page 3 is
    // what sends the view back to page 2. The `listed` call after it lets that page's own listing
    // finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page() == 2; }, 20000));
    listed();
    EXPECT_EQ(view->page(), 2);
    EXPECT_EQ(find<QLabel>("zelto-connected-quotes-page")->text(), "Página 2 de 2");
}

TEST_F(QuotesViewTest, TheActionsFollowTheStatus)
{
    struct Case {
        const char* status;
        bool linked;
        bool send, more, edit, convert, reject, remove;
    };
    // `more` is true exactly where at least one of the four actions after it is. A status the
    // program does not know offers nothing, and a linked draft keeps only the send.
    const Case cases[] = {
        {"draft", false, true, true, true, true, true, true},
        {"sent", false, true, true, false, true, true, true},
        {"accepted", false, true, true, false, true, false, false},
        {"rejected", false, false, true, false, false, false, true},
        {"expired", false, false, true, false, false, false, true},
        {"whatever", false, false, false, false, false, false, false},
        {"draft", true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.linked ? ", linked" : ""));
        // Starts each row with an empty service, so row 0 is the quote added below. The frame of
        // the previous row is already destroyed, and with it the view that pointed at the
        // fixture's transport and clock.
        SetUp();
        FakeServiceQuotes::Quote& quote = quotes->add("Cotización", 11600, c.status);
        if (c.linked) {
            quote.orderID = "ord-1";
            quote.orderNumber = "F-1";
        }
        auto frame = window();
        listed();
        selectRow(0);
        EXPECT_EQ(shown("zelto-connected-quote-send"), c.send);
        EXPECT_EQ(find("zelto-connected-quote-more")->isEnabled(), c.more);
        // An action that does not apply is absent from the menu and not merely disabled, so the
        // check is for null.
        EXPECT_EQ(menuAction("zelto-connected-quote-edit") != nullptr, c.edit);
        EXPECT_EQ(menuAction("zelto-connected-quote-convert") != nullptr, c.convert);
        EXPECT_EQ(menuAction("zelto-connected-quote-reject") != nullptr, c.reject);
        EXPECT_EQ(menuAction("zelto-connected-quote-delete") != nullptr, c.remove);
        EXPECT_EQ(shown("zelto-connected-quote-open-order"), c.linked);
        EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());
    }
}

TEST_F(QuotesViewTest, ThePDFOpensInTheDocumentSheet)
{
    quotes->add("Cotización", 11600);
    auto frame = window();
    listed();
    selectRow(0);
    click("zelto-connected-quote-pdf");
    // The cast gives null both while no sheet is open and for a sheet of another type, so the wait
    // ends only on the document sheet. On a time-out the view's own error is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ZeltoConnectedPDFSheet*>(view->sheet()) != nullptr; }, 20000))
        << view->operationError().value_or("").toStdString();
    EXPECT_EQ(qobject_cast<ZeltoConnectedPDFSheet*>(view->sheet())->document().fileName, "COT-0001.pdf");
}

TEST_F(QuotesViewTest, ConvertedQuotesOpenTheirOrder)
{
    const QString id = quotes->add("Cotización", 11600).id;
    auto frame = window();
    listed();
    selectRow(0);
    // Triggers the action directly, without opening the menu; the confirmation still comes between
    // it and the write.
    menuAction("zelto-connected-quote-convert")->trigger();
    confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("zelto-connected-quote-open-order"); }, 20000));
    EXPECT_EQ(view->model()->state().message, "Pedido F-COT-0001 vinculado.");
    // Compares the whole log, so a conversion sent twice or any other write would fail here.
    EXPECT_EQ(quotes->applied(), QStringList{"convert " + id});
    click("zelto-connected-quote-open-order");
    // The order's id has travelled from the service's answer through the view to the `onOpenOrder`
    // callback, which records it in `opened`.
    EXPECT_EQ(opened, QStringList{"ord-" + id});
}

// The detail reads as the rest of the register: each line with its amount
// even when the service gives it no total, its validity as a day in words.
TEST_F(QuotesViewTest, TheDetailShowsLineAmountsAndADayInWords)
{
    FakeServiceQuotes::Quote& quote = quotes->add("Cotización", 11600);
    // Set through the reference before the window opens, so the first listing and the detail both
    // read this day.
    quote.validity = QStringLiteral("2026-12-31");
    auto frame = window();
    listed();
    selectRow(0);
    auto* lines = find<QTableWidget>("zelto-connected-quote-lines");
    ASSERT_NE(lines, nullptr);
    // The quote has a single line, so its amount equals the full 11600 cents.
    EXPECT_EQ(lines->item(0, 1)->text(), ZeltoMoney::formatted(11600));
    QString validity;
    // The label is found by its accessible description, and hidden labels are passed over so that
    // only text on the screen counts.
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisible() && label->accessibleDescription() == QStringLiteral("Vigencia"))
            validity = label->text();
    EXPECT_EQ(validity, QStringLiteral("31 dic 2026"));
}

TEST_F(QuotesViewTest, APendingCreationShowsItsBannerAndItsWayOut)
{
    auto frame = window();
    listed();
    // A creation whose answer was lost before the service stored it.
    ASSERT_EQ(prepare(), "");
    quotes->failNextWrite(FakeServiceWriteFault::dropBefore);
    ASSERT_EQ(create(), kUncertain);
    // The creation was made through the fixture and not through the view, so the view has to be
    // refreshed before it shows the pending entry.
    click("zelto-connected-quotes-refresh");
    listed();
    ASSERT_TRUE(shown("zelto-connected-quotes-recovery"));
    // No second creation can be started while the first is unsettled.
    EXPECT_FALSE(find("zelto-connected-quote-create")->isEnabled());
    EXPECT_EQ(find<QPushButton>("zelto-connected-quotes-recover")->text(), "Vincular seleccionada");
    EXPECT_FALSE(find("zelto-connected-quotes-recover")->isEnabled()) << "no quote picked yet";
    EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());

    // With the 170 ms that `listed` added after the request, 120.17 s have passed, just beyond the
    // two minutes a discard has to wait.
    clock.advance(120s);
    click("zelto-connected-quotes-discard");
    confirm();
    listed();
    EXPECT_FALSE(shown("zelto-connected-quotes-recovery"));
    EXPECT_EQ(find<QLabel>("zelto-connected-quotes-message")->text(), "✓ " + kNotKept);
    // The request was dropped before it applied, and the discard must not have created the quote
    // either.
    EXPECT_EQ(quotes->created(), 0);
}
