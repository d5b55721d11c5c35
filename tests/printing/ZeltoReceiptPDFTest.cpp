/*
 * Checks receipts, quotes and test pages as finished PDFs, without looking at the layout code's
 * inner state. Rows of a large table make one document each, and the loop after it reads the file
 * back and compares page count, page size, texts and the items on each page. The helpers build
 * sales and quotes whose items have numbered names, so the text of a page tells which lines landed
 * on it. The remaining tests cover a roll page that has to grow, refused profiles and quotes with
 * no items.
 */
#include <cmath>
#include <functional>

#include "PrintingTestSupport.h"
#include "domain/ZeltoDemoQuote.h"
#include "printing/ZeltoReceiptImage.h"
#include "printing/ZeltoReceiptPDF.h"
#include "support/PdfTools.h"
#include "support/ScopedTimeZone.h"

using namespace PrintingTest;

namespace {

// The leading zero keeps one name from being part of another: without it, "Artículo 1" would also
// be found on a page that shows "Artículo 10".
QString itemName(int number)
{
    return QStringLiteral("Artículo %1").arg(number, 2, 10, QLatin1Char('0'));
}

std::vector<ZeltoOrderLine> items(int count)
{
    std::vector<ZeltoOrderLine> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(ZeltoOrderLine{product(itemName(i), 1'000 + i), 1, std::nullopt});
    return lines;
}

// A business name is all it takes to change the document: the table expects such a sale to lose
// the demonstration notice and to carry a logo.
ZeltoSale freeLocal(ZeltoSale sale)
{
    sale.businessName = QStringLiteral("Papelería Ondravel");
    return sale;
}

// Takes the time of the cancellation from the sale itself, so the document does not depend on the
// clock.
ZeltoSale canceled(ZeltoSale sale)
{
    sale.cancellation = ZeltoSale::Cancellation{sale.createdAt, QStringLiteral("Cobro duplicado")};
    return sale;
}

ZeltoDemoQuote quote(int itemCount, const QString& notes)
{
    ZeltoDemoQuote made;
    made.number = 7;
    made.order.lines = items(itemCount);
    made.order.notes = notes;
    // The totals are worked out from the order, so the lines have to be in place before this.
    made.totals = ZeltoTotals(made.order);
    made.validUntil = QStringLiteral("2025-03-20");
    return made;
}

// Each paragraph starts with its number and a colon, so a search for "Párrafo 1:" does not match
// "Párrafo 10:". The text is long enough to run over several pages.
QString longNotes()
{
    QStringList paragraphs;
    for (int i = 1; i <= 160; ++i)
        paragraphs << QStringLiteral("Párrafo %1: la entrega incluye instalación y una visita de revisión.").arg(i);
    return paragraphs.join(u'\n');
}

// Sets the roll width and nothing else. The printable width and the columns follow from it:
// roll(57.5) shows up in the width guide as 47.5 mm and 31 columns.
ZeltoThermalProfile roll(double widthMM)
{
    ZeltoThermalProfile profile;
    profile.rollWidthMM = widthMM;
    return profile;
}

// Lets the table give page sizes in whole points: an 80 mm roll is 226.77 pt wide and is written
// as 227, a 58 mm roll is 164.41 pt and is written as 164.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.6;
}

// Items listed on a page, by their number.
std::vector<int> itemsOn(const QString& text, int count)
{
    // Searches by number, so the result is ascending whatever the order of the items on the page.
    std::vector<int> found;
    for (int i = 1; i <= count; ++i)
        if (text.contains(itemName(i)))
            found.push_back(i);
    return found;
}

// Both ends are included, and range(23, 23) is the single item 23.
std::vector<int> range(int first, int last)
{
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i)
        numbers.push_back(i);
    return numbers;
}

}  // namespace

// One table: every document the register makes, read back with the tools a
// viewer or a print queue would use.
TEST(ZeltoReceiptPDF, DocumentsReadBackAsLaidOut)
{
    // The receipts show local time, for example 4:07 p. m. The zone has to stay fixed until the
    // end of the test, because the documents are made inside the loop.
    const ScopedTimeZone zone;
    const QString notice = QStringLiteral("Demostración · Documento de prueba");

    // The blocks of a long title and a footer, measured as the sheet does.
    const QString longTitle = QStringLiteral("Comercializadora de Abarrotes, Semillas y Ferretería del Centro "
                                             "Histórico de la Ciudad de Puebla, Sucursal Norte número dos");
    const QString footer = QStringLiteral(
        "Gracias por su compra. Conserve este comprobante para cualquier aclaración o cambio dentro de los treinta "
        "días siguientes. No aplican cambios en artículos de higiene personal ni en mercancía en liquidación.");
    // Measured at 25 pt first. A title higher than 85 pt is set at 14 pt instead, and the
    // assertion makes sure that this one is, so the second measurement is the one that counts
    // below.
    ZeltoReceiptPDF::RollBlock title = ZeltoReceiptPDF::RollRow::of(longTitle, 25, QFont::DemiBold).typeset(612 - 102, true);
    ASSERT_GT(title.height, 85) << "the title must need the smaller size";
    title = ZeltoReceiptPDF::RollRow::of(longTitle, 14, QFont::DemiBold).typeset(612 - 102, true);
    // The first 30 pt of title cost no item lines; E is the height beyond them.
    const double E = std::max(title.height - 30, 0.0);
    const double F = ZeltoReceiptPDF::RollRow::of(footer, 9, QFont::Normal).typeset(612 - 94, true).height + 24;
    // A page has room for 20 item lines of 20 pt, and whatever E and F take is rounded up to whole
    // lines. If they came to 45 pt, that would be 3 lines, leaving 17 items per page.
    const int perPage = int(20 - std::ceil((E + F) / 20));
    // Title and footer must cost at least two lines here, so this case differs from the plain name
    // further down, which costs one.
    ASSERT_LT(perPage, 19);
    // Two full pages and one item over, which forces a third page: with 17 items per page that
    // would be 35 items.
    ZeltoSale titled = sale(items(2 * perPage + 1));
    titled.receiptBusinessName = longTitle;
    titled.receiptFooter = footer;

    ZeltoSale longRoll = sale(items(60));
    longRoll.order.notes = QStringLiteral("Entregar en mostrador.");

    struct Case {
        const char* name;
        // A function and not the bytes themselves, so the document is made inside the loop, where
        // a failure is reported with the name of its case.
        std::function<QByteArray()> make;
        // Checked by `extra` when not given.
        std::optional<int> pages;
        // A height of 0 marks a roll. Its pages are then compared with the first page and not with
        // a fixed height.
        QSizeF size;
        // Per page: texts it shows, texts it lacks, item numbers it lists.
        std::vector<QStringList> shows;
        // The outer lists may be shorter than the document, and pages beyond their end are not
        // checked against them.
        std::vector<QStringList> lacks;
        // An empty inner list says that the page shows none of the items. An empty outer list
        // skips the check, as the 80 mm roll does because its page breaks are not fixed here.
        std::vector<std::vector<int>> items;
        // The highest item number to look for. A number that appears on a page where the list does
        // not have it is a failure too.
        int itemCount = 0;
        std::function<void(const PdfFile&)> extra;
    };
    // On letter paper a receipt takes 20 items per page, so 45 items fall into 20, 20 and 5, and
    // the totals stand on the last page alone. A quote takes 22, which is why one with 23 items
    // runs to a second page.
    const Case cases[] = {
        {"demonstration letter, 45 items",
         [] { return ZeltoReceiptPDF::make(sale(items(45)), ZeltoReceiptPaper::letter, profile80()); },
         3,
         {612, 792},
         {{QStringLiteral("Quembino Zelto"), QStringLiteral("Comprobante de demostración #00042"),
           QStringLiteral("Centro · Caja 01"), QStringLiteral("5 mar 2025, 4:07 p. m."), QStringLiteral("Producto"),
           notice},
          {QStringLiteral("Producto"), notice},
          {QStringLiteral("Subtotal"), QStringLiteral("Impuestos incluidos"), QStringLiteral("MXN"),
           QStringLiteral("Cobro: Efectivo"), notice}},
         {{QStringLiteral("Subtotal"), QStringLiteral("Cobro:")}, {QStringLiteral("Subtotal"), QStringLiteral("Cobro:")}, {}},
         {range(1, 20), range(21, 40), range(41, 45)},
         45,
         [](const PdfFile& pdf) {
             // No logo in the demonstration: the logo box stays white.
             EXPECT_EQ(pdf.darkPixels(1, QRect(612 - 47 - 108, 44, 108, 30)), 0);
         }},
        {"A4 keeps the header at the same distance from the top",
         [] { return ZeltoReceiptPDF::make(sale(items(3)), ZeltoReceiptPaper::a4, profile80()); },
         1,
         {595, 842},
         {{QStringLiteral("Comprobante de demostración #00042"), QStringLiteral("Subtotal"), notice}},
         {{}},
         {range(1, 3)},
         3,
         [](const PdfFile& pdf) {
             // Makes the same sale on letter paper as the reference, so the paper is the one
             // difference between the two.
             const PdfFile letter(ZeltoReceiptPDF::make(sale(items(3)), ZeltoReceiptPaper::letter, profile80()));
             const QPointF a4 = pdf.wordTopLeft(1, QStringLiteral("Cliente:"));
             const QPointF onLetter = letter.wordTopLeft(1, QStringLiteral("Cliente:"));
             ASSERT_GE(a4.y(), 0);
             EXPECT_NEAR(a4.y(), onLetter.y(), 0.6);
             // The amount column ends 47 pt from the right edge on both.
             EXPECT_NEAR(pdf.wordTopLeft(1, QStringLiteral("Importe")).x() - 595.28,
                         letter.wordTopLeft(1, QStringLiteral("Importe")).x() - 612, 0.6);
         }},
        {"free local with its logo on every page",
         [] { return ZeltoReceiptPDF::make(freeLocal(sale(items(25))), ZeltoReceiptPaper::letter, profile80()); },
         2,
         {612, 792},
         {{QStringLiteral("Papelería Ondravel"), QStringLiteral("Comprobante de venta #00042"),
           QStringLiteral("Caja 01 | 5 mar 2025")},
          {QStringLiteral("Comprobante de venta #00042"), QStringLiteral("Subtotal")}},
         {{notice, QStringLiteral("Centro ·")}, {notice}},
         // The name's one line at 25 pt is 32 pt high: one item line less.
         {range(1, 19), range(20, 25)},
         25,
         [](const PdfFile& pdf) {
             // The logo box: at most 108 × 30 pt, 44 pt under the top and 47
             // pt in from the right.
             for (int page = 1; page <= 2; ++page) {
                 SCOPED_TRACE(page);
                 // The same box that has to stay white in the demonstration must hold ink here, on
                 // the second page as well as the first.
                 EXPECT_GT(pdf.darkPixels(page, QRect(612 - 47 - 108, 44, 108, 30)), 20);
             }
         }},
        {"cancelled",
         [] { return ZeltoReceiptPDF::make(canceled(sale(items(2))), ZeltoReceiptPaper::letter, profile80()); },
         1,
         {612, 792},
         {{QStringLiteral("Venta cancelada #00042"), QStringLiteral("Motivo: Cobro duplicado")}},
         {{QStringLiteral("Comprobante de demostración")}},
         {range(1, 2)},
         2,
         {}},
        {"a long name and a footer take item lines",
         [titled] { return ZeltoReceiptPDF::make(titled, ZeltoReceiptPaper::letter, profile80()); },
         3,
         {612, 792},
         {{QStringLiteral("Comercializadora")}, {QStringLiteral("Comercializadora")},
          {QStringLiteral("Gracias por su compra.")}},
         {{QStringLiteral("Gracias por su compra."), QStringLiteral("Quembino Zelto")},
          {QStringLiteral("Gracias por su compra.")},
          {}},
         {range(1, perPage), range(perPage + 1, 2 * perPage), range(2 * perPage + 1, 2 * perPage + 1)},
         2 * perPage + 1,
         {}},
        {"80 mm roll",
         [longRoll] { return ZeltoReceiptPDF::make(longRoll, ZeltoReceiptPaper::thermal, roll(80)); },
         3,
         {227, 0},
         {{QStringLiteral("Quembino Zelto"), QStringLiteral("Folio: #00042"),
           QStringLiteral("Fecha: 5 mar 2025, 4:07 p. m.")},
          {},
          {QStringLiteral("Total"), QStringLiteral("Recibido"), QStringLiteral("Cambio"),
           QStringLiteral("Nota: Entregar en mostrador."), QStringLiteral("Documento de prueba")}},
         {{QStringLiteral("Documento de prueba")}, {QStringLiteral("Folio:")}, {}},
         {},
         60,
         [](const PdfFile& pdf) {
             // Every row whole on one page: each item with its amount line.
             QStringList texts;
             // Collects the pages first, because the row does not say on which page a given item
             // falls.
             for (int page = 1; page <= pdf.pages(); ++page)
                 texts << pdf.text(page);
             for (int i = 1; i <= 60; ++i) {
                 int pagesWithName = 0;
                 for (const QString& text : texts) {
                     if (text.contains(itemName(i))) {
                         ++pagesWithName;
                         EXPECT_TRUE(text.contains(QStringLiteral("Cant. 1 · Importe"))) << i;
                     }
                 }
                 // Counting pages catches both kinds of error: 0 for an item that was lost and 2
                 // for one that appears on both sides of a page break.
                 EXPECT_EQ(pagesWithName, 1) << i;
             }
         }},
        {"58 mm roll",
         [] { return ZeltoReceiptPDF::make(sale(items(3)), ZeltoReceiptPaper::thermal, roll(58)); },
         1,
         {164, 0},
         {{QStringLiteral("Comprobante de demostración"), QStringLiteral("Centro · Caja 01")}},
         {{}},
         {range(1, 3)},
         3,
         {}},
        {"roll test page",
         [] { return ZeltoReceiptPDF::test(ZeltoReceiptPaper::thermal, roll(80)); },
         1,
         {227, 0},
         {{QStringLiteral("Prueba de impresión"), QStringLiteral("Papel 80 mm · 48 columnas"),
           QStringLiteral("Página de caracteres: CP858"), QStringLiteral("Español: á é í ó ú ü ñ Ñ ¿ ¡"),
           QStringLiteral("Total de prueba: $1,234.56")}},
         {{QStringLiteral("Área imprimible")}},
         {{}},
         0,
         {}},
        {"width guide",
         [] { return ZeltoReceiptPDF::widthGuide(roll(57.5)); },
         1,
         {163, 0},
         {{QStringLiteral("Papel 57.5 mm · 31 columnas"), QStringLiteral("Área imprimible: 47.5 mm")}},
         {{}},
         {{}},
         0,
         {}},
        {"sheet test page",
         [] { return ZeltoReceiptPDF::test(ZeltoReceiptPaper::a4, roll(80)); },
         1,
         {595, 842},
         {{QStringLiteral("Quembino Zelto"), QStringLiteral("Prueba de impresión · A4")}},
         {{}},
         {{}},
         0,
         {}},
        {"quote of 22 items with long notes",
         [] { return ZeltoReceiptPDF::makeQuote(quote(22, longNotes())); },
         std::nullopt,
         {612, 792},
         {{QStringLiteral("Cotización #00007"), QStringLiteral("Válida hasta 2025-03-20 · Centro · Caja 01"),
           QStringLiteral("Artículo"), QStringLiteral("Total"),
           QStringLiteral("Documento de demostración · Sin validez fiscal")}},
         {{QStringLiteral("Notas")}},
         {range(1, 22)},
         22,
         [](const PdfFile& pdf) {
             // The notes follow on pages of their own, each under the
             // heading, every paragraph once and in order.
             ASSERT_GE(pdf.pages(), 3);
             // The number of the paragraph expected next, kept from page to page. The inner loop
             // moves it on while the paragraphs follow one another on the page and stops at the
             // first one that is not there, which the next page must then show.
             int next = 1;
             // Starts at page 2: the first page holds the 22 items, and the row above requires it
             // to have no notes.
             for (int page = 2; page <= pdf.pages(); ++page) {
                 SCOPED_TRACE(page);
                 const QString text = pdf.text(page);
                 for (const char* shown : {"Cotización #00007", "Notas", "Documento de demostración · Sin validez fiscal"})
                     EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
                 EXPECT_FALSE(text.contains(QStringLiteral("Subtotal")));
                 while (next <= 160 && text.contains(QStringLiteral("Párrafo %1:").arg(next)))
                     ++next;
             }
             // A lost or misplaced paragraph stops the count for good, so 161 is reached when all
             // 160 were found in sequence.
             EXPECT_EQ(next, 161);
         }},
        {"quote of 23 items",
         [] { return ZeltoReceiptPDF::makeQuote(quote(23, QString())); },
         2,
         {612, 792},
         {{QStringLiteral("Cotización #00007")}, {QStringLiteral("Subtotal"), QStringLiteral("Total")}},
         {{QStringLiteral("Subtotal")}, {QStringLiteral("Notas")}},
         {range(1, 22), range(23, 23)},
         23,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfFile pdf(c.make());
        EXPECT_TRUE(pdf.passesCheck());
        const int pages = pdf.pages();
        if (c.pages) {
            // Stops the whole test on a wrong page count, since the checks by page would then
            // compare the wrong pages.
            ASSERT_EQ(pages, *c.pages);
        }
        // The measure for a roll: its pages have to match this one exactly, because they all take
        // the height of the tallest.
        const QSizeF first = pdf.pageSize(1);
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            const QSizeF size = pdf.pageSize(page);
            EXPECT_TRUE(near(size.width(), c.size.width())) << size.width();
            if (c.size.height() > 0)
                EXPECT_TRUE(near(size.height(), c.size.height())) << size.height();
            else
                EXPECT_EQ(size, first) << "every roll page as tall as the tallest";
            const QString text = pdf.text(page);
            // Pages are counted from 1 and the lists from 0, hence the page - 1 below.
            if (size_t(page) <= c.shows.size()) {
                for (const QString& shown : c.shows[size_t(page - 1)])
                    EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
            }
            if (size_t(page) <= c.lacks.size()) {
                for (const QString& lacking : c.lacks[size_t(page - 1)])
                    EXPECT_FALSE(text.contains(lacking)) << lacking.toStdString();
            }
            if (size_t(page) <= c.items.size()) {
                // Compares the complete list, so an item that slipped onto a neighbouring page
                // fails on both pages.
                EXPECT_EQ(itemsOn(text, c.itemCount), c.items[size_t(page - 1)]);
            }
        }
        if (c.extra)
            c.extra(pdf);
    }
}

TEST(ZeltoReceiptPDF, RollPagesStayUnderTheThresholdUnlessOneRowIsTaller)
{
    // A footer taller than 900 pt stays whole: the page grows to hold it.
    ZeltoSale tall = sale(items(1));
    QStringList words;
    // Separate words give the text places to wrap. On a 58 mm roll they fill far more than 900 pt,
    // yet they belong to a single row.
    for (int i = 0; i < 1200; ++i)
        words << QStringLiteral("gracias");
    tall.receiptFooter = words.join(u' ');
    const PdfFile pdf(ZeltoReceiptPDF::make(tall, ZeltoReceiptPaper::thermal, roll(58)));
    EXPECT_TRUE(pdf.passesCheck());
    ASSERT_GE(pdf.pages(), 2);
    // 900 pt of rows plus two margins of 5 mm, about 28 pt together. A page above that sum shows
    // that the limit gave way to the tall row.
    EXPECT_GT(pdf.pageSize(1).height(), 900 + 2 * 5 * ZeltoReceiptPDF::kPointsPerMillimetre);
    // The first page has the same size as the last, although the two hold different amounts of
    // text: one tall row sets the height of the whole document.
    EXPECT_EQ(pdf.pageSize(1), pdf.pageSize(pdf.pages()));

    // An ordinary receipt's page is its margins and its rows.
    const PdfFile shortOne(ZeltoReceiptPDF::make(sale(items(1)), ZeltoReceiptPaper::thermal, roll(80)));
    EXPECT_EQ(shortOne.pages(), 1);
    EXPECT_LT(shortOne.pageSize(1).height(), 900);
}

TEST(ZeltoReceiptPDF, RefusalsCarryTheProfilesMessage)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        QString message;
    };
    // Each profile breaks one rule: 15 mm is under the minimum of 20, 60 mm of print does not fit
    // on a 58 mm roll, and 600 columns exceed 512.
    ZeltoThermalProfile narrow = roll(15);
    ZeltoThermalProfile wide = roll(58);
    wide.printableWidthMM = 60;
    ZeltoThermalProfile columns = roll(80);
    columns.columns = 600;
    const Case cases[] = {
        {"roll too narrow", [&] { return ZeltoReceiptPDF::make(sale(items(1)), ZeltoReceiptPaper::thermal, narrow); },
         QStringLiteral("El ancho del rollo debe estar entre 20 y 1000 mm.")},
        {"printable wider than the roll",
         [&] { return ZeltoReceiptPDF::make(sale(items(1)), ZeltoReceiptPaper::thermal, wide); },
         QStringLiteral("El ancho imprimible debe ir de 10 mm hasta el ancho del rollo.")},
        {"test page with too many columns", [&] { return ZeltoReceiptPDF::widthGuide(columns); },
         QStringLiteral("El ticket debe tener entre 8 y 512 columnas.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message has to come out unchanged from both make and widthGuide, so the rules of the
        // profile apply before either of them gives a document.
        EXPECT_EQ(failureOf([&] { c.make(); }), c.message);
    }
    // The sheet papers never read the roll.
    EXPECT_EQ(failureOf([&] { ZeltoReceiptPDF::make(sale(items(1)), ZeltoReceiptPaper::letter, narrow); }), kNoFailure);
}

TEST(ZeltoReceiptPDF, AQuoteWithoutItemsOrNotesIsADocumentWithoutPages)
{
    // With neither items nor notes there is nothing to put on a page. The result is still a
    // well-formed PDF, so a caller has to expect a page count of 0 and not a failure.
    const PdfFile empty(ZeltoReceiptPDF::makeQuote(quote(0, QString())));
    EXPECT_TRUE(empty.passesCheck());
    EXPECT_EQ(empty.pages(), 0);
    // Notes alone are enough for a page, even though no item line or total comes before them.
    const PdfFile notesOnly(ZeltoReceiptPDF::makeQuote(quote(0, QStringLiteral("Precio sujeto a existencia."))));
    EXPECT_EQ(notesOnly.pages(), 1);
    EXPECT_TRUE(notesOnly.text(1).contains(QStringLiteral("Precio sujeto a existencia.")));
}
