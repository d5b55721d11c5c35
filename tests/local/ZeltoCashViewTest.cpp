/*
 * Drives the cash pane from opening a shift to looking up its close in the history. openPane()
 * builds a register from a prepared state and shows the pane on it; tests then press buttons by
 * their text, work in the sheet the pane presents, and compare the pane's figures with the store.
 * The expected cash is the opening fund plus the shift's cash sales and net movements. A refused
 * entry keeps its sheet open and the store's revision unchanged, while an accepted one makes the
 * sheet go away or give way to the closed shift's figures.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashClosingView.h"
#include "local/ZeltoCashClosureDetails.h"
#include "local/ZeltoCashView.h"
#include "local/engine/LocalTestSupport.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAmountValidator.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

class ZeltoCashViewTest : public Fixture {
protected:
    // The pane is built on this register, so it is declared after it and destroyed first.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoCashView> pane;

    // Replaces the register before the pane. A test that calls this twice has to reset the pane
    // first, or the old pane would outlive the register it was built on.
    void openPane(ZeltoDemoState state, bool freeLocal = false)
    {
        store = freeLocal ? openFree(state) : openDemo(state);
        // The pane does not build report dialogs itself; it gets a function for that, and an empty
        // dialog is enough here.
        pane = std::make_unique<ZeltoCashView>(*store, [](const ZeltoShift&, const QString&, QWidget* parent) {
            return new QDialog(parent);
        });
        pane->resize(900, 700);
        pane->show();
        drain();
    }

    // The dialog the pane presents now, or null when there is none. It is read afresh after each
    // step, because an accepted entry ends the dialog.
    QDialog* sheet() const { return pane->presentedSheet(); }
    QString amount(const char* title) const
    {
        return described<QLabel>(*pane, QString::fromUtf8(title))->text();
    }
    // ASSERT_NE returns from this helper and not from the test: a missing button is reported and
    // not clicked, and the test goes on.
    void press(QWidget& root, const char* text) const
    {
        QAbstractButton* control = button(root, QString::fromUtf8(text));
        ASSERT_NE(control, nullptr) << text;
        control->click();
        drain();
    }
    QTableWidget* movements() const { return named<QTableWidget>(*pane, QStringLiteral("cash-movements-table")); }
};

TEST_F(ZeltoCashViewTest, OpeningAShiftChecksTheFundBeforeTheStore)
{
    ZeltoDemoState state = business();
    state.activeShift.reset();
    openPane(state);
    EXPECT_TRUE(shown(button(*pane, QStringLiteral("Abrir turno")), *pane));

    named<QPushButton>(*pane, QStringLiteral("zelto-local-cash-open"))->click();
    drain();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->windowTitle(), QStringLiteral("Abrir turno"));
    auto* fund = accessible<QLineEdit>(*sheet(), QStringLiteral("Fondo inicial"));
    const int64_t revision = store->state().revision;
    for (const QString& typed : {QString(), QStringLiteral("1,500.00"), QStringLiteral("-5"), QStringLiteral("1.234"),
                                 QStringLiteral("1234567890")}) {
        SCOPED_TRACE(typed.toStdString());
        type(fund, typed);
        press(*sheet(), "Abrir turno");
        EXPECT_EQ(failureText(*sheet()), QStringLiteral("Indica un importe válido en pesos."));
        EXPECT_EQ(store->state().revision, revision);
    }
    // Zero is a valid fund, unlike an empty field: the refusals above concern the form of the text
    // or a negative amount.
    type(fund, QStringLiteral("0"));
    press(*sheet(), "Abrir turno");
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(store->state().activeShift.has_value());
    EXPECT_EQ(store->state().activeShift->openingCents, 0);
    EXPECT_EQ(amount("Efectivo esperado"), ZeltoMoney::formatted(0));
    // The table stays hidden until the shift has a movement.
    EXPECT_FALSE(shown(movements(), *pane));
}

TEST_F(ZeltoCashViewTest, EachSheetOpensWithTheFocusInItsAmount)
{
    ZeltoDemoState state = business();
    state.activeShift.reset();
    openPane(state);
    press(*pane, "Abrir turno");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->focusWidget(), accessible<QLineEdit>(*sheet(), QStringLiteral("Fondo inicial")));
    type(accessible<QLineEdit>(*sheet(), QStringLiteral("Fondo inicial")), QStringLiteral("100"));
    press(*sheet(), "Abrir turno");
    ASSERT_EQ(sheet(), nullptr);

    press(*pane, "Registrar movimiento");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->focusWidget(), accessible<QLineEdit>(*sheet(), QStringLiteral("Importe")));
}

TEST_F(ZeltoCashViewTest, MovementsChangeTheSummaryAndRefusalsStayInTheSheet)
{
    ZeltoDemoState state = business();
    // A sale of this shift paid partly in cash, a cancelled cash sale of this
    // shift and a cash sale of an earlier shift.
    ZeltoSale mixed;
    mixed.id = QUuid::createUuid();
    mixed.shiftID = state.activeShift->id;
    mixed.order = state.order;
    // Of this sale's 10'000 only the 3'000 in cash reaches the drawer.
    mixed.payment = ZeltoPayment{ZeltoPayment::Method::mixed, {part(ZeltoTender::cash, 3'000), part(ZeltoTender::card, 7'000)}};
    ZeltoSale canceled = mixed;
    canceled.id = QUuid::createUuid();
    canceled.order.number = 2;
    canceled.payment = cash(2'000);
    canceled.cancellation = ZeltoSale::Cancellation{ZeltoDate::now(clock), QStringLiteral("Error")};
    ZeltoSale earlier = mixed;
    earlier.id = QUuid::createUuid();
    earlier.order.number = 3;
    // A random id puts this sale in a shift other than the active one.
    earlier.shiftID = QUuid::createUuid();
    earlier.payment = cash(9'000);
    mixed.order.number = 4;
    state.sales = {mixed, canceled, earlier};
    // The sales above use numbers 2, 3 and 4, so the current order and the counter continue at 5
    // and no number repeats.
    state.nextOrderNumber = 5;
    state.order.number = 5;
    openPane(state);

    EXPECT_EQ(amount("Fondo inicial"), ZeltoMoney::formatted(50'000));
    // 3'000 from the mixed sale plus 2'000 from the cancelled one, whose cash still counts here;
    // the 7'000 by card and the earlier shift's 9'000 do not. With the fund of 50'000 that makes
    // 55'000 expected.
    EXPECT_EQ(amount("Ventas en efectivo"), ZeltoMoney::formatted(5'000));
    EXPECT_EQ(amount("Movimientos netos"), ZeltoMoney::formatted(0));
    EXPECT_EQ(amount("Efectivo esperado"), ZeltoMoney::formatted(55'000));
    EXPECT_FALSE(shown(movements(), *pane));

    struct Case {
        const char* name;
        const char* kind;
        QString amount;
        QString reason;
        QString message;
    };
    // Each entry breaks one rule. " ab " is four characters long but two once trimmed, below the
    // minimum of 3, and 550.01 is one centavo above the 55'000 expected.
    const Case refused[] = {
        {"zero amount", "Entrada", QStringLiteral("0.00"), QString(), QStringLiteral("Revisa el importe y el motivo del movimiento.")},
        {"short reason of an expense", "Salida", QStringLiteral("10"), QStringLiteral(" ab "),
         QStringLiteral("Indica un motivo de al menos 3 caracteres para el retiro.")},
        {"expense above the expected cash", "Salida", QStringLiteral("550.01"), QStringLiteral("Retiro a banco"),
         QStringLiteral("La salida supera el efectivo esperado en caja.")},
        {"no amount", "Entrada", QString(), QString(), QStringLiteral("Indica un importe válido en pesos.")},
    };
    press(*pane, "Registrar movimiento");
    ASSERT_NE(sheet(), nullptr);
    QDialog* entry = sheet();
    EXPECT_EQ(entry->windowTitle(), QStringLiteral("Movimiento de caja"));
    const int64_t revision = store->state().revision;
    // The same sheet serves all cases, so both fields are typed anew and the kind chosen again
    // each time.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        press(*entry, c.kind);
        type(accessible<QLineEdit>(*entry, QStringLiteral("Importe")), c.amount);
        type(accessible<QLineEdit>(*entry, QStringLiteral("Motivo")), c.reason);
        press(*entry, "Registrar");
        EXPECT_EQ(sheet(), entry);
        EXPECT_EQ(failureText(*entry), c.message);
        EXPECT_EQ(accessible<QLineEdit>(*entry, QStringLiteral("Importe"))->text(), c.amount);
        EXPECT_EQ(store->state().revision, revision);
    }

    // The amount takes only an amount: a reason typed into it stays out,
    // and the sheet says why.
    type(accessible<QLineEdit>(*entry, QStringLiteral("Importe")), QStringLiteral("300Pago a proveedor"));
    // The digits before the first letter stay; the rest is kept out of the field, and nothing
    // reaches the store.
    EXPECT_EQ(accessible<QLineEdit>(*entry, QStringLiteral("Importe"))->text(), QStringLiteral("300"));
    EXPECT_EQ(failureText(*entry), QString::fromUtf8(ZeltoAmountValidator::kAmountOnly));
    EXPECT_EQ(store->state().revision, revision);

    // An expense equal to the expected cash empties the drawer.
    press(*entry, "Salida");
    // 550 pesos are exactly the 55'000 expected: the limit is inclusive, and one centavo more was
    // refused above.
    type(accessible<QLineEdit>(*entry, QStringLiteral("Importe")), QStringLiteral("550"));
    type(accessible<QLineEdit>(*entry, QStringLiteral("Motivo")), QStringLiteral("Depósito al banco"));
    press(*entry, "Registrar");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(amount("Movimientos netos"), ZeltoMoney::formatted(-55'000));
    EXPECT_EQ(amount("Efectivo esperado"), ZeltoMoney::formatted(0));

    // A fresh sheet starts empty with an income.
    press(*pane, "Registrar movimiento");
    entry = sheet();
    EXPECT_EQ(accessible<QLineEdit>(*entry, QStringLiteral("Importe"))->text(), QString());
    EXPECT_EQ(failureText(*entry), QString());
    // No reason is typed: an income is accepted without one, while an expense needs at least 3
    // characters.
    type(accessible<QLineEdit>(*entry, QStringLiteral("Importe")), QStringLiteral("120.50"));
    press(*entry, "Registrar");
    EXPECT_EQ(amount("Movimientos netos"), ZeltoMoney::formatted(-55'000 + 12'050));
    // The expense left 0 in the drawer, so the 12'050 received is all there is, while the net
    // movements stay at -42'950.
    EXPECT_EQ(amount("Efectivo esperado"), ZeltoMoney::formatted(12'050));
    ASSERT_TRUE(shown(movements(), *pane));
    ASSERT_EQ(movements()->rowCount(), 2);
    // Newest first: the income registered last is in row 0. The columns are kind, reason and
    // amount, and the amount of an expense is shown without a sign.
    EXPECT_EQ(movements()->item(0, 0)->text(), QStringLiteral("Entrada"));
    EXPECT_EQ(movements()->item(0, 2)->text(), ZeltoMoney::formatted(12'050));
    EXPECT_EQ(movements()->item(1, 0)->text(), QStringLiteral("Salida"));
    EXPECT_EQ(movements()->item(1, 1)->text(), QStringLiteral("Depósito al banco"));
    EXPECT_EQ(movements()->item(1, 2)->text(), ZeltoMoney::formatted(55'000));
}

TEST_F(ZeltoCashViewTest, ClosesByDenominationsAndOpensTheClosedShiftFromTheHistory)
{
    openPane(business());
    press(*pane, "Preparar cierre");
    // The cast also checks which sheet came up: it gives null for any other kind of dialog.
    auto* closing = qobject_cast<ZeltoCashClosingView*>(sheet());
    ASSERT_NE(closing, nullptr);
    press(*closing, "Denominaciones");
    // 2 × 20'000 + 1 × 5'000 + 4 × 1'000 = 49'000 against the 50'000 expected. The shortage of
    // 1'000, or $10.00, is small enough to close without a note.
    type(named<QLineEdit>(*closing, QStringLiteral("cash-denomination-20000")), QStringLiteral("2"));
    type(named<QLineEdit>(*closing, QStringLiteral("cash-denomination-5000")), QStringLiteral("1"));
    type(named<QLineEdit>(*closing, QStringLiteral("cash-denomination-1000")), QStringLiteral("4"));
    EXPECT_EQ(named<QLabel>(*closing, QStringLiteral("cash-close-expected"))->text(), ZeltoMoney::formatted(50'000));
    EXPECT_EQ(named<QLabel>(*closing, QStringLiteral("cash-close-counted"))->text(), ZeltoMoney::formatted(49'000));
    EXPECT_EQ(named<QLabel>(*closing, QStringLiteral("cash-close-difference"))->text(), ZeltoMoney::formatted(-1'000));
    named<QPushButton>(*closing, QStringLiteral("cash-close-submit"))->click();
    drain();
    // The closed shift's figures come up at once; closing them leaves the
    // pane without a shift.
    auto* closed = qobject_cast<ZeltoCashClosureDetails*>(sheet());
    ASSERT_NE(closed, nullptr);
    press(*closed, "Listo");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(store->state().activeShift.has_value());
    EXPECT_TRUE(shown(named<QPushButton>(*pane, QStringLiteral("zelto-local-cash-open")), *pane));

    named<QPushButton>(*pane, QStringLiteral("zelto-local-cash-history"))->click();
    drain();
    QDialog* history = sheet();
    ASSERT_NE(history, nullptr);
    auto* open = qobject_cast<QPushButton*>(button(*history, QStringLiteral("Ver cierre")));
    // There is nothing to open until a row is selected.
    EXPECT_FALSE(open->isEnabled());
    auto* table = named<QTableWidget>(*history, QStringLiteral("cash-history-table"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), ZeltoMoney::formatted(49'000));
    EXPECT_EQ(table->item(0, 2)->text(), ZeltoMoney::formatted(-1'000));
    table->selectRow(0);
    drain();
    ASSERT_TRUE(open->isEnabled());
    open->click();
    drain();

    // The details open on top of the history, which stays the sheet the pane presents; that is why
    // they are looked up from the history and not through sheet().
    auto* details = openSheet<ZeltoCashClosureDetails>(*history);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->shift(), store->state().closedShifts.front());
    EXPECT_EQ(details->reportName(), QStringLiteral("Centro · Caja 01 · Demostración"));
    EXPECT_NE(named<QGroupBox>(*details, QStringLiteral("denominationSummary")), nullptr);
    press(*details, "Listo");
    EXPECT_EQ(openSheet<ZeltoCashClosureDetails>(*history), nullptr);
    // Back in the history with its selection.
    EXPECT_EQ(sheet(), history);
    EXPECT_TRUE(open->isEnabled());
    press(*history, "Cerrar");
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ZeltoCashViewTest, ClosingShowsTheClosedShiftsFiguresWithItsReportToPrint)
{
    std::vector<std::pair<QUuid, QString>> reports;
    store = openFree(business(true));
    // Built here instead of through openPane() because the function has to record the shift and
    // name of each report asked for.
    pane = std::make_unique<ZeltoCashView>(*store, [&](const ZeltoShift& shift, const QString& name, QWidget* parent) {
        reports.emplace_back(shift.id, name);
        return new QDialog(parent);
    });
    pane->resize(1024, 768);
    pane->show();
    drain();
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoOrder order = store->state().order;
    store->complete(order, cash(ZeltoTotals(order).totalCents()));
    const QUuid shiftID = store->state().activeShift->id;

    // A count the store refuses (a difference with no note) keeps the
    // closing sheet, and nothing else comes up.
    press(*pane, "Preparar cierre");
    auto* closing = qobject_cast<ZeltoCashClosingView*>(sheet());
    ASSERT_NE(closing, nullptr);
    // 500.00 is 4'900 short of the 54'900 expected, the fund of 50'000 plus a sale of 4'900.
    type(accessible<QLineEdit>(*closing, QStringLiteral("Efectivo contado")), QStringLiteral("500.00"));
    named<QPushButton>(*closing, QStringLiteral("cash-close-submit"))->click();
    drain();
    EXPECT_EQ(sheet(), closing);
    EXPECT_NE(failureText(*closing), QString());
    EXPECT_TRUE(store->state().activeShift.has_value());

    type(accessible<QLineEdit>(*closing, QStringLiteral("Efectivo contado")), QStringLiteral("549.00"));
    named<QPushButton>(*closing, QStringLiteral("cash-close-submit"))->click();
    drain();
    auto* closed = qobject_cast<ZeltoCashClosureDetails*>(sheet());
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->windowTitle(), QStringLiteral("Turno cerrado"));
    EXPECT_EQ(closed->shift().id, shiftID);
    EXPECT_EQ(closed->shift(), store->state().closedShifts.front());
    EXPECT_EQ(described<QLabel>(*closed, QStringLiteral("Efectivo esperado"))->text(), ZeltoMoney::formatted(54'900));
    EXPECT_EQ(described<QLabel>(*closed, QStringLiteral("Efectivo contado"))->text(), ZeltoMoney::formatted(54'900));
    EXPECT_EQ(described<QLabel>(*closed, QStringLiteral("Diferencia"))->text(), ZeltoMoney::formatted(0));
    // Joins the faults into one text, so a failure prints every one of them.
    EXPECT_EQ(LayoutCheck::faults(*closed).join(u'\n').toStdString(), "");

    press(*closed, "Imprimir");
    // Fatal, because front() below needs an entry; exactly one also shows that closing alone asked
    // for no report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front(), std::make_pair(shiftID, QStringLiteral("Papelería Robles · Caja 01")));
    ASSERT_NE(closed->report(), nullptr);
    closed->report()->reject();
    press(*closed, "Listo");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(shown(named<QPushButton>(*pane, QStringLiteral("zelto-local-cash-open")), *pane));
}

TEST_F(ZeltoCashViewTest, RegisterLabelAndReportNameFollowTheMode)
{
    openPane(business());
    EXPECT_EQ(pane->registerName(), QStringLiteral("Centro · Caja 01"));
    EXPECT_EQ(pane->reportName(), QStringLiteral("Centro · Caja 01 · Demostración"));
    EXPECT_NE(button(*pane, QStringLiteral("Historial de cierres")), nullptr);

    pane.reset();
    openPane(business(true), true);
    EXPECT_EQ(pane->registerName(), QStringLiteral("Papelería Robles · Caja 01"));
    EXPECT_EQ(pane->reportName(), QStringLiteral("Papelería Robles · Caja 01"));
    // One visible label with the text is enough; a hidden one does not count, as both conditions
    // are joined before the |= applies.
    bool labelShown = false;
    for (QLabel* label : pane->findChildren<QLabel*>())
        labelShown |= label->text() == QStringLiteral("Papelería Robles · Caja 01") && label->isVisible();
    EXPECT_TRUE(labelShown);
}

}  // namespace
