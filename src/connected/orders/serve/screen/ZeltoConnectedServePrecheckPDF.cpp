/*
 * Draws a table's pre-check as a Letter-size PDF in memory and returns it as a named document.
 * make() sets the writer to one unit per point, splits the lines into pages and repeats the
 * heading on each, with the totals on the last page alone. Page does the drawing from heights
 * measured from the bottom edge, and lineText() words a single line. The painter writes through
 * the PDF writer into a buffer over the byte array, so painting must end and the buffer close
 * before the bytes are handed on.
 */
#include "connected/orders/serve/screen/ZeltoConnectedServePrecheckPDF.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "printing/ZeltoReceiptImage.h"

namespace {

constexpr double kPageHeight = 792;
// Letter is 612 points wide, so both margins are 46 and the full text width is 566 − 46 = 520.
constexpr double kLeft = 46;
constexpr double kRight = 566;
// Amounts start at 566 − 139 = 427, while the labels' box of 370 ends at 416, so a long name
// cannot run into its amount.
constexpr double kAmountBox = 139;

// The page is laid out with y growing upwards from the bottom edge, as the
// layout was measured; the painter counts from the top. One turn here.
double down(double y)
{
    // A baseline at 732 is drawn 60 points below the top edge.
    return kPageHeight - y;
}

// Borrows the painter, which must be active whenever something is drawn.
class Page {
public:
    explicit Page(QPainter& painter) : m_painter(painter) {}

    // One line of text, cut with "…" past its box, never wrapped.
    void text(const QString& text, double x, double baseline, double box, double size, QFont::Weight weight,
              bool alignRight = false)
    {
        QFont font;
        font.setPointSizeF(size);
        font.setWeight(weight);
        m_painter.setFont(font);
        // Measured for the PDF device, not the screen, so the cut and the right alignment agree
        // with what is drawn.
        const QFontMetricsF metrics(font, m_painter.device());
        const QString shown = metrics.horizontalAdvance(text) > box ? metrics.elidedText(text, Qt::ElideRight, box) : text;
        // Right-aligned text ends at kRight whatever `x` is, and its width is taken after the cut.
        const double left = alignRight ? kRight - metrics.horizontalAdvance(shown) : x;
        m_painter.setPen(Qt::black);
        m_painter.drawText(QPointF(left, down(baseline)), shown);
    }

    void rule(double y)
    {
        // Keeps the thin grey pen from staying on the painter.
        m_painter.save();
        QPen pen(QColor::fromRgbF(0.78f, 0.78f, 0.78f));
        pen.setWidthF(0.6);
        m_painter.setPen(pen);
        m_painter.drawLine(QPointF(kLeft, down(y)), QPointF(kRight, down(y)));
        m_painter.restore();
    }

    void image(const QImage& logo, double scale)
    {
        const double width = scale * logo.width();
        const double height = scale * logo.height();
        // Right edge at 566, top edge at 754.
        m_painter.drawImage(QRectF(kRight - width, down(754), width, height), logo);
    }

private:
    QPainter& m_painter;
};

}  // namespace

// An ordinary line always shows its quantity, even "1 × ". It is left out for a charge by amount
// and for a `rest` line of quantity 1; a `rest` line of 2 still starts with "2 × ".
QString ZeltoConnectedServePrecheckPDF::lineText(const ZeltoServePrecheck::Line& line, bool byAmount)
{
    if (byAmount || (line.rest && line.quantity == 1))
        return line.named();
    return QString::number(line.quantity) + QStringLiteral(" × ") + line.named();
}

ZeltoConnectedDocument ZeltoConnectedServePrecheckPDF::make(
    const ZeltoServePrecheck& precheck, bool byAmount, const QString& tableName, const QString& branch,
    const QString& method,
    const std::optional<ZeltoThermalTicket::ConnectedBusiness>& business,
    const std::function<QString(int64_t)>& formatMoney, const QDateTime& now)
{
    const auto failed = [] { return ZeltoError::invalid(QStringLiteral("No se pudo preparar el PDF de la precuenta.")); };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw failed();
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit is one point, which the fixed positions depend on.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // With a margin the painter's origin would move inwards and shift the whole layout.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QString());
    writer.setTitle(QString());
    // Declared after the writer and the buffer, so on a throw it is destroyed before what it draws
    // on.
    QPainter painter;
    if (!painter.begin(&writer))
        throw failed();

    const int lineCount = int(precheck.lines.size());
    // Rounds up, so one line past a full page opens another; a pre-check without lines still gets
    // one page.
    const int pages = std::max(1, (lineCount + kLinesPerPage - 1) / kLinesPerPage);
    const QTimeZone zone = business ? business->timezone : QTimeZone::systemTimeZone();
    const QString date = ZeltoMoney::locale().toString(now.toTimeZone(zone), QLocale::ShortFormat);
    QImage logo;
    if (business)
        for (const QString& entry : business->documentLogos)
            if (const auto image = ZeltoReceiptImage::from(entry)) {
                logo = image->thumbnail(280);
                if (!logo.isNull())
                    break;
            }

    Page page(painter);
    const QString dot = QStringLiteral(" · ");
    for (int k = 0; k < pages; ++k) {
        // The writer begins on its first page, so a new one is asked for from the second on.
        if (k > 0 && !writer.newPage())
            throw failed();
        // Fits the logo into 138 × 48 without distortion: for 280 × 70 the ratios are 0.493 and
        // 0.686, and the smaller gives 138 × 34.5.
        if (!logo.isNull())
            page.image(logo, std::min(138.0 / logo.width(), 48.0 / logo.height()));
        page.text(QStringLiteral("Precuenta"), kLeft, 732, 350, 27, QFont::DemiBold);
        if (business)
            page.text(business->name, kLeft, 710, 365, 13, QFont::DemiBold);
        page.text((business ? business->branch : branch) + dot + tableName, kLeft, 692, 520, 13, QFont::Medium);
        if (business && business->address)
            page.text(*business->address, kLeft, 676, 520, 11, QFont::Normal);
        page.text(method + dot + date, kLeft, 660, 520, 11, QFont::Normal);
        page.text(QStringLiteral("Precuenta pendiente de pago"), kLeft, 641, 520, 12, QFont::DemiBold);
        page.rule(628);
        const int first = k * kLinesPerPage;
        const int last = std::min(lineCount, first + kLinesPerPage);
        double y = 609;
        for (int i = first; i < last; ++i, y -= 19) {
            const ZeltoServePrecheck::Line& line = precheck.lines[size_t(i)];
            page.text(lineText(line, byAmount), kLeft, y, 370, 12, QFont::Normal);
            page.text(formatMoney(line.totalCents), kRight - kAmountBox, y, kAmountBox, 12, QFont::Normal, true);
        }
        if (k == pages - 1) {
            // `y` is already one step below the last line. After three lines it is 609 − 57 = 552,
            // so the rule is at 556 and the first total at 537.
            page.rule(y + 4);
            double row = y - 15;
            // Moves down 17 points per row printed, so a row left out leaves no gap.
            const auto total = [&](const QString& label, int64_t cents, QFont::Weight weight = QFont::Normal) {
                page.text(label, kLeft, row, 370, 12, weight);
                page.text(formatMoney(cents), kRight - kAmountBox, row, kAmountBox, 12, weight, true);
                row -= 17;
            };
            total(QStringLiteral("Subtotal"), precheck.subtotalCents);
            total(QStringLiteral("Impuestos"), precheck.taxCents);
            if (precheck.discountCents >= 1)
                total(QStringLiteral("Descuento aplicado al consumo"), precheck.discountCents);
            if (precheck.tipCents >= 1)
                total(QStringLiteral("Propina"), precheck.tipCents);
            total(QStringLiteral("Total de la precuenta"), precheck.totalCents, QFont::DemiBold);
            // Tests presence, not size: a remaining balance of 0 is printed, unlike a discount or
            // tip of 0.
            if (precheck.remainingCents)
                total(QStringLiteral("Saldo después de esta parte"), *precheck.remainingCents);
            if (precheck.discountRequiresApproval)
                page.text(QStringLiteral("El descuento requiere autorización para cobrar."), kLeft, row - 5, 520, 11,
                          QFont::Normal);
        }
        page.text(QStringLiteral("Página %1 de %2").arg(QString::number(k + 1), QString::number(pages)), kRight - kAmountBox, 42, kAmountBox, 11,
                  QFont::Normal, true);
    }
    // Ending the painter completes the PDF in the buffer, so it must succeed before the buffer is
    // closed and the bytes are used.
    if (!painter.end())
        throw failed();
    buffer.close();
    return ZeltoConnectedDocument(bytes, QStringLiteral("Precuenta - ") + tableName + QStringLiteral(".pdf"),
                                  QStringLiteral("Precuenta · ") + tableName);
}
