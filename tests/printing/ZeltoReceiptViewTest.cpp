/*
 * Drives the receipt window through its named child widgets and checks what it shows, saves and
 * prints. Each test gets its own settings store, printer object and loopback printer; the window
 * is opened on a sale, and the printer object carries both the configuration and the state of a
 * send. A test either leaves the default system route or saves a loopback route first, then clicks
 * buttons and compares labels, bytes or connection counts. The print and save dialogs are replaced
 * by lambdas, which have to be put back before the test ends. The journal of claimed prints lies
 * outside the process, so a child process can leave a marker that the window later finds.
 */
#include <csignal>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrintJournal.h"
#include "printing/ZeltoReceiptView.h"
#include "printing/ZeltoSystemPrint.h"
#include "support/LoopbackPrinter.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"

using namespace PrintingTest;

namespace {

// Claims the automatic print of a sale and dies before sending anything, as
// a register killed at that step would.
ZELTO_TEST_CHILD(claimThenDie)
{
    // The sale id arrives as text in the first argument, so parent and child name the same claim.
    ZeltoPrintJournal::attempt(QUuid::fromString(arguments.value(0)));
    ::kill(::getpid(), SIGKILL);
    // Not reached, since SIGKILL cannot be caught; it only satisfies the signature.
    return 0;
}

class ReceiptViewTest : public ::testing::Test {
protected:
    // Declared before the printer because members are built in this order and the printer is
    // constructed from it.
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    LoopbackPrinter network;

    // A receipt printer on the network, printing every sale by itself.
    void useNetworkPrinter(bool automatic = true) { printer.save(network.route(automatic)); }

    // One round of events after show() lets work queued by opening the window run before the test
    // looks at it. The caller owns the window and should drop it before the fixture's printer
    // goes.
    std::unique_ptr<ZeltoReceiptView> open(const ZeltoSale& sale, bool afterCheckout, bool uiTesting = false)
    {
        auto view = std::make_unique<ZeltoReceiptView>(sale, afterCheckout, printer, uiTesting);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    // Two coffees at 4,500 cents make 9,000 due. The default 10,000 received leaves 1,000 of
    // change; passing 9,000 makes the payment exact.
    static ZeltoSale cafe(int64_t receivedCents = 10'000)
    {
        return sale({ZeltoOrderLine{product(QStringLiteral("Café americano"), 4'500), 2, {}}},
                    ZeltoPayment{ZeltoPayment::Method::cash,
                                 {ZeltoPaymentPart{ZeltoTender::cash, 9'000, receivedCents, {}}}});
    }

    // Also true at once when no send ever began, so tests pair it with a connection count or an
    // outcome.
    bool settled() { return waitFor([&] { return !printer.isBusy(); }); }

    // Gives null when no descendant has both this name and type T, so a renamed widget crashes
    // callers that use the result directly.
    template <class T = QWidget> static T* child(const QWidget& root, const char* name)
    {
        return root.findChild<T*>(QString::fromLatin1(name));
    }

    // A missing widget and a hidden one both count as not visible, so a false result does not tell
    // them apart.
    static bool visible(const QWidget& root, const char* name)
    {
        const QWidget* found = child(root, name);
        return found && found->isVisibleTo(&root);
    }
};

}  // namespace

// Nothing is saved to the printer here, so the route is the one that default settings give.
TEST_F(ReceiptViewTest, OnTheSystemRouteItOffersThePrintDialogAndNoTicket)
{
    const std::unique_ptr<ZeltoReceiptView> view = open(cafe(), false);
    ASSERT_NE(view->preview(), nullptr);
    EXPECT_EQ(view->failure(), std::nullopt);
    EXPECT_TRUE(visible(*view, "receipt-print"));
    EXPECT_TRUE(child<QPushButton>(*view, "receipt-print")->isEnabled());
    EXPECT_FALSE(visible(*view, "thermal-print-receipt"));
    EXPECT_FALSE(visible(*view, "thermal-receipt-result"));
    EXPECT_EQ(child<QLabel>(*view, "sale-recorded")->text(), QStringLiteral("Venta registrada"));
    EXPECT_EQ(child<QLabel>(*view, "sale-recorded-subtitle")->text(), QStringLiteral("#00042 · Demostración"));
    EXPECT_EQ(view->suggestedFileName(), QStringLiteral("Zelto-Demo-42.pdf"));
    // The paper of the saved settings: an 80 mm roll by default.
    EXPECT_NEAR(view->preview()->pagePointSize(0).width(), 227, 1);

    // "Imprimir" hands this very receipt to the dialog, on its own paper.
    std::optional<QRectF> paper;
    // Answering false cancels the dialog after its paper has been noted, so nothing is printed.
    const ZeltoSystemPrint::Panel previous = ZeltoSystemPrint::setPanel([&](QPrinter& chosen, QWidget*) {
        paper = chosen.pageLayout().fullRect(QPageLayout::Point);
        return false;
    });
    child<QPushButton>(*view, "receipt-print")->click();
    // Restored before the next ASSERT, which would leave the test early with a panel still
    // pointing at the local variable.
    ZeltoSystemPrint::setPanel(previous);
    ASSERT_TRUE(paper.has_value());
    EXPECT_NEAR(paper->width(), 227, 1);
    EXPECT_EQ(view->failure(), std::nullopt);
}

TEST_F(ReceiptViewTest, ShowsWhatTheSaleHas)
{
    struct Case {
        const char* name;
        ZeltoSale sale;
        QString title;
        QString subtitle;
        bool change;
        bool reason;
        QString fileName;
    };
    // Exact cash, so no change row is expected. The business name also replaces the demo subtitle
    // and drops "Demo" from the file name.
    ZeltoSale business = cafe(9'000);
    business.businessName = QStringLiteral("Papelería Ondravel");
    ZeltoSale canceled = cafe();
    // Cancelling changes the title and adds a reason, but the change row stays because the payment
    // is untouched.
    canceled.cancellation = ZeltoSale::Cancellation{canceled.createdAt, QStringLiteral("Cobro duplicado")};
    const Case cases[] = {
        {"cash with change", cafe(), QStringLiteral("Venta registrada"), QStringLiteral("#00042 · Demostración"), true,
         false, QStringLiteral("Zelto-Demo-42.pdf")},
        {"exact cash of a business", business, QStringLiteral("Venta registrada"),
         QStringLiteral("#00042 · Papelería Ondravel"), false, false, QStringLiteral("Zelto-42.pdf")},
        {"cancelled", canceled, QStringLiteral("Venta cancelada"), QStringLiteral("#00042 · Demostración"), true, true,
         QStringLiteral("Zelto-Demo-42.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ZeltoReceiptView> view = open(c.sale, false);
        EXPECT_EQ(child<QLabel>(*view, "sale-recorded")->text(), c.title);
        EXPECT_EQ(child<QLabel>(*view, "sale-recorded-subtitle")->text(), c.subtitle);
        // Only labels visible within the window count, since a hidden one could still hold text.
        // The list is searched for whole strings, not parts of them.
        QStringList labels;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()))
                labels << label->text();
        EXPECT_EQ(labels.contains(QStringLiteral("Cambio")), c.change);
        EXPECT_EQ(labels.contains(QStringLiteral("Motivo de cancelación")), c.reason);
        EXPECT_EQ(labels.contains(QStringLiteral("Cobro duplicado")), c.reason);
        EXPECT_EQ(view->suggestedFileName(), c.fileName);
    }
}

// The window stays open throughout; saving or setting a configuration on the printer has to reach
// it without reopening.
TEST_F(ReceiptViewTest, ANewPaperInTheSettingsMakesTheReceiptAgain)
{
    const std::unique_ptr<ZeltoReceiptView> view = open(cafe(), false);
    ZeltoPrinterConfiguration configuration = printer.configuration();
    configuration.paper = ZeltoReceiptPaper::letter;
    printer.save(configuration);
    ASSERT_NE(view->preview(), nullptr);
    // Letter is 8.5 × 11 inches, which at 72 points to the inch gives 612 × 792.
    EXPECT_EQ(view->preview()->pagePointSize(0), QSizeF(612, 792));

    // A roll the paper check refuses: no document, the reason in its place.
    ZeltoPrinterConfiguration narrow = printer.configuration();
    // Back to the roll first, because the width being refused belongs to the roll and the saved
    // paper is now letter.
    narrow.paper = ZeltoReceiptPaper::thermal;
    narrow.thermal.rollWidthMM = 15;
    printer.setConfiguration(narrow);
    EXPECT_EQ(view->preview(), nullptr);
    EXPECT_EQ(view->failure(), QStringLiteral("El ancho del rollo debe estar entre 20 y 1000 mm."));
    EXPECT_TRUE(visible(*view, "receipt-unavailable"));
    EXPECT_FALSE(child<QPushButton>(*view, "receipt-save")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*view, "receipt-print")->isEnabled());

    // A valid paper must undo the whole refusal: document back, reason cleared, buttons enabled.
    printer.setConfiguration(configuration);
    ASSERT_NE(view->preview(), nullptr);
    EXPECT_EQ(view->failure(), std::nullopt);
    EXPECT_TRUE(child<QPushButton>(*view, "receipt-save")->isEnabled());
}

TEST_F(ReceiptViewTest, SavesTheSameBytesItShows)
{
    QTemporaryDir folder;
    const std::unique_ptr<ZeltoReceiptView> view = open(cafe(), false);
    QString suggested;
    // The lambda answers with a path in the temporary folder and records the name it was offered.
    // The panel returned here is the original one, kept for the restore further down.
    const ZeltoReceiptFile::SavePanel previous =
        ZeltoReceiptFile::setSavePanel([&](QWidget*, const QString& name, ZeltoReceiptFile::Type) -> std::optional<QString> {
            suggested = name;
            return folder.filePath(name);
        });
    child<QPushButton>(*view, "receipt-save")->click();
    EXPECT_EQ(suggested, QStringLiteral("Zelto-Demo-42.pdf"));
    QFile saved(folder.filePath(suggested));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), view->exportFile()->data);

    // A place that cannot be written: the reason under the preview.
    ZeltoReceiptFile::setSavePanel([&](QWidget*, const QString& name, ZeltoReceiptFile::Type) -> std::optional<QString> {
        // The subfolder is never created, so opening the file for writing fails.
        return folder.filePath(QStringLiteral("no-existe/") + name);
    });
    child<QPushButton>(*view, "receipt-save")->click();
    ZeltoReceiptFile::setSavePanel(previous);
    EXPECT_EQ(view->failure(), QStringLiteral("No se pudo guardar el PDF: no se encontró el archivo o su carpeta. Revisa la ubicación."));
    EXPECT_TRUE(visible(*view, "receipt-failure"));
    // Unlike a refused paper, a failed save leaves the document on screen.
    EXPECT_NE(view->preview(), nullptr);
}

TEST_F(ReceiptViewTest, AMarkerLeftByARegisterKilledBeforeSendingStopsTheAutomaticPrint)
{
    useNetworkPrinter();
    // One sale serves both the child and the window, because the claim is found by its id.
    const ZeltoSale sale = cafe();
    // The -1 stands for a child that died by the signal; a normal return would have given 0.
    EXPECT_EQ(TestChild::run(QStringLiteral("claimThenDie"), {sale.id.toString()}), -1);

    const std::unique_ptr<ZeltoReceiptView> view = open(sale, true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(network.connections(), 0);
    ASSERT_TRUE(view->ticketOutcome().has_value());
    EXPECT_EQ(*view->ticketOutcome(),
              (ZeltoThermalPrinter::Outcome{QString::fromUtf8(ZeltoReceiptView::kAlreadyRequested), true, false}));
    const QLabel* result = child<QLabel>(*view, "thermal-receipt-result");
    EXPECT_EQ(result->text(), QString::fromUtf8(ZeltoReceiptView::kAlreadyRequested));
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#d70015")));

    // A copy now is the operator's call, after a question; dismissing it
    // sends nothing.
    child<QPushButton>(*view, "thermal-print-receipt")->click();
    // Found straight after click(), so the question must open without blocking; a modal exec()
    // would hold the test inside the click.
    auto* question = view->findChild<QMessageBox*>(QStringLiteral("receipt-reprint-confirmation"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("¿Volver a imprimir el ticket?"));
    question->reject();
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled());
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(ReceiptViewTest, OnlyAReceiptRightAfterTheChargePrintsByItself)
{
    useNetworkPrinter();
    struct Case {
        const char* name;
        bool afterCheckout;
        bool uiTesting;
        bool automatic;
    };
    // Every row has a single reason not to print, with the other two conditions in favour, so a
    // failure points at the condition that was ignored.
    const Case cases[] = {
        {"reopened from a list", false, false, true},
        {"under test automation", true, true, true},
        {"automatic printing off", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useNetworkPrinter(c.automatic);
        const ZeltoSale sale = cafe();
        const std::unique_ptr<ZeltoReceiptView> view = open(sale, c.afterCheckout, c.uiTesting);
        EXPECT_FALSE(printer.isBusy());
        EXPECT_EQ(view->ticketOutcome(), std::nullopt);
        // Nothing may be claimed either: a marker left here would stop a later automatic print of
        // the sale, as in the killed register test. The file is named by the id in capitals
        // without braces.
        EXPECT_FALSE(QFile::exists(ZeltoPrintJournal::localFolder() + u'/' +
                                   sale.id.toString(QUuid::WithoutBraces).toUpper()));
    }
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(ReceiptViewTest, ASendOutlivesTheReceiptAndWritesNothingIntoIt)
{
    // A printer that takes nothing until released keeps a long ticket in
    // flight.
    LoopbackPrinter held(LoopbackPrinter::Behaviour::holdsUntilReleased);
    printer.save(held.route());
    std::vector<ZeltoOrderLine> lines;
    for (int at = 1; at <= 80; ++at)
        lines.push_back(ZeltoOrderLine{product(QStringLiteral("Artículo %1").arg(at), 1'000), 1, {}});
    // Not opened after a checkout, so the ticket can only come from the click below.
    std::unique_ptr<ZeltoReceiptView> view = open(sale(lines), false);
    child<QPushButton>(*view, "thermal-print-receipt")->click();
    // The test means nothing unless the send is still under way when the window closes.
    ASSERT_TRUE(printer.isBusy());
    // Closed while the printer sends.
    view.reset();
    // Released only after the window is gone, so the end of the send arrives with no receipt to
    // report to.
    held.release();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(held.waitForFinishedConnections(1));
    // The result is read from the printer object, which outlives the window.
    ASSERT_TRUE(printer.lastDispatch().has_value());
    EXPECT_TRUE(printer.lastDispatch()->accepted);
    EXPECT_TRUE(printedRows(held.received()).contains(QStringLiteral("NOTA DE VENTA")));
}
