/*
 * Takes discount approvals and quotes through their whole course in the register window, from
 * request to expiry and from draft to payment or cancellation. openWith() gives the window the
 * fixture's clock right after opening, so advancing that clock ages approvals and quotes without
 * waiting. A test presents a sheet, gets it as its concrete type through sheetAs(), acts on it by
 * object name and then reads the result both in the sheet and in the store. Events are drained
 * after changes made directly in the store, so that an open sheet has caught up before its buttons
 * are pressed.
 */
#include <map>
#include <vector>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/WindowTestSupport.h"
#include "local/ZeltoCheckoutView.h"
#include "local/quotes/ZeltoDemoDiscountApprovalSheet.h"
#include "local/quotes/ZeltoDemoQuotesView.h"
#include "support/ScopedTimeZone.h"

using namespace LocalTest;

namespace {

// The static helpers take the widget to search in, because some steps happen in the window's sheet
// and others in a dialog that the sheet itself has opened.
class ZeltoWindowQuotesTest : public WindowFixture {
protected:
    // The state is taken by value, so a test that passes its own without moving it can go on
    // reading it afterwards, as the search test does with the customers.
    void openWith(ZeltoDemoState state)
    {
        openDemoWindow(std::move(state));
        window->setClock(clock);
    }
    // Null means that no sheet is up or that it is of another type. The expectation records the
    // failure but cannot stop the caller, so tests assert on the result again before using it.
    template <class T>
    T* sheetAs() const
    {
        auto* sheet = qobject_cast<T*>(window->presentedSheet());
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }
    // A click on a disabled button does nothing, so the button is required to be enabled;
    // otherwise the fault would surface at some later check. The assertions leave this helper, not
    // the calling test.
    static void press(QWidget& root, const char* name)
    {
        auto* button = root.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        drainEvents();
    }
    // The stored quote of that number.
    ZeltoDemoQuote quoteNumber(int64_t number) const
    {
        // What is returned is a copy as the quote stands now. After a payment or a cancellation it
        // has to be fetched again to see the new status. An unknown number records a failure and
        // gives an empty quote.
        for (const ZeltoDemoQuote& quote : store->demoQuotes())
            if (quote.number == number)
                return quote;
        ADD_FAILURE() << number;
        return {};
    }
    static QString text(QWidget& root, const char* name)
    {
        // A missing label and a hidden one both read as an empty text, so a test can expect
        // "nothing shown" without knowing which of the two the sheet uses.
        auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&root) ? label->text() : QString();
    }
    // A cashier's order of two coffees with 10 % off, over what the enabled
    // discount rules let a cashier give alone.
    void openWithADiscountToAuthorise()
    {
        openWith(business());
        // The settings are read from the store, changed and saved back, so that the ones not
        // touched here keep their values.
        ZeltoLocalOperationPreferences preferences = store->localSettings();
        ZeltoDemoDiscountPolicy policy;
        policy.enabled = true;
        preferences.demoDiscountPolicy = policy;
        store->saveLocalSettings(preferences);
        // The role changes after the policy is saved and before the discount is given, so the
        // order is a cashier's from the start.
        store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
        store->add(QStringLiteral("cafe"), 2);
        // Percentages are in hundredths of a point: 1,000 is 10 %. The reason given here is the
        // one the approval sheet later proposes.
        store->editOrder(QString(), ZeltoDiscount::percentage(1'000), std::nullopt, QStringLiteral("Cliente frecuente"));
    }
    // Charges the order of the open checkout in cash, typing what was received.
    static void payInCash(ZeltoCheckoutView& checkout)
    {
        // complete() is called directly, without the confirm button, and reports through the view:
        // error() after a refusal, sale() after a charge. The field is cleared first, so the typed
        // digits are not added to an amount already in it.
        auto* received = checkout.findChild<QLineEdit*>(QStringLiteral("cash-received"));
        ASSERT_NE(received, nullptr);
        received->clear();
        QTest::keyClicks(received, QStringLiteral("1000"));
        checkout.complete();
        drainEvents();
    }
};

TEST_F(ZeltoWindowQuotesTest, ACashierChargesADiscountAboveTheLimitOnceASupervisorAuthorisesIt)
{
    openWithADiscountToAuthorise();
    const ZeltoOrder order = store->state().order;
    // Taken before the approval, so the charge at the end proves that authorising the discount
    // left the total as it was.
    const int64_t total = ZeltoTotals(order).totalCents();

    // The checkout refuses it.
    window->setSheet(ZeltoSheet::checkout(ZeltoPayment::Method::cash));
    auto* checkout = sheetAs<ZeltoCheckoutView>();
    ASSERT_NE(checkout, nullptr);
    payInCash(*checkout);
    EXPECT_EQ(checkout->error(), QStringLiteral("Solicita una autorización vigente para el descuento."));
    EXPECT_TRUE(store->state().sales.empty());

    window->setSheet(ZeltoSheet::of(ZeltoSheet::Kind::discountApproval));
    auto* approvals = sheetAs<ZeltoDemoDiscountApprovalSheet>();
    ASSERT_NE(approvals, nullptr);
    EXPECT_EQ(approvals->reason(), QStringLiteral("Cliente frecuente"));
    press(*approvals, "zelto-demo-approval-request");
    ASSERT_EQ(store->demoDiscountApprovals().size(), 1u);
    EXPECT_EQ(approvals->statusText(0), QStringLiteral("Pendiente"));
    // A cashier cannot decide.
    EXPECT_EQ(approvals->findChild<QAbstractButton*>(QStringLiteral("zelto-demo-approval-approve")), nullptr);

    // The sheet stays open while the role changes. Draining the events lets it offer the
    // supervisor's controls, which the next steps look for.
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    drainEvents();
    approvals->findChild<QLineEdit*>(QStringLiteral("zelto-demo-approval-reason"))
        ->setText(QStringLiteral("Cliente de años"));
    press(*approvals, "zelto-demo-approval-approve");
    EXPECT_EQ(approvals->issue(), std::nullopt);
    EXPECT_EQ(approvals->statusText(0), QStringLiteral("Autorizado"));

    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    // The same order that was refused before goes through now, charged by the cashier and not by
    // the supervisor, and the sale keeps its discount.
    const ZeltoSale sale = store->complete(store->state().order, cash(total));
    EXPECT_EQ(sale.order.discount, ZeltoDiscount::percentage(1'000));

    // The approval lapses with its minutes.
    clock.advance(std::chrono::minutes(15));
    // No events are drained after the clock moves, so the status must already be right when it is
    // asked for.
    EXPECT_EQ(approvals->statusText(0), QStringLiteral("Vencido"));
}

// By keys: a decision's buttons go with their row drawn anew, and the
// request's once the discount is authorised: the focus they had goes to
// "Cerrar".
TEST_F(ZeltoWindowQuotesTest, TheFocusOfAnApprovalsButtonThatGoesLandsOnCerrar)
{
    openWithADiscountToAuthorise();
    window->setSheet(ZeltoSheet::of(ZeltoSheet::Kind::discountApproval));
    auto* approvals = sheetAs<ZeltoDemoDiscountApprovalSheet>();
    ASSERT_NE(approvals, nullptr);
    // The button gets the focus and is triggered with the space bar, because click(), as press()
    // uses it, would leave the focus where it was.
    const auto keys = [&](const char* name) {
        auto* button = approvals->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        drainEvents();
    };
    // Gives an empty text when the focus is not on a button or is on one no longer visible, so a
    // focus lost with its button shows as a difference.
    const auto focused = [&] {
        auto* button = qobject_cast<QAbstractButton*>(approvals->focusWidget());
        return button && button->isVisible() ? button->text() : QString();
    };

    keys("zelto-demo-approval-request");
    ASSERT_EQ(store->demoDiscountApprovals().size(), 1u);
    // A request alone leaves its button in place, so the focus stays there; it moves once the
    // approval takes the button away.
    EXPECT_EQ(focused(), QStringLiteral("Solicitar autorización"));

    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    drainEvents();
    approvals->findChild<QLineEdit*>(QStringLiteral("zelto-demo-approval-reason"))->setText(QStringLiteral("Cliente de años"));
    keys("zelto-demo-approval-approve");
    EXPECT_EQ(approvals->statusText(0), QStringLiteral("Autorizado"));
    EXPECT_EQ(focused(), QStringLiteral("Cerrar"));
}

TEST_F(ZeltoWindowQuotesTest, AQuoteIsConvertedChargedOnceAndAnotherCancelled)
{
    // The validity is a local date, so the zone is fixed to keep the expected dates the same on
    // every machine.
    const ScopedTimeZone zone("America/Mexico_City");
    ZeltoDemoState state = business();
    // Starts without a shift so that the first conversion is refused; the shift opened further
    // down lets the same quote through.
    state.activeShift.reset();
    openWith(state);
    store->add(QStringLiteral("cafe"), 3);
    window->setSheet(ZeltoSheet::of(ZeltoSheet::Kind::quotes));
    auto* quotes = sheetAs<ZeltoDemoQuotesView>();
    ASSERT_NE(quotes, nullptr);
    // A new quote is proposed as valid until fifteen days after today's local date.
    EXPECT_EQ(quotes->validity(), clock.now().toLocalTime().date().addDays(15));
    press(*quotes, "zelto-demo-save-quote");
    ASSERT_TRUE(quotes->selected());
    EXPECT_EQ(text(*quotes, "zelto-demo-quote-folio"), QStringLiteral("Cotización #00001"));
    EXPECT_EQ(text(*quotes, "zelto-demo-quote-status-title"), QStringLiteral("Borrador"));

    press(*quotes, "zelto-demo-convert-quote");
    EXPECT_EQ(quotes->issue(), QStringLiteral("Abre un turno en Caja para convertir la cotización."));
    EXPECT_EQ(text(*quotes, "zelto-demo-quote-error"), *quotes->issue());

    store->openShift(50'000);
    press(*quotes, "zelto-demo-convert-quote");
    EXPECT_EQ(quotes->issue(), std::nullopt);
    const ZeltoDemoQuote converted = quoteNumber(1);
    EXPECT_EQ(quotes->orderStatus(converted), QStringLiteral("Pendiente de cobro"));
    // Converting is what takes the units out of stock: three coffees leave 7 of 10. The payment
    // below must find 7 and leave 7, or the units would be taken twice.
    EXPECT_EQ(*store->state().catalog[0].stock, 7);

    press(*quotes, "zelto-demo-pay-quote");
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(quotes->followUp());
    ASSERT_NE(checkout, nullptr);
    payInCash(*checkout);
    ASSERT_TRUE(checkout->sale());
    EXPECT_EQ(*store->state().catalog[0].stock, 7);
    // The quote is fetched again, since the copy made at conversion still holds the earlier state.
    EXPECT_EQ(quotes->orderStatus(quoteNumber(1)), QStringLiteral("Pagada"));
    EXPECT_NE(quotes->findChild<QAbstractButton*>(QStringLiteral("zelto-demo-quote-receipt")), nullptr);

    // A second quote, converted and then cancelled: its units come back.
    press(*quotes, "zelto-demo-quote-back");
    store->add(QStringLiteral("pan"), 2);
    drainEvents();
    press(*quotes, "zelto-demo-save-quote");
    press(*quotes, "zelto-demo-convert-quote");
    // Two of five units are taken by the conversion; the cancellation has to bring the stock back
    // to 5.
    EXPECT_EQ(*store->state().catalog[1].stock, 3);
    quotes->requestCancellation();
    auto* alert = quotes->followUp();
    ASSERT_NE(alert, nullptr);
    auto* reason = alert->findChild<QLineEdit*>(QStringLiteral("zelto-demo-quote-cancel-reason"));
    auto* confirm = alert->findChild<QAbstractButton*>(QStringLiteral("zelto-demo-quote-cancel-confirm"));
    // A reason of two letters is too short, so the confirm button must stay disabled until a
    // fuller one is set.
    reason->setText(QStringLiteral("no"));
    EXPECT_FALSE(confirm->isEnabled());
    reason->setText(QStringLiteral("El cliente ya no lo quiere"));
    confirm->click();
    drainEvents();
    EXPECT_EQ(quotes->issue(), std::nullopt);
    EXPECT_EQ(quotes->orderStatus(quoteNumber(2)), QStringLiteral("Cancelado"));
    EXPECT_EQ(*store->state().catalog[1].stock, 5);

    // A third one, left as a draft, is due the day after its validity.
    press(*quotes, "zelto-demo-quote-back");
    store->add(QStringLiteral("cafe"), 1);
    drainEvents();
    quotes->setValidity(clock.now().toLocalTime().date());
    press(*quotes, "zelto-demo-save-quote");
    EXPECT_EQ(text(*quotes, "zelto-demo-quote-status-title"), QStringLiteral("Borrador"));
    // The quote is valid through today, so a full day later its date has passed.
    clock.advance(std::chrono::hours(24));
    press(*quotes, "zelto-demo-quote-back");
    // The stored quote was a draft a moment ago. The title is worked out from the quote and the
    // date passed in, which is why the clock alone can turn it into an expired one.
    EXPECT_EQ(ZeltoDemoQuotesView::statusTitle(quoteNumber(3), ZeltoDate::now(clock)),
              QStringLiteral("Vencida"));
    // The paid, the cancelled and the expired quote all stay in the list.
    EXPECT_EQ(quotes->matches().size(), 3u);
}

// What is typed in the search lists the quotes it finds, oldest first: by
// folio, by number or by the customer's name, whatever its case or accents;
// a search of spaces lists them all, one that finds none says so.
TEST_F(ZeltoWindowQuotesTest, TypingInTheSearchListsTheQuotesItFinds)
{
    ZeltoDemoState state = business();
    ZeltoCustomer jose;
    jose.id = QStringLiteral("customer-jose");
    jose.name = QStringLiteral("José Núñez");
    state.customers.push_back(jose);
    openWith(state);
    window->setSheet(ZeltoSheet::of(ZeltoSheet::Kind::quotes));
    auto* quotes = sheetAs<ZeltoDemoQuotesView>();
    ASSERT_NE(quotes, nullptr);
    // Eight quotes: the seventh for José, the others for Rosa and the
    // general public in turn.
    for (int number = 1; number <= 8; ++number) {
        store->add(QStringLiteral("cafe"), 1);
        // Odd numbers take customers[1] and even ones customers[0]. With 7 given to José, Rosa is
        // left with 1, 3 and 5, the list expected for her name.
        store->selectCustomer(number == 7 ? jose : state.customers[size_t(number % 2)]);
        drainEvents();
        press(*quotes, "zelto-demo-save-quote");
        // Saving shows the new quote, so each round goes back to the list before the next order is
        // saved.
        press(*quotes, "zelto-demo-quote-back");
    }
    const QString rosa = state.customers[1].name;
    // The cases below spell her name out, so a change in business() fails here and not in a
    // puzzling search result.
    ASSERT_EQ(rosa, QStringLiteral("Rosa Almaraz"));

    struct Case {
        const char* name;
        QString typed;
        std::vector<int> listed;
        QString placeholder;
    };
    // The folios run from #00001 to #00008: "#0000" begins all eight, while "00007" and "7" each
    // occur in one.
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"nothing", QString(), all, QString()},
        {"spaces only", QStringLiteral("   "), all, QString()},
        {"the folio's digits", QStringLiteral("00007"), {7}, QString()},
        {"the folio's start", QStringLiteral("#0000"), all, QString()},
        {"the number", QStringLiteral("7"), {7}, QString()},
        {"the name without accents", QStringLiteral("jose nunez"), {7}, QString()},
        {"the name in capitals", QStringLiteral("ROSA"), {1, 3, 5}, QString()},
        {"nothing like it", QStringLiteral("abc"), {}, QStringLiteral("Sin resultados para “abc”")},
    };
    auto* search = quotes->findChild<QLineEdit*>(QStringLiteral("zelto-demo-quote-search"));
    ASSERT_NE(search, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is emptied and filled by keys, as a user would, so the view hears of an edit;
        // QLineEdit does not emit textEdited() when its text is set from code.
        search->setFocus();
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, c.typed);
        drainEvents();
        // The rows' numbers, in the order the list lays them out.
        std::map<int, int> rows;
        // findChildren() need not follow the order on screen, so each visible row is filed under
        // its index in the layout and the map returns them in that order. The number is the last
        // part of the object name: "zelto-demo-quote-row-7" gives 7.
        for (QAbstractButton* row : quotes->findChildren<QAbstractButton*>())
            if (row->objectName().startsWith(QStringLiteral("zelto-demo-quote-row-")) && row->isVisibleTo(quotes))
                rows[row->parentWidget()->layout()->indexOf(row)] = row->objectName().section(QLatin1Char('-'), -1).toInt();
        std::vector<int> listed;
        for (const auto& [place, number] : rows)
            listed.push_back(number);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(text(*quotes, "zelto-demo-quote-placeholder"), c.placeholder);
    }
}

}  // namespace
