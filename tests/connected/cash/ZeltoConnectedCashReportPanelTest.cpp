/*
 * Opens the cash report of one fixed close and checks what it draws, what it sends to a receipt
 * printer and what it says when it does neither. The ticket data comes from a loader that the
 * panel awaits, so a test can supply matching figures, different figures or an error. Printing
 * goes through ZeltoThermalPrinter to a loopback printer, whose connections and received bytes
 * show whether anything really left. As loading and sending are asynchronous, tests wait for the
 * panel, the printer or the document before they check results.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>

#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoSettings.h"
#include "printing/PrintingTestSupport.h"
#include "support/LayoutCheck.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfTools.h"
#include "support/WaitFor.h"

using namespace PrintingTest;

namespace {

class CashReportPanelTest : public ::testing::Test {
protected:
    // The printer is built on settings and therefore declared after it, so that it is also
    // destroyed first.
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    LoopbackPrinter network;
    // The close as the report shows it.
    const ZeltoConnectedCashClosure closure{65'000, 64'000, -1'000, QStringLiteral("Faltaron 10 pesos"),
                                            std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt};

    void SetUp() override { printer.save(network.route()); }

    // The ticket data of a close whose cash figures are these.
    static ZeltoThermalCashClose ticket(int64_t expectedCents, int64_t countedCents,
                                        const QString& note = QStringLiteral("Faltaron 10 pesos"))
    {
        // The expected and counted cash are what the tests vary: 65,000 and 64,000 agree with
        // closure, whose difference is 64,000 - 65,000 = -1,000. The shift is passed with an empty
        // list, which is where the report's "0 ventas" comes from.
        ZeltoShift shift;
        shift.id = QUuid::createUuid();
        shift.openedAt = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(14, 0), QTimeZone::utc()));
        shift.openingCents = 50'000;
        shift.closure = ZeltoShift::Closure{
            ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(22, 0), QTimeZone::utc())), expectedCents,
            countedCents, note, std::nullopt};
        return ZeltoThermalCashClose::local(
            shift, {}, {QStringLiteral("Cafetería"), QStringLiteral("Centro"), QStringLiteral("Caja 1"),
                        QStringLiteral("Ana")});
    }

    std::unique_ptr<ZeltoConnectedCashReportPanel> open(ZeltoConnectedCashReportPanel::LoadThermal load)
    {
        auto panel = std::make_unique<ZeltoConnectedCashReportPanel>(QStringLiteral("Centro · Caja 1"), closure,
                                                                     std::nullopt, std::move(load), &printer,
                                                                     QTimeZone::utc());
        panel->show();
        return panel;
    }

    bool settled() { return waitFor([&] { return !printer.isBusy(); }); }
};

ZeltoConnectedCashReportPanel::LoadThermal loading(ZeltoThermalCashClose close)
{
    // The ticket is captured by value, so the loader outlives the argument it was made from and
    // gives the same data at every call.
    return [close]() -> QCoro::Task<ZeltoThermalCashClose> { co_return close; };
}

}  // namespace

TEST_F(CashReportPanelTest, PrintsOnlyTheFiguresItShows)
{
    struct Case {
        const char* name;
        ZeltoConnectedCashReportPanel::LoadThermal load;
        QString message;
        int tickets;
    };
    const Case cases[] = {
        {"same figures", loading(ticket(65'000, 64'000)), QStringLiteral("Datos enviados. Revisa el ticket en papel."),
         1},
        {"another expected cash", loading(ticket(66'000, 64'000)),
         QString::fromUtf8(ZeltoConnectedCashReportPanel::kFiguresChanged), 0},
        {"another count", loading(ticket(65'000, 63'000)),
         QString::fromUtf8(ZeltoConnectedCashReportPanel::kFiguresChanged), 0},
        {"data that cannot be loaded",
         []() -> QCoro::Task<ZeltoThermalCashClose> {
             // The co_return below is never reached, but it makes the lambda a coroutine, so the
             // error comes out when the panel awaits the task and not from the call that creates
             // it.
             throw ZeltoError::invalid(QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno."));
             co_return ticket(0, 0);
         },
         QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno."), 0},
    };
    // A running total, because the cases share one loopback printer: it is 1 after the first case
    // and must stay 1 through the other three.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ZeltoConnectedCashReportPanel> panel = open(c.load);
        panel->findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"))->click();
        sent += c.tickets;
        // Waits for the panel first, then for the connections, so that message and count are read
        // after the attempt has ended, whether or not it sent a ticket.
        ASSERT_TRUE(waitFor([&] { return !panel->thermalBusy(); }));
        ASSERT_TRUE(network.waitForFinishedConnections(sent));
        EXPECT_EQ(panel->thermalMessage(), c.message);
        EXPECT_EQ(panel->previousThermalSend(), c.tickets > 0);
        EXPECT_EQ(network.connections(), sent);
    }
    EXPECT_TRUE(printedRows(network.received()).contains(QStringLiteral("CIERRE DE CAJA")));
}

TEST_F(CashReportPanelTest, ASendOutlivesTheReportAndWritesNothingIntoIt)
{
    // A printer that takes nothing until released keeps a long ticket in
    // flight.
    LoopbackPrinter held(LoopbackPrinter::Behaviour::holdsUntilReleased);
    printer.save(held.route());
    // The note is 30 characters repeated 150 times, 4,500 in all, so that the ticket is too long
    // to slip away before the printer is released.
    std::unique_ptr<ZeltoConnectedCashReportPanel> panel =
        open(loading(ticket(65'000, 64'000, QStringLiteral("Faltaron 10 pesos del cambio. ").repeated(150))));
    panel->requestThermal();
    // Checked without waiting: the loader never suspends, so the send has to be under way when
    // requestThermal returns.
    ASSERT_TRUE(printer.isBusy());
    // The report refuses to close while it sends; the window going takes it.
    panel->reject();
    EXPECT_TRUE(panel->isVisible());
    // Destroys the panel in mid-send. The printer has to finish without it, so nothing that runs
    // after the release may touch the panel.
    panel.reset();
    held.release();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(held.waitForFinishedConnections(1));
    // Stops the test on failure, because the next line dereferences the dispatch.
    ASSERT_TRUE(printer.lastDispatch().has_value());
    EXPECT_TRUE(printer.lastDispatch()->accepted);
}

TEST_F(CashReportPanelTest, WithoutAReceiptPrinterThereIsNoThermalCopy)
{
    printer.save(ZeltoPrinterConfiguration{});
    const std::unique_ptr<ZeltoConnectedCashReportPanel> panel = open(loading(ticket(65'000, 64'000)));
    // Wait for the document before looking for the button: a hidden button proves nothing while
    // the report is still being prepared.
    ASSERT_TRUE(waitFor([&] { return panel->document().has_value(); }));
    EXPECT_FALSE(panel->findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"))->isVisibleTo(panel.get()));
    // Asked for directly, past the hidden button, the request must still do nothing.
    panel->requestThermal();
    EXPECT_FALSE(printer.isBusy());
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(CashReportPanelTest, WithoutAnyPrinterItSaysSoWhereTheButtonWouldBe)
{
    ZeltoConnectedCashReportPanel panel(QStringLiteral("Centro · Caja 1"), closure, std::nullopt,
                                        loading(ticket(65'000, 64'000)), nullptr, QTimeZone::utc());
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.document().has_value(); }));
    EXPECT_FALSE(panel.findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"))->isVisibleTo(&panel));
    auto* line = panel.findChild<QWidget*>(QStringLiteral("zelto-cash-report-no-printer"));
    ASSERT_TRUE(line && line->isVisibleTo(&panel));
    // The text is read as a property because the line was looked up as a plain QWidget.
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(ZeltoConnectedCashReportPanel::kNoPrinter));
    panel.requestThermal();
    EXPECT_FALSE(panel.thermalBusy());
    EXPECT_EQ(network.connections(), 0);
}

// Opened over the register's window, the report is small while it prepares
// its document and grows once the document and "Imprimir térmico" are in:
// it moves up as far as it must, so its title bar, the document and the
// button all stay on the screen.
TEST_F(CashReportPanelTest, GrownOnceItsDocumentIsInItStaysOnTheScreen)
{
    // The window is declared before the panel, its child, so the panel is destroyed first and
    // detaches itself. In the other order the window would delete an object that lives on the
    // stack.
    QWidget window;
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    ZeltoConnectedCashReportPanel panel(QStringLiteral("Centro · Caja 1"), closure, std::nullopt,
                                        loading(ticket(65'000, 64'000)), &printer, QTimeZone::utc(), &window);
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.document().has_value(); }));
    // Lets the resizing and moving that follow the document take effect before the layout is
    // measured.
    QApplication::processEvents();
    auto* thermal = panel.findChild<QAbstractButton*>(QStringLiteral("zelto-cash-report-thermal"));
    ASSERT_TRUE(thermal->isVisible());
    EXPECT_EQ(LayoutCheck::faults(panel).join(u'\n').toStdString(), "");
}

// Drawn from the ticket data, the report tells the close in the ticket's
// rows; ticket data of another count, or none, leave no report but the
// reason.
TEST_F(CashReportPanelTest, DrawnFromTheTicketDataItTellsTheTicketsRowsOrWhyNot)
{
    const QString unreadable = QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno.");
    struct Case {
        const char* name;
        ZeltoConnectedCashReportPanel::LoadThermal load;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"the close's own data", loading(ticket(65'000, 64'000)), std::nullopt},
        {"another count", loading(ticket(65'000, 63'000)),
         QString::fromUtf8(ZeltoConnectedCashReportPanel::kFiguresChanged)},
        {"data that cannot be loaded",
         [unreadable]() -> QCoro::Task<ZeltoThermalCashClose> {
             throw ZeltoError::invalid(unreadable);
             co_return ticket(0, 0);
         },
         unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedCashReportPanel panel(QStringLiteral("Centro · Caja 1"), closure, std::nullopt, c.load, &printer,
                                            QTimeZone::utc());
        // Switched over before the panel is shown. This test requests no thermal copy, so the
        // printer must have no connections at the end.
        panel.drawFromTicketData();
        panel.show();
        // Either result ends the wait; waiting for the document alone would run into the timeout
        // in the two failing cases.
        ASSERT_TRUE(waitFor([&] { return panel.document() || panel.error(); }));
        EXPECT_EQ(panel.error(), c.error);
        if (c.error) {
            EXPECT_FALSE(panel.document());
            continue;
        }
        // Each label must be followed by its own amount, with any run of blanks between the two
        // columns. Both are escaped because an amount's point, for one, would otherwise match any
        // character.
        const QString page = PdfFile(panel.document()->data).text(1);
        for (const ZeltoThermalCashClose::Row& row : ticket(65'000, 64'000).rows())
            EXPECT_TRUE(page.contains(QRegularExpression(QRegularExpression::escape(row.label) + QStringLiteral("\\s+")
                                                         + QRegularExpression::escape(ZeltoMoney::formatted(row.cents)))))
                << row.label.toStdString() << "\n" << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("0 ventas · 0 pagos mixtos"))) << page.toStdString();
    }
    EXPECT_EQ(network.connections(), 0);
}
