/*
 * Plays one shift through the register window: a scanned and a picked product are sold in mixed
 * tender, the sale is cancelled, and the shift is closed by counting denominations. The steps
 * build on one another, so their order matters and the amounts form a chain: an order of 12,300
 * cents, 10,000 of it in cash, and 60,000 expected at the close. Results are read from the labels
 * on screen and from the store, and at the end a second register opened on the same repository
 * must hold the same state.
 */
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashView.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoSalesView.h"
#include "printing/ZeltoReceiptView.h"

namespace {

// Given to the first catalog item before the window opens, so that typing it into the scan field
// finds that item.
const QString kBarcode = QStringLiteral("7501031311309");

// The text of the value label of a summary row named `name`.
QString valueOf(const QWidget& root, const char* name)
{
    const QWidget* row = root.findChild<QWidget*>(QString::fromLatin1(name));
    // A missing row yields a text that no expected amount equals, so the comparison fails readably
    // and no null pointer is followed.
    if (!row)
        return QStringLiteral("(sin fila)");
    // The name may sit on the label itself; otherwise the last label within the row is taken as
    // its value, so a label added after the amount would change the result.
    if (const auto* label = qobject_cast<const QLabel*>(row))
        return label->text();
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.last()->text();
}

}  // namespace

class ZeltoWindowCashierTest : public WindowFixture {};

// A cashier's shift from the first scan to the close, on the screen only.
TEST_F(ZeltoWindowCashierTest, SellsInMixedTenderCancelsAndClosesTheShiftByDenominations)
{
    ZeltoDemoState state = business();
    state.catalog[0].barcode = kBarcode;  // Café, 10 units, $49.00
    openDemoWindow(state);

    // A barcode reader types the code and Return; the tile adds Pan dulce.
    auto* scan = named<QLineEdit>("zelto-local-scan");
    ASSERT_NE(scan, nullptr);
    QTest::keyClicks(scan, kBarcode);
    QTest::keyClick(scan, Qt::Key_Return);
    drainEvents();
    addFromCatalog(QStringLiteral("Pan dulce"));
    ASSERT_EQ(store->state().order.lines.size(), 2u);
    EXPECT_EQ(store->state().order.lines[0].id(), QStringLiteral("cafe"));

    // One more coffee from the order panel's stepper.
    QAbstractButton* plus = nullptr;
    // The lines share one object name, so the right stepper is found by the product name shown
    // beside it.
    for (QWidget* line : window->findChildren<QWidget*>(QStringLiteral("order-line"))) {
        const auto* name = line->findChild<QLabel*>(QStringLiteral("order-line-name"));
        if (name && name->text() == QStringLiteral("Café"))
            plus = line->findChild<QAbstractButton*>(QStringLiteral("order-line-plus"));
    }
    ASSERT_NE(plus, nullptr);
    plus->click();
    drainEvents();
    ASSERT_EQ(store->state().order.lines[0].quantity, 2);
    const int64_t total = ZeltoTotals(store->state().order).totalCents();
    // Two coffees at 4,900 make 9,800 cents, and the Pan dulce brings the remaining 2,500.
    ASSERT_EQ(total, 12'300);

    // Charged in cash and card: $100.00 of the total in cash out of $150.00
    // handed over, the rest by card.
    window->setSheet(ZeltoSheet::checkout(ZeltoPayment::Method::mixed));
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(window->presentedSheet());
    ASSERT_NE(checkout, nullptr);
    auto* cashAmount = checkout->findChild<QLineEdit*>(QStringLiteral("checkout-part-1-amount"));
    auto* cashReceived = checkout->findChild<QLineEdit*>(QStringLiteral("checkout-part-1-received"));
    auto* cardAmount = checkout->findChild<QLineEdit*>(QStringLiteral("checkout-part-2-amount"));
    ASSERT_TRUE(cashAmount && cashReceived && cardAmount);
    // Part 2 already stands on card when the sheet opens, so the test only types its amount and
    // never touches the picker.
    EXPECT_EQ(checkout->findChild<QComboBox*>(QStringLiteral("checkout-part-2-tender"))->currentText(),
              QStringLiteral("Tarjeta"));
    QTest::keyClicks(cashAmount, QStringLiteral("100"));
    QTest::keyClicks(cashReceived, QStringLiteral("150"));
    QTest::keyClicks(cardAmount, QStringLiteral("23"));
    checkout->findChild<QAbstractButton*>(QStringLiteral("confirm-checkout"))->click();
    drainEvents();
    ASSERT_EQ(store->state().sales.size(), 1u) << checkout->error().value_or(QString()).toStdString();
    // A copy, because the cancellation changes the entry in the store while the folio and id are
    // still needed to find the sale.
    const ZeltoSale sale = store->state().sales.front();
    EXPECT_EQ(sale.payment.method, ZeltoPayment::Method::mixed);
    // 15,000 handed over less 10,000 due in cash gives 5,000 of change. The cash part counts what
    // stays in the drawer, not what was handed over.
    EXPECT_EQ(sale.payment.changeCents(), 5'000);
    EXPECT_EQ(sale.payment.cashCents(), 10'000);
    // The sheet turns into the sale's receipt: its total and the change.
    auto* receipt = checkout->findChild<ZeltoReceiptView*>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(valueOf(*receipt, "sale-recorded-total"), ZeltoMoney::formatted(12'300));
    QStringList shown;
    // Only labels that would be seen are collected, since a hidden one between the caption and its
    // amount would upset the comparison of positions.
    for (const QLabel* label : receipt->findChildren<QLabel*>())
        if (label->isVisibleTo(receipt))
            shown << label->text();
    // The amount must come directly after its caption: finding it somewhere on the receipt would
    // not be enough.
    EXPECT_EQ(shown.indexOf(QStringLiteral("Cambio")) + 1, shown.indexOf(ZeltoMoney::formatted(5'000)));
    EXPECT_TRUE(store->state().order.lines.empty()) << "the next order is under way";
    checkout->findChild<QAbstractButton*>(QStringLiteral("receipt-done"))->click();
    drainEvents();
    EXPECT_FALSE(window->sheet().has_value());

    // Found in the sales pane by its folio and cancelled there.
    click("zelto-pos-sales");
    auto* sales = window->findChild<ZeltoSalesView*>();
    ASSERT_NE(sales, nullptr);
    QTest::keyClicks(named<QLineEdit>("zelto-local-sales-search"), sale.order.folio());
    drainEvents();
    ASSERT_EQ(sales->visibleSales().size(), 1u);
    auto* table = named<QTableView>("zelto-local-sales-table");
    table->selectRow(0);
    drainEvents();
    // With no row selected an empty sale stands in, so the ids differ and the test fails without
    // reading an empty optional.
    ASSERT_EQ(sales->selectedSale().value_or(ZeltoSale()).id, sale.id);
    click("zelto-local-sale-cancel");
    auto* reason = named<QPlainTextEdit>("zelto-local-cancellation-reason");
    ASSERT_NE(reason, nullptr);
    reason->insertPlainText(QStringLiteral("El cliente devolvió la mercancía"));
    click("zelto-local-cancellation-submit");
    ASSERT_TRUE(store->state().sales.front().isCanceled());
    EXPECT_EQ(store->state().sales.front().cancellation->reason, QStringLiteral("El cliente devolvió la mercancía"));
    // The cancellation returns the goods: the two coffees sold are back, and the stock is again
    // the 10 units the shift began with.
    EXPECT_EQ(store->state().catalog[0].stock, 10);
    EXPECT_EQ(store->state().catalog[1].stock, 5);
    EXPECT_EQ(failureAlert(), nullptr);

    // The shift closes counted by denominations: the $500.00 fund and the
    // $100.00 of cash the (cancelled) sale took in.
    click("zelto-pos-cash");
    auto* cash = window->findChild<ZeltoCashView*>();
    ASSERT_NE(cash, nullptr);
    QAbstractButton* prepare = buttonLabelled(*cash, QStringLiteral("Preparar cierre"));
    ASSERT_NE(prepare, nullptr);
    prepare->click();
    drainEvents();
    QDialog* closing = cash->presentedSheet();
    ASSERT_NE(closing, nullptr);
    // 50,000 of fund plus 10,000 of cash from the sale. The card part of 2,300 does not enter, and
    // cancelling the sale has not lowered the cash expected.
    EXPECT_EQ(valueOf(*closing, "cash-close-expected"), ZeltoMoney::formatted(60'000));
    buttonLabelled(*closing, QStringLiteral("Denominaciones"))->click();
    drainEvents();
    // The field names end in the denomination in cents, so one piece of 50000 and one of 10000
    // count 60,000 and match the expected amount.
    QTest::keyClicks(closing->findChild<QLineEdit*>(QStringLiteral("cash-denomination-50000")), QStringLiteral("1"));
    QTest::keyClicks(closing->findChild<QLineEdit*>(QStringLiteral("cash-denomination-10000")), QStringLiteral("1"));
    EXPECT_EQ(valueOf(*closing, "cash-close-counted"), ZeltoMoney::formatted(60'000));
    closing->findChild<QAbstractButton*>(QStringLiteral("cash-close-submit"))->click();
    drainEvents();

    EXPECT_FALSE(store->state().activeShift.has_value());
    ASSERT_EQ(store->state().closedShifts.size(), 1u);
    const ZeltoShift& closed = store->state().closedShifts.front();
    ASSERT_TRUE(closed.closure.has_value());
    EXPECT_EQ(closed.closure->countedCents, 60'000);
    EXPECT_EQ(closed.closure->expectedCents, 60'000);
    ASSERT_TRUE(closed.closure->denominations.has_value());
    int64_t counted = 0;
    for (const ZeltoCashDenomination& row : *closed.closure->denominations) {
        counted += row.denominationCents * row.quantity;
        // The conditional binds more loosely than ||, so both comparisons together choose between
        // 1 and 0. Denominations left blank must be recorded with a quantity of zero.
        EXPECT_EQ(row.quantity, row.denominationCents == 50'000 || row.denominationCents == 10'000 ? 1 : 0);
    }
    EXPECT_EQ(counted, 60'000);
    EXPECT_EQ(named<QAbstractButton>("zelto-local-shift")->text(), QStringLiteral("Sin turno abierto"));

    // What was written is what a new opening of the register reads.
    const ZeltoDemoRegister reopened(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{},
                                     clock);
    // The second register shares only the repository and the clock with the first, so equal states
    // show that the sale, its cancellation and the closed shift were all written.
    EXPECT_EQ(reopened.state(), store->state());
}
