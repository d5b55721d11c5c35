// The program's printing as the program links it: through the printing
// module, opened at the first print.

#include <optional>

#include <QLabel>
#include <QPdfDocument>
#include <QTemporaryDir>

#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "pdf/ZeltoPDFSystem.h"

#include "platform/ZeltoSettings.h"
#include "printing/PrintingTestSupport.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "printing/ZeltoPDFPreview.h"
#include "printing/ZeltoPrintingSystem.h"
#include "printing/ZeltoReceiptPDF.h"
#include "printing/ZeltoReceiptView.h"
#include "printing/ZeltoSystemPrint.h"
#include "printing/ZeltoThermalQueue.h"
#include "printing/ZeltoThermalSettings.h"
#include "printing/ZeltoThermalUSBBus.h"
#include "support/LoopbackPrinter.h"
#include "support/ModuleFolder.h"
#include "support/PrivateCupsd.h"
#include "support/WaitFor.h"

using namespace PrintingTest;
using ConnectedTest::await;
using Route = ZeltoPrinterConfiguration::Route;

namespace {

const QString kUnavailable = QString::fromUtf8(ZeltoPrintingSystem::kUnavailable);

// Saves the raw route, opens the settings pane and returns the failure text it shows. The result
// is kNoFailure if no failure arrives in time, and "(no se muestra)" if the model has one but the
// label is missing, hidden or shows other text, so a match with kUnavailable covers both model and
// screen. The printer keeps the raw route afterwards.
QString discoveryFailureOfRawRoute(ZeltoThermalPrinter& printer)
{
    ZeltoPrinterConfiguration saved;
    saved.route = Route::raw;
    saved.queue = QStringLiteral("raw58");
    saved.escPOSConfirmed = true;
    printer.save(saved);
    ZeltoThermalSettings pane(printer);
    pane.resize(700, 900);
    // A label inside a window that was never shown is not visible to Qt, so the pane must be shown
    // before the isVisible() check below.
    pane.show();
    if (!waitFor([&] { return pane.model().state().discoveryFailure.has_value(); }))
        return kNoFailure;
    auto* shown = pane.findChild<QLabel*>(QStringLiteral("zelto-printer-discovery-failure"));
    if (!shown || !shown->isVisible() || shown->text() != *pane.model().state().discoveryFailure)
        return QStringLiteral("(no se muestra)");
    return *pane.model().state().discoveryFailure;
}

}  // namespace

TEST(ZeltoLoadedPrinting, WithoutItsModulePrintingSaysSoInSpanishAndTheRestWorks)
{
    for (const BrokenModuleFolder& c : BrokenModuleFolder::all()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.makeIn(folder, ZeltoPrintingSystem::kModuleFile));
        // Declared after folder and so destroyed before it: the directory outlasts its use here.
        const ModuleFolder modules(folder.path());
        // A module that cannot be loaded gives a null pointer here; the calls below must turn that
        // into an error with a text for the user.
        EXPECT_EQ(ZeltoPrintingSystem::find(), nullptr);

        // Every use of the system's printing says so, and nothing ends.
        const QByteArray pdf = ZeltoReceiptPDF::test(ZeltoReceiptPaper::letter, profile80());
        EXPECT_EQ(failureOf([&] { ZeltoSystemPrint::run(pdf); }), kUnavailable);
        EXPECT_EQ(failureOf([] { ZeltoSystemPrint::installedPrinters(); }), kUnavailable);
        EXPECT_EQ(failureOf([] { onThread([] { return ZeltoThermalQueue::names(); }); }), kUnavailable);
        EXPECT_EQ(failureOf([] { ZeltoThermalUSBBus::system(); }), kUnavailable);
        // Asking for the default printer is the exception: it gives an empty name and throws
        // nothing.
        EXPECT_EQ(ZeltoSystemPrint::defaultPrinterName(), QString());

        // The printer's settings show it where the queues are listed...
        ZeltoMemorySettingsStore settings;
        ZeltoThermalPrinter printer(settings);
        EXPECT_EQ(discoveryFailureOfRawRoute(printer), kUnavailable);
        // ... a print on that route says it ...
        const ZeltoThermalPrinter::Outcome sent = await(printer.send(ticketOf(10)));
        // The printer still has the raw route that discoveryFailureOfRawRoute saved, so the order
        // of these steps matters. send reports the failure in its outcome instead of throwing.
        EXPECT_EQ(sent.message, kUnavailable);
        EXPECT_FALSE(sent.accepted);
        // ... and a route that needs no system library still prints.
        LoopbackPrinter network;
        ZeltoPrinterConfiguration tcp;
        tcp.route = Route::tcp;
        tcp.host = QStringLiteral("127.0.0.1");
        tcp.port = network.port();
        tcp.escPOSConfirmed = true;
        printer.save(tcp);
        const QByteArray ticket = ticketOf(10);
        EXPECT_TRUE(await(printer.send(ticket)).accepted);
        // An accepted ticket may not yet have been read at the other end, so wait for the
        // connection to finish before comparing bytes.
        ASSERT_TRUE(network.waitForFinishedConnections(1));
        EXPECT_EQ(network.received(), ticket);
    }
}

TEST(ZeltoLoadedPrinting, TheBuiltModulePrintsOnARawQueue)
{
    const ModuleFolder modules(ModuleFolder::built());
    ASSERT_NE(ZeltoPrintingSystem::find(), nullptr);
    EXPECT_EQ(failureOf([] { ZeltoSystemPrint::installedPrinters(); }), kNoFailure);

    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    LoopbackPrinter printer;
    // The queue's target is the loopback printer's port, so what CUPS sends out can be compared
    // with what went in.
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), printer.port()));
    EXPECT_EQ(onThread([] { return ZeltoThermalQueue::names(); }), QStringList{QStringLiteral("raw58")});
    // The module's failures are the queue's own, caught as the printer does.
    try {
        onThread([] { ZeltoThermalQueue::verifyConnection(QStringLiteral("ausente")); });
        ADD_FAILURE() << "an absent queue was found";
    } catch (const ZeltoThermalQueue::Failure& failure) {
        // Getting here also proves the type: an exception thrown inside the module must be the
        // same class to the program, or it would pass this handler by.
        EXPECT_EQ(failure.kind(), ZeltoThermalQueue::FailureCase::unavailable);
    }
    const QByteArray ticket = ticketOf(2'000);
    onThread([&] { ZeltoThermalQueue::send(ticket, QStringLiteral("raw58")); });
    // CUPS delivers a job after taking it, so the bytes may arrive later than send returns. A raw
    // queue must pass the 2,000 bytes on unchanged.
    ASSERT_TRUE(printer.waitForFinishedConnections(1));
    EXPECT_EQ(printer.received(), ticket);
}

TEST(ZeltoLoadedPrinting, WithoutThePDFModuleEveryDocumentSaysSoInSpanish)
{
    const QByteArray pdf = ZeltoReceiptPDF::test(ZeltoReceiptPaper::letter, profile80());
    // A document the program made, admitted while Qt PDF could be loaded.
    std::optional<ZeltoConnectedDocument> made;
    {
        // The block limits how long the built module folder is in use. made is an optional so that
        // the document can be constructed in here and still serve the loop, where the same
        // constructor fails.
        const ModuleFolder modules(ModuleFolder::built());
        made.emplace(pdf, QStringLiteral("Cierre de caja.pdf"), QStringLiteral("Cierre de caja"));
    }
    const QString pdfUnavailable = QString::fromUtf8(ZeltoPDFSystem::kUnavailable);
    for (const BrokenModuleFolder& c : BrokenModuleFolder::all()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.makeIn(folder, ZeltoPDFSystem::kModuleFile));
        const ModuleFolder modules(folder.path());

        EXPECT_EQ(failureOf([&] { ZeltoSystemPrint::open(pdf); }), pdfUnavailable);
        EXPECT_EQ(failureOf([&] { ZeltoConnectedDocument(pdf, QStringLiteral("a.pdf"), QStringLiteral("A")); }),
                  pdfUnavailable);

        // A preview says it where the pages would be...
        ZeltoPDFPreview preview(QStringLiteral("Comprobante"));
        auto* unavailable = preview.findChild<QLabel*>(QStringLiteral("zelto-pdf-preview-unavailable"));
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(unavailable->text(), pdfUnavailable);
        // ... a connected document's sheet in its error line ...
        ZeltoConnectedPDFSheet sheet(*made);
        sheet.show();
        // The document was admitted earlier, so the sheet can be constructed and shown; the
        // failure appears as a null PDF and a text in error(), not as an exception.
        EXPECT_EQ(sheet.pdf(), nullptr);
        EXPECT_EQ(sheet.error(), pdfUnavailable);
        auto* errorLine = sheet.findChild<QLabel*>(QStringLiteral("zelto-connected-document-error"));
        ASSERT_NE(errorLine, nullptr);
        EXPECT_TRUE(errorLine->isVisible());
        EXPECT_EQ(errorLine->text(), pdfUnavailable);
        // ... and a sale's receipt in place of its preview.
        ZeltoMemorySettingsStore settings;
        ZeltoThermalPrinter printer(settings);
        ZeltoReceiptView receipt(sale({ZeltoOrderLine{product(QStringLiteral("Café americano"), 4'500), 2, {}}}), false,
                                 printer, false);
        receipt.show();
        // Unlike the preview widget above, which exists and carries the message itself, the
        // receipt has no preview at all and keeps the text in failure().
        EXPECT_EQ(receipt.preview(), nullptr);
        EXPECT_EQ(receipt.failure(), pdfUnavailable);
    }
}
