/*
 * Builds the bytes a thermal printer receives for a sale's receipt, a test page and a cash close,
 * and the raster command for a logo. Receipts and cash closes check the profile and the stored
 * figures before the first line, then feed a ZeltoThermalTicketBuilder in printing order; finish()
 * takes the logo, if there is one, and returns the ticket. Amounts stay in whole cents until they
 * become text. Logo rasters are kept in a small list shared by all threads, since making them is
 * the slow part.
 */
#include "printing/ZeltoThermalTicket.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

#include <QPainter>

#include "domain/ZeltoError.h"
#include "domain/ZeltoSale.h"
#include "platform/ZeltoCrypto.h"
#include "printing/ZeltoReceiptImage.h"
#include "printing/ZeltoThermalCashClose.h"
#include "printing/ZeltoThermalTicketBuilder.h"

namespace ZeltoThermalTicket {

using Builder = ZeltoThermalTicketBuilder;

namespace {

// In cents, so 10,000,000,000.00 in pesos. It bounds single amounts and sums alike.
constexpr int64_t kAmountLimit = 1'000'000'000'000;
// 384 dots are 48 bytes a row, and 192 rows fit in one byte; rasterCommand() relies on both sizes
// staying below 256.
constexpr int64_t kLogoMaxWidthDots = 384;
constexpr int64_t kLogoMaxHeightDots = 192;
// Printed black when (299 R + 587 G + 114 B) >> 8 is at or below this.
constexpr int kDarkness = 624;
constexpr int64_t kLocalLogoMinimumWidthMM = 48;

const QString kDefaultFooter = QStringLiteral("Gracias por tu compra");

[[noreturn]] void failThermalTicket(const QString& message)
{
    throw ZeltoError::invalid(message);
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// A width as plain digits with only the decimals it needs: 80, 57.5.
QString plainNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Basis points as a percentage with up to two decimals: 1600 -> 16, 1050 -> 10.5.
QString percent(int64_t basisPoints)
{
    const int64_t whole = basisPoints / 100;
    const int64_t fraction = basisPoints % 100;
    if (fraction == 0)
        return QString::number(whole);
    if (fraction % 10 == 0)
        return QString::number(whole) + u'.' + QString::number(fraction / 10);
    // Keeps the zero in front of a single hundredth: 1605 gives 16.05, where the plain number
    // would read 16.5.
    return QString::number(whole) + u'.' + twoDigits(int(fraction));
}

// ESC a 1, GS v 0 with the raster's size, the raster, LF, ESC a 0.
QByteArray rasterCommand(const QByteArray& raster, int bytesPerRow, int rows)
{
    QByteArray command;
    for (const uint8_t byte : {0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30, 0x00})
        command.append(char(byte));
    // Each size is sent as two bytes, the low one first, and the high one is fixed at 0. Bytes per
    // row and rows must therefore be 255 at most; a larger value would lose its upper part and the
    // printer would take the rest of the raster for text.
    command.append(char(bytesPerRow & 0xFF));
    command.append(char(0));
    command.append(char(rows & 0xFF));
    command.append(char(0));
    command.append(raster);
    command.append('\n');
    for (const uint8_t byte : {0x1B, 0x61, 0x00})
        command.append(char(byte));
    return command;
}

// A logo's raster is made from its text and the dots the paper prints, and
// nothing else.
struct LogoKey {
    // Stands in for the logo's text, so the kept entries do not hold on to large sources.
    QByteArray digest;
    int64_t dots = 0;
    bool operator==(const LogoKey&) const = default;
};

// The rasters of the logos printed last: a large logo's text decoded and
// its rows brought down to the paper's dots take tens of milliseconds of
// the window's thread, and a business prints the same logo on every
// ticket. A few, for a business's two logos on a printer or two; the one
// used longest ago leaves first. Any thread.
std::optional<QByteArray> keptRaster(const LogoKey& key, const std::function<std::optional<QByteArray>()>& make)
{
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    // The last used first.
    static std::deque<std::pair<LogoKey, std::optional<QByteArray>>> kept;
    const auto find = [&] {
        return std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == key; });
    };
    {
        const std::lock_guard lock(mutex);
        if (const auto found = find(); found != kept.end()) {
            // Brings the entry found to the front and moves those before it back by one: with A,
            // B, C kept, using C gives C, A, B. The order is what decides which entry leaves.
            std::rotate(kept.begin(), found, found + 1);
            return kept.front().second;
        }
    }
    // Made unlocked: two threads that make one raster at once make the same.
    std::optional<QByteArray> made = make();
    const std::lock_guard lock(mutex);
    // Looks again, because another thread may have added the same logo while this one was making
    // it; a duplicate would take one of the four places. An empty result is kept too, so a logo
    // that cannot be read is not decoded again while its entry stays.
    if (find() == kept.end()) {
        kept.emplace_front(key, made);
        if (kept.size() > kKept)
            kept.pop_back();
    }
    return made;
}

std::optional<QByteArray> rasterOf(const ZeltoReceiptImage& image, const ZeltoThermalProfile& profile)
{
    const double widthLimit = double(std::min(profile.printableDots(), kLogoMaxWidthDots));
    // The tighter of the two limits wins and 1.0 keeps small pictures from being enlarged. A 768 x
    // 200 picture on paper of 384 dots or more has 0.5 for the width and 0.96 for the height, so
    // it becomes 384 x 100.
    const double scale =
        std::min({widthLimit / image.pixelWidth(), double(kLogoMaxHeightDots) / image.pixelHeight(), 1.0});
    // A very flat picture could round down to nothing: 2000 x 2 scales by 0.192 to a height of
    // 0.384, which is raised to 1.
    const int width = std::max(int(std::floor(scale * image.pixelWidth())), 1);
    const int height = std::max(int(std::floor(scale * image.pixelHeight())), 1);
    const QImage thumbnail = image.thumbnail(std::max(width, height));
    if (thumbnail.isNull())
        return std::nullopt;
    // This format stores red, green, blue and alpha in that order in memory on any platform, which
    // the pixel indexes below depend on.
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    // Transparent parts let the white through and stay unprinted; without the fill they would show
    // whatever the new image's memory held.
    canvas.fill(Qt::white);
    {
        // Kept in a block of its own so that painting has ended before the pixels are read.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), thumbnail);
    }
    // Rows are padded to whole bytes: 100 dots take 13 bytes, and the last 4 bits stay 0, which
    // prints nothing.
    const int bytesPerRow = (width + 7) / 8;
    QByteArray raster(qsizetype(bytesPerRow) * height, '\0');
    for (int y = 0; y < height; ++y) {
        const uchar* pixels = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* pixel = pixels + 4 * x;
            // The weights add up to 1000, so the result runs from 0 to 996. A grey of 159 gives
            // 621 and prints; one of 160 gives 625 and does not. The leftmost dot is the highest
            // bit: x = 10 sets 0x20 in the row's second byte.
            if (((299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) >> 8) <= kDarkness)
                raster[y * bytesPerRow + x / 8] = char(uchar(raster[y * bytesPerRow + x / 8]) | (0x80 >> (x % 8)));
        }
    }
    return rasterCommand(raster, bytesPerRow, height);
}

std::optional<QByteArray> localReceiptLogo(const ZeltoThermalProfile& profile)
{
    const std::optional<QByteArray>& raster = ZeltoReceiptImage::localThermalRaster384();
    // The ready raster is 48 bytes, or 384 dots, wide and goes out unscaled, so narrower paper
    // uses the picture instead, which is scaled to fit. The row count comes from the size: 4800
    // bytes make 100 rows.
    if (profile.effectivePrintableWidthMM() >= kLocalLogoMinimumWidthMM && raster)
        return rasterCommand(*raster, 48, int(raster->size() / 48));
    const std::optional<QString>& picture = ZeltoReceiptImage::localThermalLogoData();
    if (!picture)
        return std::nullopt;
    return rasterLogo(*picture, profile);
}

// Consistent stored amounts: every line priced, each amount and the total
// within range.
void checkStoredAmounts(const ZeltoSale& sale)
{
    const auto& lines = sale.totals.lines;
    // An order without lines is refused, and so is one whose totals do not have exactly one entry
    // per line, since the receipt pairs the two by index.
    bool valid = !sale.order.lines.empty() && lines.size() == sale.order.lines.size();
    int64_t total = 0;
    int64_t discounts = 0;
    for (const ZeltoTotals::Line& line : lines) {
        for (const int64_t amount : {line.discountCents, line.netCents, line.taxCents})
            valid = valid && amount >= 0 && amount <= kAmountLimit;
        if (!valid)
            break;
        // Reached only by amounts already in range, so a line adds at most twice the limit and
        // overflow would take more than four million lines. The sums still need their own check
        // below, as lines that each pass can exceed the limit together.
        total += line.netCents + line.taxCents;
        discounts += line.discountCents;
    }
    if (!valid || total > kAmountLimit || discounts > kAmountLimit)
        failThermalTicket(QStringLiteral("Los importes guardados no permiten generar el ticket."));
}

struct TaxGroup {
    int64_t basisPoints = 0;
    int64_t cents = 0;
};

// Adds up the tax by rate, in the order the rates first appear. Lines at 1600, 0 and 1600 basis
// points with 160, 0 and 80 cents of tax give 240 cents at 16% and 0 cents at "Tasa cero". Exempt
// products are skipped, so a sale of nothing else returns an empty list; a product without
// inventory details counts as taxable.
std::vector<std::pair<QString, int64_t>> localTaxes(const ZeltoSale& sale)
{
    std::vector<TaxGroup> groups;
    const size_t count = std::min(sale.order.lines.size(), sale.totals.lines.size());
    for (size_t i = 0; i < count; ++i) {
        const ZeltoProduct& product = sale.order.lines[i].product;
        if (product.inventoryDetails && product.inventoryDetails->taxExempt)
            continue;
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const TaxGroup& g) { return g.basisPoints == product.taxBasisPoints; });
        if (group == groups.end())
            groups.push_back({product.taxBasisPoints, sale.totals.lines[i].taxCents});
        else
            group->cents += sale.totals.lines[i].taxCents;
    }
    std::vector<std::pair<QString, int64_t>> labelled;
    for (const TaxGroup& group : groups)
        labelled.emplace_back(
            (group.basisPoints > 0 ? QStringLiteral("Impuesto incluido ") : QStringLiteral("Tasa cero "))
                + percent(group.basisPoints) + QStringLiteral("% (incl.)"),
            group.cents);
    return labelled;
}

}  // namespace

QString currency(int64_t cents)
{
    // Comes before the negation below, which would overflow for the smallest int64_t.
    if (cents < -kAmountLimit || cents > kAmountLimit)
        failThermalTicket(QStringLiteral("El ticket contiene un importe no válido."));
    const uint64_t magnitude = uint64_t(cents < 0 ? -cents : cents);
    QString pesos = QString::number(magnitude / 100);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. Three digits or fewer skip the loop.
    for (qsizetype at = pesos.size() - 3; at > 0; at -= 3)
        pesos.insert(at, u',');
    return (cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + pesos + u'.' + twoDigits(int(magnitude % 100));
}

QString dateTime(const QDateTime& date, const QTimeZone& timeZone)
{
    // Converted before the date is taken, because the day itself can differ between time zones.
    const QDateTime local = date.toTimeZone(timeZone);
    const QDate day = local.date();
    const QTime time = local.time();
    // Hours 0 and 12 both show as 12 and only the suffix tells them apart: 00:07 is 12:07 a.m.,
    // 12:07 is 12:07 p.m. and 13:05 is 1:05 p.m.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return twoDigits(day.day()) + u'/' + twoDigits(day.month()) + u'/' + twoDigits(day.year() % 100)
           + QStringLiteral(", ") + QString::number(hour) + u':' + twoDigits(time.minute())
           + (time.hour() < 12 ? QStringLiteral(" a.m.") : QStringLiteral(" p.m."));
}

std::optional<QByteArray> rasterLogo(const QString& source, const ZeltoThermalProfile& profile)
{
    // Holds references to the arguments, which is sound because it runs, if at all, before this
    // call returns; it must not be stored.
    const auto make = [&]() -> std::optional<QByteArray> {
        const std::optional<ZeltoReceiptImage> image = ZeltoReceiptImage::from(source);
        if (!image)
            return std::nullopt;
        return rasterOf(*image, profile);
    };
    QByteArray digest;
    try {
        digest = ZeltoCrypto::sha256(source.toUtf8());
    } catch (const std::exception&) {
        // Without libcrypto the raster is made for each ticket, as it prints.
        return make();
    }
    // The key has the paper's full dots, not the width capped at 384, so papers of 512 and 576
    // dots keep an entry each even though their rasters are equal.
    return keptRaster({std::move(digest), profile.printableDots()}, make);
}

QByteArray receipt(const ZeltoSale& sale, const ZeltoThermalProfile& profile, const QTimeZone& timeZone)
{
    // Everything is checked before the builder exists. checkStoredAmounts() must stay ahead of the
    // total and of localTaxes(), which use the stored lines.
    profile.validate();
    sale.order.validate();
    checkStoredAmounts(sale);
    const int64_t totalCents = sale.totals.totalCents();
    // Called for its check against the total; the result is not used.
    sale.payment.validated(totalCents);
    // A stored business name marks the sale as local. It decides the fallback for the heading, the
    // legend at the foot and whether a logo is looked for.
    const bool freeLocal = sale.businessName.has_value();

    Builder ticket(profile);
    ticket.bold(true);
    const QString name = sale.receiptBusinessName.value_or(sale.businessName.value_or(QStringLiteral("Quembino Zelto")));
    ticket.center(name);
    ticket.bold(false);
    // A free local business has no branch of its own: the line would only
    // repeat the name just printed above it.
    const QString branch = sale.receiptBranchName.value_or(sale.businessName.value_or(QStringLiteral("Centro")));
    if (branch != name)
        ticket.center(branch);
    ticket.append({});
    ticket.bold(true);
    ticket.center(QStringLiteral("NOTA DE VENTA"));
    ticket.bold(false);
    ticket.divider();
    ticket.row(QStringLiteral("Orden"), QString::number(sale.order.number));
    ticket.row(QStringLiteral("Fecha"), dateTime(sale.saleDate().toDateTime(), timeZone));
    if (sale.receiptOperatorName && !sale.receiptOperatorName->isEmpty())
        ticket.row(QStringLiteral("Cajero"), *sale.receiptOperatorName);
    ticket.row(QStringLiteral("Caja"), sale.receiptRegisterName.value_or(QStringLiteral("Caja 01")));
    if (!sale.order.customer.name.isEmpty())
        ticket.row(QStringLiteral("Cliente"), sale.order.customer.name);
    if (sale.isCanceled())
        ticket.row(QStringLiteral("Estado"), QStringLiteral("Cancelada"));
    ticket.divider();

    for (size_t i = 0; i < sale.order.lines.size(); ++i) {
        const ZeltoOrderLine& line = sale.order.lines[i];
        ticket.bold(true);
        ticket.text(line.product.name);
        ticket.bold(false);
        if (!line.product.sku.isEmpty())
            ticket.text(QStringLiteral("SKU: ") + line.product.sku);
        ticket.row(QString::number(line.quantity) + QStringLiteral(" x ") + currency(line.unitCents()),
                   currency(line.grossCents()));
        // A price changed at the till prints the catalog's under it, so the
        // customer reads the change rather than a price unlike the shelf's.
        if (line.unitCents() != line.product.priceCents)
            ticket.amount(QStringLiteral("Precio original"), line.product.priceCents);
        // A gap between products but none after the last, where the divider follows.
        if (i + 1 < sale.order.lines.size())
            ticket.append({});
    }
    ticket.divider();

    // Decides the labels, the discount's sign and the tax lines. A discount of 500 cents goes in
    // as -500 under "Subtotal" with legacy totals and as 500 under "Base neta" without them;
    // legacy totals also skip the breakdown by rate.
    const bool legacyTotals = sale.receiptUsesLegacyTaxTotals.value_or(false);
    ticket.amount(legacyTotals ? QStringLiteral("Subtotal") : QStringLiteral("Base neta"), sale.totals.subtotalCents());
    const int64_t discount = sale.totals.discountCents();
    if (discount >= 1) {
        if (legacyTotals)
            ticket.amount(QStringLiteral("Descuento"), -discount);
        else
            ticket.amount(QStringLiteral("Descuento aplicado"), discount);
    }
    const std::vector<std::pair<QString, int64_t>> taxes =
        legacyTotals ? std::vector<std::pair<QString, int64_t>>{} : localTaxes(sale);
    // Empty for legacy totals and when every product is exempt. The stored total then takes a
    // single line, so the receipt shows a tax line either way.
    if (taxes.empty())
        ticket.amount(QStringLiteral("Impuestos"), sale.totals.taxCents());
    for (const auto& [label, cents] : taxes)
        ticket.amount(label, cents);
    ticket.divider();
    ticket.bold(true);
    ticket.amount(QStringLiteral("TOTAL"), totalCents);
    ticket.bold(false);

    // Parts of zero cents are dropped, and if none is left the whole section goes, its divider
    // included.
    std::vector<ZeltoPaymentPart> paid;
    std::copy_if(sale.payment.parts.begin(), sale.payment.parts.end(), std::back_inserter(paid),
                 [](const ZeltoPaymentPart& part) { return part.amountCents >= 1; });
    if (!paid.empty()) {
        ticket.divider();
        ticket.text(QStringLiteral("Pagos"));
        for (const ZeltoPaymentPart& part : paid) {
            ticket.amount(title(part.tender), part.amountCents);
            if (!part.reference.isEmpty())
                ticket.text(QStringLiteral("Referencia: ") + part.reference);
            // Only cash has change to show: 20000 cents received for a part of 15050 print a
            // "Cambio" of 4950.
            if (part.tender == ZeltoTender::cash) {
                ticket.amount(QStringLiteral("Recibido"), part.receivedCents);
                ticket.amount(QStringLiteral("Cambio"), part.receivedCents - part.amountCents);
            }
        }
    }
    if (!sale.order.notes.isEmpty()) {
        ticket.divider();
        ticket.text(QStringLiteral("Nota: ") + sale.order.notes);
    }
    // Depends on the stored cancellation, whose reason it prints, while the "Estado" row near the
    // top asks isCanceled().
    if (sale.cancellation) {
        ticket.text(QStringLiteral("ORDEN CANCELADA"));
        ticket.text(sale.cancellation->reason);
        ticket.text(QStringLiteral("Los pagos se conservan. No representa devolución bancaria."));
    }
    if (freeLocal) {
        ticket.divider();
        ticket.center(QStringLiteral("VENTA LOCAL · NO ES CFDI"));
    } else {
        ticket.text(QStringLiteral("No se realizó ningún cargo bancario."));
        ticket.divider();
        ticket.center(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL"));
    }
    ticket.center(sale.receiptFooter.value_or(kDefaultFooter));
    ticket.center(Builder::kTagline);
    ticket.center(Builder::kVendorAddress);
    // The logo is looked up only for a local sale on a profile that is not legacy. Where none is
    // found the ticket still prints, without it.
    return ticket.finish(freeLocal && !profile.isLegacy() ? localReceiptLogo(profile) : std::nullopt);
}

QByteArray test()
{
    // Fixed bytes that depend on no profile: ESC @ resets the printer and plain ASCII needs no
    // code page. The hex escape stops at the @; a letter from A to F in its place would be read as
    // part of the number.
    return QByteArrayLiteral("\x1b@QUEMBINO ZELTO\nPRUEBA 58 MM\n\n");
}

QByteArray test(const ZeltoThermalProfile& profile, bool includesWidthGuide)
{
    profile.validate();
    // A legacy profile gets the fixed page unless the width guide is asked for, since only the
    // page built below can state the printable width.
    if (profile.isLegacy() && !includesWidthGuide)
        return test();
    Builder ticket(profile);
    ticket.center(QStringLiteral("QUEMBINO ZELTO"));
    ticket.center(QStringLiteral("Quembino Zelto"));
    ticket.center(QStringLiteral("PRUEBA DE IMPRESIÓN"));
    ticket.divider();
    ticket.text(QStringLiteral("Papel ") + plainNumber(profile.rollWidthMM) + QStringLiteral(" mm · ")
                + QString::number(profile.effectiveColumns()) + QStringLiteral(" columnas"));
    ticket.text(QStringLiteral("Página de caracteres: ") + title(profile.codePage));
    // Shows on paper whether the printer's characters match the chosen code page: a mismatch
    // spoils these letters while plain ASCII still reads well.
    ticket.text(QStringLiteral("Español: á é í ó ú ü ñ Ñ ¿ ¡"));
    // Large enough to show both separators; currency() writes it as $1,234.56.
    ticket.amount(QStringLiteral("Total de prueba"), 123456);
    ticket.text(QStringLiteral("No representa una venta ni un cobro."));
    if (includesWidthGuide)
        ticket.text(QStringLiteral("Área imprimible: ") + plainNumber(profile.effectivePrintableWidthMM())
                    + QStringLiteral(" mm"));
    ticket.divider();
    // Printed from the settings of any mode: no sale, no mode to name.
    ticket.center(QStringLiteral("SIN VALIDEZ FISCAL"));
    ticket.center(QStringLiteral("Prueba de configuración"));
    ticket.center(Builder::kVendorAddress);
    return ticket.finish(std::nullopt);
}

QByteArray cashClose(const ZeltoThermalCashClose& close, const ZeltoThermalProfile& profile)
{
    profile.validate();
    const ZeltoThermalCashClose::Figures& figures = close.figures;
    figures.validate();
    // Opening and closing at the same moment is accepted. The deposit is optional, and one of zero
    // passes here but gets no line further down.
    if (close.openedAt > close.closedAt
        || (close.bankDepositCents && (*close.bankDepositCents < 0 || *close.bankDepositCents > kAmountLimit)))
        failThermalTicket(QStringLiteral("Revisa las fechas y el depósito del cierre."));
    const ZeltoThermalCashClose::Identity& identity = close.identity;

    Builder ticket(profile);
    ticket.center(QStringLiteral("QUEMBINO ZELTO"));
    ticket.center(identity.businessName);
    ticket.center(QStringLiteral("CIERRE DE CAJA"));
    ticket.divider();
    ticket.text(identity.branchName + QStringLiteral(" · ") + identity.registerName);
    ticket.text(QStringLiteral("Operador: ") + identity.operatorName);
    ticket.text(QStringLiteral("Apertura: ") + dateTime(close.openedAt, close.timeZone));
    ticket.text(QStringLiteral("Cierre: ") + dateTime(close.closedAt, close.timeZone));
    ticket.divider();
    for (const ZeltoThermalCashClose::Row& row : close.rows())
        ticket.amount(row.label, row.cents);
    ticket.amount(QStringLiteral("Efectivo esperado"), figures.expectedCents);
    ticket.amount(QStringLiteral("Efectivo contado"), figures.countedCents);
    // Counted less expected, so a shortage is negative: 98000 counted against 100000 expected
    // gives -2000.
    ticket.amount(QStringLiteral("DIFERENCIA"), figures.countedCents - figures.expectedCents);
    ticket.text(close.salesCount());
    if (close.bankDepositCents && *close.bankDepositCents >= 1)
        ticket.amount(QStringLiteral("Depósito bancario declarado"), *close.bankDepositCents);
    if (!close.note.isEmpty())
        ticket.text(QStringLiteral("Nota: ") + close.note);
    ticket.divider();
    // `live` is asked first and wins if both flags are set. The footer of the identity is printed
    // only for a demonstration.
    if (identity.live) {
        ticket.center(QStringLiteral("NOTA DE VENTA · NO ES CFDI"));
    } else if (identity.demonstration) {
        ticket.center(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL"));
        ticket.center(identity.footer);
    } else {
        ticket.center(QStringLiteral("VENTA LOCAL · NO ES CFDI"));
    }
    ticket.center(Builder::kVendorAddress);
    return ticket.finish(std::nullopt);
}

}  // namespace ZeltoThermalTicket
