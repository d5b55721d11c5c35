/*
 * Drives the register window against a loopback network printer and compares the tickets, PDF
 * files and screen texts that come out of sales and cash closes. A typical test opens a window on
 * a business, sells or closes a shift, and decodes the bytes the printer received. Window, store
 * and printer are shared through the fixture, so a route saved in mid-test also reaches a window
 * that is already open. A ticket is still on its way after the click that starts it, so sent has
 * to succeed before the received bytes are read.
 */
#include <QDateEdit>
#include <QDir>
#include <QTableView>
#include <QTableWidget>

#include "app/WindowTestSupport.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashView.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoSalesView.h"
#include "printing/ZeltoPrintJournal.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "printing/ZeltoReceiptView.h"
#include "support/EscPosDecoder.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfTools.h"
#include "support/ScopedTimeZone.h"
#include "support/WaitFor.h"

namespace {

// Compares just the start of a row, because a printed row carries its value after the label: the
// order row begins with "Orden" and ends with the order's number.
bool hasRowStarting(const QStringList& rows, const QString& start)
{
    return std::any_of(rows.begin(), rows.end(), [&](const QString& row) { return row.startsWith(start); });
}

class ZeltoWindowReceiptTest : public WindowFixture {
protected:
    LoopbackPrinter network;

    // A receipt printer on the network.
    void useNetworkPrinter(bool automatic)
    {
        // With true a charge prints its ticket without a further click; with false the route
        // exists, but a ticket goes out when a print button is pressed.
        printer.save(network.route(automatic));
    }

    // Charges the current order in cash from the checkout sheet, leaving the
    // sheet on screen.
    ZeltoCheckoutView* charge(const QString& productID)
    {
        // The order needs a line before the checkout sheet is asked for. The sheet is expected as
        // soon as setSheet returns, and a null result lets the caller stop with ASSERT_NE. The
        // returned pointer belongs to the window's sheet, so use it just while that sheet is up.
        store->add(productID, 1);
        window->setSheet(ZeltoSheet::checkout(ZeltoPayment::Method::cash));
        auto* checkout = qobject_cast<ZeltoCheckoutView*>(window->presentedSheet());
        if (!checkout)
            return nullptr;
        checkout->findChild<QAbstractButton*>(QStringLiteral("confirm-checkout"))->click();
        return checkout;
    }

    bool sent(int tickets)
    {
        // Each ticket takes one connection and the count runs over the whole test, so the second
        // copy is awaited with 2, not 1. The comparison accepts more connections than asked for;
        // tests that must rule out an extra ticket check connections() for the exact number.
        return waitFor([&] { return network.finishedConnections() >= tickets && !printer.isBusy(); });
    }

    static QString marker(const QUuid& saleID)
    {
        // The marker is named after the sale's UUID in upper case without braces, so a sale
        // {0f8fad5b-...} is looked for as 0F8FAD5B-... in the journal's folder. The case matters
        // on file systems that tell upper from lower case.
        return ZeltoPrintJournal::localFolder() + u'/' + saleID.toString(QUuid::WithoutBraces).toUpper();
    }

    // The report of the newest close, opened from the cash section's history
    // and drawn; null (with the reason reported) when a step fails.
    ZeltoConnectedCashReportPanel* newestCloseReport()
    {
        click("zelto-pos-cash");
        click("zelto-local-cash-history");
        auto* history = window->findChild<QDialog*>(QStringLiteral("zelto-local-cash-history-sheet"));
        if (!history) {
            ADD_FAILURE() << "no close history";
            return nullptr;
        }
        // Row 0 is taken to be the newest close. The row has to be selected and the events drained
        // before "Ver cierre" is pressed, because the button acts on the selection.
        history->findChild<QTableWidget*>(QStringLiteral("cash-history-table"))->selectRow(0);
        drainEvents();
        buttonLabelled(*history, QStringLiteral("Ver cierre"))->click();
        drainEvents();
        auto* report = history->findChild<QAbstractButton*>(QStringLiteral("zelto-local-cash-report"));
        if (!report || !report->isEnabled()) {
            ADD_FAILURE() << "no report button to press";
            return nullptr;
        }
        report->click();
        drainEvents();
        auto* panel = window->findChild<ZeltoConnectedCashReportPanel*>();
        // The panel exists before its document does: document() stays empty until the report has
        // been drawn, so callers may dereference it once this wait has passed.
        if (!panel || !waitFor([&] { return panel->document().has_value(); })) {
            ADD_FAILURE() << "no report drawn";
            return nullptr;
        }
        return panel;
    }

    // The rows of the close's ticket printed from its report on the network
    // printer.
    QStringList printCloseTicket(ZeltoConnectedCashReportPanel& panel)
    {
        // Call this once in a test and before a network route is saved: it first expects the
        // thermal button to be hidden, then saves the route and expects the button to appear on
        // the open panel. isVisibleTo asks about the button relative to the panel, whatever covers
        // the panel itself.
        auto* thermal = panel.findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"));
        EXPECT_FALSE(thermal->isVisibleTo(&panel));
        useNetworkPrinter(false);
        EXPECT_TRUE(thermal->isVisibleTo(&panel));
        thermal->click();
        // Two waits, because the printer finishing and the panel noticing it are separate steps.
        // Without the second one, a caller could read thermalMessage() before the panel has set
        // its final text.
        if (!sent(1) || !waitFor([&] { return !panel.thermalBusy(); })) {
            ADD_FAILURE() << "no ticket sent";
            return {};
        }
        return printedRows(network.received());
    }
};

}  // namespace

TEST_F(ZeltoWindowReceiptTest, AChargePrintsItsTicketOnceAndAnEarlierSalesReceiptPrintsNothing)
{
    useNetworkPrinter(true);
    const QDir markers(ZeltoPrintJournal::localFolder());
    // Markers of earlier sales may already lie in the folder, so the test compares against this
    // starting count instead of expecting exactly one file.
    const qsizetype markersBefore = markers.exists() ? markers.entryList(QDir::Files).size() : 0;
    // Atomic because the printer's callback may run on another thread than the test. The start
    // value -1 cannot be mistaken for a count, so a callback that never ran shows up as a failure.
    std::atomic<qsizetype> markersAtFirstByte{-1};
    network.setOnFirstBytes([&] { markersAtFirstByte = QDir(ZeltoPrintJournal::localFolder()).entryList(QDir::Files).size(); });
    openDemoWindow(business());

    ZeltoCheckoutView* checkout = charge(QStringLiteral("cafe"));
    ASSERT_NE(checkout, nullptr);
    ASSERT_EQ(store->state().sales.size(), 1u);
    // A copy, so the id and the folio stay at hand for the later steps, whatever the store does
    // with its list of sales.
    const ZeltoSale sale = store->state().sales.front();
    auto* receipt = checkout->findChild<ZeltoReceiptView*>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_TRUE(receipt->afterCheckout());
    EXPECT_EQ(receipt->sale().id, sale.id);

    ASSERT_TRUE(sent(1));
    EXPECT_EQ(markersAtFirstByte, markersBefore + 1) << "the marker is on disk before the first byte";
    EXPECT_TRUE(QFile::exists(marker(sale.id)));
    const QStringList rows = printedRows(network.received());
    EXPECT_TRUE(rows.contains(QStringLiteral("NOTA DE VENTA")));
    EXPECT_TRUE(hasRowStarting(rows, QStringLiteral("Orden")));
    EXPECT_TRUE(rows.filter(QStringLiteral("Orden")).front().endsWith(QString::number(sale.order.number)));
    EXPECT_TRUE(rows.contains(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL")));
    // One cut means one ticket in the received bytes; a ticket printed twice over the same
    // connection would show here and not in the connection count.
    EXPECT_EQ(decodeEscPos(network.received()).count(EscPosItem::Kind::cut), 1);
    EXPECT_EQ(checkout->findChild<QLabel*>(QStringLiteral("thermal-receipt-result"))->text(),
              QStringLiteral("Datos enviados. Revisa el ticket en papel."));

    // The ticket may be on paper: another copy is asked for first.
    auto* again = checkout->findChild<QAbstractButton*>(QStringLiteral("thermal-print-receipt"));
    // This click must only bring up the question. The second connection is expected after
    // "receipt-reprint" is pressed, and the exact count of 2 then shows that asking did not print
    // a copy by itself.
    again->click();
    drainEvents();
    auto* question = checkout->findChild<QMessageBox*>(QStringLiteral("receipt-reprint-confirmation"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->isVisible());
    question->findChild<QAbstractButton*>(QStringLiteral("receipt-reprint"))->click();
    ASSERT_TRUE(sent(2));
    EXPECT_EQ(network.connections(), 2);

    checkout->findChild<QAbstractButton*>(QStringLiteral("receipt-done"))->click();
    drainEvents();
    EXPECT_FALSE(window->sheet().has_value());

    // Opened again from the sales pane and from a scanned folio: no print.
    click("zelto-pos-sales");
    auto* table = named<QTableView>("zelto-local-sales-table");
    table->selectRow(0);
    drainEvents();
    QAbstractButton* open = buttonLabelled(*window, QStringLiteral("Ver comprobante"));
    ASSERT_NE(open, nullptr);
    open->click();
    drainEvents();
    ASSERT_NE(window->presentedSheet(), nullptr);
    auto* reopened = window->presentedSheet()->findChild<ZeltoReceiptView*>();
    ASSERT_NE(reopened, nullptr);
    // A receipt opened from the list carries afterCheckout() false, where the one inside the
    // checkout sheet had true. Its preview is still drawn, so the sale can be read without being
    // printed.
    EXPECT_FALSE(reopened->afterCheckout());
    EXPECT_NE(reopened->preview(), nullptr);
    window->setSheet(std::nullopt);
    ASSERT_TRUE(window->openScannedOrder(sale.order.folio()));
    drainEvents();
    ASSERT_NE(window->presentedSheet()->findChild<ZeltoReceiptView*>(), nullptr);
    // The automatic route is still saved at this point, so an idle printer and a total that stays
    // at 2 show that neither way of reopening the receipt started a ticket.
    EXPECT_FALSE(printer.isBusy());
    EXPECT_EQ(network.connections(), 2);
}

TEST_F(ZeltoWindowReceiptTest, UnderTestAutomationAChargePrintsNothing)
{
    useNetworkPrinter(true);
    // The route is automatic just as in the test before, so this flag is what holds the ticket
    // back. The sale and its receipt still come about; what must be absent is a dispatch, a marker
    // on disk and a connection.
    uiTesting = true;
    openDemoWindow(business());
    ZeltoCheckoutView* checkout = charge(QStringLiteral("cafe"));
    ASSERT_NE(checkout, nullptr);
    ASSERT_NE(checkout->findChild<ZeltoReceiptView*>(), nullptr);
    drainEvents();
    EXPECT_FALSE(printer.isBusy());
    EXPECT_FALSE(printer.lastDispatch().has_value());
    EXPECT_FALSE(QFile::exists(marker(store->state().sales.front().id)));
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(ZeltoWindowReceiptTest, TheToolbarNamesThePrinterRouteAndFollowsASave)
{
    openDemoWindow(business());
    auto* symbol = named<ZeltoPrinterRouteSymbol>("zelto-printer-route-symbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->toolTip(), QStringLiteral("Impresión del sistema"));
    // Saved while the window is open, and read back without draining events: the symbol has to
    // change during the save itself.
    useNetworkPrinter(false);
    EXPECT_EQ(symbol->toolTip(), QStringLiteral("Red TCP · ESC/POS"));
    EXPECT_EQ(symbol->accessibleName(), QStringLiteral("Red TCP · ESC/POS"));
}

TEST_F(ZeltoWindowReceiptTest, TheReportOfADaysCloseIsAPageAndACashCloseTicket)
{
    const ScopedTimeZone zone;
    openDemoWindow(business());
    // A shift of its own, opened with $500.00.
    if (const std::optional<ZeltoShift> seeded = store->state().activeShift)
        store->closeShift(0, QStringLiteral("Cierre anterior"), std::nullopt, seeded->id);
    // When the business came with an open shift, that one is closed first, so the history holds an
    // older close as well and newestCloseReport has to pick the right one.
    store->openShift(50'000);
    const ZeltoSale cash = sell(QStringLiteral("cafe"));
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoOrder order = store->state().order;
    const int64_t total = ZeltoTotals(order).totalCents();
    store->complete(order, ZeltoPayment{ZeltoPayment::Method::card,
                                        {ZeltoPaymentPart{ZeltoTender::card, total, total, QStringLiteral("4242")}}});
    const QUuid shiftID = store->state().activeShift->id;
    // The card sale is left out, since it puts no cash in the drawer. With a café at 4'900 cents
    // the expected cash is 50'000 + 4'900 = 54'900; counting 1'000 less gives 53'900 and a
    // difference of -1'000.
    const int64_t expected = 50'000 + cash.totals.totalCents();
    store->closeShift(expected - 1'000, QStringLiteral("Faltó cambio"), std::nullopt, shiftID);

    // Cash section, history, the close, its report.
    ZeltoConnectedCashReportPanel* panel = newestCloseReport();
    ASSERT_NE(panel, nullptr);

    const PdfFile pdf(panel->document()->data);
    EXPECT_TRUE(pdf.passesCheck());
    EXPECT_EQ(pdf.pages(), 1);
    const QString text = pdf.text(1);
    for (const QString& shown :
         {QStringLiteral("Reporte de cierre de caja"), QStringLiteral("Centro · Caja 01 · Demostración"),
          QStringLiteral("Efectivo esperado"), ZeltoMoney::formatted(expected), QStringLiteral("Efectivo contado"),
          ZeltoMoney::formatted(expected - 1'000), QStringLiteral("Diferencia"), ZeltoMoney::formatted(-1'000),
          QStringLiteral("Nota del cierre"), QStringLiteral("Faltó cambio")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    // The file name is the report's title and place with each " · " turned into " _ ": "Centro ·
    // Caja 01 · Demostración" becomes "Centro _ Caja 01 _ Demostración".
    EXPECT_EQ(panel->document()->fileName, QStringLiteral("Cierre de caja - Centro _ Caja 01 _ Demostración.pdf"));

    // On the receipt printer: the close's ticket with both tenders, saying
    // it is the demonstration's, with the receipts' footer.
    const QStringList rows = printCloseTicket(*panel);
    EXPECT_TRUE(rows.contains(QStringLiteral("CIERRE DE CAJA")));
    EXPECT_TRUE(hasRowStarting(rows, QStringLiteral("Tarjeta")));
    EXPECT_TRUE(rows.contains(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Gracias por tu compra")));
    EXPECT_EQ(panel->thermalMessage(), QStringLiteral("Datos enviados. Revisa el ticket en papel."));

    // A second copy is asked for first.
    auto* thermal = panel->findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"));
    thermal->click();
    drainEvents();
    auto* question = panel->findChild<QMessageBox*>(QStringLiteral("zelto-cash-report-reprint"));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    // Turning the question down must leave the total at the one connection that printCloseTicket
    // made.
    question->reject();
    drainEvents();
    EXPECT_FALSE(printer.isBusy());
    EXPECT_EQ(network.connections(), 1);
}

TEST_F(ZeltoWindowReceiptTest, TheCloseReportAndTicketAddUpToTheExpectedCash)
{
    const ScopedTimeZone zone;
    openDemoWindow(business());
    if (const std::optional<ZeltoShift> seeded = store->state().activeShift)
        store->closeShift(0, QStringLiteral("Cierre anterior"), std::nullopt, seeded->id);
    store->openShift(50'000);
    const ZeltoSale kept = sell(QStringLiteral("cafe"));
    const ZeltoSale cancelled = sell(QStringLiteral("cafe"));
    store->cancelSale(cancelled.id, QStringLiteral("Error de captura"));
    store->moveCash(ZeltoCashMovement::Kind::expense, 20'000, QStringLiteral("Retiro a bóveda"));
    store->moveCash(ZeltoCashMovement::Kind::income, 5'000, QStringLiteral("Cambio"));
    const int64_t cashCents = kept.totals.totalCents();
    const int64_t cancelledCents = cancelled.totals.totalCents();
    // The cancelled sale's cash stays in the sum: cancelling does not take it out of the drawer's
    // expected amount, and the report lists it on a line of its own. With both cafés at 4'900 this
    // is 50'000 + 4'900 + 4'900 - 20'000 + 5'000 = 44'800.
    const int64_t expected = 50'000 + cashCents + cancelledCents - 20'000 + 5'000;
    store->closeShift(expected, QString(), std::nullopt, store->state().activeShift->id);
    const std::vector<ZeltoShift>& closed = store->state().closedShifts;
    ASSERT_TRUE(std::any_of(closed.begin(), closed.end(),
                            [&](const ZeltoShift& shift) { return shift.closure->expectedCents == expected; }));

    ZeltoConnectedCashReportPanel* panel = newestCloseReport();
    ASSERT_NE(panel, nullptr);
    const QString text = PdfFile(panel->document()->data).text(1);
    // The expense was entered as a positive 20'000, but the report shows it as -20'000, so the
    // listed amounts can be added up as they stand.
    for (const QString& shown :
         {QStringLiteral("Fondo inicial"), ZeltoMoney::formatted(50'000), QStringLiteral("Ventas en efectivo"),
          ZeltoMoney::formatted(cashCents), QStringLiteral("Entradas de efectivo"), ZeltoMoney::formatted(5'000),
          QStringLiteral("Salidas de efectivo"), ZeltoMoney::formatted(-20'000),
          QStringLiteral("Efectivo de ventas canceladas"), ZeltoMoney::formatted(cancelledCents),
          QStringLiteral("Efectivo esperado"), ZeltoMoney::formatted(expected)})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();

    const QStringList rows = printCloseTicket(*panel);
    for (const QString& start : {QStringLiteral("Fondo inicial"), QStringLiteral("Entradas de efectivo"),
                                 QStringLiteral("Salidas de efectivo"), QStringLiteral("Efectivo de ventas canceladas")})
        EXPECT_TRUE(hasRowStarting(rows, start)) << start.toStdString() << "\n" << rows.join(u'\n').toStdString();
}

TEST_F(ZeltoWindowReceiptTest, AFreeLocalBusinesssCloseTicketIsNoDemonstrationAndHasNoCustomerFooter)
{
    openWindow(std::shared_ptr<ZeltoDemoRegister>(openFree(business(true))));
    // The settings are saved as a whole, so the current ones are read first and just the footer is
    // replaced. The footer set here is what the ticket must not show further down.
    ZeltoLocalOperationPreferences preferences = store->localSettings();
    preferences.receiptFooter = QStringLiteral("Vuelve pronto");
    store->saveLocalSettings(preferences);
    const ZeltoSale sold = sell(QStringLiteral("cafe"));
    const int64_t expected = 50'000 + sold.totals.totalCents();
    store->closeShift(expected, QString(), std::nullopt, store->state().activeShift->id);

    ZeltoConnectedCashReportPanel* panel = newestCloseReport();
    ASSERT_NE(panel, nullptr);
    const QStringList rows = printCloseTicket(*panel);
    ASSERT_TRUE(rows.contains(QStringLiteral("CIERRE DE CAJA"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Papelería Robles")));
    EXPECT_TRUE(rows.contains(QStringLiteral("VENTA LOCAL · NO ES CFDI")));
    // The search text stops before the accented letter, so the check does not depend on how that
    // letter is printed and decoded. It would match a row with "DEMOSTRACIÓN" anywhere in it.
    EXPECT_TRUE(rows.filter(QStringLiteral("DEMOSTRACI")).isEmpty()) << rows.join(u'\n').toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Vuelve pronto")));
    EXPECT_FALSE(rows.contains(QStringLiteral("Gracias por tu compra")));
}

TEST_F(ZeltoWindowReceiptTest, ASaleAtTenToMidnightInTijuanaKeepsTijuanasTimeAndDayEverywhere)
{
    const ScopedTimeZone zone("America/Tijuana");
    // 23:50 on 14 March in Tijuana (UTC-7) is 06:50 UTC on the 15th, already
    // the 15th in Mexico City.
    clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(6, 50), QTimeZone::utc()));
    useNetworkPrinter(true);
    openDemoWindow(business());
    window->setClock(clock);

    auto* toolbarClock = named<QLabel>("zelto-connected-clock");
    EXPECT_EQ(toolbarClock->text(), QStringLiteral("sáb, 14 de mar de 2026, 23:50"));
    EXPECT_EQ(toolbarClock->toolTip(), QStringLiteral("Hora local · America/Tijuana"));

    // Charged: the ticket printed at once and the receipt PDF beside it.
    ZeltoCheckoutView* checkout = charge(QStringLiteral("cafe"));
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(sent(1));
    const QStringList dated = printedRows(network.received()).filter(QStringLiteral("Fecha"));
    ASSERT_EQ(dated.size(), 1);
    EXPECT_TRUE(dated.front().endsWith(QStringLiteral(" 14/03/26, 11:50 p.m."))) << dated.front().toStdString();
    auto* receipt = checkout->findChild<ZeltoReceiptView*>();
    ASSERT_NE(receipt, nullptr);
    ASSERT_TRUE(receipt->exportFile().has_value());
    const QString pdf = PdfFile(receipt->exportFile()->data).text();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Fecha: 14 mar 2026, 11:50 p. m."))) << pdf.toStdString();
    checkout->findChild<QAbstractButton*>(QStringLiteral("receipt-done"))->click();
    drainEvents();

    // The sales list shows the sale's time and keeps it on its own day.
    click("zelto-pos-sales");
    auto* table = named<QTableView>("zelto-local-sales-table");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 1);
    QStringList row;
    // All cells of the row are collected, so the check holds in whichever column the time is
    // shown.
    for (int column = 0; column < table->model()->columnCount(); ++column)
        row << table->model()->index(0, column).data().toString();
    EXPECT_TRUE(row.contains(QStringLiteral("14 mar, 23:50"))) << row.join(u'|').toStdString();
    buttonLabelled(*window, QStringLiteral("Filtrar por día"))->click();
    drainEvents();
    QDateEdit* day = nullptr;
    // The picker is found by its accessible name, and hidden ones are passed over, because another
    // date field may exist in the window.
    for (QDateEdit* picker : window->findChildren<QDateEdit*>())
        if (picker->accessibleName() == QStringLiteral("Día") && picker->isVisibleTo(window.get()))
            day = picker;
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->date(), QDate(2026, 3, 14));
    EXPECT_EQ(table->model()->rowCount(), 1);
    // Moving the filter one day on must empty the list. Were the sale filed under its UTC day, the
    // 15th, it would vanish from the 14th and turn up here.
    day->setDate(QDate(2026, 3, 15));
    drainEvents();
    EXPECT_EQ(table->model()->rowCount(), 0);
}
