/*
 * Drives the cash closing sheet through its widgets and checks the register behind it. SetUp
 * builds a register whose open shift expects a known amount, then opens a sheet for that shift, so
 * a test body can start typing at once. A count is entered either as one total or row by row, the
 * figures are read from named labels, and submitting either closes the shift in the store or
 * leaves the sheet up with a message. Tests compare the stored closure or the store's revision
 * with what was typed. Money is held in integer cents.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashClosingView.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoWindowFrame.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

// A demonstration register whose open shift expects $1,000.00 in cash
// ($500.00 fund and a cash sale of $500.00), and the close sheet for it.
class ZeltoCashClosingViewTest : public Fixture {
protected:
    // Declared before the sheet so that it is destroyed after it: the sheet is built on a
    // reference to this register.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoCashClosingView> sheet;
    int64_t expected = 0;

    void SetUp() override
    {
        ZeltoDemoState state = business();
        state.catalog.push_back(product("vale", "Vale", 50'000, std::nullopt, 0));
        store = openDemo(state);
        store->add(QStringLiteral("vale"), 1);
        // The second amount, 60'000, does not reach the expected cash: 50'000 of fund plus 50'000
        // of sale give 100'000, not 110'000.
        store->complete(store->state().order, cash(50'000, 60'000));
        expected = store->state().activeShift->expectedCash(store->state().sales);
        // A fatal failure here returns before open(), and GoogleTest then skips the test body, so
        // no test runs against a wrong starting amount or a null sheet.
        ASSERT_EQ(expected, 100'000);
        open();
    }

    void open()
    {
        sheet = std::make_unique<ZeltoCashClosingView>(*store, store->state().activeShift->id, expected);
        sheet->show();
        drain();
    }

    void choose(const char* method) const
    {
        button(*sheet, QString::fromUtf8(method))->click();
        drain();
    }
    // Rows are named by their value in cents, so the $500 note is row(50'000), named
    // cash-denomination-50000, and the 50-centavo coin is row(50).
    QLineEdit* row(int64_t denomination) const
    {
        return named<QLineEdit>(*sheet, QStringLiteral("cash-denomination-") + QString::number(denomination));
    }
    QLabel* figure(const char* name) const { return named<QLabel>(*sheet, QString::fromUtf8(name)); }
    void submit() const
    {
        named<QPushButton>(*sheet, QStringLiteral("cash-close-submit"))->click();
        drain();
    }
    QString failure() const { return failureText(*sheet); }
    // The subtotal shown in a denomination's row.
    QString subtotal(int64_t denomination) const
    {
        return named<QLabel>(*sheet, QStringLiteral("cash-denomination-subtotal-") + QString::number(denomination))->text();
    }
};

TEST_F(ZeltoCashClosingViewTest, ClosesTheShiftCountedByDenominations)
{
    choose("Denominaciones");
    EXPECT_EQ(sheet->height(), 560);
    // Two $500 notes, three $100 notes and four 50-centavo coins: $1,302.00.
    type(row(50'000), QStringLiteral("2"));
    // Leading zeros are accepted: this counts as 3 notes, 3 × 10'000 = 30'000, while the field
    // keeps the text as typed.
    type(row(10'000), QStringLiteral("0000003"));
    type(row(50), QStringLiteral("4"));
    EXPECT_EQ(subtotal(10'000), ZeltoMoney::formatted(30'000));
    // A row nobody touched counts as zero and shows a zero subtotal, unlike a row that was
    // emptied, which shows a dash.
    EXPECT_EQ(subtotal(20'000), ZeltoMoney::formatted(0));
    EXPECT_EQ(figure("cash-close-expected")->text(), ZeltoMoney::formatted(100'000));
    EXPECT_EQ(figure("cash-close-counted")->text(), ZeltoMoney::formatted(130'200));
    EXPECT_EQ(figure("cash-close-difference")->text(), ZeltoMoney::formatted(30'200));

    // A difference of $302.00 needs a note: the store refuses and the sheet
    // keeps the count.
    submit();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(failure(), QStringLiteral("La diferencia de caja requiere una nota de al menos 3 caracteres."));
    EXPECT_TRUE(store->state().activeShift.has_value());
    EXPECT_EQ(row(10'000)->text(), QStringLiteral("0000003"));

    // The note goes in with a space at each end, and the closure must store it without them.
    keys(accessible<QPlainTextEdit>(*sheet, QStringLiteral("Notas del cierre")), QStringLiteral(" Fondo extra del día "));
    submit();
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_FALSE(store->state().activeShift.has_value());
    const ZeltoShift& closed = store->state().closedShifts.front();
    ASSERT_TRUE(closed.closure.has_value());
    EXPECT_EQ(closed.closure->expectedCents, 100'000);
    EXPECT_EQ(closed.closure->countedCents, 130'200);
    EXPECT_EQ(closed.closure->notes, QStringLiteral("Fondo extra del día"));
    // The stored count has one entry per denomination, in the order of kDenominations and with
    // zeros for the untouched ones; the comparison fails on a missing zero row or another order.
    std::vector<ZeltoCashDenomination> rows;
    for (int64_t denomination : ZeltoCashClosingView::kDenominations)
        rows.push_back({denomination, denomination == 50'000 ? 2 : denomination == 10'000 ? 3 : denomination == 50 ? 4 : 0});
    EXPECT_EQ(closed.closure->denominations, rows);
}

TEST_F(ZeltoCashClosingViewTest, InvalidCountsGiveTheirMessageAndStoreNothing)
{
    struct Case {
        const char* name;
        const char* method;
        int64_t denomination;  // 0: the total field
        QString typed;
        QString message;
    };
    const QString amountMessage = QStringLiteral("Indica un importe válido en pesos.");
    const QString countMessage = QStringLiteral("Usa cantidades enteras entre cero y un millón.");
    // The quantity limit is met from just above: 1000001 is one more than the million allowed. An
    // emptied quantity is refused too, although an untouched row counts as zero.
    const Case cases[] = {
        {"empty amount", "Importe total", 0, QString(), amountMessage},
        {"letters", "Importe total", 0, QStringLiteral("mil"), amountMessage},
        {"a sign", "Importe total", 0, QStringLiteral("-5"), amountMessage},
        {"thousands separator", "Importe total", 0, QStringLiteral("1,500.00"), amountMessage},
        {"three decimals", "Importe total", 0, QStringLiteral("1.234"), amountMessage},
        {"ten digits", "Importe total", 0, QStringLiteral("1234567890"), amountMessage},
        {"emptied quantity", "Denominaciones", 20'000, QString(), countMessage},
        {"quantity over a million", "Denominaciones", 100, QStringLiteral("1000001"), countMessage},
        {"eight digits", "Denominaciones", 100, QStringLiteral("10000000"), countMessage},
        {"a sign in a quantity", "Denominaciones", 500, QStringLiteral("-1"), countMessage},
        {"a full stop in a quantity", "Denominaciones", 500, QStringLiteral("1.0"), countMessage},
    };
    const int64_t revision = store->state().revision;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sheet per case keeps the message and text of the previous case from satisfying
        // this one's checks.
        open();
        choose(c.method);
        type(c.denomination == 0 ? accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado")) : row(c.denomination),
             c.typed);
        submit();
        EXPECT_EQ(failure(), c.message);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(store->state().revision, revision);
        EXPECT_TRUE(store->state().activeShift.has_value());
    }
}

TEST_F(ZeltoCashClosingViewTest, RowsFollowEveryKeystroke)
{
    choose("Denominaciones");
    // Saving at once counts eleven zero rows.
    EXPECT_EQ(figure("cash-close-counted")->text(), ZeltoMoney::formatted(0));
    EXPECT_EQ(figure("cash-close-difference")->text(), ZeltoMoney::formatted(-100'000));

    type(row(100), QStringLiteral("1000001"));
    // Above a million a row is no quantity, so it has no subtotal either.
    EXPECT_EQ(subtotal(100), QStringLiteral("—"));
    EXPECT_FALSE(figure("cash-close-counted")->isVisible());
    // Looks the warning up by its text and reports whether it is visible; a label that does not
    // exist also gives false.
    auto invalid = [this] {
        for (QLabel* label : sheet->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Revisa las cantidades del conteo."))
                return label->isVisible();
        return false;
    };
    EXPECT_TRUE(invalid());
    type(row(100), QStringLiteral("12345678"));
    EXPECT_EQ(subtotal(100), QStringLiteral("—"));
    type(row(100), QString());
    EXPECT_EQ(subtotal(100), QStringLiteral("—"));
    type(row(100), QStringLiteral("7"));
    EXPECT_FALSE(invalid());
    EXPECT_EQ(figure("cash-close-counted")->text(), ZeltoMoney::formatted(700));

    // Switching keeps both inputs and clears the message.
    choose("Importe total");
    auto* amount = accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado"));
    type(amount, QStringLiteral("abc"));
    submit();
    EXPECT_EQ(failure(), QStringLiteral("Indica un importe válido en pesos."));
    choose("Denominaciones");
    EXPECT_EQ(failure(), QString());
    EXPECT_EQ(row(100)->text(), QStringLiteral("7"));
    choose("Importe total");
    EXPECT_EQ(amount->text(), QStringLiteral("abc"));
    EXPECT_FALSE(invalid());
    EXPECT_FALSE(figure("cash-close-counted")->isVisible());
}

TEST_F(ZeltoCashClosingViewTest, TheCountStartsWithFocusWhereTheChosenWayOfCountingDoes)
{
    auto* total = accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado"));
    // focusWidget() gives the child that last took focus in the sheet, even when the window is not
    // the active one, so the check does not depend on the desktop.
    EXPECT_EQ(sheet->focusWidget(), total);
    choose("Denominaciones");
    EXPECT_EQ(sheet->focusWidget(), row(100'000));
    choose("Importe total");
    EXPECT_EQ(sheet->focusWidget(), total);
}

// Counted as one amount, the sheet is as tall as the amount needs, when it
// opens and once the denominations it showed meanwhile are gone again, and
// lies whole on the screen.
TEST_F(ZeltoCashClosingViewTest, CountingTheTotalLeavesNoRoomForTheDenominations)
{
    // The field's parent is the page for the total, and that page's parent is the area which has
    // to shrink to it.
    QWidget* page = accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado"))->parentWidget();
    QWidget* input = page->parentWidget();
    const auto fitsTheAmount = [&] {
        EXPECT_EQ(input->height(), page->sizeHint().height());
        // geometry() leaves out the window frame, so its margins are added before checking that
        // the whole window fits the usable part of the screen.
        EXPECT_TRUE(sheet->screen()->availableGeometry().contains(sheet->geometry() + ZeltoWindowFrame::margins(*sheet)));
    };
    {
        SCOPED_TRACE("opened");
        fitsTheAmount();
    }
    const int opened = sheet->height();
    choose("Denominaciones");
    EXPECT_EQ(sheet->height(), 560);
    choose("Importe total");
    {
        SCOPED_TRACE("back from the denominations");
        fitsTheAmount();
    }
    EXPECT_EQ(sheet->height(), opened);
}

TEST_F(ZeltoCashClosingViewTest, TheSheetGrowsForTheFiguresOfAnAmountAndShrinksWhenItIsCleared)
{
    auto* amount = accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado"));
    const int opened = sheet->height();
    type(amount, QStringLiteral("980.50"));
    EXPECT_GT(sheet->height(), opened);
    EXPECT_TRUE(figure("cash-close-difference")->isVisible());
    EXPECT_EQ(figure("cash-close-difference")->height(), figure("cash-close-difference")->sizeHint().height());
    amount->clear();
    // Lets pending layout and resize events run before the height is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->height(), opened);
}

TEST_F(ZeltoCashClosingViewTest, ClosesByTotalWithoutDenominations)
{
    type(accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado")), QStringLiteral("  980.5 "));
    // Spaces around the amount are ignored and one decimal means tens of centavos: 980.5 is
    // 98'050, and 98'050 - 100'000 = -1'950.
    EXPECT_EQ(figure("cash-close-difference")->text(), ZeltoMoney::formatted(-1'950));
    // A difference under $30.00 closes without a note.
    submit();
    EXPECT_FALSE(sheet->isVisible());
    const ZeltoShift& closed = store->state().closedShifts.front();
    EXPECT_EQ(closed.closure->countedCents, 98'050);
    EXPECT_EQ(closed.closure->notes, QString());
    // A count by total stores no list at all, which differs from a list of eleven zero rows.
    EXPECT_EQ(closed.closure->denominations, std::nullopt);
}

TEST_F(ZeltoCashClosingViewTest, AShiftChangedMeanwhileIsRefusedAndNothingChanges)
{
    // Another window closed this shift and opened a new one.
    store->closeShift(100'000, QString(), std::nullopt, std::nullopt);
    // The close above counts exactly the expected 100'000, so it needs no note. The sheet was
    // opened for the first shift and still refers to that one.
    store->openShift(10'000);
    const ZeltoDemoState before = store->state();
    // 1000 pesos match the old expected cash, so a missing note cannot be the reason for the
    // refusal.
    type(accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado")), QStringLiteral("1000"));
    submit();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(failure(), QStringLiteral("El turno cambió. Vuelve a abrir el cierre de caja."));
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(accessible<QLineEdit>(*sheet, QStringLiteral("Efectivo contado"))->text(), QStringLiteral("1000"));
}

}  // namespace
