/*
 * Checks how a finished PDF becomes a print job: which paper it gets, which choices of the dialog
 * count, and what is refused before the dialog opens. Each test that reaches the dialog installs
 * its own answer for its duration, so no real one appears. The first test sends jobs through a
 * private CUPS queue to a loopback printer and measures the PDF that arrives, while the last
 * inspects a prepared job without sending it.
 */
#include <QPdfDocument>
#include <QPrinter>

#include "PrintingTestSupport.h"
#include "domain/ZeltoDemoQuote.h"
#include "printing/ZeltoReceiptPDF.h"
#include "printing/ZeltoSystemPrint.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfTools.h"

using namespace PrintingTest;

namespace {

// The print dialog answered by the test for as long as the object lives.
class AnsweredPanel {
public:
    // setPanel hands back the panel it replaces, which the destructor reinstates, even when an
    // ASSERT leaves the test early.
    explicit AnsweredPanel(ZeltoSystemPrint::Panel panel) : m_previous(ZeltoSystemPrint::setPanel(std::move(panel))) {}
    ~AnsweredPanel() { ZeltoSystemPrint::setPanel(std::move(m_previous)); }
    // A copy would reinstate the previous panel a second time.
    AnsweredPanel(const AnsweredPanel&) = delete;
    AnsweredPanel& operator=(const AnsweredPanel&) = delete;

private:
    ZeltoSystemPrint::Panel m_previous;
};

// Despite the name, the page carries one word. It gives a page of any size without needing a sale.
QByteArray oneBlankPage(const QSizeF& bounds)
{
    return ZeltoReceiptPDF::Document::make(bounds, [&](ZeltoReceiptPDF::Document& document) {
        document.drawPage([&] { document.draw(QStringLiteral("Hoja"), 20, 20, 100, 11); });
    });
}

}  // namespace

TEST(ZeltoSystemPrint, PrintsOnThePaperOfTheFirstPageThroughTheChosenQueue)
{
    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    LoopbackPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), printer.port()));

    // The first is a reference to the live settings and the second a copy, so the comparison at
    // the end shows whether a job altered them.
    ZeltoSystemPrint::Settings& shared = ZeltoSystemPrint::shared();
    const ZeltoSystemPrint::Settings before = shared;
    int panels = 0;
    const AnsweredPanel panel([&](QPrinter& chosen, QWidget*) {
        ++panels;
        // Whatever the dialog offers, the paper is the document's.
        chosen.setPageSize(QPageSize(QPageSize::A3));
        // The queue picked here must be kept, while the A3 set just above must give way to the
        // document's paper.
        chosen.setPrinterName(QStringLiteral("raw58"));
        return true;
    });

    ZeltoThermalProfile roll;
    roll.rollWidthMM = 80;
    struct Case {
        const char* name;
        QByteArray pdf;
        QSizeF paper;
    };
    // A height of 0 means the length depends on the receipt's content and is read from the PDF
    // itself. The last row guards against a wide page being turned upright.
    const Case cases[] = {
        {"80 mm receipt", ZeltoReceiptPDF::make(sale({ZeltoOrderLine{product(QStringLiteral("Café"), 4'500), 2, {}}}),
                                                ZeltoReceiptPaper::thermal, roll),
         {227, 0}},
        {"letter", ZeltoReceiptPDF::test(ZeltoReceiptPaper::letter, roll), {612, 792}},
        {"wider than high", oneBlankPage({842, 595}), {842, 595}},
    };
    qsizetype seen = 0;
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfFile original(c.pdf);
        const QSizeF expected(c.paper.width(), c.paper.height() > 0 ? c.paper.height() : original.pageSize(1).height());
        EXPECT_TRUE(ZeltoSystemPrint::run(c.pdf));
        ASSERT_TRUE(printer.waitForFinishedConnections(++connections));
        // The printer keeps adding to one buffer, so each job starts where the earlier ones ended:
        // after a first job of 5,000 bytes, the second is read from 5,000.
        const QByteArray job = printer.received().mid(seen);
        seen += job.size();
        ASSERT_TRUE(job.startsWith("%PDF-")) << job.left(40).toStdString();
        const PdfFile printed(job);
        EXPECT_TRUE(printed.passesCheck());
        EXPECT_EQ(printed.pages(), original.pages());
        EXPECT_NEAR(printed.pageSize(1).width(), expected.width(), 1);
        EXPECT_NEAR(printed.pageSize(1).height(), expected.height(), 1);
    }
    EXPECT_EQ(panels, 3);
    EXPECT_EQ(shared, before);
}

TEST(ZeltoSystemPrint, RefusesWhatCannotBePrintedBeforeAnyDialog)
{
    int panels = 0;
    const AnsweredPanel panel([&](QPrinter&, QWidget*) {
        ++panels;
        return false;
    });
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    // An empty quote still opens as a document but has no pages, hence its own message; bytes that
    // are no PDF and no bytes at all share the other.
    const Case cases[] = {
        {"no pages", ZeltoReceiptPDF::makeQuote(ZeltoDemoQuote{}),
         QStringLiteral("El documento de impresión no contiene páginas.")},
        {"not a PDF", QByteArray("Quembino Zelto"), QStringLiteral("No se pudo abrir el documento de impresión.")},
        {"empty", QByteArray(), QStringLiteral("No se pudo abrir el documento de impresión.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { ZeltoSystemPrint::run(c.bytes); }), c.message);
    }
    EXPECT_EQ(panels, 0);

    // A dialog the user cancels is no failure, and prints nothing.
    EXPECT_FALSE(ZeltoSystemPrint::run(ZeltoReceiptPDF::test(ZeltoReceiptPaper::letter, profile80())));
    // The same counter, still 0 after the refusals, now shows that a printable document does reach
    // the dialog.
    EXPECT_EQ(panels, 1);
}

TEST(ZeltoSystemPrint, AJobStartsFromTheSharedSettingsWithTheDocumentsPaper)
{
    // Declared before the operation, which is made from a reference to it, so it is destroyed
    // after it.
    const std::unique_ptr<QPdfDocument> document =
        ZeltoSystemPrint::open(ZeltoReceiptPDF::test(ZeltoReceiptPaper::a4, profile80()));
    ASSERT_NE(document, nullptr);
    ZeltoSystemPrint::Settings defaults;
    defaults.copies = 2;
    // Paper, orientation and margins all differ from the document's, so each check below fails if
    // a default leaks through; only the two copies should survive.
    defaults.pageLayout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(30, 30, 30, 30));
    const std::unique_ptr<ZeltoSystemPrint::Operation> operation = ZeltoSystemPrint::makeOperation(*document, defaults);
    QPrinter& printer = operation->printer();
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_TRUE(printer.fullPage());
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(0, 0, 0, 0));
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Point);
    // A4 is 210 × 297 mm, or about 595 × 842 points upright.
    EXPECT_NEAR(paper.width(), 595, 1);
    EXPECT_NEAR(paper.height(), 842, 1);
}
