/*
 * Checks payment, shift and sale rules on amounts in integer cents. The payment rules run through
 * one table: each row builds a payment, validates it against a total and compares the refusal
 * message, which pins both the rules and their order of precedence. The later tests start from
 * finished payments and check what follows from them: change, cash kept, the cash a shift expects,
 * and the status, date and title a sale reports. Small builders supply parts, sales and movements,
 * so a test spells out just the values it is about.
 */
#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoError.h"
#include "domain/ZeltoPayment.h"
#include "domain/ZeltoSale.h"
#include "domain/ZeltoShift.h"

namespace {

using Method = ZeltoPayment::Method;

ZeltoPaymentPart part(ZeltoTender tender, int64_t amount, int64_t received, QString reference = {})
{
    return ZeltoPaymentPart{tender, amount, received, std::move(reference)};
}

// Turns the outcome of validation into a value the table can compare: nothing when the payment is
// accepted, the message when it is refused. Another exception type is not caught here and fails
// the test, and a wrong kind is recorded without hiding the message.
std::optional<QString> refusal(const ZeltoPayment& payment, int64_t total)
{
    try {
        payment.validated(total);
        return std::nullopt;
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.kind(), ZeltoError::Kind::invalid);
        return error.message();
    }
}

// These texts must match the domain's messages character for character, since the message is what
// tells one broken rule from another.
const QString kShape = QStringLiteral("El medio de cobro no corresponde al importe asignado.");
const QString kMixed = QStringLiteral("El pago mixto admite de 2 a 12 partes.");
const QString kAmount = QStringLiteral("Revisa el importe de cada parte del cobro.");
const QString kChange = QStringLiteral("Solo el efectivo puede generar cambio.");
const QString kTransfer = QStringLiteral("Indica una referencia de transferencia de 3 a 64 caracteres.");
const QString kCash = QStringLiteral("El efectivo recibido no cubre el importe asignado.");
const QString kReference = QStringLiteral("La referencia supera el largo permitido.");
const QString kSum = QStringLiteral("Los importes deben sumar exactamente el total de la orden.");

// One user-perceived character made of several code points.
const QString kThumb = QString::fromUtf16(u"👍🏽");

}  // namespace

TEST(ZeltoPayment, ValidatesShapePartsReferencesAndSum)
{
    // A row without a message expects the payment to be accepted for its total.
    struct Case {
        const char* name;
        Method method;
        std::vector<ZeltoPaymentPart> parts;
        int64_t total;
        std::optional<QString> message;
    };
    // Thirteen parts of 100 add up to the 1,300 of their row, so the number of parts is the one
    // thing wrong there.
    const std::vector<ZeltoPaymentPart> thirteen(13, part(ZeltoTender::cash, 100, 100));
    // Several rows break more than one rule, or look valid by another, to fix which message wins.
    // A transfer of 100 that received 200 and has no reference reports the change. "  ab \n" has
    // six characters but two once trimmed, so it is refused, while 101 spaces as a cash reference
    // count untrimmed. kThumb is four UTF-16 units, so 64 copies have a size() of 256 and still
    // pass as 64 characters.
    const Case cases[] = {
        {"cash with change", Method::cash, {part(ZeltoTender::cash, 15'000, 20'000)}, 15'000, std::nullopt},
        {"card with change", Method::card, {part(ZeltoTender::card, 15'000, 20'000)}, 15'000, kChange},
        {"card method, transfer part", Method::card, {part(ZeltoTender::transfer, 15'000, 15'000, "SPEI-1")}, 15'000,
         kShape},
        {"card method, two parts",
         Method::card,
         {part(ZeltoTender::card, 5'000, 5'000), part(ZeltoTender::card, 10'000, 10'000)},
         15'000,
         kShape},
        {"cash method, no part", Method::cash, {}, 0, kShape},
        {"mixed with one part", Method::mixed, {part(ZeltoTender::cash, 15'000, 15'000)}, 15'000, kMixed},
        {"mixed with thirteen parts", Method::mixed, thirteen, 1'300, kMixed},
        {"mixed of two cash parts",
         Method::mixed,
         {part(ZeltoTender::cash, 10'000, 10'000), part(ZeltoTender::cash, 5'000, 6'000)},
         15'000,
         std::nullopt},
        {"split cash, card and transfer",
         Method::mixed,
         {part(ZeltoTender::cash, 5'000, 10'000), part(ZeltoTender::card, 6'000, 6'000, "4242"),
          part(ZeltoTender::transfer, 4'000, 4'000, "SPEI 0001")},
         15'000,
         std::nullopt},
        {"mixed with a zero part, even for a zero total",
         Method::mixed,
         {part(ZeltoTender::cash, 0, 0), part(ZeltoTender::card, 0, 0)},
         0,
         kAmount},
        {"zero total paid with zero cash", Method::cash, {part(ZeltoTender::cash, 0, 0)}, 0, std::nullopt},
        {"zero part for a non-zero total", Method::cash, {part(ZeltoTender::cash, 0, 100)}, 100, kAmount},
        {"amount above 10^12", Method::cash, {part(ZeltoTender::cash, 1'000'000'000'001, 1'000'000'000'001)},
         1'000'000'000'001, kAmount},
        {"negative received", Method::cash, {part(ZeltoTender::cash, 100, -1)}, 100, kAmount},
        {"cash short of its amount", Method::cash, {part(ZeltoTender::cash, 15'000, 14'999)}, 15'000, kCash},
        {"transfer with change is refused before its reference",
         Method::transfer,
         {part(ZeltoTender::transfer, 100, 200)},
         100,
         kChange},
        {"transfer reference of two letters and spaces", Method::transfer,
         {part(ZeltoTender::transfer, 100, 100, "  ab \n")}, 100, kTransfer},
        {"transfer reference of 64 characters", Method::transfer,
         {part(ZeltoTender::transfer, 100, 100, QString(64, u'R'))}, 100, std::nullopt},
        {"transfer reference of 65 characters", Method::transfer,
         {part(ZeltoTender::transfer, 100, 100, QString(65, u'R'))}, 100, kTransfer},
        {"transfer reference counted in characters", Method::transfer,
         {part(ZeltoTender::transfer, 100, 100, kThumb.repeated(64))}, 100, std::nullopt},
        {"zero transfer needs no reference", Method::transfer, {part(ZeltoTender::transfer, 0, 0)}, 0, std::nullopt},
        {"card reference of 100 characters", Method::card, {part(ZeltoTender::card, 100, 100, QString(100, u'7'))},
         100, std::nullopt},
        {"card reference of 101 characters", Method::card, {part(ZeltoTender::card, 100, 100, QString(101, u'7'))},
         100, kReference},
        {"untrimmed cash reference over 100", Method::cash,
         {part(ZeltoTender::cash, 100, 100, QString(101, u' '))}, 100, kReference},
        {"one cent short of the total", Method::cash, {part(ZeltoTender::cash, 14'999, 20'000)}, 15'000, kSum},
        {"mixed parts above the total",
         Method::mixed,
         {part(ZeltoTender::cash, 10'000, 10'000), part(ZeltoTender::card, 5'001, 5'001)},
         15'000,
         kSum},
    };
    for (const Case& c : cases) {
        // Every row fails at the same source line, so the trace is what names the row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(ZeltoPayment{c.method, c.parts}, c.total), c.message);
    }
}

TEST(ZeltoPayment, ChangeIsHandedBackAndOnlyAssignedCashStays)
{
    // 20,000 received for 15,000 assigned: 5,000 goes back and 15,000 stays.
    const ZeltoPayment cash{Method::cash, {part(ZeltoTender::cash, 15'000, 20'000)}};
    EXPECT_EQ(cash.changeCents(), 5'000);
    EXPECT_EQ(cash.cashCents(), 15'000);

    // Change adds up over the cash parts, (5,000 - 3,000) + (1,500 - 1,000) = 2,500, and kept cash
    // is 3,000 + 1,000 = 4,000. The 2,000 by card enters neither figure.
    const ZeltoPayment split{Method::mixed,
                             {part(ZeltoTender::cash, 3'000, 5'000), part(ZeltoTender::card, 2'000, 2'000),
                              part(ZeltoTender::cash, 1'000, 1'500)}};
    EXPECT_EQ(split.changeCents(), 2'500);
    EXPECT_EQ(split.cashCents(), 4'000);
    EXPECT_EQ(ZeltoPayment(Method::card, {part(ZeltoTender::card, 100, 100)}).cashCents(), 0);
}

TEST(ZeltoPayment, MethodsAndTendersHaveTheirRawValuesAndTitles)
{
    EXPECT_EQ(tender(Method::transfer), ZeltoTender::transfer);
    // A mixed payment has no single tender, so the mapping yields nothing instead of picking one
    // of its parts.
    EXPECT_EQ(tender(Method::mixed), std::nullopt);
    EXPECT_EQ(title(Method::mixed), QStringLiteral("Pago mixto"));
    EXPECT_EQ(title(Method::card), QStringLiteral("Tarjeta"));
    EXPECT_EQ(symbol(ZeltoTender::transfer), QStringLiteral("arrow.left.arrow.right"));
    EXPECT_EQ(fromRaw<Method>("mixed"), Method::mixed);
    // Raw values are matched by case, and an unknown one gives an empty result, not an exception.
    EXPECT_EQ(fromRaw<Method>("Mixed"), std::nullopt);
    EXPECT_EQ(fromRaw<ZeltoTender>("cheque"), std::nullopt);
}

namespace {

// Leaves the order's date, the business names and the cancellation at their defaults; the sale
// test relies on that to see the fallbacks first.
ZeltoSale saleIn(const QUuid& shift, ZeltoPayment payment)
{
    ZeltoSale sale;
    sale.id = QUuid::createUuid();
    sale.shiftID = shift;
    sale.payment = std::move(payment);
    sale.createdAt = ZeltoDate{800'000'000};
    return sale;
}

// The amount is passed positive for both kinds; the kind gives it its sign, as netCents() shows
// below with -500 for an expense of 500.
ZeltoCashMovement movement(ZeltoCashMovement::Kind kind, int64_t amount)
{
    return ZeltoCashMovement{QUuid::createUuid(), kind, amount, QStringLiteral("Cambio"), ZeltoDate{800'000'100}};
}

}  // namespace

TEST(ZeltoShift, ExpectsFloatPlusKeptCashPlusMovements)
{
    // The drawer opens with 50,000, and the two movements add a net 1,000 - 500 = 500.
    ZeltoShift shift;
    shift.id = QUuid::createUuid();
    shift.openingCents = 50'000;
    shift.movements = {movement(ZeltoCashMovement::Kind::income, 1'000),
                       movement(ZeltoCashMovement::Kind::expense, 500)};

    std::deque<ZeltoSale> sales = {
        saleIn(shift.id, {Method::cash, {part(ZeltoTender::cash, 12'000, 20'000)}}),
        saleIn(shift.id, {Method::card, {part(ZeltoTender::card, 8'000, 8'000)}}),
        // Another shift's cash is not in this drawer.
        saleIn(QUuid::createUuid(), {Method::cash, {part(ZeltoTender::cash, 7'000, 7'000)}}),
    };
    // 50,000 + 12,000 + 500 = 62,500. The cash sale counts for its assigned 12,000, not the 20,000
    // received, because the other 8,000 went back as change; the card sale adds nothing.
    EXPECT_EQ(shift.expectedCash(sales), 62'500);

    // A canceled sale's cash was still taken in this shift.
    sales[0].cancellation = ZeltoSale::Cancellation{ZeltoDate{800'000'200}, QStringLiteral("Error de captura")};
    EXPECT_EQ(shift.expectedCash(sales), 62'500);

    sales.push_back(saleIn(shift.id, {Method::mixed,
                                      {part(ZeltoTender::cash, 3'000, 5'000), part(ZeltoTender::card, 2'000, 2'000)}}));
    // From the mixed sale just its cash part counts, again without change: 62,500 + 3,000 =
    // 65,500.
    EXPECT_EQ(shift.expectedCash(sales), 65'500);

    const ZeltoShift::Closure closure{ZeltoDate{800'001'000}, 62'500, 62'000, QString(), std::nullopt};
    // The difference is the second amount less the first, 62,000 - 62,500, so a drawer that is
    // short comes out negative.
    EXPECT_EQ(closure.differenceCents(), -500);
    EXPECT_EQ(movement(ZeltoCashMovement::Kind::expense, 500).netCents(), -500);
    EXPECT_EQ(title(ZeltoCashMovement::Kind::income), QStringLiteral("Entrada"));
}

TEST(ZeltoSale, ReportsStatusDateAndReceiptTitle)
{
    ZeltoSale sale = saleIn(QUuid::createUuid(), {Method::cash, {part(ZeltoTender::cash, 100, 100)}});
    EXPECT_FALSE(sale.isCanceled());
    EXPECT_EQ(sale.statusTitle(), QStringLiteral("Pagada"));
    // Without a date on the order, the sale falls back to the moment it was created.
    EXPECT_EQ(sale.saleDate(), sale.createdAt);
    EXPECT_EQ(sale.receiptTitle(), std::nullopt);

    // The order's own date takes precedence over createdAt, and its half unit has to survive
    // unrounded.
    sale.order.saleDate = ZeltoDate{799'000'000.5};
    EXPECT_EQ(sale.saleDate(), ZeltoDate{799'000'000.5});

    sale.businessName = QStringLiteral("Café Lupita");
    EXPECT_EQ(sale.receiptTitle(), QStringLiteral("Café Lupita"));
    // The receipt name is set while businessName is still there, which shows that it wins over it
    // and not just that it fills a gap.
    sale.receiptBusinessName = QStringLiteral("Cafetería Lupita S.A.");
    EXPECT_EQ(sale.receiptTitle(), QStringLiteral("Cafetería Lupita S.A."));

    sale.cancellation = ZeltoSale::Cancellation{ZeltoDate{800'000'300}, QStringLiteral("Cliente se arrepintió")};
    EXPECT_TRUE(sale.isCanceled());
    EXPECT_EQ(sale.statusTitle(), QStringLiteral("Cancelada"));
}
