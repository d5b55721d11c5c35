/*
 * Builds sales and cash closes, renders them to ESC/POS bytes with ZeltoThermalTicket, decodes
 * those bytes and compares the resulting text rows, bold lines, rasters and drawer kicks with what
 * the paper should carry. Expected rows come from the small layout helpers at the top, which pad
 * to the column count of the profile in use, so a test on another paper width must pass its own
 * count. Most tests are tables of cases: each case starts from a fresh or copied fixture, alters
 * it, renders it and lists rows that must appear in order and rows that must not. Refusals are
 * checked by the exact Spanish message. Amounts are integer cents throughout, and times are set in
 * UTC and printed in Mexico City time.
 */
#include "PrintingTestSupport.h"
#include "domain/ZeltoShift.h"
#include "printing/ZeltoReceiptImage.h"
#include "printing/ZeltoThermalCashClose.h"
#include "printing/ZeltoThermalTicket.h"

using namespace PrintingTest;
using Kind = EscPosItem::Kind;

namespace {

// Printed times depend on this zone, which is six hours behind UTC on the fixtures' date: 22:07
// UTC on 5 March 2025 prints as 4:07 p.m.
const QTimeZone kMexico("America/Mexico_City");

// A left text and a right text on one row of `columns`.
QString rowTicket(const QString& left, const QString& right, int columns = 48)
{
    // The gap takes whatever the two texts leave: "Orden" and "42" at 48 columns get 48 - 5 - 2 =
    // 41 spaces. If the texts overfill the row the count goes negative, QString yields no spaces
    // and the two run together, so expected texts must fit the width.
    return left + QString(columns - left.size() - right.size(), u' ') + right;
}

// The amount goes through the ticket's own currency formatter, so these rows check placement and
// value but not the money format. Rows such as "2 x $20.00" spell the format out literally.
QString amountTicket(const QString& label, int64_t cents, int columns = 48)
{
    return rowTicket(label, ZeltoThermalTicket::currency(cents), columns);
}

// Pads on the left alone, because the comparison is with whole decoded lines and they carry no
// trailing spaces here. An odd remainder rounds down: "NOTA DE VENTA" has 13 characters, so (48 -
// 13) / 2 gives 17 spaces.
QString centredTicket(const QString& text, int columns = 48)
{
    return QString((columns - text.size()) / 2, u' ') + text;
}

// True when `expected` appear in this order (not necessarily adjacent).
bool inOrderTicket(const QStringList& lines, const QStringList& expected)
{
    // Index from which the next search starts; it moves only forward, which is what enforces the
    // order.
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return false;
        // Steps past the match so that a text listed twice needs two separate lines. Without it,
        // one line could satisfy both entries.
        ++at;
    }
    // An empty `expected` also ends here, so a case with nothing to require passes this check and
    // rests on its absent rows.
    return true;
}

// Prices include tax, and the rate is in basis points: the default 1600 is 16 %, and 0 is the zero
// rate. No price override is set, so the line sells at the catalog price until a case changes it.
ZeltoOrderLine line(const QString& name, int64_t priceCents, int64_t quantity = 1, int64_t taxBasisPoints = 1600,
                    const QString& sku = QString())
{
    return ZeltoOrderLine{product(name, priceCents, taxBasisPoints, sku), quantity, std::nullopt};
}

// A sale with a business name of its own and no branch name. The name is what sets it apart from
// the plain sale() fixture, which prints the demonstration defaults.
ZeltoSale freeLocalSale()
{
    ZeltoSale made = sale({line(QStringLiteral("Café americano"), 4500)});
    made.businessName = QStringLiteral("Cafetería La Esquina");
    return made;
}

// The figures agree with each other, and tests rely on it: 70000 cash + 30000 debit + 20000
// transfer = 120000 in sales, and 50000 opening + 70000 cash = 120000 expected. Counting 115000
// leaves the -5000 difference. A test that changes one figure should check which of these sums it
// disturbs.
ZeltoThermalCashClose cashCloseOf(bool live, bool demonstration = false)
{
    ZeltoThermalCashClose close;
    close.identity = {QStringLiteral("Cafetería"),
                      QStringLiteral("Centro"),
                      QStringLiteral("Caja 1"),
                      QStringLiteral("Ana"),
                      QStringLiteral("Gracias por tu compra"),
                      live,
                      demonstration};
    // In Mexico City these instants are 8:00 a.m. and 4:07 p.m. of the same day, the texts the
    // close is expected to print.
    close.openedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 0), QTimeZone::utc());
    close.closedAt = QDateTime(QDate(2025, 3, 5), QTime(22, 7), QTimeZone::utc());
    close.figures.openingCents = 50000;
    close.figures.salesCents = 120000;
    close.figures.cashCents = 70000;
    close.figures.debitCardCents = 30000;
    close.figures.transferCents = 20000;
    close.figures.taxCents = 16551;
    close.figures.expectedCents = 120000;
    close.figures.countedCents = 115000;
    close.figures.ordersCount = 12;
    close.figures.mixedOrdersCount = 2;
    close.timeZone = kMexico;
    return close;
}

}  // namespace

// Two units at 20.00 total 4000 cents with tax inside: 4000 / 1.16 rounds to 3448 net, leaving 552
// of tax. The fixture sets no business, register or customer here, so the header and rows show the
// default names.
TEST(ZeltoThermalTicketReceipt, DemonstrationSaleHasDefaultsNoticeAndNoLogo)
{
    ZeltoSale made = sale({line(QStringLiteral("Agua"), 2000, 2, 1600, QStringLiteral("AG-1"))});
    const QByteArray ticket = ZeltoThermalTicket::receipt(made, profile80(), kMexico);
    const EscPosTicket decoded = decode(ticket);
    const QStringList lines = decoded.lines();
    // The first two rows are checked by index, since with no logo the business name must open the
    // receipt; the rest are checked by order alone, leaving room for rows between them.
    EXPECT_EQ(lines[0], centredTicket(QStringLiteral("Quembino Zelto")));
    EXPECT_EQ(lines[1], centredTicket(QStringLiteral("Centro")));
    EXPECT_TRUE(inOrderTicket(
        lines, {rowTicket(QStringLiteral("Orden"), QStringLiteral("42")),
                rowTicket(QStringLiteral("Fecha"), QStringLiteral("05/03/25, 4:07 p.m.")),
                rowTicket(QStringLiteral("Caja"), QStringLiteral("Caja 01")),
                rowTicket(QStringLiteral("Cliente"), QStringLiteral("Público general")), QStringLiteral("Agua"),
                QStringLiteral("SKU: AG-1"), rowTicket(QStringLiteral("2 x $20.00"), QStringLiteral("$40.00")),
                amountTicket(QStringLiteral("Base neta"), 3448), amountTicket(QStringLiteral("Impuesto incluido 16% (incl.)"), 552),
                amountTicket(QStringLiteral("TOTAL"), 4000), QStringLiteral("Pagos"),
                amountTicket(QStringLiteral("Efectivo"), 4000), amountTicket(QStringLiteral("Recibido"), 4000),
                amountTicket(QStringLiteral("Cambio"), 0), QStringLiteral("No se realizó ningún cargo bancario."),
                centredTicket(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL")),
                centredTicket(QStringLiteral("Gracias por tu compra"))}));
    EXPECT_FALSE(lines.contains(rowTicket(QStringLiteral("Estado"), QStringLiteral("Cancelada"))));
    EXPECT_EQ(decoded.count(Kind::raster), 0);
    EXPECT_EQ(decoded.count(Kind::drawerKick), 0);
    // The whole list is compared, so a newly bold row fails the test as surely as one that lost
    // its emphasis.
    EXPECT_EQ(decoded.boldLines(),
              QStringList({centredTicket(QStringLiteral("Quembino Zelto")), centredTicket(QStringLiteral("NOTA DE VENTA")),
                           QStringLiteral("Agua"), amountTicket(QStringLiteral("TOTAL"), 4000)}));
}

TEST(ZeltoThermalTicketReceipt, FreeLocalSaleNamesTheBusinessAndPrintsTheLogo)
{
    struct Case {
        const char* name;
        ZeltoThermalProfile profile;
        // Expected raster width in bytes, eight dots to a byte: 48 bytes are 384 dots and 40 bytes
        // are 320.
        int bytesPerRow;
    };
    // A roll narrower than the packaged 384-dot raster can fit, which forces the path that scales
    // the picture instead.
    ZeltoThermalProfile narrow;
    narrow.rollWidthMM = 50;
    const std::vector<Case> cases{
        {"80 mm: the packaged raster", profile80(), 48},
        {"58 mm (48 mm printable): the packaged raster", profile58(), 48},
        {"50 mm (40 mm printable): the picture, scaled to 320 dots", narrow, 40},
    };
    // Stops the test at once when the packaged raster cannot be loaded, because the loop
    // dereferences it.
    ASSERT_TRUE(ZeltoReceiptImage::localThermalRaster384());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EscPosTicket decoded = decode(ZeltoThermalTicket::receipt(freeLocalSale(), c.profile, kMexico));
        // Widths differ between the cases, so the centred rows have to be computed for the profile
        // being printed.
        const int columns = int(c.profile.effectiveColumns());
        const QStringList lines = decoded.lines();
        // Named once: the business has no branch to print under its name.
        EXPECT_EQ(lines[1], centredTicket(QStringLiteral("Cafetería La Esquina"), columns));
        EXPECT_EQ(lines.count(centredTicket(QStringLiteral("Cafetería La Esquina"), columns)), 1);
        // The row after the name is blank, where a receipt with a branch would print it.
        EXPECT_EQ(lines[2], QString());
        EXPECT_TRUE(lines.contains(centredTicket(QStringLiteral("VENTA LOCAL · NO ES CFDI"), columns)));
        EXPECT_FALSE(lines.contains(QStringLiteral("No se realizó ningún cargo bancario.")));
        const EscPosItem* logo = decoded.first(Kind::raster);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->value, c.bytesPerRow);
        // Byte equality holds just for the packaged raster, which is sent as it is. The scaled
        // picture has other contents, so its width is the check made on it.
        if (c.bytesPerRow == 48) {
            EXPECT_EQ(logo->rows, 94);
            EXPECT_EQ(logo->bytes, *ZeltoReceiptImage::localThermalRaster384());
        }
    }
    // The legacy profile gets the same sale but no raster at all.
    const QByteArray legacy = ZeltoThermalTicket::receipt(freeLocalSale(), ZeltoThermalProfile::legacy(), kMexico);
    EXPECT_EQ(decode(legacy).count(Kind::raster), 0);
}

TEST(ZeltoThermalTicketReceipt, PrintsTheSalesVariants)
{
    struct Case {
        const char* name;
        // Alters a fresh sale of Agua at 2000 and Pan at 1000, total 3000. A change that moves the
        // total must recompute `totals` and then match the payment to it, or the receipt is
        // refused.
        std::function<void(ZeltoSale&)> change;
        QStringList present;
        QStringList absent;
    };
    // Pan and Jugo share the 16 % rate and collapse into one row: 160 tax in 1160 plus 320 in 2320
    // gives 480. Leche, at rate zero, gets a row of its own, and the exempt book adds none.
    const auto twoRates = [](ZeltoSale& s) {
        ZeltoProduct exempt = product(QStringLiteral("Libro"), 10000, 0);
        // The optional details must exist before the exempt flag can be set through them. Rate 0
        // alone would make the book a zero-rate product, not an exempt one.
        exempt.inventoryDetails = ZeltoProductInventoryDetails();
        exempt.inventoryDetails->taxExempt = true;
        s.order.lines = {line(QStringLiteral("Pan"), 1160), line(QStringLiteral("Leche"), 2500, 1, 0),
                         line(QStringLiteral("Jugo"), 2320), ZeltoOrderLine{exempt, 1, std::nullopt}};
        s.totals = ZeltoTotals(s.order);
        // Runs after the totals because it reads them. Setting the received amount to the same
        // value keeps the change at zero.
        s.payment.parts[0].amountCents = s.payment.parts[0].receivedCents = s.totals.totalCents();
    };
    // The present rows must follow the order given, while the absent ones are matched as whole
    // lines, amount included. The cancellation text shows the wrap at its limit: "Los pagos se
    // conservan. No representa devolución" is exactly 48 characters, so "bancaria." falls to the
    // next row.
    const std::vector<Case> cases{
        {"cancelled: state row and the three texts before the notice",
         [](ZeltoSale& s) {
             s.cancellation = ZeltoSale::Cancellation{s.createdAt, QStringLiteral("Error de captura")};
         },
         {rowTicket(QStringLiteral("Cliente"), QStringLiteral("Público general")),
          rowTicket(QStringLiteral("Estado"), QStringLiteral("Cancelada")), QStringLiteral("ORDEN CANCELADA"),
          QStringLiteral("Error de captura"), QStringLiteral("Los pagos se conservan. No representa devolución"),
          QStringLiteral("bancaria."), centredTicket(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL"))},
         {}},
        {"legacy tax totals",
         [](ZeltoSale& s) {
             s.receiptUsesLegacyTaxTotals = true;
             // 3000 less 1000 leaves 2000 to pay, which splits into 1724 and 276 of tax. The
             // Subtotal row therefore already has the discount taken off, although the Descuento
             // row is printed as well.
             s.order.discount = ZeltoDiscount::fixed(1000);
             s.totals = ZeltoTotals(s.order);
             s.payment.parts[0].amountCents = s.payment.parts[0].receivedCents = s.totals.totalCents();
         },
         {amountTicket(QStringLiteral("Subtotal"), 1724), amountTicket(QStringLiteral("Descuento"), -1000),
          amountTicket(QStringLiteral("Impuestos"), 276)},
         {amountTicket(QStringLiteral("Base neta"), 1724)}},
        {"rates grouped in order of first use, exempt products left out",
         twoRates,
         {amountTicket(QStringLiteral("Impuesto incluido 16% (incl.)"), 480),
          amountTicket(QStringLiteral("Tasa cero 0% (incl.)"), 0)},
         {amountTicket(QStringLiteral("Impuestos"), 480)}},
        {"cash received and change",
         [](ZeltoSale& s) {
             s.order.lines = {line(QStringLiteral("Comida"), 32150)};
             s.totals = ZeltoTotals(s.order);
             // Change is received less due: 50000 - 32150 = 17850.
             s.payment =
                 ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, 32150, 50000, {}}}};
         },
         {amountTicket(QStringLiteral("Recibido"), 50000), amountTicket(QStringLiteral("Cambio"), 17850)},
         {}},
        {"card and transfer print references, never change",
         [](ZeltoSale& s) {
             // The parts add up to the untouched total, 2000 + 1000 = 3000, so the totals need no
             // recomputing.
             s.payment = ZeltoPayment{ZeltoPayment::Method::mixed,
                                      {ZeltoPaymentPart{ZeltoTender::card, 2000, 2000, QStringLiteral("4242")},
                                       ZeltoPaymentPart{ZeltoTender::transfer, 1000, 1000, QStringLiteral("SPEI-77")}}};
         },
         {amountTicket(QStringLiteral("Tarjeta"), 2000), QStringLiteral("Referencia: 4242"),
          amountTicket(QStringLiteral("Transferencia"), 1000), QStringLiteral("Referencia: SPEI-77")},
         {amountTicket(QStringLiteral("Recibido"), 2000)}},
        {"nothing to pay: no payment block",
         [](ZeltoSale& s) {
             // A free line makes the total zero. The payment still holds one cash part of zero, so
             // the block must be dropped because of the amount and not because the list of parts
             // is empty.
             s.order.lines = {line(QStringLiteral("Cortesía"), 0)};
             s.totals = ZeltoTotals(s.order);
             s.payment = ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, 0, 0, {}}}};
         },
         {},
         {QStringLiteral("Pagos")}},
        {"a long note wraps under its label",
         [](ZeltoSale& s) {
             // The label counts towards the width: "Nota: " and the text up to "local," take 46 of
             // 48 columns, and "junto" would need 52. The continuation row starts at the left edge
             // with no indent.
             s.order.notes = QStringLiteral("Entregar en la puerta trasera del local, junto a la bodega");
         },
         {QStringLiteral("Nota: Entregar en la puerta trasera del local,"), QStringLiteral("junto a la bodega")},
         {}},
        {"a price changed at the till: the catalog price under its line, the others without",
         [](ZeltoSale& s) {
             // Agua sells at 1500 against a catalog price of 2000, so it shows the original price.
             // Pan's override equals its catalog price of 1000, so it shows none. Two at 1500 plus
             // 1000 make 4000, hence the net of 3448.
             s.order.lines[0].quantity = 2;
             s.order.lines[0].priceOverrideCents = 1500;
             s.order.lines[1].priceOverrideCents = 1000;
             s.totals = ZeltoTotals(s.order);
             s.payment.parts[0].amountCents = s.payment.parts[0].receivedCents = s.totals.totalCents();
         },
         {QStringLiteral("Agua"), rowTicket(QStringLiteral("2 x $15.00"), QStringLiteral("$30.00")),
          amountTicket(QStringLiteral("Precio original"), 2000), QString(), QStringLiteral("Pan"),
          rowTicket(QStringLiteral("1 x $10.00"), QStringLiteral("$10.00")), amountTicket(QStringLiteral("Base neta"), 3448)},
         {amountTicket(QStringLiteral("Precio original"), 1000)}},
        {"a branch of its own under the business name",
         [](ZeltoSale& s) {
             // With a branch name present, the blank row moves below it and the title follows.
             s.businessName = QStringLiteral("Cafetería La Esquina");
             s.receiptBranchName = QStringLiteral("Sucursal Norte");
         },
         {centredTicket(QStringLiteral("Cafetería La Esquina")), centredTicket(QStringLiteral("Sucursal Norte")), QString(),
          centredTicket(QStringLiteral("NOTA DE VENTA"))},
         {}},
        {"receipt names of the sale",
         [](ZeltoSale& s) {
             s.receiptOperatorName = QStringLiteral("Luis");
             s.receiptRegisterName = QStringLiteral("Caja 3");
             s.receiptFooter = QStringLiteral("Vuelve pronto");
         },
         {rowTicket(QStringLiteral("Cajero"), QStringLiteral("Luis")), rowTicket(QStringLiteral("Caja"), QStringLiteral("Caja 3")),
          centredTicket(QStringLiteral("Vuelve pronto"))},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew on each pass so that one case's change cannot leak into the next.
        ZeltoSale made = sale({line(QStringLiteral("Agua"), 2000), line(QStringLiteral("Pan"), 1000)});
        c.change(made);
        const QStringList lines = decode(ZeltoThermalTicket::receipt(made, profile80(), kMexico)).lines();
        // On failure the whole receipt is written out, since the helper's plain true or false does
        // not tell which row was missing.
        EXPECT_TRUE(inOrderTicket(lines, c.present)) << lines.join(u'\n').toStdString();
        for (const QString& missing : c.absent)
            EXPECT_FALSE(lines.contains(missing)) << missing.toStdString();
    }
}

// Receipt generation must throw, not print, when the stored sale contradicts itself. Two of the
// cases damage the totals, one the payment, and the last leaves the sale intact and spoils the
// profile.
TEST(ZeltoThermalTicketReceipt, RefusesInconsistentStoredAmounts)
{
    const QString stored = QStringLiteral("Los importes guardados no permiten generar el ticket.");
    struct Case {
        const char* name;
        std::function<void(ZeltoSale&)> change;
        QString message;
    };
    const std::vector<Case> cases{
        {"totals with fewer lines than the order", [](ZeltoSale& s) { s.totals.lines.pop_back(); }, stored},
        {"a negative line tax", [](ZeltoSale& s) { s.totals.lines[0].taxCents = -1; }, stored},
        {"a payment that does not cover the total",
         [](ZeltoSale& s) { s.payment.parts[0].amountCents = s.payment.parts[0].receivedCents = 1; },
         QStringLiteral("Los importes deben sumar exactamente el total de la orden.")},
        {"a profile out of range", [](ZeltoSale&) {}, QStringLiteral("El ticket debe tener entre 8 y 512 columnas.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoSale made = sale({line(QStringLiteral("Agua"), 2000), line(QStringLiteral("Pan"), 1000)});
        c.change(made);
        ZeltoThermalProfile profile = profile80();
        // The change function sees just the sale, so the profile case is recognised by its
        // message. Seven is one below the lowest accepted column count; rewording that message
        // means keeping "columnas" in it or changing this condition.
        if (c.message.contains(QStringLiteral("columnas")))
            profile.columns = 7;
        EXPECT_EQ(failureOf([&] { ZeltoThermalTicket::receipt(made, profile, kMexico); }), c.message);
    }
}

TEST(ZeltoThermalTicketTest, TestPagesShowTheProfileAtWork)
{
    // Compared byte for byte: the page is the ESC @ printer reset followed by plain text and line
    // feeds. The next check fixes the default arguments to this same legacy, guide-free page.
    EXPECT_EQ(ZeltoThermalTicket::test(ZeltoThermalProfile::legacy(), false),
              QByteArray("\x1b@QUEMBINO ZELTO\nPRUEBA 58 MM\n\n"));
    EXPECT_EQ(ZeltoThermalTicket::test(), ZeltoThermalTicket::test(ZeltoThermalProfile::legacy(), false));

    const QByteArray legacyGuide = ZeltoThermalTicket::test(ZeltoThermalProfile::legacy(), true);
    const EscPosTicket legacy = decode(legacyGuide);
    // The legacy page is decoded as ASCII, which is why the expected text reads "Area" without its
    // accent, unlike the wide page below.
    EXPECT_TRUE(legacy.lines(EscPosTicket::CodePage::ascii).contains(QStringLiteral("Area imprimible: 48 mm")));
    // One sum covers the three kinds: a zero total means none of them was sent.
    EXPECT_EQ(legacy.count(Kind::emphasis) + legacy.count(Kind::raster) + legacy.count(Kind::cut), 0);

    ZeltoThermalProfile wide = profile80();
    // A fractional roll width checks that the half millimetre survives to the printed text: 57.5
    // mm of paper gives 47.5 mm of printable area. The column count drops to 31 although the
    // profile began as the 80 mm one.
    wide.rollWidthMM = 57.5;
    const EscPosTicket page = decode(ZeltoThermalTicket::test(wide, true));
    const QStringList lines = page.lines();
    const int columns = int(wide.effectiveColumns());
    EXPECT_TRUE(inOrderTicket(
        lines,
        {QStringLiteral("Papel 57.5 mm · 31 columnas"), QStringLiteral("Página de caracteres: CP858"),
         QStringLiteral("Español: á é í ó ú ü ñ Ñ ¿ ¡"), amountTicket(QStringLiteral("Total de prueba"), 123456, columns),
         QStringLiteral("Área imprimible: 47.5 mm"), QString(columns, u'-'),
         centredTicket(QStringLiteral("SIN VALIDEZ FISCAL"), columns),
         centredTicket(QStringLiteral("Prueba de configuración"), columns)}));
    // Printed from the settings of any mode, it claims none.
    EXPECT_TRUE(lines.filter(QStringLiteral("DEMOSTRACIÓN")).isEmpty());
    EXPECT_EQ(page.first(Kind::cut)->value, 0);
    EXPECT_EQ(page.count(Kind::drawerKick), 0);
    // The printable area belongs to the guide, so the same profile without it must leave that row
    // out.
    EXPECT_FALSE(
        decode(ZeltoThermalTicket::test(wide, false)).lines().contains(QStringLiteral("Área imprimible: 47.5 mm")));
}

// Two flags give three layouts. A live close splits the card rows and adds issued credit and the
// amount owed; the other two merge cards into one row and label the tax IVA. Those two differ in
// their notice, and the customer footer prints for the demonstration alone.
TEST(ZeltoThermalTicketCashClose, PrintsFiguresByKindOfClose)
{
    struct Case {
        const char* name;
        bool live;
        bool demonstration;
        QStringList present;
        QStringList absent;
    };
    const QString footer = centredTicket(QStringLiteral("Gracias por tu compra"));
    // The label comes from the constant in ZeltoThermalCashClose, so a rewording there does not
    // break the test. Its amount is zero because the fixture sets nothing owed, and the row must
    // still print on a live close.
    const QString owed = amountTicket(QString::fromUtf8(ZeltoThermalCashClose::kOwedRow), 0);
    const std::vector<Case> cases{
        {"connected close: no customer footer",
         true,
         false,
         {amountTicket(QStringLiteral("Tarjeta débito"), 30000), amountTicket(QStringLiteral("Tarjeta crédito"), 0),
          amountTicket(QStringLiteral("Crédito emitido"), 0), owed,
          amountTicket(QStringLiteral("Impuestos"), 16551), centredTicket(QStringLiteral("NOTA DE VENTA · NO ES CFDI")),
          centredTicket(QStringLiteral("quembino.com"))},
         {amountTicket(QStringLiteral("IVA"), 16551), footer}},
        {"demonstration close: one card row, IVA, the demonstration notice and the footer",
         false,
         true,
         {amountTicket(QStringLiteral("Tarjeta"), 30000), amountTicket(QStringLiteral("IVA"), 16551),
          centredTicket(QStringLiteral("DEMOSTRACIÓN · SIN VALIDEZ FISCAL")), footer, centredTicket(QStringLiteral("quembino.com"))},
         {amountTicket(QStringLiteral("Tarjeta crédito"), 0), amountTicket(QStringLiteral("Tarjeta débito"), 30000),
          amountTicket(QStringLiteral("Crédito emitido"), 0), owed}},
        {"free local close: the local notice and no customer footer",
         false,
         false,
         {amountTicket(QStringLiteral("Tarjeta"), 30000), amountTicket(QStringLiteral("IVA"), 16551),
          centredTicket(QStringLiteral("VENTA LOCAL · NO ES CFDI")), centredTicket(QStringLiteral("quembino.com"))},
         {amountTicket(QStringLiteral("Tarjeta crédito"), 0), footer, amountTicket(QStringLiteral("Crédito emitido"), 0),
          owed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EscPosTicket decoded =
            decode(ZeltoThermalTicket::cashClose(cashCloseOf(c.live, c.demonstration), profile80()));
        const QStringList lines = decoded.lines();
        // Rows shared by the three layouts. The difference is counted less expected, 115000 -
        // 120000 = -5000, so a shortage prints as negative.
        EXPECT_TRUE(inOrderTicket(
            lines, {centredTicket(QStringLiteral("CIERRE DE CAJA")), QStringLiteral("Centro · Caja 1"),
                    QStringLiteral("Operador: Ana"), QStringLiteral("Apertura: 05/03/25, 8:00 a.m."),
                    QStringLiteral("Cierre: 05/03/25, 4:07 p.m."), amountTicket(QStringLiteral("Fondo inicial"), 50000),
                    amountTicket(QStringLiteral("DIFERENCIA"), -5000), QStringLiteral("12 ventas · 2 pagos mixtos")}));
        EXPECT_TRUE(inOrderTicket(lines, c.present)) << lines.join(u'\n').toStdString();
        for (const QString& missing : c.absent)
            EXPECT_FALSE(lines.contains(missing)) << missing.toStdString();
        // Ties the word to the flag in both directions: it must appear on a demonstration close
        // and be missing from the others.
        EXPECT_EQ(lines.filter(QStringLiteral("DEMOSTRACIÓN")).isEmpty(), !c.demonstration);
        EXPECT_EQ(decoded.count(Kind::raster), 0);
        EXPECT_EQ(decoded.count(Kind::drawerKick), 0);
        EXPECT_FALSE(lines.contains(QStringLiteral("Nota: ")));
    }
}

// Each noun takes its number from its own count, so one sale can stand beside zero payments. Zero
// takes the plural, as the cases with 0 show.
TEST(ZeltoThermalTicketCashClose, CountsSaleAndMixedPaymentInTheSingularForOne)
{
    struct Case {
        int64_t sales;
        int64_t mixed;
        const char* line;
    };
    const Case cases[] = {{1, 1, "1 venta · 1 pago mixto"},
                          {1, 0, "1 venta · 0 pagos mixtos"},
                          {2, 1, "2 ventas · 1 pago mixto"},
                          {0, 0, "0 ventas · 0 pagos mixtos"},
                          {12, 2, "12 ventas · 2 pagos mixtos"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZeltoThermalCashClose close = cashCloseOf(true);
        close.figures.ordersCount = c.sales;
        close.figures.mixedOrdersCount = c.mixed;
        EXPECT_TRUE(decode(ZeltoThermalTicket::cashClose(close, profile80())).lines().contains(QString::fromUtf8(c.line)));
    }
}

TEST(ZeltoThermalTicketCashClose, RefusesReversedDatesAndDepositsOutOfRange)
{
    const QString refused = QStringLiteral("Revisa las fechas y el depósito del cierre.");
    struct Case {
        const char* name;
        std::function<void(ZeltoThermalCashClose&)> change;
        QString message;
        // Row that must print when the close is accepted; left empty when there is nothing to look
        // for.
        QString line;
    };
    // The limits are tested one step beyond: closing one second before opening, one cent over
    // 10^12, and 13 mixed sales against the fixture's 12. A zero deposit is accepted, not refused.
    const std::vector<Case> cases{
        {"closed a second before it opened", [](auto& c) { c.closedAt = c.openedAt.addSecs(-1); }, refused, {}},
        {"deposit over 10^12", [](auto& c) { c.bankDepositCents = 1'000'000'000'001; }, refused, {}},
        {"a deposit of 0 prints nothing", [](auto& c) { c.bankDepositCents = 0; }, kNoFailure, {}},
        {"a declared deposit prints", [](auto& c) { c.bankDepositCents = 90000; }, kNoFailure,
         amountTicket(QStringLiteral("Depósito bancario declarado"), 90000)},
        {"a note prints", [](auto& c) { c.note = QStringLiteral("Faltó cambio"); }, kNoFailure,
         QStringLiteral("Nota: Faltó cambio")},
        {"more mixed sales than sales",
         [](auto& c) { c.figures.mixedOrdersCount = 13; },
         QStringLiteral("Revisa las cifras del cierre antes de imprimir el ticket."),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoThermalCashClose close = cashCloseOf(false);
        c.change(close);
        QByteArray ticket;
        EXPECT_EQ(failureOf([&] { ticket = ZeltoThermalTicket::cashClose(close, profile80()); }), c.message);
        // A refused close throws before `ticket` is assigned, so it stays empty. Refusal cases
        // leave `line` empty, which keeps them from decoding it.
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(decode(ticket).lines().contains(c.line));
        }
    }
    ZeltoThermalCashClose nothingDeposited = cashCloseOf(false);
    nothingDeposited.bankDepositCents = 0;
    const QByteArray ticket = ZeltoThermalTicket::cashClose(nothingDeposited, profile80());
    // Searches for part of the text, because absence has to hold whatever amount might follow the
    // label.
    EXPECT_TRUE(decode(ticket).lines().filter(QStringLiteral("Depósito")).isEmpty());
}

TEST(ZeltoThermalTicketCashClose, CashRowsAddUpToTheExpectedCash)
{
    // A local shift: 500.00 float, a 150.00 cash sale, a 99.00 cash sale
    // later cancelled (its payment stays in the drawer), a card sale, 50.00
    // put in and 200.00 withdrawn.
    ZeltoShift shift;
    shift.id = QUuid::createUuid();
    shift.openedAt = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(14, 0), QTimeZone::utc()));
    shift.openingCents = 50000;
    // Both movements are stored as positive amounts; the kind decides the sign, and the expense is
    // printed as -20000.
    shift.movements = {{QUuid::createUuid(), ZeltoCashMovement::Kind::income, 5000, QStringLiteral("Cambio"), shift.openedAt},
                       {QUuid::createUuid(), ZeltoCashMovement::Kind::expense, 20000, QStringLiteral("Retiro"),
                        shift.openedAt}};
    std::deque<ZeltoSale> sales{sale({ZeltoOrderLine{product(QStringLiteral("Menú"), 15000), 1, std::nullopt}}),
                                sale({ZeltoOrderLine{product(QStringLiteral("Pastel"), 9900), 1, std::nullopt}}),
                                sale({ZeltoOrderLine{product(QStringLiteral("Café"), 4000), 1, std::nullopt}},
                                     ZeltoPayment{ZeltoPayment::Method::card,
                                                  {ZeltoPaymentPart{ZeltoTender::card, 4000, 4000, {}}}})};
    sales[1].cancellation = ZeltoSale::Cancellation{sales[1].createdAt, QStringLiteral("Error de captura")};
    // The sales have to carry the shift's id before expected cash and the close are worked out
    // from them.
    for (ZeltoSale& made : sales)
        made.shiftID = shift.id;
    const int64_t expected = shift.expectedCash(sales);
    // Comes to 59900. The 4000 card sale adds nothing, while the cancelled sale's 9900 still
    // counts.
    ASSERT_EQ(expected, 50000 + 15000 + 9900 + 5000 - 20000);
    // Closes a copy of the shift, so cases can store different amounts against the same records.
    // Passing something other than `expected` creates a remainder that the rows have to explain.
    const auto closedAt = [&](int64_t stored) {
        ZeltoShift closed = shift;
        closed.closure = ZeltoShift::Closure{
            ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(22, 0), QTimeZone::utc())), stored, stored, {},
            std::nullopt};
        ZeltoThermalCashClose close = ZeltoThermalCashClose::local(closed, sales, {});
        close.timeZone = kMexico;
        return close;
    };
    ZeltoThermalCashClose connected = cashCloseOf(true);
    // 50000 + 70000 is 120000, so an expected 100000 leaves -20000, which prints as net movements
    // when nothing more is known.
    connected.figures.expectedCents = 100000;
    // With the shift's net movements known, the rest is cash taken on
    // account (222.00 here), or, should the service's figures leave less,
    // an adjustment that says so.
    ZeltoThermalCashClose withMovements = connected;
    // Written as a sum to show its parts; it comes to 122200, with the 22200 left over once the
    // known movements are taken out.
    withMovements.figures.expectedCents = 50000 + 70000 + 22200 - 20000;
    withMovements.netMovementsCents = -20000;
    ZeltoThermalCashClose short_ = connected;
    // 50000 + 70000 - 15000 is 105000, 5000 more than the expected 100000, so the adjustment row
    // must be -5000.
    short_.netMovementsCents = -15000;

    struct Case {
        const char* name;
        ZeltoThermalCashClose close;
        QStringList rows;
        int64_t expectedCents;
        QStringList absent;
    };
    // How the remainder is named depends on the close. A local one calls it an adjustment even
    // when positive, as with the extra 1000, while the service's close calls a positive one
    // "Abonos en efectivo" and a negative one an adjustment. Local cash sales show 15000, with the
    // cancelled 9900 kept in its own row.
    const std::vector<Case> cases{
        {"local: movements in and out and the cancelled sale's cash",
         closedAt(expected),
         {amountTicket(QStringLiteral("Fondo inicial"), 50000), amountTicket(QStringLiteral("Efectivo"), 15000),
          amountTicket(QStringLiteral("Entradas de efectivo"), 5000),
          amountTicket(QStringLiteral("Salidas de efectivo"), -20000),
          amountTicket(QStringLiteral("Efectivo de ventas canceladas"), 9900)},
         expected,
         {QStringLiteral("Otros ajustes"), QStringLiteral("Movimientos netos")}},
        {"local: an expected cash stored apart from today's records shows the rest",
         closedAt(expected + 1000),
         {amountTicket(QStringLiteral("Fondo inicial"), 50000), amountTicket(QStringLiteral("Efectivo"), 15000),
          amountTicket(QStringLiteral("Entradas de efectivo"), 5000),
          amountTicket(QStringLiteral("Salidas de efectivo"), -20000),
          amountTicket(QStringLiteral("Efectivo de ventas canceladas"), 9900),
          amountTicket(QStringLiteral("Otros ajustes de efectivo"), 1000)},
         expected + 1000,
         {QStringLiteral("Movimientos netos")}},
        {"the service's close: its net movements",
         connected,
         {amountTicket(QStringLiteral("Fondo inicial"), 50000), amountTicket(QStringLiteral("Efectivo"), 70000),
          amountTicket(QStringLiteral("Movimientos netos"), -20000)},
         100000,
         {QStringLiteral("Entradas de efectivo"), QStringLiteral("Salidas de efectivo")}},
        {"the service's close with its movements: the cash taken on account",
         withMovements,
         {amountTicket(QStringLiteral("Fondo inicial"), 50000), amountTicket(QStringLiteral("Efectivo"), 70000),
          amountTicket(QStringLiteral("Abonos en efectivo"), 22200),
          amountTicket(QStringLiteral("Movimientos netos"), -20000)},
         122200,
         {QStringLiteral("Otros ajustes")}},
        {"the service's close leaving less than its movements",
         short_,
         {amountTicket(QStringLiteral("Fondo inicial"), 50000), amountTicket(QStringLiteral("Efectivo"), 70000),
          amountTicket(QStringLiteral("Otros ajustes de efectivo"), -5000),
          amountTicket(QStringLiteral("Movimientos netos"), -15000)},
         100000,
         {QStringLiteral("Abonos")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = decode(ZeltoThermalTicket::cashClose(c.close, profile80())).lines();
        QStringList inOrder = c.rows;
        // Appended last so that the expected cash must print below the rows that make it up.
        inOrder.append(amountTicket(QStringLiteral("Efectivo esperado"), c.expectedCents));
        EXPECT_TRUE(inOrderTicket(lines, inOrder)) << lines.join(u'\n').toStdString();
        // The absent entries here are bare labels, matched anywhere in a line, so a forbidden row
        // fails whatever its amount.
        for (const QString& missing : c.absent)
            EXPECT_TRUE(lines.filter(missing).isEmpty()) << missing.toStdString();
        // What the drawer should hold is the sum of the rows before it.
        int64_t sum = 0;
        // Adds the rows of the close itself, not the printed text, so a row missing from the
        // case's list still counts. In the first local case: 50000 + 15000 + 5000 - 20000 + 9900 =
        // 59900.
        for (const ZeltoThermalCashClose::Row& row : c.close.cashRows())
            sum += row.cents;
        EXPECT_EQ(sum, c.expectedCents);
    }
}
