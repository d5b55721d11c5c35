/*
 * Feeds hand-built service dumps and screen lines to the day's checks and compares the faults that
 * come back with the one a case expects. Each test runs the same way: small builders make the
 * JSON, the printed ticket or the close, a table of cases plants a difference, and a loop runs the
 * check under the case's name. Each table also holds a day that agrees and must give no fault, so
 * a check that complains about everything fails too. Three tests drop the faults their small dumps
 * cause by leaving things out and then look for the whole text; the others go through expectFault,
 * which accepts a beginning.
 */
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "domain/ZeltoMoney.h"
#include "e2e/ShopDayCheck.h"
#include "e2e/ShopDayClose.h"
#include "printing/ZeltoThermalCashClose.h"
#include "printing/ZeltoThermalProfile.h"
#include "printing/ZeltoThermalTicket.h"

// The check of the day's tables and invoices is trusted once it is seen to
// fail: each case plants one fault in what the service holds and names the
// line the check must report.

namespace {

// The full folio, as the service holds it. The screens' short form keeps the first eight digits in
// capitals, so the shown lines and the expected faults below say ZL-6DB22C71; change one and the
// others must follow.
const char* const kFolio = "ZL-6db22c71-2e06-4770-9c43-f6a4d65c6968";

// One invoice of the dump as a JSON object, without brackets, so that cases can join several with
// a comma. The total is fixed at 9400 cents because the check looks for a sale of the day with the
// invoice's total, here F-1 at $94.00.
QString invoice(const char* folio, const char* status)
{
    return QStringLiteral(R"({"folio":"%1","totalCents":9400,"status":"%2"})")
        .arg(QLatin1String(folio), QLatin1String(status));
}

// Mesa 2: two units of 56.00 and 103.00, with what is left of each and the
// receipts paid on it.
QString table(int64_t firstLeft, int64_t secondLeft, const QString& receipts)
{
    // The receipts go in with the last arg(), after both numbers, so nothing in their text can be
    // taken for a place marker still to be filled.
    return QStringLiteral(R"({"tableName":"Mesa 2","rounds":[{"lines":[{"units":[)"
                          R"({"originalCents":5600,"remainingCents":%1},{"originalCents":10300,"remainingCents":%2}]}]}],)"
                          R"("receipts":[%3]})")
        .arg(firstLeft)
        .arg(secondLeft)
        .arg(receipts);
}

// `faults` name nothing when `fault` is empty, else one that begins with it.
void expectFault(const QStringList& faults, const QString& fault)
{
    // The joined text is both what an agreeing case is compared with and what a failing one
    // prints, so a failure shows the faults that were reported instead of a bare false.
    const std::string said = faults.join(QLatin1Char('\n')).toStdString();
    // A beginning is enough because some faults end in text the test does not control, such as the
    // decoder's own message. Other faults may stand beside the expected one.
    if (fault.isEmpty())
        EXPECT_EQ(said, "");
    else
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const QString& f) { return f.startsWith(fault); }))
            << said;
}

// The two receipts that settle the table: 5600 + 10300 = 15900, the $159.00 the screen shows as
// paid. It belongs with table(0, 0, ...), where nothing is left on either unit.
const QString kPaidOnce = QStringLiteral(R"({"orderDocumentId":"ord-6","orderNumber":"F-6","paidCents":5600},)"
                                         R"({"orderDocumentId":"ord-7","orderNumber":"F-7","paidCents":10300})");

// Plants differences in the invoices or the table while the screens' lines stay the same, except
// in the case that alters the invoice's shown total.
TEST(ShopDayCheckTest, ATableOrAnInvoiceThatDiffersFromTheScreensIsReported)
{
    // The lines lean on one another: F-1 is the sale the invoice's $94.00 matches, and F-6 and F-7
    // are the receipts of the table, 56.00 + 103.00 = 159.00. Changing an amount here means
    // changing the JSON builders too.
    const QStringList day{QStringLiteral("shown sale F-1 cash $94.00 $6.00 $0.00"),
                          QStringLiteral("shown sale F-6 cash $56.00 $4.00 $0.00"),
                          QStringLiteral("shown sale F-7 cash $103.00 $7.00 $0.00"),
                          QStringLiteral("shown table Mesa_2 $159.00 $159.00 $0.00"),
                          QStringLiteral("shown invoice-issuing ZL-6DB22C71 $94.00"),
                          QStringLiteral("shown invoice-issued ZL-6DB22C71 $94.00"),
                          QStringLiteral("shown invoice-cancelled ZL-6DB22C71")};
    // `invoices` and `table` are pieces of JSON set between the brackets of the dump's arrays; an
    // empty `fault` means the check must find nothing.
    struct Case {
        const char* name;
        QString invoices;
        QString table;
        QStringList shown;
        QString fault;
    };
    // The part paid twice repeats ord-7 with 0 cents, so the paid sum stays at $159.00 and the
    // repeated order is what gives it away. The unpaid part keeps 10300 on the second unit with
    // one receipt of 5600: 56.00 paid + 103.00 left = 159.00 ordered, against a screen that says
    // all was paid. The $95.00 case works on a copy of the day, since replaceInStrings changes its
    // list in place, and it alters both the issuing and the issued line so that the two still
    // agree.
    const Case cases[] = {
        {"the day as the screens showed it", invoice(kFolio, "cancelled"), table(0, 0, kPaidOnce), day, QString()},
        {"the invoice issued twice under its folio", invoice(kFolio, "cancelled") + u',' + invoice(kFolio, "cancelled"),
         table(0, 0, kPaidOnce), day, QStringLiteral("ZL-6DB22C71: 2 invoices at the service")},
        {"the cancellation never done", invoice(kFolio, "stamped"), table(0, 0, kPaidOnce), day,
         QStringLiteral("ZL-6DB22C71: shown Cancelada, stamped at the service")},
        {"an invoice no screen issued",
         invoice(kFolio, "cancelled") + u',' + invoice("ZL-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "stamped"),
         table(0, 0, kPaidOnce), day, QStringLiteral("ZL-0F1E2D3C: at the service, issued from no screen")},
        {"an invoice for no sale of the day", invoice(kFolio, "cancelled"), table(0, 0, kPaidOnce),
         QStringList(day).replaceInStrings(QStringLiteral("ZL-6DB22C71 $94.00"), QStringLiteral("ZL-6DB22C71 $95.00")),
         QStringLiteral("ZL-6DB22C71: a total of $95.00, which no sale of the day had")},
        {"a guest's part paid twice", invoice(kFolio, "cancelled"),
         table(0, 0, kPaidOnce + QStringLiteral(R"(,{"orderDocumentId":"ord-7","orderNumber":"F-7","paidCents":0})")), day,
         QStringLiteral("Mesa 2: order ord-7 paid it twice")},
        {"a guest's part left unpaid", invoice(kFolio, "cancelled"),
         table(0, 10300, QStringLiteral(R"({"orderDocumentId":"ord-6","orderNumber":"F-6","paidCents":5600})")), day,
         QStringLiteral("Mesa 2: parts of $159.00, $159.00 paid and $0.00 left on the screen; $159.00 ordered, $56.00 paid "
                        "and $103.00 left at the service")},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, which would otherwise point at the same line for all
        // the cases.
        SCOPED_TRACE(c.name);
        // The dump has no orders at all, although the day shows three sales; the filter below
        // exists because of that. Both pieces go in through one arg() call, which fills the two
        // markers in a single pass.
        const JsonValue dump =
            parseJson(QStringLiteral(R"({"doubles":{},"unanswered":[],"state":{"invoices":[%1],"tables":[%2]}})")
                          .arg(c.invoices, c.table)
                          .toUtf8());
        QStringList faults = ShopDayCheck::faults(dump, c.shown);
        // The orders of the sales shown are not this check's business.
        faults.removeIf([](const QString& fault) {
            // Faults about invoices begin with ZL- and those about the table with its name, so
            // they pass this filter.
            return fault.startsWith(QLatin1String("F-")) || fault.contains(QLatin1String(" orders at the service"));
        });
        const std::string said = faults.join(QLatin1Char('\n')).toStdString();
        // Here the whole text must match, amounts included, so rewording a fault in the check
        // means rewording it in the table as well.
        if (c.fault.isEmpty())
            EXPECT_EQ(said, "");
        else
            EXPECT_TRUE(faults.contains(c.fault)) << said;
    }
}

// A card charge left in doubt is its order owing the card part at the
// service, untouched by any card payment, less what its sheet took on
// account; the order the counter's quoted order names is the one its quote
// became.
TEST(ShopDayCheckTest, AChargeLeftInDoubtAndAQuotedOrderAreCheckedAgainstTheService)
{
    // An order of 38.00 that is still pending. `payments` is the inside of the JSON array: an
    // empty string gives an order without payments.
    const auto order = [](const char* folio, int64_t remaining, const char* payments) {
        return QStringLiteral(R"({"folio":"%1","totalCents":3800,"remainingCents":%2,"status":"pending","payments":[%3]})")
            .arg(QLatin1String(folio))
            .arg(remaining)
            .arg(QLatin1String(payments));
    };
    // F-9 is the charge in doubt. F-5 is the quote's order, which the dumps below leave out, so
    // the faults about it are filtered while those about F-9 and F-6 stay.
    const QStringList day{QStringLiteral("shown order-paid F-5 $48.00"), QStringLiteral("shown quoted-order F-5"),
                          QStringLiteral("shown quoted-charge-asked F-5"), QStringLiteral("shown left-in-doubt F-9 $38.00")};
    struct Case {
        const char* name;
        QString orders;
        QStringList shown;
        QString fault;
    };
    // What is owed must equal the amount in doubt less what the screen showed paid on account:
    // 3800 - 2000 = 1800. The same service order appears twice, once with the screen's $20.00
    // line, where it agrees, and once without it, where $18.00 owed is a fault. The reverse, a
    // $20.00 line with 3800 still owed, has a fault of its own. In the case without an order, the
    // null string leaves an empty array.
    const Case cases[] = {
        {"the day as the screens showed it", order("F-9", 3800, ""), day, QString()},
        {"the terminal's charge taken after all", order("F-9", 0, R"({"method":"credit_card","amountCents":3800})"), day,
         QStringLiteral("F-9: left owing $38.00 on the screen; at the service $0.00 owed, paid by credit_card")},
        {"the order left owing missing", QString(), day,
         QStringLiteral("F-9: left owing $38.00 on the screen; at the service nothing owed, paid by nothing")},
        {"the counter naming another order", order("F-9", 3800, ""),
         QStringList(day).replaceInStrings(QStringLiteral("quoted-order F-5"), QStringLiteral("quoted-order F-6")),
         QStringLiteral("F-6: named by the counter's order, no quote became it")},
        {"paid on account from its sheet", order("F-9", 1800, R"({"method":"cash","purpose":"credit_settlement","amountCents":2000})"),
         QStringList(day) << QStringLiteral("shown order-payment F-9 $20.00"), QString()},
        {"paid on account on the screen only", order("F-9", 3800, ""),
         QStringList(day) << QStringLiteral("shown order-payment F-9 $20.00"),
         QStringLiteral("F-9: $20.00 paid on account on the screen, not at the service")},
        {"a payment on account the screen never showed", order("F-9", 1800, R"({"method":"cash","purpose":"credit_settlement","amountCents":2000})"),
         day, QStringLiteral("F-9: left owing $38.00 on the screen; at the service $18.00 owed, paid by cash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonValue dump = parseJson(
            QStringLiteral(R"({"doubles":{},"unanswered":[],"state":{"orders":[%1]}})").arg(c.orders).toUtf8());
        QStringList faults = ShopDayCheck::faults(dump, c.shown);
        // The quote's order itself is not this check's business.
        faults.removeIf([](const QString& fault) {
            // Taking F-5 alone, and not every folio, keeps the fault about F-6 that the misnamed
            // order must cause.
            return fault.startsWith(QLatin1String("F-5")) || fault.contains(QLatin1String(" orders at the service"));
        });
        const std::string said = faults.join(QLatin1Char('\n')).toStdString();
        if (c.fault.isEmpty())
            EXPECT_EQ(said, "");
        else
            EXPECT_TRUE(faults.contains(c.fault)) << said;
    }
}

// The receipt logo of the check's company: a black bar on white.
QString logo()
{
    QImage picture(40, 16, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled; without this the count of differing
    // dots would change from run to run.
    picture.fill(Qt::white);
    // The bar covers x 4 to 29 and y 2 to 13, which is 26 x 12 = 312 black dots. The count
    // expected for another logo rests on this number.
    for (int y = 2; y < 14; ++y)
        for (int x = 4; x < 30; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the dots read back from the text are the ones drawn here.
    picture.save(&png, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
}

// F-1 as a register prints it from the service's order: two coffees and a
// concha, 94.00 paid in cash with 100.00, the company's logo under it.
QByteArray ticket(const std::function<void(ZeltoThermalTicket::ConnectedOrder&)>& change, const QString& printedLogo)
{
    // Built from the same figures as the dump in the test below; the two must be changed together,
    // or the agreeing case fails.
    ZeltoThermalTicket::ConnectedOrder order;
    order.serverFolio = QStringLiteral("F-1");
    order.status = QStringLiteral("complete");
    order.totalCents = 9400;
    order.paidCents = 9400;
    order.remainingCents = 0;
    // The lines add up to the total: 2 x 3800 + 1 x 1800 = 9400.
    order.lines = {{QStringLiteral("Café americano"), QStringLiteral("CAF-001"), 2, 3800, 0},
                   {QStringLiteral("Concha de vainilla"), QStringLiteral("PAN-001"), 1, 1800, 0}};
    order.payments = {{9400, QStringLiteral("cash"), QStringLiteral("Efectivo"), QStringLiteral("complete"), std::nullopt,
                       QStringLiteral("checkout")}};
    // Runs once the order is complete and before it is printed, so a case can overwrite one field
    // and leave the rest true to the sale.
    change(order);
    ZeltoThermalTicket::ConnectedBusiness business;
    business.name = QStringLiteral("Café Centro");
    business.branch = QStringLiteral("Centro");
    business.logos = {printedLogo};
    // 10000 received less the total of 9400 gives the 600 of change, the $6.00 in the screen's
    // sale line.
    return ZeltoThermalTicket::connectedReceipt(order, ZeltoThermalProfile{}, business, 10000, 600, std::nullopt,
                                                std::nullopt);
}

// The dump and the shown lines stay fixed here, and the printed bytes alone vary.
TEST(ShopDayCheckTest, APrintedTicketThatDiffersFromTheSaleIsReported)
{
    const QStringList shown{QStringLiteral("shown sale F-1 cash $94.00 $6.00 $0.00"), QStringLiteral("shown ticket F-1")};
    const JsonValue dump = parseJson(
        QStringLiteral(R"({"state":{"branding":{"logo_thermal_base64":"%1"},"orders":[{"folio":"F-1","totalCents":9400,)"
                       R"("lines":[{"sku":"CAF-001","name":"Café americano","qty":2,"priceCents":3800},)"
                       R"({"sku":"PAN-001","name":"Concha de vainilla","qty":1,"priceCents":1800}],)"
                       R"("payments":[{"method":"cash","purpose":"checkout","amountCents":9400}]}]}})")
            .arg(logo())
            .toUtf8());
    // A logo of the same size with a single black dot at the corner, outside the bar of logo().
    // All 312 dots of the bar differ and so does this one, which makes the 313 the case expects.
    QImage other(40, 16, QImage::Format_RGB32);
    other.fill(Qt::white);
    other.setPixel(0, 0, qRgb(0, 0, 0));
    QBuffer otherPng;
    otherPng.open(QIODevice::WriteOnly);
    other.save(&otherPng, "PNG");
    const QString anotherLogo = QString::fromLatin1(otherPng.data().toBase64());
    const auto same = [](ZeltoThermalTicket::ConnectedOrder&) {};
    struct Case {
        const char* name;
        QByteArray printed;
        QString fault;
    };
    // The missing row is worded from the service's order, not from the paper: with a price of 1900
    // on the ticket, the fault asks for the $18.00 row. A payment that is not complete is left off
    // the ticket, so its row is missing though the total is right. The last case adds a lone ESC
    // byte, which opens a command without the byte that must follow it.
    const Case cases[] = {
        {"the sale's ticket", ticket(same, logo()), QString()},
        {"a line of another price",
         ticket([](auto& order) { order.lines[1].unitPriceCents = 1900; }, logo()),
         QStringLiteral("F-1: the ticket has no row «1 x $18.00 $18.00»")},
        {"another total", ticket([](auto& order) { order.totalCents = 9500; }, logo()),
         QStringLiteral("F-1: the ticket has no row «TOTAL $94.00»")},
        {"no payment listed", ticket([](auto& order) { order.payments.front().status = QStringLiteral("pending"); }, logo()),
         QStringLiteral("F-1: the ticket has no row «Efectivo $94.00»")},
        {"another logo", ticket(same, anotherLogo), QStringLiteral("F-1: 313 dots of the logo differ from the company's")},
        {"a ticket ending in a command cut short", ticket(same, logo()) + QByteArray("\x1b", 1),
         QStringLiteral("the printed ticket does not decode: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFault(ShopDayCheck::ticketFaults(dump, shown, c.printed), c.fault);
    }
}

// A day's close: 500.00 of fund, a cash sale of 100.00, María's tea of
// 32.00 on her credit, of which she paid 20.00 in cash, a 50.00 withdrawal.
ZeltoThermalCashClose closeOf(const std::function<void(ZeltoThermalCashClose&)>& change)
{
    // The base close must agree with the dump in the next test, in both the times and the cents.
    ZeltoThermalCashClose close;
    close.identity.live = true;
    close.openedAt = QDateTime(QDate(2026, 3, 2), QTime(15, 0), QTimeZone::utc());
    close.closedAt = QDateTime(QDate(2026, 3, 3), QTime(2, 0), QTimeZone::utc());
    // Filled by position, so the order must follow the struct's declaration. The cash adds up as
    // 50000 fund + 10000 cash sales + 2000 paid on credit - 5000 withdrawn = 57000. The 2000 is
    // not among these figures; it is what the others leave over.
    close.figures = {50000, 13200, 10000, 0, 0, 0, 3200, 0, 0, 1820, 57000, 57000, 2, 0};
    // Negative because the day's one movement takes cash out; the dump gives the same withdrawal
    // as a positive 5000 with its kind.
    close.netMovementsCents = -5000;
    close.timeZone = QTimeZone::utc();
    change(close);
    return close;
}

// Some cases change the ticket and the service's sales alike, so that comparing the two finds
// nothing and the fault has to come from the orders or from the sums.
TEST(ShopDayCheckTest, ACloseTicketThatDoesNotAddUpIsReported)
{
    // Both orders are created between the opening and the closing, so they count as the shift's.
    // The second is covered in full by 3200 of store credit, so nothing of it is owed outside the
    // credit, though 1200 remains after the 2000 paid in cash.
    const auto dumpOf = [](const char* sales) {
        return parseJson(QStringLiteral(
                             R"({"state":{"cashShifts":[{"status":"closed","openedAt":"2026-03-02T15:00:00.000Z",)"
                             R"("closedAt":"2026-03-03T02:00:00.000Z","openingCents":50000,"expectedCents":57000,)"
                             R"("countedCents":57000,"movements":[{"kind":"withdraw","cents":5000}],"sales":%1}],)"
                             R"("orders":[{"createdAt":"2026-03-02T16:00:00.000Z","status":"complete","totalCents":10000,)"
                             R"("remainingCents":0,"payments":[{"method":"cash","amountCents":10000}]},)"
                             R"({"createdAt":"2026-03-02T17:00:00.000Z","status":"pending","totalCents":3200,)"
                             R"("remainingCents":1200,"payments":[{"method":"store_credit","amountCents":3200}]}]}})")
                             .arg(QLatin1String(sales))
                             .toUtf8());
    };
    // Sales are 10000 + 3200 = 13200. The 2000 taken on account stays outside that sum because it
    // pays for a sale already counted as credit.
    const char* const kService = R"({"salesCents":13200,"cashCents":10000,"storeCreditCents":3200,"onAccountCents":0,)"
                                 R"("cashOnAccountCents":2000})";
    const QStringList shown{QStringLiteral("shown close $570.00 $570.00")};
    const auto same = [](ZeltoThermalCashClose&) {};
    struct Case {
        const char* name;
        const char* sales;
        ZeltoThermalCashClose close;
        QStringList shown;
        QString fault;
    };
    // Without the net movements the ticket prints no row for cash paid on account. With 12000 as
    // cash the rows give 12000 + 3200 = 15200 against sales of 13200. The last case leaves ticket
    // and service in agreement and changes what the screen showed.
    const Case cases[] = {
        {"the day's close", kService, closeOf(same), shown, QString()},
        {"no row for what was taken on account", kService,
         closeOf([](auto& close) { close.netMovementsCents.reset(); }), shown,
         QStringLiteral("the close's ticket has no row «Abonos en efectivo»")},
        {"the credit sale owed again", R"({"salesCents":13200,"cashCents":10000,"storeCreditCents":3200,)"
                                       R"("onAccountCents":3200,"cashOnAccountCents":2000})",
         closeOf([](auto& close) { close.figures.onAccountCents = 3200; }), shown,
         QStringLiteral("the close's ticket: «Por cobrar (sin crédito)» $32.00, the shift's orders hold $0.00")},
        {"cash taken on account counted as the sales'", R"({"salesCents":13200,"cashCents":12000,"storeCreditCents":3200,)"
                                                         R"("onAccountCents":0,"cashOnAccountCents":0})",
         closeOf([](auto& close) { close.figures.cashCents = 12000; }), shown,
         QStringLiteral("the close's ticket: its sales rows add up to $152.00, «Ventas del turno» is $132.00")},
        {"another expected cash than the close showed", kService, closeOf(same),
         {QStringLiteral("shown close $560.00 $570.00")},
         QStringLiteral("the close's ticket: expected $570.00 and counted $570.00, the close showed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFault(ShopDayCheck::closeTicketFaults(dumpOf(c.sales), c.shown,
                                                    ZeltoThermalTicket::cashClose(c.close, ZeltoThermalProfile{})),
                    c.fault);
    }
}

// The close read on the cash section before it and in its report is the
// ticket's, row by row.
TEST(ShopDayCheckTest, ACloseReadOtherwiseOnTheScreenOrInItsReportIsReported)
{
    const ZeltoThermalCashClose close = closeOf([](ZeltoThermalCashClose&) {});
    const QByteArray ticket = ZeltoThermalTicket::cashClose(close, ZeltoThermalProfile{});
    std::vector<ZeltoThermalCashClose::Row> rows = close.rows();
    // The reader of these rows stops at this label, so it has to come last.
    rows.push_back({QStringLiteral("Efectivo esperado"), close.figures.expectedCents});
    // Makes the lines the program would tell for one source. `change` gets a copy of each row, so
    // the cases do not disturb one another. Blanks become underscores because the reader splits a
    // line on blanks and expects four words.
    const auto told = [&](const QString& what, const std::function<void(QString&, int64_t&)>& change) {
        QStringList lines;
        for (ZeltoThermalCashClose::Row row : rows) {
            change(row.label, row.cents);
            lines << QStringLiteral("shown %1 %2 %3")
                         .arg(what, QString(row.label).replace(u' ', u'_'), ZeltoMoney::formatted(row.cents));
        }
        return lines;
    };
    const auto same = [](QString&, int64_t&) {};
    // The ticket's rows come first in the fault, in cents, so this beginning fits a difference in
    // either the report or the summary.
    const QString differs = QStringLiteral("the close's ticket reads «Fondo inicial 50000; ");
    struct Case {
        const char* name;
        QStringList shown;
        QString fault;
    };
    // A row differs by its label as well as by its amount: the renamed credit row keeps its cents
    // and is still a fault. A source that told nothing gives an empty list, which is not the
    // ticket's.
    const Case cases[] = {
        {"the same rows", told("summary-row", same) + told("report-row", same), QString()},
        {"the report's cash with what was paid on account in it",
         told("summary-row", same) + told("report-row", [](QString& label, int64_t& cents) {
             // The whole label is compared, so the expected cash row, which begins with the same
             // word, is left as it is.
             if (label == QStringLiteral("Efectivo")) {
                 label = QStringLiteral("Ventas en efectivo");
                 cents += 2000;
             }
         }),
         differs},
        {"a summary without the credit sold", told("report-row", same) + told("summary-row", [](QString& label, int64_t&) {
             if (label == QStringLiteral("Crédito emitido"))
                 label = QStringLiteral("A cuenta");
         }),
         differs},
        {"no summary told", told("report-row", same), differs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFault(ShopDayClose::rowFaults(c.shown, ticket), c.fault);
    }
}

// A discount authorised on the screens is the cashier's request of that
// amount, used by one sale.
TEST(ShopDayCheckTest, ADiscountApprovalThatDiffersFromTheScreensIsReported)
{
    // The cashier is the operator on the screen, with an underscore for the blank, and $10.00 is
    // the 1000 cents the dump must hold under apr-1.
    const QStringList shown{QStringLiteral("shown operator Beto_Salas ventas"),
                            QStringLiteral("shown discount-requested $10.00"),
                            QStringLiteral("shown discount-approved apr-1")};
    // `uses` is how many orders carry the approval: 0 leaves the array empty, and 2 gives F-1 and
    // F-2 with a comma between them.
    const auto dump = [](const char* status, const char* name, int64_t off, int uses) {
        QString orders;
        for (int use = 0; use < uses; ++use)
            orders += QStringLiteral(R"(%1{"folio":"F-%2","discountApproval":"apr-1"})").arg(use ? QStringLiteral(",") : QString(), QString::number(use + 1));
        return parseJson(QStringLiteral(R"({"doubles":{},"unanswered":[],"state":{"approvals":[{"documentId":"apr-1","status":"%1",)"
                                        R"("requester":{"id":1002,"name":"%2"},"discountCents":%3}],"orders":[%4]}})")
                             .arg(QLatin1String(status), QString::fromUtf8(name))
                             .arg(off)
                             .arg(orders)
                             .toUtf8());
    };
    struct Case {
        const char* name;
        JsonValue dump;
        QString fault;
    };
    // The approval counts as used when an order names it, so the unused case has both an approved
    // status and no order.
    const Case cases[] = {
        {"asked, authorised and used", dump("consumed", "Beto Salas", 1000, 1), QString()},
        {"authorised but never used", dump("approved", "Beto Salas", 1000, 0),
         QStringLiteral("apr-1: approved at the service, not used by its sale")},
        {"used by two sales", dump("consumed", "Beto Salas", 1000, 2), QStringLiteral("apr-1: used by 2 sales at the service")},
        {"asked by another", dump("consumed", "Ana Robles", 1000, 1),
         QStringLiteral("apr-1: asked by Ana Robles at the service, the cashier on the screen was Beto Salas")},
        {"another amount", dump("consumed", "Beto Salas", 1100, 1),
         QStringLiteral("apr-1: $10.00 asked on the screen, $11.00 at the service")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList faults = ShopDayCheck::faults(c.dump, shown);
        // Faults that begin with a folio are kept here, unlike in the tests above, so one about
        // F-1 would fail the agreeing case.
        faults.removeIf([](const QString& fault) { return fault.contains(QLatin1String(" orders at the service")); });
        const std::string said = faults.join(QLatin1Char('\n')).toStdString();
        if (c.fault.isEmpty())
            EXPECT_EQ(said, "");
        else
            EXPECT_TRUE(faults.contains(c.fault)) << said;
    }
}

}  // namespace
