/*
 * Checks the pre-check PDF by rendering it and reading the text back page by page. The helpers
 * precheck() and make() build the figures and pass them to ZeltoConnectedServePrecheckPDF::make,
 * and PdfFile then opens the bytes of the returned document. The tests cover how lines break over
 * pages, how a line is worded for whole articles, parts and rests, and what a business adds to the
 * page. Expectations are plain substrings in Spanish, so a change of wording, separator or accent
 * in the document fails them.
 */
#include <gtest/gtest.h>

#include "connected/orders/serve/screen/ZeltoConnectedServePrecheckPDF.h"
#include "domain/ZeltoMoney.h"
#include "support/PdfTools.h"

namespace {

// Every line costs 1160 cents, 1000 plus 160 of tax, so the totals agree with the lines at any
// count: 22 lines give 22000 + 3520 = 25520. Titles count from 1 while the first field counts from
// 0. Tip and discount stay at their defaults, which the first test relies on when it expects no
// row for them.
ZeltoServePrecheck precheck(int lines)
{
    ZeltoServePrecheck made;
    for (int i = 0; i < lines; ++i)
        made.lines.push_back({i, QStringLiteral("Platillo %1").arg(QString::number(i + 1)), 1, 1160, 0});
    made.subtotalCents = 1000 * lines;
    made.taxCents = 160 * lines;
    made.totalCents = 1160 * lines;
    made.remainingCents = 0;
    return made;
}

// Fixes the table, branch, portion label and a UTC time, so a test varies only the figures, the
// business and the by-amount flag, and the result does not depend on the clock.
ZeltoConnectedDocument make(const ZeltoServePrecheck& figures,
                            const std::optional<ZeltoThermalTicket::ConnectedBusiness>& business = std::nullopt,
                            bool byAmount = false)
{
    return ZeltoConnectedServePrecheckPDF::make(figures, byAmount, QStringLiteral("Mesa 4"), QStringLiteral("Centro"),
                                                QStringLiteral("Cuenta completa"), business,
                                                [](int64_t cents) { return ZeltoMoney::formatted(cents); },
                                                QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc()));
}

TEST(ZeltoConnectedServePrecheckPDFTest, TwentyOneLinesAPageAndTheTotalsOnTheLast)
{
    struct Case {
        const char* name;
        int lines;
        int pages;
    };
    // The counts sit on both sides of each page break: 21 fills one page, 22 = 21 + 1 opens a
    // second, 43 = 2 × 21 + 1 a third. No lines at all still makes one page.
    const Case cases[] = {{"no lines", 0, 1}, {"21 lines", 21, 1}, {"22 lines", 22, 2}, {"42 lines", 42, 2}, {"43 lines", 43, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoConnectedDocument document = make(precheck(c.lines));
        EXPECT_EQ(document.fileName, "Precuenta - Mesa 4.pdf");
        EXPECT_EQ(document.title, "Precuenta · Mesa 4");
        const PdfFile pdf(document.data);
        // Asserted rather than expected, because the loop below reads pages by number up to this
        // count.
        ASSERT_EQ(pdf.pages(), c.pages);
        EXPECT_EQ(pdf.pageSize(1), QSizeF(612, 792));
        for (int page = 1; page <= c.pages; ++page) {
            const QString text = pdf.text(page);
            EXPECT_TRUE(text.contains("Precuenta pendiente de pago")) << page;
            EXPECT_TRUE(text.contains("Centro · Mesa 4")) << page;
            EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(QString::number(page), QString::number(c.pages))));
            // Comparing the two booleans checks both directions: the total must be on the last
            // page and absent from every earlier one.
            EXPECT_EQ(text.contains("Total de la precuenta"), page == c.pages) << page;
        }
        // The one case where a single line spills over, so it shows exactly where the break falls.
        if (c.lines == 22) {
            EXPECT_TRUE(pdf.text(1).contains("Platillo 21"));
            EXPECT_FALSE(pdf.text(1).contains("Platillo 22"));
            EXPECT_TRUE(pdf.text(2).contains("1 × Platillo 22"));
        }
        const QString last = pdf.text(c.pages);
        EXPECT_TRUE(last.contains("Saldo después de esta parte")) << "a balance of 0 still shows";
        EXPECT_FALSE(last.contains("Propina")) << "no tip, no row";
        EXPECT_FALSE(last.contains("Descuento aplicado"));
        EXPECT_TRUE(last.contains(ZeltoMoney::formatted(1160 * c.lines)));
    }
}

TEST(ZeltoConnectedServePrecheckPDFTest, APartByAmountNamesItsLinesWithoutACountOfUnits)
{
    ZeltoServePrecheck figures;
    figures.lines.push_back({1, QStringLiteral("Rebanada de pastel"), 1, 600, 0});
    figures.lines.push_back({2, QStringLiteral("Café americano"), 2, 1400, 0});
    figures.totalCents = 2000;
    const QString byAmount = PdfFile(make(figures, std::nullopt, true).data).text(1);
    EXPECT_TRUE(byAmount.contains("Rebanada de pastel"));
    EXPECT_FALSE(byAmount.contains(QStringLiteral("1 × Rebanada"))) << "a part of a unit is not one unit";
    EXPECT_FALSE(byAmount.contains(QStringLiteral("2 × Café")));
    // The same figures without the flag: finding the counts here shows that their absence above
    // comes from byAmount and not from how the text is read.
    const QString whole = PdfFile(make(figures).data).text(1);
    EXPECT_TRUE(whole.contains(QStringLiteral("1 × Rebanada de pastel")));
    EXPECT_TRUE(whole.contains(QStringLiteral("2 × Café americano")));
}

// What remained of an article paid in part is named as its rest, never as
// one whole article: on the screen, in the PDF and on the ticket, which all
// take these words.
TEST(ZeltoConnectedServePrecheckPDFTest, TheRestOfAnArticleIsNamedAsItsRest)
{
    struct Case {
        const char* name;
        ZeltoServePrecheck::Line line;
        bool byAmount;
        QString text;
    };
    const QString cake = QStringLiteral("Rebanada de pastel de chocolate");
    // The last field of each line marks a rest. It adds "(resto)" whether or not the part is by
    // amount, while the count shows only when it is not, and for a rest only above one: 1 gives no
    // "1 ×", 2 gives "2 ×".
    const Case cases[] = {
        {"whole articles", {0, QStringLiteral("Café americano"), 2, 7000, 0, false}, false,
         QStringLiteral("2 × Café americano")},
        {"one article's rest", {0, cake, 1, 5900, 0, true}, false, cake + QStringLiteral(" (resto)")},
        {"two articles' rests", {0, cake, 2, 11800, 0, true}, false, QStringLiteral("2 × ") + cake + QStringLiteral(" (resto)")},
        {"a part by amount", {0, cake, 1, 600, 0, false}, true, cake},
        {"a rest paid by amount", {0, cake, 1, 5900, 0, true}, true, cake + QStringLiteral(" (resto)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedServePrecheckPDF::lineText(c.line, c.byAmount), c.text);
    }
    // The cases above call lineText directly; this one goes through the rendered page, to see that
    // the document uses the same words.
    ZeltoServePrecheck figures;
    figures.lines.push_back({0, cake, 1, 5900, 0, true});
    figures.totalCents = 5900;
    const QString page = PdfFile(make(figures).data).text(1);
    EXPECT_TRUE(page.contains(cake + QStringLiteral(" (resto)"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("1 × Rebanada"))) << page.toStdString();
}

TEST(ZeltoConnectedServePrecheckPDFTest, TheBusinessHeadsItAndTheApprovalNoteFollowsTheTotals)
{
    ZeltoServePrecheck figures = precheck(2);
    figures.tipCents = 500;
    // Nonzero amounts bring out the tip and discount rows that the first test expects to be
    // missing.
    figures.discountCents = 100;
    figures.totalCents += 500;
    figures.discountRequiresApproval = true;
    ZeltoThermalTicket::ConnectedBusiness business;
    business.name = "Cafetería Ámbar";
    business.branch = "Sucursal Norte";
    business.address = "Av. Juárez 10";
    // Text that is no image: the document must still come out with its heading and totals.
    business.documentLogos = {QStringLiteral("no es una imagen")};
    const PdfFile pdf(make(figures, business).data);
    const QString text = pdf.text(1);
    EXPECT_TRUE(text.contains("Cafetería Ámbar"));
    EXPECT_TRUE(text.contains("Sucursal Norte · Mesa 4"));
    EXPECT_FALSE(text.contains("Centro")) << "the branch argument only without a business";
    EXPECT_TRUE(text.contains("Av. Juárez 10"));
    EXPECT_TRUE(text.contains("Propina"));
    EXPECT_TRUE(text.contains("Descuento aplicado al consumo"));
    EXPECT_TRUE(text.contains("El descuento requiere autorización para cobrar."));
}

}  // namespace
