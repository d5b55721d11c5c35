/*
 * Lays out sales, quotes and printer tests as PDF bytes, on fixed sheets or on a roll whose page
 * height follows its content. Document::make() owns the writer and the painter of one document,
 * and drawing callbacks ask it for pages through drawPage(), which must come before anything is
 * drawn. Positions given to Document are in points from the page's bottom left corner; flipped()
 * turns them into Qt's top-left ones. Sheets place their texts at computed positions, while rolls
 * measure rows into blocks first, then divide the blocks among pages and draw them.
 */
#include "printing/ZeltoReceiptPDF.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include "domain/ZeltoDemoQuote.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoSale.h"
#include "platform/ZeltoClock.h"
#include "printing/ZeltoPaperWidthInput.h"
#include "printing/ZeltoReceiptImage.h"

namespace ZeltoReceiptPDF {

namespace {

const QString kGenerationFailed = QStringLiteral("No se pudo generar el comprobante.");
const QString kProductName = QStringLiteral("Quembino Zelto");

// A PDF writer whose painter units are points.
void preparePoints(QPdfWriter& writer, const QSizeF& bounds)
{
    // At 72 dots per inch one painter unit is one point, so layout numbers are used unconverted.
    writer.setResolution(72);
    // ExactMatch keeps a roll's unusual size from being replaced by a standard size close to it.
    writer.setPageSize(QPageSize(bounds, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setCreator(kProductName);
}

// A document with no page: a catalogue and an empty page tree.
QByteArray pagelessDocument()
{
    // Offsets are noted as the text grows, because the cross-reference table must give the byte
    // where each object starts. The catalogue starts at 9, right after the header line and its
    // newline.
    QByteArray pdf("%PDF-1.4\n");
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes, so the offset is padded to ten digits (9
    // becomes 0000000009) and the space before the newline has to stay.
    pdf += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Measuring and drawing both take their flags from here. With different flags the text could wrap
// into more lines than the height measured for it.
int textFlags(Qt::Alignment alignment, bool wordWrap)
{
    return int(alignment) | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : Qt::TextWrapAnywhere);
}

QString folio(int64_t number)
{
    // Five digits are a minimum: 42 gives #00042 and 123456 gives #123456.
    return QString::asprintf("#%05lld", static_cast<long long>(number));
}

QString money(int64_t cents)
{
    return ZeltoMoney::formatted(cents);
}

QString quantity(int64_t value)
{
    return ZeltoMoney::locale().toString(qlonglong(value));
}

// "5 mar 2025, 4:07 p.m.".
QString receiptDate(const ZeltoDate& date)
{
    return ZeltoMoney::locale().toString(date.toDateTime().toTimeZone(ZeltoTimeZone::local()),
                                         QStringLiteral("d MMM yyyy, h:mm ap"));
}

// The standard decimal form of the money locale: grouped, up to three
// decimals.
QString decimal(double value)
{
    QString text = ZeltoMoney::locale().toString(value, 'f', 3);
    const QChar point = ZeltoMoney::locale().decimalPoint().front();
    // 80 is written as 80.000, loses its zeros up to the decimal point and then the point itself,
    // giving 80; 57.5 stays 57.5. The point stops the loop, so the zeros of 100 are kept.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(point))
        text.chop(1);
    return text;
}

// The texts and amounts of a sale, worked out in one place for both the sheet and the roll. A sale
// with a business name counts as freeLocal, which selects the wording. freeLocal must stay
// declared before kind and registerLabel, because members are initialized in declaration order and
// those two read it.
struct SaleFacts {
    bool freeLocal = false;
    // From the receipt or business name; none for the product's name.
    std::optional<QString> namedTitle;
    QString kind;
    QString registerLabel;
    QString folio;
    QString date;
    struct Item {
        QString name;
        QString quantity;
        int64_t amountCents = 0;
    };
    std::vector<Item> items;
    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t discountCents = 0;
    int64_t totalCents = 0;

    explicit SaleFacts(const ZeltoSale& sale)
        : freeLocal(sale.businessName.has_value()),
          namedTitle(sale.receiptTitle()),
          kind(freeLocal ? QStringLiteral("Comprobante de venta") : QStringLiteral("Comprobante de demostración")),
          registerLabel(freeLocal ? QStringLiteral("Caja 01") : QStringLiteral("Centro · Caja 01")),
          folio(ZeltoReceiptPDF::folio(sale.order.number)),
          date(receiptDate(sale.saleDate()))
    {
        // Order lines and total lines are matched by position; if one list is longer, its extra
        // lines are left out.
        const size_t paired = std::min(sale.order.lines.size(), sale.totals.lines.size());
        for (size_t i = 0; i < paired; ++i) {
            // The amount shown includes tax: 10000 cents net with 1600 of tax gives 11600.
            const ZeltoTotals::Line& line = sale.totals.lines[i];
            items.push_back({sale.order.lines[i].product.name, quantity(sale.order.lines[i].quantity),
                             line.netCents + line.taxCents});
        }
        subtotalCents = sale.totals.subtotalCents();
        taxCents = sale.totals.taxCents();
        discountCents = sale.totals.discountCents();
        totalCents = sale.totals.totalCents();
    }

    QString title() const { return namedTitle.value_or(kProductName); }
};

// The packaged logo, for free local receipts only.
QImage saleLogo(const ZeltoSale& sale)
{
    if (!sale.businessName)
        return {};
    const std::optional<QString>& data = ZeltoReceiptImage::localLogoData();
    if (!data)
        return {};
    const std::optional<ZeltoReceiptImage> image = ZeltoReceiptImage::from(*data);
    // A wide logo that fills the sheet's 108 points keeps about 3.7 pixels per point at this size.
    return image ? image->thumbnail(400) : QImage();
}

// Draws a sale on sheets, with the heading on each page and the totals and footer on the last. E
// is how far a tall title pushes the rest down and F is the room the footer needs. D moves
// positions written for a page 792 points high to the actual height, less E; on such a page with a
// title of at most 30 points it is 0.
void drawSale(const ZeltoSale& sale, const QSizeF& page, const QImage& logo, Document& document)
{
    const SaleFacts facts(sale);
    const double W = page.width();
    const double H = page.height();
    // Beside a logo the title ends at W - 171, 16 points before the widest logo, which starts at W
    // - 155.
    const double titleWidth = logo.isNull() ? W - 102 : W - 218;

    std::optional<RollBlock> titleBlock;
    // The title is measured before any page is opened, because its height decides how many rows a
    // page holds. Above 85 points it is set again at size 14, and whatever height results is
    // accepted.
    if (facts.namedTitle) {
        titleBlock = RollRow::of(*facts.namedTitle, 25, QFont::DemiBold).typeset(titleWidth, true, document.device());
        if (titleBlock->height > 85)
            titleBlock =
                RollRow::of(*facts.namedTitle, 14, QFont::DemiBold).typeset(titleWidth, true, document.device());
    }
    // The fixed layout already has 30 points for the title, so a title 62 points high gives E = 32
    // and lowers everything under it by that much.
    const double E = titleBlock ? std::max(titleBlock->height - 30, 0.0) : 0.0;
    std::optional<RollBlock> footerBlock;
    if (sale.receiptFooter)
        footerBlock = RollRow::of(*sale.receiptFooter, 9, QFont::Normal).typeset(W - 94, true, document.device());
    const double F = footerBlock ? footerBlock->height + 24 : 0.0;
    // Each started 20 points of E and F together cost one of the page's 20 rows: 32 and 38 make
    // 70, which takes 4 and leaves 16. The footer's room is set aside on every page, though only
    // the last one draws it. At least one row remains; with none, `start` would not advance and
    // the loop below would not end.
    const size_t perPage = size_t(std::max(20.0 - std::ceil((E + F) / 20), 1.0));
    const double D = H - 792 - E;
    const QString documentLine =
        (sale.isCanceled() ? QStringLiteral("Venta cancelada") : facts.kind) + u' ' + facts.folio;
    const QString registerLine = facts.registerLabel + QStringLiteral("   |   ") + facts.date;
    const QSizeF logoBox = logo.isNull() ? QSizeF() : logoSize(logo, 108, 30);

    size_t start = 0;
    // The body runs once even without items, so such a sale still gets a page with its heading and
    // totals.
    do {
        const size_t count = std::min(perPage, facts.items.size() - start);
        const bool last = start + count >= facts.items.size();
        document.drawPage([&] {
            if (!logo.isNull())
                document.draw(logo, W - 47 - logoBox.width(), H - 44 - logoBox.height(), logoBox);
            if (titleBlock)
                document.draw(*titleBlock, 47, H - 37 - titleBlock->height, titleWidth);
            else
                document.draw(kProductName, 47, D + 725, titleWidth, 25, QFont::DemiBold);
            document.draw(documentLine, 47, D + 695, W - 102, 15, QFont::Medium);
            document.draw(registerLine, 47, D + 668, W - 102, 11);
            document.draw(QStringLiteral("Cliente: ") + sale.order.customer.name, 47, D + 646, W - 102, 11);
            if (sale.cancellation)
                document.draw(QStringLiteral("Motivo: ") + sale.cancellation->reason, 47, D + 628, W - 102, 11);
            document.draw(QStringLiteral("Producto"), 47, D + 610, W - 332, 11, QFont::Medium);
            document.draw(QStringLiteral("Cantidad"), W - 280, D + 610, 85, 11, QFont::Medium);
            document.draw(QStringLiteral("Importe"), W - 172, D + 610, 125, 11, QFont::Medium, Qt::AlignRight);
            for (size_t k = 0; k < count; ++k) {
                const SaleFacts::Item& item = facts.items[start + k];
                const double y = D + 584 - 20.0 * double(k);
                document.draw(item.name, 47, y, W - 332, 11);
                document.draw(item.quantity, W - 280, y, 85, 11);
                document.draw(money(item.amountCents), W - 172, y, 125, 11, QFont::Normal, Qt::AlignRight);
            }
            if (last) {
                // R is where the next item would have gone, so the totals follow the last row
                // directly. With D = 0 and three items R is 524, and the total is drawn at 462.
                const double R = D + 584 - 20.0 * double(count);
                document.draw(QStringLiteral("Subtotal   ") + money(facts.subtotalCents), W - 362, R - 15, 315, 11,
                              QFont::Normal, Qt::AlignRight);
                document.draw(QStringLiteral("Impuestos incluidos   ") + money(facts.taxCents), W - 362, R - 36, 315, 11,
                              QFont::Normal, Qt::AlignRight);
                document.draw(QStringLiteral("Total   ") + money(facts.totalCents) + QStringLiteral(" MXN"), W - 362,
                              R - 62, 315, 16, QFont::DemiBold, Qt::AlignRight);
                document.draw(QStringLiteral("Cobro: ") + title(sale.payment.method), 47, R - 85, 270, 11);
                const int64_t change = sale.payment.changeCents();
                if (change > 0)
                    document.draw(QStringLiteral("Cambio   ") + money(change), W - 362, R - 85, 315, 11, QFont::Normal,
                                  Qt::AlignRight);
                // The footer stands at 42, or at 65 when the demonstration notice occupies that
                // lower line.
                if (footerBlock)
                    document.draw(*footerBlock, 47, facts.freeLocal ? 42 : 65, W - 94);
            }
            // Unlike the totals and the footer, the notice goes on every page.
            if (!facts.freeLocal)
                document.draw(QStringLiteral("Demostración · Documento de prueba"), 47, 42, W - 94, 11);
        });
        start += count;
    } while (start < facts.items.size());
}

// Builds the roll shared by test() and widthGuide(). The guide adds the printable width and
// formats the roll width as ZeltoPaperWidthInput does.
QByteArray makeRollTest(const ZeltoThermalProfile& profile, bool includesWidthGuide)
{
    // The profile is checked before its column count is used as a divisor.
    profile.validate();
    const RollLayout layout(profile, 4);
    const int64_t columns = profile.effectiveColumns();
    // Courier New's characters are 0.6 of the font size wide, so at this size a full row of
    // `columns` characters spans the printable width. For example, 48 columns over 204 points give
    // 4.25 points a character and a size of about 7.08.
    const double size = layout.printableWidth / double(columns) / 0.6;
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Courier New"))) {
        font = QFont(QStringLiteral("Courier New"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::Normal);
    }
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    const double gap = 0.35 * size;
    const auto row = [&](const QString& text, Qt::Alignment alignment = Qt::AlignLeft, double rowGap = 0) {
        return RollRow{text, font, alignment, rowGap, false};
    };
    const QString rollText = includesWidthGuide ? ZeltoPaperWidthInput::display(profile.rollWidthMM)
                                                : decimal(profile.rollWidthMM);
    std::vector<RollRow> rows{
        row(kProductName, Qt::AlignCenter),
        row(QStringLiteral("Prueba de impresión"), Qt::AlignCenter),
        RollRow::rule(gap),
        row(QStringLiteral("Papel ") + rollText + QStringLiteral(" mm · ") + QString::number(columns) +
                QStringLiteral(" columnas"),
            Qt::AlignLeft, gap),
    };
    if (includesWidthGuide)
        rows.push_back(row(QStringLiteral("Área imprimible: ") +
                               ZeltoPaperWidthInput::display(profile.effectivePrintableWidthMM()) +
                               QStringLiteral(" mm"),
                           Qt::AlignLeft, gap));
    rows.push_back(row(QStringLiteral("Página de caracteres: ") + title(profile.codePage)));
    rows.push_back(row(QStringLiteral("Español: á é í ó ú ü ñ Ñ ¿ ¡")));
    rows.push_back(row(QStringLiteral("Total de prueba: $1,234.56")));
    rows.push_back(row(QStringLiteral("No representa una venta ni un cobro.")));
    rows.push_back(RollRow::rule(gap));
    return makeRoll(rows, layout);
}

}  // namespace

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    font.setWeight(weight);
    font.setItalic(false);
    // The same shapes when measured and when written.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// ---------------------------------------------------------------------------
// Rows, blocks and rolls.

RollRow RollRow::of(const QString& text, double size, QFont::Weight weight, Qt::Alignment alignment, double gap)
{
    return RollRow{text, systemFont(size, weight), alignment, gap, false};
}

// A rule has no text. typeset() gives it a height of 0.75 points and RollBlock::draw() fills that
// height in black; the font merely fills its field.
RollRow RollRow::rule(double gap)
{
    return RollRow{QString(), systemFont(9), Qt::AlignLeft, gap, true};
}

// Fixes the height the row needs at `width` and copies the row's settings into a block that can be
// drawn without measuring again. The gap is carried along separately and is not part of that
// height.
RollBlock RollRow::typeset(double width, bool wordWrap, QPaintDevice* device) const
{
    if (isRule)
        return RollBlock{std::nullopt, font, alignment, wordWrap, 0.75, gap};
    std::unique_ptr<QBuffer> sink;
    std::unique_ptr<QPdfWriter> measuring;
    // Without a device the text is measured on a temporary writer of the same resolution as real
    // documents. The buffer is declared first so that it outlives the writer using it.
    if (!device) {
        sink = std::make_unique<QBuffer>();
        measuring = std::make_unique<QPdfWriter>(sink.get());
        preparePoints(*measuring, QSizeF(std::max(width, 1.0), 792));
        device = measuring.get();
    }
    const QFontMetricsF metrics(font, device);
    // The height of 1e9 is in effect no limit, so the result is as tall as the wrapped text needs.
    const QRectF measured =
        metrics.boundingRect(QRectF(0, 0, width, 1e9), textFlags(alignment, wordWrap), text);
    // Rounding up and adding 2 points leaves slack for the drawn text: 10.3 becomes 13. The font
    // size is the lower bound, so an empty 9-point row still takes 11 points instead of
    // collapsing.
    const double height = std::ceil(std::max(measured.height(), font.pointSizeF())) + 2;
    return RollBlock{text, font, alignment, wordWrap, height, gap};
}

void RollBlock::draw(QPainter& painter, const QRectF& rect) const
{
    if (!text) {
        painter.fillRect(rect, Qt::black);
        return;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect, textFlags(alignment, wordWrap), *text);
}

// Converts the profile's millimetres to points once its paper has been validated; a roll of 80 mm
// is about 226.8 points wide.
RollLayout::RollLayout(const ZeltoThermalProfile& profile, double verticalMarginMM)
{
    profile.validatePaper();
    pageWidth = profile.rollWidthMM * kPointsPerMillimetre;
    printableWidth = profile.effectivePrintableWidthMM() * kPointsPerMillimetre;
    verticalMargin = verticalMarginMM * kPointsPerMillimetre;
}

QSizeF logoSize(const QImage& image, double maxWidth, double maxHeight)
{
    if (image.isNull())
        return {};
    // The smaller ratio satisfies both limits and keeps the proportions: 400 × 100 in a box of 108
    // × 30 scales by 0.27 to 108 × 27. The scale may exceed 1, so a small picture is enlarged.
    const double scale = std::min(maxWidth / image.width(), maxHeight / image.height());
    return {image.width() * scale, image.height() * scale};
}

// Lists a sale's rows for the roll from top to bottom. A row's gap is the space above it, and
// optional rows that open a group bring their own gap, so leaving them out leaves no hole.
std::vector<RollRow> receiptRows(const ZeltoSale& sale)
{
    const SaleFacts facts(sale);
    std::vector<RollRow> rows{
        RollRow::of(facts.title(), 11.25, QFont::DemiBold, Qt::AlignCenter),
        RollRow::of(facts.kind, 8.25, QFont::Medium, Qt::AlignCenter),
        RollRow::of(QStringLiteral("Folio: ") + facts.folio, 8.25, QFont::Normal, Qt::AlignLeft, 5),
        RollRow::of(QStringLiteral("Fecha: ") + facts.date, 8.25, QFont::Normal),
        RollRow::of(facts.registerLabel, 8.25, QFont::Normal),
        RollRow::of(QStringLiteral("Cliente: ") + sale.order.customer.name, 8.25, QFont::Normal),
    };
    if (sale.cancellation) {
        rows.push_back(RollRow::of(QStringLiteral("VENTA CANCELADA"), 9, QFont::DemiBold, Qt::AlignCenter, 5));
        rows.push_back(RollRow::of(QStringLiteral("Motivo: ") + sale.cancellation->reason, 9, QFont::Normal));
    }
    for (const SaleFacts::Item& item : facts.items) {
        rows.push_back(RollRow::of(item.name, 9, QFont::Medium, Qt::AlignLeft, 5));
        rows.push_back(RollRow::of(QStringLiteral("Cant. ") + item.quantity + QStringLiteral(" · Importe ") +
                                       money(item.amountCents),
                                   9, QFont::Normal));
    }
    rows.push_back(
        RollRow::of(QStringLiteral("Subtotal ") + money(facts.subtotalCents), 9, QFont::Normal, Qt::AlignRight, 6));
    rows.push_back(
        RollRow::of(QStringLiteral("Impuestos incluidos ") + money(facts.taxCents), 9, QFont::Normal, Qt::AlignRight));
    if (facts.discountCents > 0)
        rows.push_back(RollRow::of(QStringLiteral("Descuento aplicado ") + money(facts.discountCents), 9, QFont::Normal,
                                   Qt::AlignRight));
    rows.push_back(RollRow::of(QStringLiteral("Total ") + money(facts.totalCents) + QStringLiteral(" MXN"), 13.5,
                               QFont::DemiBold, Qt::AlignRight));
    rows.push_back(
        RollRow::of(QStringLiteral("Cobro: ") + title(sale.payment.method), 9, QFont::Normal, Qt::AlignLeft, 6));
    for (const ZeltoPaymentPart& part : sale.payment.parts) {
        rows.push_back(RollRow::of(title(part.tender) + u' ' + money(part.amountCents), 9, QFont::Normal));
        if (!part.reference.isEmpty())
            rows.push_back(RollRow::of(QStringLiteral("Referencia: ") + part.reference, 9, QFont::Normal));
        // Received money and change belong to each cash part: 15000 cents paid with 20000 show a
        // change of 5000. The sheet prints the payment's overall change instead.
        if (part.tender == ZeltoTender::cash) {
            rows.push_back(RollRow::of(QStringLiteral("Recibido ") + money(part.receivedCents), 9, QFont::Normal));
            rows.push_back(RollRow::of(QStringLiteral("Cambio ") + money(part.receivedCents - part.amountCents), 9,
                                       QFont::Normal));
        }
    }
    if (!sale.order.notes.isEmpty())
        rows.push_back(RollRow::of(QStringLiteral("Nota: ") + sale.order.notes, 9, QFont::Normal, Qt::AlignLeft, 5));
    if (sale.receiptFooter && !sale.receiptFooter->isEmpty())
        rows.push_back(RollRow::of(*sale.receiptFooter, 9, QFont::Normal, Qt::AlignCenter, 6));
    if (!facts.freeLocal)
        rows.push_back(RollRow::of(QStringLiteral("Documento de prueba"), 9, QFont::Normal, Qt::AlignCenter, 6));
    return rows;
}

// Turns rows into a roll of one or more pages of equal height. Every row is measured before
// anything is drawn, because Document::make() needs the page size at the start and that size
// depends on the fullest page.
QByteArray makeRoll(const std::vector<RollRow>& rows, const RollLayout& layout, const QImage& logo)
{
    const QSizeF logoBox = logo.isNull() ? QSizeF() : logoSize(logo, std::min(layout.printableWidth, 100.0), 25);
    // The logo and the 7 points under it count against every page, since each page repeats the
    // logo.
    const double band = logo.isNull() ? 0.0 : logoBox.height() + 7;

    // Measured on a writer of the roll's width, as the pages will be.
    QBuffer sink;
    QPdfWriter measuring(&sink);
    preparePoints(measuring, QSizeF(layout.pageWidth, 792));
    std::vector<RollBlock> blocks;
    blocks.reserve(rows.size());
    double tallest = 0;
    for (const RollRow& row : rows) {
        blocks.push_back(row.typeset(layout.printableWidth, true, &measuring));
        tallest = std::max(tallest, blocks.back().fullHeight());
    }
    // A page holds 900 points, or more when the tallest block plus the logo needs it. Any block
    // therefore fits on a fresh page, and no page is left empty by a block that is too tall.
    const double threshold = std::max(band + tallest, 900.0);

    // These pointers lead into `blocks`, which must not grow or be reordered from here on.
    std::vector<std::vector<const RollBlock*>> pages(1);
    std::vector<double> heights;
    double used = band;
    for (const RollBlock& block : blocks) {
        // With a band of 32 and blocks of 500 and 450, the second would reach 982, beyond 900. The
        // first page closes at 532 and the second ends at 482.
        if (used + block.fullHeight() > threshold) {
            heights.push_back(used);
            pages.emplace_back();
            used = band;
        }
        pages.back().push_back(&block);
        used += block.fullHeight();
    }
    heights.push_back(used);
    // All pages of a document share one size, so the fullest page sets it and shorter ones keep
    // blank space at the bottom.
    const double content = *std::max_element(heights.begin(), heights.end());

    const QSizeF bounds(layout.pageWidth, 2 * layout.verticalMargin + content);
    return Document::make(bounds, [&](Document& document) {
        for (const std::vector<const RollBlock*>& page : pages) {
            document.drawPage([&] {
                QPainter& painter = document.painter();
                painter.save();
                // Clipping keeps anything wider or taller than the printable area out of the
                // margins.
                painter.setClipRect(
                    document.flipped(layout.sideMargin(), layout.verticalMargin, layout.printableWidth, content));
                // Starts at the top of the printable area and moves down; y grows upwards in
                // Document's coordinates, so it decreases.
                double cursor = layout.verticalMargin + content;
                if (!logo.isNull()) {
                    document.draw(logo, layout.sideMargin() + layout.printableWidth / 2 - logoBox.width() / 2,
                                  cursor - logoBox.height(), logoBox);
                    cursor -= band;
                }
                for (const RollBlock* block : page) {
                    // Taking the gap off together with the height puts the space above the block.
                    // From 500, a height of 13 and a gap of 5 move the cursor to 482, and the
                    // block fills 482 to 495.
                    cursor -= block->height + block->gap;
                    document.draw(*block, layout.sideMargin(), cursor, layout.printableWidth);
                }
                painter.restore();
            });
        }
    });
}

// ---------------------------------------------------------------------------
// Documents.

QByteArray make(const ZeltoSale& sale, ZeltoReceiptPaper paper, const ZeltoThermalProfile& thermalProfile)
{
    const QImage logo = saleLogo(sale);
    // The roll takes its page height from the content, while a sheet has a fixed size and
    // continues on further pages.
    if (paper == ZeltoReceiptPaper::thermal) {
        const RollLayout layout(thermalProfile, 5);
        return makeRoll(receiptRows(sale), layout, logo);
    }
    const QSizeF bounds = sheetSize(paper);
    return Document::make(bounds, [&](Document& document) { drawSale(sale, bounds, logo, document); });
}

// On thermal paper this is the roll test without the width guide's extra row; on a sheet it is one
// page with the paper's name.
QByteArray test(ZeltoReceiptPaper paper, const ZeltoThermalProfile& thermalProfile)
{
    if (paper == ZeltoReceiptPaper::thermal)
        return makeRollTest(thermalProfile, false);
    const QSizeF bounds = sheetSize(paper);
    return Document::make(bounds, [&](Document& document) {
        document.drawPage([&] {
            const double W = bounds.width();
            const double H = bounds.height();
            document.draw(kProductName, 47, H - 80, W - 94, 24, QFont::DemiBold);
            document.draw(QStringLiteral("Prueba de impresión · ") + title(paper), 47, H - 104, W - 94, 11);
        });
    });
}

QByteArray widthGuide(const ZeltoThermalProfile& thermalProfile)
{
    return makeRollTest(thermalProfile, true);
}

// ---------------------------------------------------------------------------
// Quotes.

namespace {

// After 22 rows of 19 points the totals start from 589 - 418 = 171, which puts the total at 98,
// still clear of the notice at 42.
constexpr size_t kQuoteItemsPerPage = 22;
// The notes' box: x 47, y 64, 518 × 528.
const QRectF kQuoteNotes(47, 64, 518, 528);

// Draws what item pages and notes pages have in common. Its positions are fixed for letter paper:
// 518 is the width of 612 less 47 on each side. It must be called inside drawPage().
void drawQuoteHeading(Document& document, const ZeltoDemoQuote& quote)
{
    document.draw(kProductName, 47, 725, 518, 23, QFont::DemiBold);
    document.draw(QStringLiteral("Cotización ") + folio(quote.number), 47, 696, 518, 16, QFont::Medium);
    document.draw(QStringLiteral("Cliente: ") + quote.order.customer.name, 47, 667, 518, 11, QFont::Medium);
    document.draw(QStringLiteral("Válida hasta ") + quote.validUntil + QStringLiteral(" · Centro · Caja 01"), 47, 643,
                  518, 11, QFont::Medium);
    document.draw(QStringLiteral("Documento de demostración · Sin validez fiscal"), 47, 42, 518, 11, QFont::Medium);
}

// `y` is the position following the last item. The discount's line stays blank when there is none,
// so the total is at y - 73 in both cases.
void drawQuoteTotals(Document& document, const ZeltoTotals& totals, double y)
{
    document.draw(QStringLiteral("Subtotal   ") + money(totals.subtotalCents()), 250, y - 8, 315, 11, QFont::Normal,
                  Qt::AlignRight);
    document.draw(QStringLiteral("Impuestos incluidos   ") + money(totals.taxCents()), 250, y - 28, 315, 11,
                  QFont::Normal, Qt::AlignRight);
    if (totals.discountCents() > 0)
        document.draw(QStringLiteral("Descuento aplicado   ") + money(totals.discountCents()), 250, y - 48, 315, 11,
                      QFont::Normal, Qt::AlignRight);
    document.draw(QStringLiteral("Total   ") + money(totals.totalCents()) + QStringLiteral(" MXN"), 250, y - 73, 315,
                  16, QFont::DemiBold, Qt::AlignRight);
}

// Pages of the notes, as much of the text as fits in the box on each, every
// page under the heading and "Notas".
void drawQuoteNotes(Document& document, const ZeltoDemoQuote& quote)
{
    QString text = quote.order.notes;
    // The pair is replaced first, or "\r\n" would end as two breaks. QTextLayout starts a new line
    // at a LineSeparator but not at a plain newline.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    const QFont font = systemFont(11);
    const QRectF box = document.flipped(kQuoteNotes.x(), kQuoteNotes.y(), kQuoteNotes.width(), kQuoteNotes.height());
    qsizetype position = 0;
    while (position < text.size()) {
        // The remaining text is laid out anew for each page, using the document's device so that
        // the lines break as they will be written.
        QTextLayout layout(text.mid(position), font, document.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<QTextLine> fitted;
        double height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            // The line that would pass the bottom of the box is not kept, and its text opens the
            // next page. At 13 points a line, 40 lines take 520 of the 528 points and a 41st would
            // need 533.
            if (height + line.height() > box.height())
                break;
            line.setPosition(QPointF(0, height));
            height += line.height();
            fitted.push_back(line);
        }
        layout.endLayout();
        if (fitted.empty())
            return;
        // textStart() counts from the beginning of this page's text, not of the whole notes, so
        // the sum is how far `position` moves.
        const qsizetype shown = fitted.back().textStart() + fitted.back().textLength();
        // If no character was taken, `position` would stay where it is and the loop would repeat
        // forever.
        if (shown <= 0)
            return;
        // The fitted lines belong to `layout`, so they have to be drawn before this pass of the
        // loop ends.
        document.drawPage([&] {
            drawQuoteHeading(document, quote);
            document.draw(QStringLiteral("Notas"), 47, 614, 518, 11, QFont::Medium);
            document.painter().setPen(Qt::black);
            for (const QTextLine& line : fitted)
                line.draw(&document.painter(), box.topLeft());
        });
        position += shown;
    }
}

}  // namespace

// Draws a quote on letter pages: first the items, with the totals after the last of them, then any
// notes on pages of their own.
QByteArray makeQuote(const ZeltoDemoQuote& quote)
{
    struct Item {
        QString name;
        QString quantity;
        int64_t amountCents = 0;
    };
    std::vector<Item> items;
    // Lines are paired by position up to the shorter list, as for a sale.
    const size_t paired = std::min(quote.order.lines.size(), quote.totals.lines.size());
    for (size_t i = 0; i < paired; ++i)
        items.push_back({quote.order.lines[i].product.name, quantity(quote.order.lines[i].quantity),
                         quote.totals.lines[i].totalCents()});
    return Document::make(sheetSize(ZeltoReceiptPaper::letter), [&](Document& document) {
        // Unlike a sale, a quote without items gets no item page and no totals. If it has no notes
        // either, no page is opened and Document::make() returns the document without pages.
        for (size_t start = 0; start < items.size(); start += kQuoteItemsPerPage) {
            const size_t count = std::min(kQuoteItemsPerPage, items.size() - start);
            document.drawPage([&] {
                drawQuoteHeading(document, quote);
                document.draw(QStringLiteral("Artículo"), 47, 614, 299, 11, QFont::Medium);
                document.draw(QStringLiteral("Cantidad"), 350, 614, 70, 11, QFont::Medium);
                document.draw(QStringLiteral("Importe"), 428, 614, 137, 11, QFont::Medium, Qt::AlignRight);
                for (size_t k = 0; k < count; ++k) {
                    const Item& item = items[start + k];
                    const double y = 589 - 19.0 * double(k);
                    document.draw(item.name, 47, y, 293, 11);
                    document.draw(item.quantity, 350, y, 70, 11);
                    document.draw(money(item.amountCents), 428, y, 137, 11, QFont::Normal, Qt::AlignRight);
                }
                if (start + count >= items.size())
                    drawQuoteTotals(document, quote.totals, 589 - 19.0 * double(count));
            });
        }
        if (!quote.order.notes.isEmpty())
            drawQuoteNotes(document, quote);
    });
}

// ---------------------------------------------------------------------------
// Pages.

Document::Document(QPaintDevice* device, QPainter* painter, const std::function<void()>& nextPage,
                   const QSizeF& bounds)
    : m_device(device), m_painter(painter), m_nextPage(nextPage), m_bounds(bounds)
{
}

// Runs `draw` against a new document in memory and returns its bytes. The buffer, the writer and
// the painter are declared in the order they depend on each other, so if `draw` throws, the
// painter goes first and the buffer last.
QByteArray Document::make(const QSizeF& bounds, const std::function<void(Document&)>& draw)
{
    QBuffer sink;
    if (!sink.open(QIODevice::WriteOnly))
        throw ZeltoError::invalid(kGenerationFailed);
    QPdfWriter writer(&sink);
    preparePoints(writer, bounds);
    QPainter painter;
    Document document(&writer, &painter, [&] {
        // The painter's start opens the first page; each later one is new.
        if (!painter.isActive()) {
            // Beginning is put off until a page is asked for, because it already creates the first
            // page. Beginning earlier would give an empty document one blank page.
            if (!painter.begin(&writer))
                throw ZeltoError::invalid(kGenerationFailed);
        } else {
            writer.newPage();
        }
        painter.setPen(Qt::black);
    }, bounds);
    draw(document);
    if (!painter.isActive())
        return pagelessDocument();
    // Ending the painter makes the writer finish the file, so the bytes are complete only after
    // this.
    if (!painter.end())
        throw ZeltoError::invalid(kGenerationFailed);
    sink.close();
    return sink.data();
}

// Opens the next page and runs `body` on it. Saving and restoring around it keeps its font, pen
// and clip from reaching the following page.
void Document::drawPage(const std::function<void()>& body)
{
    m_nextPage();
    m_painter->save();
    body();
    m_painter->restore();
}

// `y` is the rectangle's lower edge measured from the bottom of the page. On a page 792 points
// high, y = 725 with a height of 30 gives a top of 37.
QRectF Document::flipped(double x, double y, double width, double height) const
{
    return QRectF(x, m_bounds.height() - y - height, width, height);
}

// Draws a single line, cut with an ellipsis where it exceeds `width`. `y` is the bottom of a box
// size + 5 points high, not the text's baseline. The metrics come from the document's device, so
// the cut matches the width as written.
void Document::draw(const QString& text, double x, double y, double width, double size, QFont::Weight weight,
                    Qt::Alignment alignment)
{
    const QFont font = systemFont(size, weight);
    const QFontMetricsF metrics(font, m_device);
    m_painter->setFont(font);
    m_painter->setPen(Qt::black);
    m_painter->drawText(flipped(x, y, width, size + 5), int(alignment) | Qt::AlignTop | Qt::TextSingleLine,
                        metrics.elidedText(text, Qt::ElideRight, width));
}

void Document::draw(const RollBlock& block, double x, double y, double width)
{
    // Uses the height typeset() found, so `width` should be the one the block was measured at; a
    // narrower one could wrap into more lines.
    block.draw(*m_painter, flipped(x, y, width, block.height));
}

void Document::draw(const QImage& image, double x, double y, const QSizeF& size)
{
    m_painter->drawImage(flipped(x, y, size.width(), size.height()), image);
}

}  // namespace ZeltoReceiptPDF
