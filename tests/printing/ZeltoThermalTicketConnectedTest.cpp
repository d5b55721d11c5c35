/*
 * Checks the complete tickets: the receipt for an order reported by the service, and the precheck
 * handed over before payment. A shared valid order and business are built by helpers; each case
 * changes a copy, prints it, decodes the bytes and looks for expected rows laid out on 48 columns.
 * Orders that cannot be shown correctly must be refused with a set message, while a logo that
 * cannot be read or does not fit is passed over and the ticket still prints. The logo tests also
 * compare repeated tickets byte for byte, so reusing a raster may not change what is printed.
 */
#include <map>

#include <QBuffer>
#include <QImage>

#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalTicket.h"
#include "support/TestPictures.h"

using namespace PrintingTest;
using Kind = EscPosItem::Kind;
using ZeltoThermalTicket::ConnectedOrder;

namespace {

// Three messages separate the kinds of refusal: order or cash figures missing or inconsistent, a
// line lacking its name, quantity or price, and a line whose amounts cannot be right. The cases
// below compare the exact text, so moving a check from one group to another is noticed.
const QString kDetail =
    QStringLiteral("El detalle de Quembino no permite generar el ticket. Abre la remisión PDF para verificarlo.");
const QString kIncomplete = QStringLiteral("Hay una partida incompleta. Abre la remisión PDF para verificarla.");
const QString kInvalidAmount = QStringLiteral("Hay un importe inválido en el pedido.");

// Builds the expected row without using the ticket builder, so a layout error cannot hide on both
// sides. The 48 is the column count of the 80 mm profile, and left and right together must be
// shorter than that. For "TOTAL" and "$164.50" the gap is 48 - 5 - 7 = 36 spaces.
QString row(const QString& left, const QString& right)
{
    return left + QString(48 - left.size() - right.size(), u' ') + right;
}

// The amount text comes from the same currency function as the ticket, so these rows check the
// label, the value and the position. The format itself is checked against literal strings in the
// builder tests.
QString amount(const QString& label, int64_t cents)
{
    return row(label, ZeltoThermalTicket::currency(cents));
}

// Only leading spaces are added, since the ticket does not pad the right side. An odd remainder is
// rounded down, leaving the extra column on the right.
QString centred(const QString& text)
{
    return QString((48 - text.size()) / 2, u' ') + text;
}

// Looks for the expected lines as a subsequence: other lines may stand between them, but the order
// must hold. Stepping past each match means that a line expected twice has to be printed twice. An
// empty expectation passes, so a case without expected rows proves nothing through this helper.
bool inOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

QString pngBase64Connected(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(buffer.data().toBase64());
}

// The time zone matters to the expected text: orders store UTC instants, and the ticket prints
// them in the zone of the business. Logos are left out, so tests that need one add it to their own
// copy.
ZeltoThermalTicket::ConnectedBusiness business()
{
    ZeltoThermalTicket::ConnectedBusiness made;
    made.name = QStringLiteral("Tacos El Güero");
    made.branch = QStringLiteral("Sucursal Roma");
    made.address = QStringLiteral("Orizaba 10");
    made.registerName = QStringLiteral("Caja 2");
    made.operatorName = QStringLiteral("Marta");
    made.timezone = QTimeZone("America/Mexico_City");
    return made;
}

// The method decides how a payment is treated, while the title is what gets printed. The default
// status is one that is listed on the ticket; cases about unlisted payments pass another.
ConnectedOrder::Payment payment(const QString& method, const QString& title, int64_t cents,
                                const QString& status = QStringLiteral("completed"))
{
    ConnectedOrder::Payment made;
    made.amountCents = cents;
    made.method = method;
    made.methodTitle = title;
    made.status = status;
    return made;
}

// The figures agree with each other: 5 × 2500 + 1 × 4450 - 500 = 16450 cents, which is the
// subtotal, the total and the amount paid. The tax of 2632 is marked as included, so it is not
// added to the total. The spaces around the first product name are deliberate input: the ticket
// must trim them.
ConnectedOrder order()
{
    ConnectedOrder made;
    made.serverFolio = QStringLiteral("A-1001");
    made.date = QDateTime(QDate(2025, 3, 5), QTime(22, 7), QTimeZone::utc());
    made.status = QStringLiteral("completed");
    made.subtotalCents = 16450;
    made.taxCents = 2632;
    made.totalCents = 16450;
    made.paidCents = 16450;
    made.remainingCents = 0;
    made.lines = {{QStringLiteral(" Tacos al pastor "), QStringLiteral("TP-1"), 5, 2500, std::nullopt},
                  {QStringLiteral("Agua"), std::nullopt, 1, 4450, 500}};
    made.taxes = {{QStringLiteral("002"), QStringLiteral("IVA"), ZeltoDecimal::parse("0.16"), true, 2632}};
    made.payments = {payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 16450)};
    return made;
}

QStringList linesOf(const ConnectedOrder& made, int64_t received = 0, int64_t change = 0,
                    const std::optional<QString>& submitted = std::nullopt,
                    const std::optional<ZeltoThermalTicket::ServiceDetails>& details = std::nullopt)
{
    return decode(ZeltoThermalTicket::connectedReceipt(made, profile80(), business(), received, change, submitted,
                                                       details))
        .lines();
}

}  // namespace

TEST(ZeltoThermalTicketConnected, PrintsTheOrderAsTheServiceReportsIt)
{
    ZeltoThermalTicket::ServiceDetails details;
    // The 1 is a zero-based line index, so the person in charge and the appointment belong under
    // the second product. The appointment at 16:30 UTC prints as 10:30 a.m. in the zone of the
    // business.
    details.services = {{1, QStringLiteral("Pedro"), QDateTime(QDate(2025, 3, 6), QTime(16, 30), QTimeZone::utc())}};
    // The cash figures fit the order: 20000 received less 16450 due leaves 3550 in change. Both
    // must appear directly below the cash payment.
    const QByteArray ticket =
        ZeltoThermalTicket::connectedReceipt(order(), profile80(), business(), 20000, 3550, std::nullopt, details);
    const EscPosTicket decoded = decode(ticket);
    // This list fixes the reading order of the whole receipt, from heading to closing thanks. It
    // also shows the defaults: an order without a customer name prints "Público general", and the
    // line discount is gathered into one negative row below the subtotal. On a mismatch the
    // printed lines are added to the failure, since the helper reports no position.
    EXPECT_TRUE(inOrder(decoded.lines(), {centred(QStringLiteral("Tacos El Güero")),
                                          centred(QStringLiteral("Sucursal Roma")),
                                          centred(QStringLiteral("Orizaba 10")),
                                          QString(),
                                          centred(QStringLiteral("NOTA DE VENTA")),
                                          row(QStringLiteral("Orden"), QStringLiteral("A-1001")),
                                          row(QStringLiteral("Fecha"), QStringLiteral("05/03/25, 4:07 p.m.")),
                                          row(QStringLiteral("Cajero"), QStringLiteral("Marta")),
                                          row(QStringLiteral("Caja"), QStringLiteral("Caja 2")),
                                          row(QStringLiteral("Cliente"), QStringLiteral("Público general")),
                                          QStringLiteral("Tacos al pastor"),
                                          QStringLiteral("SKU: TP-1"),
                                          amount(QStringLiteral("5 x $25.00"), 12500),
                                          QString(),
                                          QStringLiteral("Agua"),
                                          amount(QStringLiteral("1 x $44.50"), 4450),
                                          QStringLiteral("Responsable: Pedro"),
                                          QStringLiteral("Cita: 06/03/25, 10:30 a.m."),
                                          amount(QStringLiteral("Subtotal"), 16450),
                                          amount(QStringLiteral("Descuento"), -500),
                                          amount(QStringLiteral("IVA 16% (incl.)"), 2632),
                                          amount(QStringLiteral("TOTAL"), 16450),
                                          QStringLiteral("Pagos"),
                                          amount(QStringLiteral("Efectivo"), 16450),
                                          amount(QStringLiteral("Recibido"), 20000),
                                          amount(QStringLiteral("Cambio"), 3550),
                                          centred(QStringLiteral("NO ES CFDI")),
                                          centred(QStringLiteral("Gracias por tu compra"))}))
        << decoded.lines().join(u'\n').toStdString();
    // A completed order needs no pending notice. Printing the receipt must also not open the cash
    // drawer, so that command has to stay out of these bytes.
    EXPECT_FALSE(decoded.lines().contains(row(QStringLiteral("Estado"), QStringLiteral("Pendiente"))));
    EXPECT_EQ(decoded.count(Kind::raster), 0);
    EXPECT_EQ(decoded.count(Kind::drawerKick), 0);
}

TEST(ZeltoThermalTicketConnected, RefusesOrdersItCannotShowFaithfully)
{
    // The change receives the order together with the received and change amounts, because some
    // refusals depend on the cash figures and not on the order.
    struct Case {
        const char* name;
        std::function<void(ConnectedOrder&, int64_t&, int64_t&)> change;
        QString message;
    };
    // The bounds are tested one step outside. Change of 101 exceeds the 100 received, a discount
    // of 4451 exceeds its line of 4450, and 10^12 + 1 received exceeds the largest amount. A unit
    // price of 500,000,000,000 is within range by itself, but five units make 2.5 × 10^12. A name
    // made of spaces counts as missing.
    const std::vector<Case> cases{
        {"no folio", [](auto& o, auto&, auto&) { o.serverFolio.reset(); }, kDetail},
        {"no paid amount", [](auto& o, auto&, auto&) { o.paidCents.reset(); }, kDetail},
        {"no remaining amount", [](auto& o, auto&, auto&) { o.remainingCents.reset(); }, kDetail},
        {"no lines", [](auto& o, auto&, auto&) { o.lines.clear(); }, kDetail},
        {"change above what was received", [](auto&, auto& r, auto& c) { r = 100, c = 101; }, kDetail},
        {"negative change", [](auto&, auto&, auto& c) { c = -1; }, kDetail},
        {"received beyond 10^12", [](auto&, auto& r, auto&) { r = 1'000'000'000'001; }, kDetail},
        {"a line without name", [](auto& o, auto&, auto&) { o.lines[1].productName = QStringLiteral("  "); },
         kIncomplete},
        {"a line of quantity 0", [](auto& o, auto&, auto&) { o.lines[1].quantity = 0; }, kIncomplete},
        {"a line without unit price", [](auto& o, auto&, auto&) { o.lines[0].unitPriceCents.reset(); }, kIncomplete},
        {"a discount above its line", [](auto& o, auto&, auto&) { o.lines[1].discountCents = 4451; }, kInvalidAmount},
        {"a line amount beyond 10^12", [](auto& o, auto&, auto&) { o.lines[0].unitPriceCents = 500'000'000'000; },
         kInvalidAmount},
        {"a line amount that overflows",
         [](auto& o, auto&, auto&) {
             // Here 2^40 × 2^40 is 2^80, far beyond 64 bits, and in wrapped arithmetic the low 64
             // bits would be zero. The product must be checked before it is used, or this line
             // could pass as an amount of nothing.
             o.lines[0].quantity = int64_t(1) << 40, o.lines[0].unitPriceCents = int64_t(1) << 40;
         },
         kInvalidAmount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh valid order for each case makes the one change the sole cause of the refusal.
        // Sharing it would let an earlier defect trigger the message expected from a later one.
        ConnectedOrder made = order();
        int64_t received = 0;
        int64_t change = 0;
        c.change(made, received, change);
        EXPECT_EQ(failureOf([&] {
                      ZeltoThermalTicket::connectedReceipt(made, profile80(), business(), received, change,
                                                           std::nullopt, std::nullopt);
                  }),
                  c.message);
    }
}

TEST(ZeltoThermalTicketConnected, PrintsStatusTotalsTaxesAndPaymentsByTheirRules)
{
    // Lines in present must appear in the given order, those in absent must not appear anywhere,
    // and those in bold must also be emphasised. A line left out of all three lists is not
    // checked, so a new rule needs an entry of its own.
    struct Case {
        const char* name;
        std::function<void(ConnectedOrder&)> change;
        QStringList present;
        QStringList absent;
        QStringList bold = {};
    };
    // An order that is not done gets a status row, and an unrecognised state falls under the
    // wording its case expects. The cancellation notice also tests wrapping: its first row, ending
    // in "devolución", is exactly 48 characters, so "bancaria." must move to the next one. With
    // fiscal pricing the subtotal is relabelled and the discount is printed as a positive amount.
    const std::vector<Case> cases{
        {"walk-in customer named",
         [](auto& o) { o.customerName = QStringLiteral("Rosa Díaz"); },
         {row(QStringLiteral("Cliente"), QStringLiteral("Rosa Díaz"))},
         {}},
        {"cash on delivery",
         [](auto& o) { o.status = QStringLiteral("cod_pending"); },
         {row(QStringLiteral("Estado"), QStringLiteral("Contra entrega"))},
         {}},
        {"another status is pending",
         [](auto& o) { o.status = QStringLiteral("pending"); },
         {row(QStringLiteral("Estado"), QStringLiteral("Pendiente"))},
         {amount(QStringLiteral("Pagado acumulado"), 16450)}},
        {"a credit sale shows the balance",
         [](auto& o) {
             // The status alone says pending; the store credit payment is what turns the wording
             // into "A crédito". Cash of 6450 and credit of 10000 make up the 16450 total. Credit
             // is not money received, so it is left out of the payment rows and shown as the
             // outstanding balance instead.
             o.status = QStringLiteral("pending");
             o.paidCents = 6450;
             o.remainingCents = 10000;
             o.payments = {payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 6450),
                           payment(QStringLiteral("store_credit"), QStringLiteral("Crédito de cliente"), 10000)};
         },
         {row(QStringLiteral("Estado"), QStringLiteral("A crédito")), amount(QStringLiteral("Efectivo"), 6450),
          amount(QStringLiteral("Pagado acumulado"), 6450), amount(QStringLiteral("SALDO PENDIENTE"), 10000)},
         {amount(QStringLiteral("Crédito de cliente"), 10000)},
         {amount(QStringLiteral("SALDO PENDIENTE"), 10000)}},
        {"cancelled",
         [](auto& o) { o.status = QStringLiteral("cancelled"); },
         {row(QStringLiteral("Estado"), QStringLiteral("Cancelada")), QStringLiteral("ORDEN CANCELADA"),
          QStringLiteral("Los pagos se conservan. No representa devolución"), QStringLiteral("bancaria.")},
         {}},
        {"refunded",
         [](auto& o) { o.status = QStringLiteral("refunded"); },
         {row(QStringLiteral("Estado"), QStringLiteral("Reembolsada")), QStringLiteral("ORDEN REEMBOLSADA")},
         {}},
        {"fiscal pricing",
         [](auto& o) { o.hasFiscalPricing = true; },
         {amount(QStringLiteral("Base neta"), 16450), amount(QStringLiteral("Descuento aplicado"), 500)},
         {amount(QStringLiteral("Subtotal"), 16450)}},
        {"tax labels",
         [](auto& o) {
             // The label prefers the tax's name, then its code, then the general word "Impuesto".
             // A rate is a fraction, so 0.0825 prints as 8.25%, while 1.5 prints no percentage at
             // all. The "(incl.)" mark needs an explicit true; false and an unset value both leave
             // it off. When tax lines are printed, the overall tax row is not, as it would show
             // the tax twice.
             o.taxes = {{std::nullopt, std::nullopt, ZeltoDecimal::parse("0.08"), false, 100},
                        {QStringLiteral("IEPS"), std::nullopt, ZeltoDecimal::parse("1.5"), std::nullopt, 200},
                        {std::nullopt, QStringLiteral("ISH"), ZeltoDecimal::parse("0.0825"), true, 300},
                        {std::nullopt, QStringLiteral("Sin importe"), std::nullopt, std::nullopt, std::nullopt}};
         },
         {amount(QStringLiteral("Impuesto 8%"), 100), amount(QStringLiteral("IEPS"), 200),
          amount(QStringLiteral("ISH 8.25% (incl.)"), 300)},
         {amount(QStringLiteral("Impuestos"), 2632)}},
        {"a tax total without tax lines",
         [](auto& o) { o.taxes.clear(); },
         {amount(QStringLiteral("Impuestos"), 2632)},
         {}},
        {"only completed, paid, non-credit payments are listed",
         [](auto& o) {
             // A payment must pass several conditions to be listed. The transfer is dropped for
             // its pending status and the cash row for its zero amount, though both have ordinary
             // methods and titles.
             o.payments = {
                 payment(QStringLiteral("card"), QStringLiteral("Tarjeta"), 10000),
                 payment(QStringLiteral("transfer"), QStringLiteral("Transferencia"), 6450, QStringLiteral("pending")),
                 payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 0),
                 payment(QStringLiteral("credit"), QStringLiteral("Crédito de cliente"), 0)};
             // The spaces show that the reference is trimmed before printing. It belongs directly
             // to the card payment, and is found after that row.
             o.payments[0].transactionID = QStringLiteral(" TX-9 ");
         },
         {amount(QStringLiteral("Tarjeta"), 10000), QStringLiteral("Referencia: TX-9")},
         {amount(QStringLiteral("Transferencia"), 6450), amount(QStringLiteral("Efectivo"), 0)}},
        {"an order and its payment read back complete: done, the payment listed",
         [](auto& o) {
             // Both spellings, "complete" and "completed", mean done, for the order and for its
             // payments. If the shorter one were not recognised, a paid order would print as
             // pending and its payment would vanish from the list.
             o.status = QStringLiteral("complete");
             o.payments = {payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 16450, QStringLiteral("complete"))};
         },
         {QStringLiteral("Pagos"), amount(QStringLiteral("Efectivo"), 16450)},
         {row(QStringLiteral("Estado"), QStringLiteral("Pendiente"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedOrder made = order();
        c.change(made);
        const EscPosTicket decoded = decode(
            ZeltoThermalTicket::connectedReceipt(made, profile80(), business(), 0, 0, std::nullopt, std::nullopt));
        const QStringList lines = decoded.lines();
        // The decoded lines are added to the message because a failed match gives only true or
        // false, and the cause is usually a small difference in label or spacing.
        EXPECT_TRUE(inOrder(lines, c.present)) << lines.join(u'\n').toStdString();
        for (const QString& missing : c.absent)
            EXPECT_FALSE(lines.contains(missing)) << missing.toStdString();
        for (const QString& bold : c.bold)
            EXPECT_TRUE(decoded.boldLines().contains(bold)) << bold.toStdString();
    }
}

TEST(ZeltoThermalTicketConnected, ShowsReceivedAndChangeAfterTheMatchingCashPaymentOnly)
{
    // Two equal cash payments make the choice of row visible: 2 × 8225 = 16450, and 10000 received
    // less 1775 change is 8225, which fits either of them. The deposit purpose must rule out the
    // first one, since that cash was not handed over in this sale.
    ConnectedOrder made = order();
    made.payments = {payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 8225),
                     payment(QStringLiteral("cash"), QStringLiteral("Efectivo"), 8225)};
    made.payments[0].purpose = QStringLiteral("deposit");
    const QStringList lines = linesOf(made, 10000, 1775);
    const qsizetype received = lines.indexOf(amount(QStringLiteral("Recibido"), 10000));
    EXPECT_EQ(lines.count(amount(QStringLiteral("Recibido"), 10000)), 1);
    // Both payment rows stand above the received row, which proves that it follows the second
    // payment. The count of one before this guards against printing the cash figures once under
    // each matching payment.
    EXPECT_EQ(lines[received - 1], amount(QStringLiteral("Efectivo"), 8225));
    EXPECT_EQ(lines[received - 2], amount(QStringLiteral("Efectivo"), 8225));
    EXPECT_EQ(lines[received + 1], amount(QStringLiteral("Cambio"), 1775));

    // Without the deposit purpose both payments qualify, and the first one takes the cash figures.
    // Its row is found by the first index of the repeated amount, so the received row must be the
    // next line.
    made.payments[0].purpose.reset();
    const QStringList first = linesOf(made, 10000, 1775);
    EXPECT_EQ(first.indexOf(amount(QStringLiteral("Recibido"), 10000)),
              first.indexOf(amount(QStringLiteral("Efectivo"), 8225)) + 1);
    // With nothing received the row is omitted altogether, not printed as a zero amount.
    EXPECT_FALSE(linesOf(made).contains(amount(QStringLiteral("Recibido"), 0)));
}

TEST(ZeltoThermalTicketConnected, ChoosesWhichNoteToPrint)
{
    // Three sources compete: the note the service returns, the note submitted with the sale, and
    // the one kept in the service details. The kept note wins unless the service returns something
    // different from what was submitted. The comparison ignores outer spaces, so " Sin cebolla "
    // counts as an echo of "Sin cebolla" and does not hide the kept note.
    ZeltoThermalTicket::ServiceDetails kept;
    kept.orderNote = QStringLiteral("Nota guardada en caja");
    struct Case {
        const char* name;
        std::optional<QString> orderNotes;
        std::optional<QString> submitted;
        std::optional<ZeltoThermalTicket::ServiceDetails> details;
        std::optional<QString> printed;
    };
    const std::vector<Case> cases{
        {"the kept note when the service has none", std::nullopt, QStringLiteral("Sin cebolla"), kept,
         QStringLiteral("Nota guardada en caja")},
        {"the kept note when the service echoes the submitted one", QStringLiteral("Sin cebolla"),
         QStringLiteral(" Sin cebolla "), kept, QStringLiteral("Nota guardada en caja")},
        {"the service's note when it differs", QStringLiteral("Para llevar"), QStringLiteral("Sin cebolla"), kept,
         QStringLiteral("Para llevar")},
        {"the submitted note without details", std::nullopt, QStringLiteral("Sin cebolla"), std::nullopt,
         QStringLiteral("Sin cebolla")},
        {"no note at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedOrder made = order();
        made.notes = c.orderNotes;
        // The flag has to agree with the note, because it tells whether the service sent one.
        // Setting it from has_value keeps the cases from mixing a missing note with a present one.
        made.includesNotes = c.orderNotes.has_value();
        const QStringList lines = linesOf(made, 0, 0, c.submitted, c.details);
        // Filtering by the prefix finds all the note rows, so the comparison also fails if two of
        // the sources are printed. The notes are short enough to stay on one row.
        const QStringList notes = lines.filter(QStringLiteral("Nota: "));
        EXPECT_EQ(notes, c.printed ? QStringList({QStringLiteral("Nota: ") + *c.printed}) : QStringList());
    }
}

TEST(ZeltoThermalTicketConnected, EndsWithTheFirstLogoThatFits)
{
    // A note long enough that a full-size logo no longer fits the ticket.
    QString note;
    // The eight characters repeated 7,400 times make 59,200, which the ticket still accepts. The
    // large logo at 384 × 192 dots needs 48 × 192 = 9,216 bytes, taking the ticket past 65,500.
    // The small one needs 2 × 16 = 32 bytes and fits.
    for (int i = 0; i < 7400; ++i)
        note += QStringLiteral("palabra ");
    const QString large = pngBase64Connected(800, 400);
    const QString small = pngBase64Connected(16, 16);
    struct Case {
        const char* name;
        QStringList logos;
        std::optional<QString> note;
        std::optional<int> bytesPerRow;
    };
    // The bytes per row identify which logo was printed: 48 for the large one, reduced to 384
    // dots, and 2 for the small one, kept at 16. An empty value means that the ticket prints
    // without a logo, which must not become a refusal.
    const std::vector<Case> cases{
        {"the first logo", {large, small}, std::nullopt, 48},
        {"an unreadable logo is skipped", {QStringLiteral("no es imagen"), small}, std::nullopt, 2},
        {"a logo too large for what is left gives way to the next", {large, small}, note, 2},
        {"no logo fits", {large}, note, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoThermalTicket::ConnectedBusiness withLogos = business();
        withLogos.logos = c.logos;
        const EscPosTicket decoded =
            decode(ZeltoThermalTicket::connectedReceipt(order(), profile80(), withLogos, 0, 0, c.note, std::nullopt));
        const EscPosItem* logo = decoded.first(Kind::raster);
        // This compares presence on both sides and stops the test on a mismatch, so the values
        // below are read when both exist.
        ASSERT_EQ(logo != nullptr, c.bytesPerRow.has_value());
        if (logo) {
            EXPECT_EQ(logo->value, *c.bytesPerRow);
        }
    }
    // Even a logo that would easily fit is left out for the legacy profile, which takes no raster
    // commands.
    ZeltoThermalTicket::ConnectedBusiness withLogo = business();
    withLogo.logos = {small};
    const QByteArray legacy = ZeltoThermalTicket::connectedReceipt(order(), ZeltoThermalProfile::legacy(), withLogo, 0,
                                                                   0, std::nullopt, std::nullopt);
    EXPECT_EQ(decode(legacy).count(Kind::raster), 0);
}

// Every logo the receipt branding lets a company save prints, brought down
// to the paper's dots: every colour type, depth and interlacing 8,192
// pixels wide, and the extremes of its limits. Every sample is 0x5a: grey
// 90 prints black where it is opaque; at the alpha 0x5a over the white paper
// it is too light to print.
TEST(ZeltoThermalTicketConnected, PrintsEveryLogoTheBrandingAdmitsScaledToThePaper)
{
    struct Case {
        std::string name;
        TestPictures::PngShape shape;
        // The raster's width and height in dots.
        QSize dots;
        // Every dot black, every dot white, or either where few-bit samples
        // alternate.
        std::optional<bool> black;
    };
    // Type is the colour type number of the PNG format, and the depths listed are those the format
    // allows for that type. The alpha flag chooses the expected colour: grey 90 at opacity 90/255
    // over white comes to about 197, light enough to stay unprinted.
    struct Colour {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> depths;
        bool alpha;
    };
    const Colour colours[] = {{"grey", 0, {1, 2, 4, 8, 16}, false},
                              {"RGB", 2, {8, 16}, false},
                              {"palette", 3, {1, 2, 4, 8}, false},
                              {"grey and alpha", 4, {8, 16}, true},
                              {"RGBA", 6, {8, 16}, true}};
    std::vector<Case> cases;
    // Each pairing of colour type and depth is tried with and without interlacing. At 8192 × 64
    // the width is reduced to 384, so the height becomes 64 × 384 / 8192 = 3. Depths under 8 carry
    // no colour expectation, because the bits of 0x5a split into unequal samples, such as 5 and 10
    // at four bits.
    for (const Colour& colour : colours)
        for (const uint8_t depth : colour.depths)
            for (const bool interlaced : {false, true})
                cases.push_back({std::string(colour.name) + ' ' + std::to_string(depth) + "-bit"
                                     + (interlaced ? ", interlaced" : ""),
                                 {8192, 64, colour.type, depth, interlaced},
                                 QSize(384, 3),
                                 depth < 8 ? std::nullopt : std::optional<bool>(!colour.alpha)});
    // These shapes reach each bound in turn. The square is held by the height limit of 192. The
    // two pictures one pixel thick would scale to less than a dot, 1 × 384 / 8192 being about
    // 0.05, so the short side must be kept at one dot or the logo would vanish.
    cases.push_back({"8192 × 2048", {8192, 2048, 3, 8, false}, QSize(384, 96), true});
    cases.push_back({"4096 × 4096", {4096, 4096, 0, 8, false}, QSize(192, 192), true});
    cases.push_back({"8192 × 1", {8192, 1, 2, 8, false}, QSize(384, 1), true});
    cases.push_back({"1 × 8192", {1, 8192, 2, 8, false}, QSize(1, 192), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = TestPictures::shapedPng(c.shape);
        ZeltoThermalTicket::ConnectedBusiness withLogo = business();
        // The logo is given here as a data URL, while other tests pass bare Base64. Both forms
        // must be accepted.
        withLogo.logos = {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())};
        const EscPosTicket decoded =
            decode(ZeltoThermalTicket::connectedReceipt(order(), profile80(), withLogo, 0, 0, std::nullopt, std::nullopt));
        const EscPosItem* logo = decoded.first(Kind::raster);
        ASSERT_NE(logo, nullptr);
        // Rows are padded to whole bytes, so a logo one dot wide still takes one byte per row. The
        // check below stays within the real width and does not look at the padding bits.
        const int bytesPerRow = (c.dots.width() + 7) / 8;
        ASSERT_EQ(logo->value, bytesPerRow);
        ASSERT_EQ(logo->rows, c.dots.height());
        // This tests whether a colour is expected at all, not whether it is white. A case that
        // expects white holds false inside the optional and still goes on to the dot check.
        if (!c.black)
            continue;
        // The leftmost dot of a byte is its highest bit: dot 10 is found in byte 1 under the mask
        // 0x80 >> 2, or 0x20.
        for (int y = 0; y < logo->rows; ++y)
            for (int x = 0; x < c.dots.width(); ++x)
                if (((uint8_t(logo->bytes[y * bytesPerRow + x / 8]) & (0x80 >> (x % 8))) != 0) != *c.black) {
                    ADD_FAILURE() << "dot " << x << ", " << y;
                    // Moving y to the end stops the outer loop as well, so a wrong raster reports
                    // its first bad dot and not tens of thousands of them.
                    y = logo->rows;
                    break;
                }
    }
}

// A logo's raster is kept for the next tickets, by the logo's bytes and the
// dots it takes: every ticket prints what the first ticket of that logo on
// that paper printed, whatever was printed between, and a logo left out of
// the few kept is brought down again. Logos of one size, 8,192 × 64, whose
// samples are all 0x5a: opaque, they print black; at the alpha 0x5a, white.
TEST(ZeltoThermalTicketConnected, EachTicketPrintsItsOwnLogoAtItsPapersDots)
{
    const auto logo = [](uint8_t colorType) -> QString {
        return QStringLiteral("data:image/png;base64,")
               + QString::fromLatin1(TestPictures::shapedPng({8192, 64, colorType, 8, false}).toBase64());
    };
    const QString grey = logo(0);
    const QString greyAndAlpha = logo(4);
    // A printable width of 40 mm gives 320 dots, below the 384 dot limit, so the paper now bounds
    // the logo. The same picture scales to 64 × 320 / 8192 = 2.5 rows, which print as 2.
    ZeltoThermalProfile narrow = profile80();
    narrow.printableWidthMM = 40;
    struct Print {
        const char* name;
        QString logo;
        ZeltoThermalProfile profile;
        QSize dots;
        bool black;
    };
    const QSize wide(384, 3);
    // The order of the prints matters. The second logo has the same dimensions as the first but
    // must print white, so size alone cannot identify a raster. The narrow paper then asks for the
    // same logo at other dots. Four further combinations come between the two prints of grey with
    // alpha, to put pressure on what is kept, and the closing print returns to the narrow paper.
    const Print prints[] = {
        {"grey", grey, profile80(), wide, true},
        {"grey and alpha, of the same size", greyAndAlpha, profile80(), wide, false},
        {"grey again", grey, profile80(), wide, true},
        {"grey on a narrower paper", grey, narrow, QSize(320, 2), true},
        {"RGB", logo(2), profile80(), wide, true},
        {"palette", logo(3), profile80(), wide, true},
        {"RGBA", logo(6), profile80(), wide, false},
        {"grey and alpha, after four others", greyAndAlpha, profile80(), wide, false},
        {"grey on the narrower paper again", grey, narrow, QSize(320, 2), true},
    };
    // The key pairs the logo's text with the paper's dots, the two things that vary between these
    // tickets. Order, business and cash figures stay the same, so equal keys must give equal
    // bytes.
    std::map<std::pair<QString, int64_t>, QByteArray> first;
    for (const Print& print : prints) {
        SCOPED_TRACE(print.name);
        ZeltoThermalTicket::ConnectedBusiness withLogo = business();
        withLogo.logos = {print.logo};
        const QByteArray ticket =
            ZeltoThermalTicket::connectedReceipt(order(), print.profile, withLogo, 0, 0, std::nullopt, std::nullopt);
        const EscPosTicket decoded = decode(ticket);
        const EscPosItem* raster = decoded.first(Kind::raster);
        ASSERT_NE(raster, nullptr);
        const int bytesPerRow = (print.dots.width() + 7) / 8;
        EXPECT_EQ(raster->value, bytesPerRow);
        EXPECT_EQ(raster->rows, print.dots.height());
        // The whole raster is compared, 48 × 3 = 144 bytes on the wide paper and 40 × 2 = 80 on
        // the narrow one. Both widths are multiples of 8, so there are no padding bits to allow
        // for.
        EXPECT_EQ(raster->bytes, QByteArray(bytesPerRow * print.dots.height(), print.black ? '\xff' : '\0'));
        // An existing entry is not replaced by try_emplace, so later tickets are compared with the
        // first one and not with the latest. A gradual change over several prints would therefore
        // still be caught.
        const auto [earlier, fresh] = first.try_emplace({print.logo, print.profile.printableDots()}, ticket);
        if (!fresh) {
            EXPECT_EQ(ticket, earlier->second);
        }
    }
}

TEST(ZeltoThermalTicketPrecheck, PrintsThePortionToPay)
{
    // The figures agree in both directions: 24000 + 3500 and 23707 + 3793 are each 27500. The line
    // amounts thus include tax, while the subtotal does not.
    ZeltoThermalTicket::Precheck precheck;
    precheck.lines = {{QStringLiteral("2 × Enchiladas"), 24000}, {QStringLiteral("1 × Refresco"), 3500}};
    precheck.subtotalCents = 23707;
    precheck.taxCents = 3793;
    precheck.totalCents = 27500;
    const QDateTime printed(QDate(2025, 3, 5), QTime(22, 7), QTimeZone::utc());
    ZeltoThermalTicket::ConnectedBusiness withoutAddress = business();
    // Without an address its row must be left out. The second ticket below uses the full business
    // and must show it, so both sides of the option are covered.
    withoutAddress.address.reset();

    const EscPosTicket plain = decode(ZeltoThermalTicket::servePrecheck(
        precheck, QStringLiteral("Mesa 4"), QStringLiteral("Cuenta completa"), withoutAddress, profile80(), printed));
    EXPECT_TRUE(inOrder(
        plain.lines(),
        {centred(QStringLiteral("QUEMBINO ZELTO")), centred(QStringLiteral("Tacos El Güero")),
         centred(QStringLiteral("PRECUENTA")), QString(48, u'-'), centred(QStringLiteral("Sucursal Roma")),
         centred(QStringLiteral("Mesa 4")), centred(QStringLiteral("Cuenta completa")),
         row(QStringLiteral("Fecha"), QStringLiteral("05/03/25, 4:07 p.m.")),
         amount(QStringLiteral("2 × Enchiladas"), 24000), amount(QStringLiteral("1 × Refresco"), 3500),
         amount(QStringLiteral("Subtotal"), 23707), amount(QStringLiteral("Impuestos"), 3793),
         amount(QStringLiteral("TOTAL A PAGAR"), 27500), centred(QStringLiteral("PENDIENTE DE PAGO · NO ES CFDI"))}))
        << plain.lines().join(u'\n').toStdString();
    EXPECT_FALSE(plain.lines().contains(centred(QStringLiteral("Orizaba 10"))));
    EXPECT_EQ(plain.count(Kind::drawerKick), 0);
    // Discount, tip and balance have not been set at this point, so none of their labels may
    // appear, not even with a zero amount. Summing the three counts checks them in one comparison.
    EXPECT_EQ(plain.lines().filter(QStringLiteral("Descuento aplicado")).size()
                  + plain.lines().filter(QStringLiteral("Propina")).size()
                  + plain.lines().filter(QStringLiteral("Saldo si se paga")).size(),
              0);
    // This compares the complete list of bold lines, so emphasis left on after the table name or
    // the total would fail here by adding rows.
    EXPECT_EQ(plain.boldLines(),
              QStringList({centred(QStringLiteral("Mesa 4")), amount(QStringLiteral("TOTAL A PAGAR"), 27500)}));

    // The total is not changed along with the discount and tip, and the ticket must still print
    // 27500. It shows the amount it is given and does not work it out again from the other rows.
    precheck.discountCents = 1000;
    precheck.tipCents = 2500;
    precheck.remainingCents = 40000;
    const QStringList full =
        decode(ZeltoThermalTicket::servePrecheck(precheck, QStringLiteral("Mesa 4"), QStringLiteral("Parte 1 de 2"),
                                                 business(), profile80(), printed))
            .lines();
    EXPECT_TRUE(
        inOrder(full, {centred(QStringLiteral("Orizaba 10")), amount(QStringLiteral("Descuento aplicado"), 1000),
                       amount(QStringLiteral("Propina"), 2500), amount(QStringLiteral("TOTAL A PAGAR"), 27500),
                       amount(QStringLiteral("Saldo si se paga esta parte"), 40000)}));

    // In ASCII the multiplication sign has no equivalent and becomes a question mark. The
    // replacement takes one column just as the sign did, so the amount stays against the right
    // edge. The bytes must be decoded with the same code page they were written in.
    ZeltoThermalProfile ascii = profile80();
    ascii.codePage = ZeltoThermalProfile::CodePage::ascii;
    const QStringList plainAscii =
        decode(ZeltoThermalTicket::servePrecheck(precheck, QStringLiteral("Mesa 4"), QStringLiteral("Parte 1 de 2"),
                                                 business(), ascii, printed))
            .lines(EscPosTicket::CodePage::ascii);
    EXPECT_TRUE(plainAscii.contains(amount(QStringLiteral("2 ? Enchiladas"), 24000)));
}
