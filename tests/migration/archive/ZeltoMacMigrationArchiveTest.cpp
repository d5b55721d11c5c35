/*
 * Exercises ZeltoMacMigrationArchive::build, which turns a ZeltoDemoState into one JSON wrapper
 * holding a snapshot, a backup and the photos, and ZeltoMacMigrationEstimate, which sizes the same
 * state without building. Fixtures feed the tests: smallBusiness() has one record of each kind and
 * a fixed expected snapshot, withCoffeePhoto() repeats one photo across records, and
 * bareBusiness() makes many tiny records. Tests change a copy of such a state, then compare bytes,
 * counts or the exact Spanish refusal. Clocks are fakes, so the byte comparisons do not depend on
 * when they run. Changing a fixture value can therefore mean changing kSnapshot and the expected
 * figures as well.
 */
#include <functional>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoSamplePictures.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/archive/ZeltoMacMigrationEstimate.h"
#include "platform/JsonStreamWriter.h"
#include "support/FakeClock.h"
#include "support/LargeBusiness.h"
#include "support/TestPictures.h"

namespace {

// Pads n with zeros to the twelve digits of the last UUID group, so id(900) ends in 000000000900
// and is easy to find in kSnapshot. A negative n or one of more than twelve digits would not give
// the UUID meant.
QUuid id(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// These are not Unix seconds: kSnapshot shows 790'000'000 as 12:26:40 UTC in January 2026, which
// puts zero at the start of 2001. Fractions count too, since a half second comes out as .500 in
// the snapshot.
ZeltoDate at(double seconds)
{
    return ZeltoDate{seconds};
}

// The parse result is dereferenced without a check, so the text must be a valid decimal. Taking
// text rather than a double keeps values such as 12.000000001 exact, which the range and precision
// cases rely on.
ZeltoDecimal decimal(const char* text)
{
    return *ZeltoDecimal::parse(text);
}

// A picture the gate takes whose SHA-256 in base64url holds "-" and "_":
// PNG headers of 1 x 8 pixels.
QByteArray pictureWithMarks()
{
    return TestPictures::pngHeaders(1, 8);
}

// The stock of -3 leaves the snapshot in two parts: "stock" is 0 and "inventoryAdjustments" holds
// -3 under "cafe". The pack length has nine decimals, so a loss of precision on the way to JSON
// would show. The picture is a sample's name and not a data URL, which covers the other way of
// carrying one. Tax is in basis points: 1'600 appears as a rate of 0.16.
ZeltoProduct coffee()
{
    ZeltoProduct product{QStringLiteral("cafe"), QStringLiteral("Café"), 4'500, QStringLiteral("Bebidas"),
                         QStringLiteral("CAF-1"), QStringLiteral("7501"), QStringLiteral("americano"), 1'600, -3, {}};
    ZeltoProductInventoryDetails details;
    details.costCents = 1'200;
    details.subcategory = QStringLiteral("Calientes");
    details.description = QStringLiteral("Taza 12 oz / grano");
    details.minimumStock = 2;
    ZeltoLocalProductMeasurements measures;
    measures.unitWeightKg = decimal("0.25");
    measures.packLengthCm = decimal("12.000000001");
    measures.packUnits = 12;
    details.measurements = measures;
    product.inventoryDetails = details;
    return product;
}

// A service has no counted stock, so the snapshot takes its "stock" of 5 from untrackedStock and
// sets "trackInventory" to false. Its category, Servicios, is left out of the state's own
// categories on purpose of the tree check: the archive has to make an id for it. The picture is a
// data URL, so it travels under the digest of its decoded bytes.
ZeltoProduct haircut()
{
    ZeltoProduct product{QStringLiteral("corte"), QStringLiteral("Corte"),  15'000, QStringLiteral("Servicios"),
                         QStringLiteral("SRV-1"), QStringLiteral(""),       TestPictures::dataURL("png", pictureWithMarks()),
                         1'600,                   std::nullopt,             {}};
    ZeltoProductInventoryDetails details;
    details.kind = ZeltoInventoryProductKind::service;
    details.untrackedStock = 5;
    details.serviceMeta = ZeltoLocalProductServiceMetadata{30, true, decimal("12.5"), QStringLiteral("Corte clásico")};
    product.inventoryDetails = details;
    return product;
}

// Water is the plain product: no details, no category, no tax and no picture. In the snapshot
// those become empty strings, a zero cost and a 0 % tax line. Tests also copy it as a blank
// product to hang photos on.
ZeltoProduct water()
{
    return ZeltoProduct{QStringLiteral("agua"), QStringLiteral("Agua"), 1'800, QString(),
                        QStringLiteral("AGU-1"), QStringLiteral("7502"), std::nullopt, 0, std::nullopt, {}};
}

// Builds a sale whose payment agrees with its order: the amount is taken from the computed totals,
// so callers pass 0. A tender other than cash also receives just that amount; for cash the caller
// must set receivedCents afterwards. The id becomes id(100 + n) and the time moves by n seconds,
// so each n may be used once per state.
ZeltoSale sale(int n, ZeltoOrder order, ZeltoPaymentPart part, ZeltoPayment::Method method, const QUuid& shift)
{
    ZeltoSale sale;
    sale.id = id(100 + n);
    // The totals are computed while order is still whole; the move into the sale below leaves it
    // in an unspecified state.
    sale.totals = ZeltoTotals(order);
    part.amountCents = sale.totals.totalCents();
    if (part.tender != ZeltoTender::cash)
        part.receivedCents = part.amountCents;
    sale.order = std::move(order);
    sale.payment = ZeltoPayment{method, {part}};
    sale.shiftID = shift;
    sale.createdAt = at(790'000'000.5 + n);
    sale.receiptFooter = QStringLiteral("Gracias");
    return sale;
}

// One record of each kind: products with negative stock, a service,
// measures and pictures; a held order with a quick line, a percentage
// discount and no dates; a cash sale over two 16 % lines and a 0 % line; a
// cancelled card sale without reference; one closed shift.
ZeltoDemoState smallBusiness()
{
    // Revision and installation are both set because a build refuses a state with revision 0 or
    // without an installation id. The value 3 also differs from the revision of 1 that a restored
    // business gets, so the restore test can tell them apart.
    ZeltoDemoState state;
    state.revision = 3;
    state.freeInstallationID = QStringLiteral("inst-1");
    // The order matters: tests reach the coffee as catalog[0], the haircut as catalog[1] and the
    // water as catalog[2], and the snapshot lists them in this order.
    state.catalog = {coffee(), haircut(), water()};
    ZeltoCustomer ana{QStringLiteral("c-1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                      std::nullopt, std::nullopt, std::nullopt};
    state.customers = {ZeltoCustomer::general(), ana};
    const QUuid shift = id(900);

    ZeltoOrder cashOrder;
    cashOrder.id = id(1);
    cashOrder.number = 1;
    cashOrder.createdAt = at(790'000'000);
    cashOrder.customer = ana;
    // The third value overrides the unit price of the line. Two coffees at 4'000 rather than
    // 4'500, a haircut at 15'000 and a water at 1'800 make 8'000 + 15'000 + 1'800 = 24'800.
    // Rounded line by line, the included 16 % is 1'103 + 2'069 = 3'172, the "taxCents" of the
    // snapshot.
    cashOrder.lines = {ZeltoOrderLine{coffee(), 2, 4'000}, ZeltoOrderLine{haircut(), 1, std::nullopt},
                       ZeltoOrderLine{water(), 1, std::nullopt}};
    cashOrder.notes = QStringLiteral("Para llevar");
    ZeltoSale cash = sale(1, cashOrder, ZeltoPaymentPart{ZeltoTender::cash, 0, 0, {}}, ZeltoPayment::Method::cash, shift);
    // sale() leaves received cash at 0, so it is set here to 24'800 + 700 = 25'500, which the
    // snapshot must turn into a "changeCents" of 700.
    cash.payment.parts[0].receivedCents = cash.payment.parts[0].amountCents + 700;

    ZeltoOrder cardOrder;
    cardOrder.id = id(2);
    cardOrder.number = 2;
    cardOrder.createdAt = at(790'000'100);
    // The sale date lies 10'100 seconds before the order's creation, so the snapshot shows
    // 09:40:00 beside 12:28:20. A mix-up of the two fields would be visible.
    cardOrder.saleDate = at(789'990'000);
    cardOrder.lines = {ZeltoOrderLine{water(), 3, std::nullopt}};
    // Three waters at 1'800 make 5'400, and the fixed discount of 100 leaves 5'300 to pay.
    cardOrder.discount = ZeltoDiscount::fixed(100);
    cardOrder.discountReason = QStringLiteral("Cliente frecuente");
    ZeltoSale card = sale(2, cardOrder, ZeltoPaymentPart{ZeltoTender::card, 0, 0, {}}, ZeltoPayment::Method::card, shift);
    card.cancellation = ZeltoSale::Cancellation{at(790'000'200), QStringLiteral("Error de captura")};
    state.sales = {cash, card};

    ZeltoOrder held;
    held.id = id(3);
    held.number = 3;
    // The id of a quick product is "quick-" followed by a UUID. The snapshot carries a negative
    // "quickLineId" beside it, and a build refuses a quick line whose id holds no UUID.
    ZeltoProduct quick{QStringLiteral("quick-6B1D2C3E-4F5A-4B6C-8D7E-9F0A1B2C3D4E"), QStringLiteral("Varios"), 2'500,
                       QString(), QString(), QString(), std::nullopt, 1'600, std::nullopt, {}};
    held.lines = {ZeltoOrderLine{quick, 1, std::nullopt}, ZeltoOrderLine{coffee(), 1, std::nullopt}};
    // Basis points again: 1'000 is 10 %. The held order's creation time stays unset, so that the
    // snapshot has to write null for it.
    held.discount = ZeltoDiscount::percentage(1'000);
    held.discountReason = QStringLiteral("Promoción");
    state.heldOrders = {held};

    // Order numbers run on without a clash: 1 and 2 are sold, 3 is held, 5 is the open order and 6
    // comes next. Number 4 stays free, and a later test uses it for an added sale.
    state.order.id = id(5);
    state.order.number = 5;
    state.order.createdAt = at(790'001'000);
    state.nextOrderNumber = 6;

    ZeltoShift closed;
    closed.id = shift;
    closed.openedAt = at(789'999'000);
    closed.openingCents = 50'000;
    closed.movements = {ZeltoCashMovement{id(901), ZeltoCashMovement::Kind::income, 10'000,
                                          QStringLiteral("Cambio extra"), at(789'999'500)}};
    // Computed only once the opening cash, the movements and state.sales are in place, since it
    // draws on all three: 50'000 + 10'000 + 24'800 = 84'800. The cancelled card sale adds nothing.
    // The count is then 300 short, 84'500, which the snapshot reports as a difference of -300.
    const int64_t expected = closed.expectedCash(state.sales);
    closed.closure = ZeltoShift::Closure{at(790'002'000), expected, expected - 300, QStringLiteral("Faltó cambio"), {}};
    state.closedShifts = {closed};

    // Only Bebidas is kept as a category of its own, with its own id and a described subcategory.
    // The snapshot must carry id(700) and id(701) through unchanged while it derives an id for
    // Servicios.
    ZeltoLocalCategory drinks{id(700), QStringLiteral("Bebidas"), QString(),
                              {ZeltoLocalCategory::Subcategory{id(701), QStringLiteral("Calientes"),
                                                               QStringLiteral("Café y té")}}};
    state.localCategories = std::vector<ZeltoLocalCategory>{drinks};
    return state;
}

// The snapshot of smallBusiness(), as the service reads it: keys sorted,
// "/" bare, dates with milliseconds, amounts rebuilt from the lines.
const std::string kSnapshot =
    R"j({"actor":{"id":"zelto-local-owner","name":"Ana Pérez","role":"admin"},"audit":[],"cashControls":{"00)j"
    R"j(000000-0000-4000-8000-000000000900":{"closed":{"countedCents":84500,"differenceCents":-300,"expected)j"
    R"j(Cents":84800,"note":"Faltó cambio","summary":{"cashCents":24800,"creditCardCents":0,"debitCardCents")j"
    R"j(:5300,"discountCents":0,"expectedCents":84800,"mixedOrdersCount":0,"onAccountCents":0,"ordersCount":)j"
    R"j(1,"refundsCents":0,"salesCents":24800,"storeCreditCents":0,"taxCents":3172,"transferCents":0}},"even)j"
    R"j(ts":[],"shiftId":"00000000-0000-4000-8000-000000000900","status":"closed"}},"catalogClassifications")j"
    R"j(:{"categories":[{"description":"","id":"00000000-0000-4000-8000-000000000700","name":"Bebidas"},{"de)j"
    R"j(scription":"","id":"3c2d8bb8-ee28-2c5a-c329-32edfc9470c9","name":"Servicios"}],"subcategories":[{"ca)j"
    R"j(tegoryId":"00000000-0000-4000-8000-000000000700","description":"Café y té","id":"00000000-0000-4000-)j"
    R"j(8000-000000000701","name":"Calientes"}]},"catalogOverrides":[{"barcode":"7501","category":"Bebidas",)j"
    R"j("costCents":1200,"description":"Taza 12 oz / grano","id":"cafe","image":"/macos-assets/2wI_w0x2M6484)j"
    R"j(U1XG0MLiPR_-6lDNfrqsUWqh_M3qIU.png","kind":"product","minStock":2,"name":"Café","packLengthCm":12.00)j"
    R"j(0000001,"packUnits":12,"priceCents":4500,"sku":"CAF-1","stock":0,"subcategory":"Calientes","tax":{"b)j"
    R"j(asisPoints":1600,"kind":"included"},"trackInventory":true,"unitWeightKg":0.25},{"barcode":"","catego)j"
    R"j(ry":"Servicios","costCents":0,"description":"","id":"corte","image":"/macos-assets/_waOF3IN-hDBDIZeJ)j"
    R"j(x2bliAEmd7ynJ_V6DjeXz_Q8MI.png","kind":"service","name":"Corte","priceCents":15000,"serviceMeta":{"c)j"
    R"j(ommissionPercent":12.5,"durationMinutes":30,"notesTemplate":"Corte clásico","requiresStaff":true},"s)j"
    R"j(ku":"SRV-1","stock":5,"subcategory":"","tax":{"basisPoints":1600,"kind":"included"},"trackInventory")j"
    R"j(:false},{"barcode":"7502","category":"","costCents":0,"description":"","id":"agua","image":"","kind")j"
    R"j(:"product","name":"Agua","priceCents":1800,"sku":"AGU-1","stock":0,"subcategory":"","tax":{"basisPoi)j"
    R"j(nts":0,"kind":"included"},"trackInventory":false}],"closedShifts":[{"closedAt":"2026-01-13T13:00:00.)j"
    R"j(000Z","countedCents":84500,"id":"00000000-0000-4000-8000-000000000900","movements":[{"amountCents":1)j"
    R"j(0000,"createdAt":"2026-01-13T12:18:20.000Z","id":"00000000-0000-4000-8000-000000000901","kind":"in",)j"
    R"j("reason":"Cambio extra"}],"openedAt":"2026-01-13T12:10:00.000Z","openingCents":50000,"scope":{"branc)j"
    R"j(hId":"zelto-local","branchName":"Local","registerId":"zelto-local-register","registerName":"Caja loc)j"
    R"j(al"}}],"currentOrder":{"createdAt":"2026-01-13T12:43:20.000Z","customer":{"address":"","creditBalanc)j"
    R"j(eCents":0,"creditEnabled":false,"creditLimitCents":0,"email":"","id":"public","name":"Público genera)j"
    R"j(l","phone":"","whatsapp":""},"discount":{"kind":"none"},"discountReason":"","id":"00000000-0000-4000)j"
    R"j(-8000-000000000005","lines":[],"note":"","number":5,"printReceipt":true,"quoteMode":false,"saleDate")j"
    R"j(:"","scope":{"branchId":"zelto-local","branchName":"Local","registerId":"zelto-local-register","regi)j"
    R"j(sterName":"Caja local"}},"currentShift":null,"customers":[{"address":"","creditBalanceCents":0,"cred)j"
    R"j(itEnabled":false,"creditLimitCents":0,"email":"","id":"public","name":"Público general","phone":"",")j"
    R"j(whatsapp":""},{"address":"","creditBalanceCents":0,"creditEnabled":false,"creditLimitCents":0,"email)j"
    R"j(":"ana@example.com","id":"c-1","name":"Ana","phone":"","whatsapp":""}],"discountApprovals":[],"heldO)j"
    R"j(rders":[{"createdAt":null,"customer":{"address":"","creditBalanceCents":0,"creditEnabled":false,"cre)j"
    R"j(ditLimitCents":0,"email":"","id":"public","name":"Público general","phone":"","whatsapp":""},"discou)j"
    R"j(nt":{"basisPoints":1000,"kind":"percent"},"discountReason":"Promoción","id":"00000000-0000-4000-8000)j"
    R"j(-000000000003","lines":[{"basePriceCents":2500,"product":{"barcode":"","category":"","costCents":0,")j"
    R"j(description":"","id":"quick-6B1D2C3E-4F5A-4B6C-8D7E-9F0A1B2C3D4E","image":"","kind":"product","name")j"
    R"j(:"Varios","priceCents":2500,"quickLineId":-159772492263450,"sku":"","stock":0,"subcategory":"","tax")j"
    R"j(:{"basisPoints":1600,"kind":"included"},"trackInventory":false},"quantity":1},{"basePriceCents":4500)j"
    R"j(,"product":{"barcode":"7501","category":"Bebidas","costCents":1200,"description":"Taza 12 oz / grano)j"
    R"j(","id":"cafe","image":"/macos-assets/2wI_w0x2M6484U1XG0MLiPR_-6lDNfrqsUWqh_M3qIU.png","kind":"produc)j"
    R"j(t","minStock":2,"name":"Café","packLengthCm":12.000000001,"packUnits":12,"priceCents":4500,"sku":"CA)j"
    R"j(F-1","stock":0,"subcategory":"Calientes","tax":{"basisPoints":1600,"kind":"included"},"trackInventor)j"
    R"j(y":true,"unitWeightKg":0.25},"quantity":1}],"note":"","number":3,"printReceipt":true,"quoteMode":fal)j"
    R"j(se,"saleDate":"","scope":{"branchId":"zelto-local","branchName":"Local","registerId":"zelto-local-re)j"
    R"j(gister","registerName":"Caja local"}}],"inventoryAdjustments":{"cafe":-3},"mode":"local","nextOrderN)j"
    R"j(umber":6,"nextQuoteNumber":1,"quotes":[],"revision":3,"sales":[{"changeCents":700,"createdAt":"2026-)j"
    R"j(01-13T12:26:41.500Z","id":"00000000-0000-4000-8000-000000000101","idempotencyKey":"local:00000000-00)j"
    R"j(00-4000-8000-000000000001","mode":"local","order":{"createdAt":"2026-01-13T12:26:40.000Z","customer")j"
    R"j(:{"address":"","creditBalanceCents":0,"creditEnabled":false,"creditLimitCents":0,"email":"ana@exampl)j"
    R"j(e.com","id":"c-1","name":"Ana","phone":"","whatsapp":""},"discount":{"kind":"none"},"discountReason")j"
    R"j(:"","id":"00000000-0000-4000-8000-000000000001","lines":[{"basePriceCents":4500,"product":{"barcode")j"
    R"j(:"7501","category":"Bebidas","costCents":1200,"description":"Taza 12 oz / grano","id":"cafe","image")j"
    R"j(:"/macos-assets/2wI_w0x2M6484U1XG0MLiPR_-6lDNfrqsUWqh_M3qIU.png","kind":"product","minStock":2,"name)j"
    R"j(":"Café","packLengthCm":12.000000001,"packUnits":12,"priceCents":4000,"sku":"CAF-1","stock":0,"subca)j"
    R"j(tegory":"Calientes","tax":{"basisPoints":1600,"kind":"included"},"trackInventory":true,"unitWeightKg)j"
    R"j(":0.25},"quantity":2},{"basePriceCents":15000,"product":{"barcode":"","category":"Servicios","costCe)j"
    R"j(nts":0,"description":"","id":"corte","image":"/macos-assets/_waOF3IN-hDBDIZeJx2bliAEmd7ynJ_V6DjeXz_Q)j"
    R"j(8MI.png","kind":"service","name":"Corte","priceCents":15000,"serviceMeta":{"commissionPercent":12.5,)j"
    R"j("durationMinutes":30,"notesTemplate":"Corte clásico","requiresStaff":true},"sku":"SRV-1","stock":5,")j"
    R"j(subcategory":"","tax":{"basisPoints":1600,"kind":"included"},"trackInventory":false},"quantity":1},{)j"
    R"j("basePriceCents":1800,"product":{"barcode":"7502","category":"","costCents":0,"description":"","id":)j"
    R"j("agua","image":"","kind":"product","name":"Agua","priceCents":1800,"sku":"AGU-1","stock":0,"subcateg)j"
    R"j(ory":"","tax":{"basisPoints":0,"kind":"included"},"trackInventory":false},"quantity":1}],"note":"Par)j"
    R"j(a llevar","number":1,"printReceipt":true,"quoteMode":false,"saleDate":"","scope":{"branchId":"zelto-)j"
    R"j(local","branchName":"Local","registerId":"zelto-local-register","registerName":"Caja local"}},"payme)j"
    R"j(nt":{"method":"cash","receivedCents":25500},"shiftId":"00000000-0000-4000-8000-000000000900","status)j"
    R"j(":"paid","totals":{"discountCents":0,"fiscal":{"pricingMode":"taxInclusive","roundingMode":"perLine")j"
    R"j(,"taxSummary":[{"amount":3172,"base":19828,"code":"included:1600","compound":false,"inclusive":true,)j"
    R"j("name":"Impuesto incluido","rate":0.16,"zoneCode":""},{"amount":0,"base":1800,"code":"included:0","c)j"
    R"j(ompound":false,"inclusive":true,"name":"Tasa cero","rate":0,"zoneCode":""}],"version":2},"grossCents)j"
    R"j(":24800,"lines":[{"discountCents":0,"grossCents":8000,"productId":"cafe","subtotalCents":6897,"taxCe)j"
    R"j(nts":1103,"taxLines":[{"amount":1103,"base":6897,"code":"included:1600","compound":false,"inclusive")j"
    R"j(:true,"name":"Impuesto incluido","rate":0.16,"zoneCode":""}],"totalCents":8000},{"discountCents":0,")j"
    R"j(grossCents":15000,"productId":"corte","subtotalCents":12931,"taxCents":2069,"taxLines":[{"amount":20)j"
    R"j(69,"base":12931,"code":"included:1600","compound":false,"inclusive":true,"name":"Impuesto incluido",)j"
    R"j("rate":0.16,"zoneCode":""}],"totalCents":15000},{"discountCents":0,"grossCents":1800,"productId":"ag)j"
    R"j(ua","subtotalCents":1800,"taxCents":0,"taxLines":[{"amount":0,"base":1800,"code":"included:0","compo)j"
    R"j(und":false,"inclusive":true,"name":"Tasa cero","rate":0,"zoneCode":""}],"totalCents":1800}],"subtota)j"
    R"j(lCents":21628,"taxCents":3172,"totalCents":24800,"units":4}},{"cancellationReason":"Error de captura)j"
    R"j(","cancelledAt":"2026-01-13T12:30:00.000Z","changeCents":0,"createdAt":"2026-01-13T12:26:42.500Z","i)j"
    R"j(d":"00000000-0000-4000-8000-000000000102","idempotencyKey":"local:00000000-0000-4000-8000-0000000000)j"
    R"j(02","mode":"local","order":{"createdAt":"2026-01-13T12:28:20.000Z","customer":{"address":"","creditB)j"
    R"j(alanceCents":0,"creditEnabled":false,"creditLimitCents":0,"email":"","id":"public","name":"Público g)j"
    R"j(eneral","phone":"","whatsapp":""},"discount":{"amountCents":100,"kind":"fixed"},"discountReason":"Cl)j"
    R"j(iente frecuente","id":"00000000-0000-4000-8000-000000000002","lines":[{"basePriceCents":1800,"produc)j"
    R"j(t":{"barcode":"7502","category":"","costCents":0,"description":"","id":"agua","image":"","kind":"pro)j"
    R"j(duct","name":"Agua","priceCents":1800,"sku":"AGU-1","stock":0,"subcategory":"","tax":{"basisPoints":)j"
    R"j(0,"kind":"included"},"trackInventory":false},"quantity":3}],"note":"","number":2,"printReceipt":true)j"
    R"j(,"quoteMode":false,"saleDate":"2026-01-13T09:40:00.000Z","scope":{"branchId":"zelto-local","branchNa)j"
    R"j(me":"Local","registerId":"zelto-local-register","registerName":"Caja local"}},"payment":{"method":"c)j"
    R"j(ard","operatorConfirmed":true},"shiftId":"00000000-0000-4000-8000-000000000900","status":"cancelled")j"
    R"j(,"totals":{"discountCents":100,"fiscal":{"pricingMode":"taxInclusive","roundingMode":"perLine","taxS)j"
    R"j(ummary":[{"amount":0,"base":5300,"code":"included:0","compound":false,"inclusive":true,"name":"Tasa )j"
    R"j(cero","rate":0,"zoneCode":""}],"version":2},"grossCents":5400,"lines":[{"discountCents":100,"grossCe)j"
    R"j(nts":5400,"productId":"agua","subtotalCents":5300,"taxCents":0,"taxLines":[{"amount":0,"base":5300,")j"
    R"j(code":"included:0","compound":false,"inclusive":true,"name":"Tasa cero","rate":0,"zoneCode":""}],"to)j"
    R"j(talCents":5300}],"subtotalCents":5300,"taxCents":0,"totalCents":5300,"units":3}}],"settings":{"allow)j"
    R"j(OutOfStock":false,"currency":"MXN","discounts":{"enabled":false},"locale":"es-MX","payments":{"card")j"
    R"j(:true,"cardProvider":"manual","cash":true,"cod":false,"credit":false,"transfer":true,"transferInstru)j"
    R"j(ctions":""},"receipt":{"businessName":"","footer":""}},"version":1})j";

// The snapshot as the wrapper holds it.
JsonValue snapshotOf(const ZeltoMacMigrationArchive& archive)
{
    // Parsed twice because the wrapper holds the snapshot as a JSON string and not as a nested
    // object: the outer parse yields text, the inner one the tree. The key must be present, as the
    // pointer from find() is used unchecked.
    return parseJson(parseJson(archive.bytes).find("originalSnapshot")->string());
}

// Runs a build for the sake of its error. Callers assert that the optional holds a value before
// they read the message, so a build that unexpectedly succeeds fails the test there and no empty
// optional is read.
std::optional<ZeltoError> refusal(const ZeltoDemoState& state, const FakeClock& clock)
{
    return ConnectedTest::thrown<ZeltoError>(
        [&] { ZeltoMacMigrationArchive::build(state, QStringLiteral("Ana"), clock); });
}

}  // namespace

// Three checks build on each other: two builds give equal bytes, the snapshot inside equals
// kSnapshot, and a wrapper written here by hand equals the whole archive. The last one pins key
// order, escaping and asset order, which a comparison of parsed JSON would let pass.
TEST(ZeltoMacMigrationArchiveTest, TheSameBusinessGivesTheSameBytes)
{
    const FakeClock clock;
    const ZeltoDemoState state = smallBusiness();
    const ZeltoMacMigrationArchive archive = ZeltoMacMigrationArchive::build(state, QStringLiteral("Ana Pérez"), clock);
    EXPECT_EQ(ZeltoMacMigrationArchive::build(state, QStringLiteral("Ana Pérez"), clock).bytes, archive.bytes);

    const std::string snapshot = parseJson(archive.bytes).find("originalSnapshot")->string();
    // Compared on its own before the whole wrapper, so that a difference in the snapshot is
    // reported as such and not only as unequal archives.
    EXPECT_EQ(snapshot, kSnapshot);

    // The wrapper: six keys in order, the snapshot and the backup as strings
    // with "/" unescaped, the assets by path.
    const QByteArray digestA = ZeltoMacMigrationArchive::digest(ZeltoSamplePictures::bytes("americano")).toUtf8();
    const QByteArray digestB = ZeltoMacMigrationArchive::digest(pictureWithMarks()).toUtf8();
    // Guards the fixture itself. Without both marks in the digest, the comparison below would no
    // longer show whether paths use the base64url alphabet instead of "+" and "/".
    EXPECT_TRUE(digestB.contains('-') && digestB.contains('_')) << digestB.constData();
    JsonValue::Array assets;
    for (const auto& [digest, bytes] : {std::pair(digestA, ZeltoSamplePictures::bytes("americano")),
                                        std::pair(digestB, pictureWithMarks())})
        assets.emplace_back(JsonValue::Object{{"base64", bytes.toBase64().toStdString()},
                                              {"mime", "image/png"},
                                              {"path", QByteArray("/macos-assets/" + digest + ".png").toStdString()},
                                              {"sha256", digest.toStdString()}});
    // The archive lists assets by path, not in the order products name them. Here "2wI…" already
    // sorts before "_waO…", but the sort keeps the expectation right if a picture and thus its
    // digest changes.
    std::sort(assets.begin(), assets.end(),
              [](const JsonValue& a, const JsonValue& b) { return a.find("path")->string() < b.find("path")->string(); });
    JsonStreamWriter expected;
    expected.beginObject();
    expected.key("assets");
    expected.value(JsonValue(std::move(assets)));
    expected.key("format");
    expected.string(std::string_view("quembino-zelto-migration"));
    // The backup inside names the photo the assets carry by its path.
    const QString photoPath = QStringLiteral("/macos-assets/") + QString::fromUtf8(digestB) + QStringLiteral(".png");
    // The callback receives each picture and returns what the backup should hold in its place.
    // Only the haircut's data URL is swapped for a path; the coffee's "americano" stays a name,
    // although its bytes travel among the assets too.
    const QByteArray embedded =
        ZeltoFreeBackup::encode(state, clock, [&](const QString&, const QString& image) {
            return image == haircut().image ? photoPath : image;
        });
    expected.key("nativeBackup");
    expected.string(embedded.toStdString());
    // "originPlatform" comes before "originalSnapshot" because keys sort by byte value: after the
    // shared "origin", "P" (0x50) is less than "a" (0x61). Sorting without regard to case would
    // swap them and change the bytes.
    expected.key("originPlatform");
    expected.string(std::string_view("macos"));
    expected.key("originalSnapshot");
    expected.string(snapshot);
    expected.key("version");
    expected.integer(1);
    expected.endObject();
    EXPECT_EQ(archive.bytes, expected.takeBytes());
    // The C++ literal stands for a backslash and a slash, the escaped form some JSON writers give
    // to "/". The next check rules out raw line breaks, so the wrapper is a single line.
    EXPECT_FALSE(archive.bytes.contains("\\/"));
    EXPECT_FALSE(archive.bytes.contains('\n'));

    // The nativeBackup member is not the text embedded in the wrapper: it is encoded without the
    // callback, so it still holds the photo itself and can be restored without the assets.
    EXPECT_EQ(archive.nativeBackup, ZeltoFreeBackup::encode(state, clock));
    EXPECT_EQ(archive.counts, (ZeltoMacMigrationArchive::Counts{1, 3, 2, 2, 1, 1, 2}));
    // Writing the counts to JSON and reading them back must give an equal value, so a field left
    // out of either direction shows here, unless its count is also the default.
    EXPECT_EQ(migrationCountsFromJson(toJson(archive.counts)), archive.counts);
}

// An absent category list and an empty one mean different things. Reset, the snapshot has no
// "catalogClassifications" key at all; empty, the key is there and its tree is filled from the
// products' own categories.
TEST(ZeltoMacMigrationArchiveTest, CategoriesTravelOnlyWhenTheBusinessKeepsThem)
{
    const FakeClock clock;
    ZeltoDemoState state = smallBusiness();
    state.localCategories.reset();
    EXPECT_FALSE(snapshotOf(ZeltoMacMigrationArchive::build(state, "Ana", clock)).contains("catalogClassifications"));
    state.localCategories = std::vector<ZeltoLocalCategory>{};
    const JsonValue snapshot = snapshotOf(ZeltoMacMigrationArchive::build(state, "Ana", clock));
    const JsonValue* tree = snapshot.find("catalogClassifications");
    // An assertion rather than an expectation, because the lines after it dereference the pointer.
    // Two categories come from three products, as the water names none.
    ASSERT_TRUE(tree);
    // Only the categories the products name: Bebidas (with Calientes) and
    // Servicios, under ids derived from their names.
    ASSERT_EQ(tree->find("categories")->array().size(), 2u);
    EXPECT_EQ(tree->find("categories")->array()[0].find("name")->string(), "Bebidas");
    EXPECT_EQ(tree->find("subcategories")->array().size(), 1u);
}

// Each case applies one change to a fresh smallBusiness() and states the message to expect, or
// none if the build must still go through. The messages are compared whole, since they tell the
// owner which field or product to mend.
TEST(ZeltoMacMigrationArchiveTest, RefusalsNameTheirCauseAndLeaveTheBusinessAlone)
{
    const FakeClock clock;
    // Returns a change for the table. The inner lambda keeps the pointer and not the text, which
    // is fine for string literals, as they last for the whole program. The values bracket the
    // limits: 99999999 passes and 100000000 does not, 0.1 passes and 1e-10 does not.
    const auto weight = [](const char* kg) {
        return [kg](ZeltoDemoState& s) { s.catalog[0].inventoryDetails->measurements->unitWeightKg = decimal(kg); };
    };
    // Works on the haircut, the one product with service metadata. Six decimals pass (12.345678)
    // and a seventh is refused (12.3456789), while 100.5 meets a different rule and so a different
    // message.
    const auto commission = [](const char* percent) {
        return [percent](ZeltoDemoState& s) {
            s.catalog[1].inventoryDetails->serviceMeta->commissionPercent = decimal(percent);
        };
    };
    // This text also answers a missing installation id and revision 0, not just an open shift, so
    // three cases share it.
    const QString shift = QStringLiteral("Cierra el turno de Zelto Ondravel antes de preparar la migración.");
    const QString weightLimit = QStringLiteral("Revisa el campo «Peso unitario (kg)» de «Café». El valor excede el rango o "
                                               "la precisión de Quembino. El negocio local se conserva.");
    const QString commissionLimit = QStringLiteral("Revisa el campo «Comisión del servicio» de «Corte». El valor excede el "
                                                   "rango o la precisión de Quembino. El negocio local se conserva.");
    const QString quick = QStringLiteral("El producto rápido perdió su identidad original.");
    // The local rules keep a sale to one tender and its stored totals to
    // those of its order, and refuse either fault before the builder sees it.
    const QString outOfScope = QStringLiteral("El historial contiene una venta fuera del alcance de Zelto Ondravel.");
    // An empty message means that the build must succeed. A std::function is needed because the
    // changes are lambdas of different types, some of them with captures.
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> change;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"0.1 kg", weight("0.1"), std::nullopt},
        {"99,999,999 kg", weight("99999999"), std::nullopt},
        {"1e-10 kg", weight("1e-10"), weightLimit},
        {"100,000,000 kg", weight("100000000"), weightLimit},
        {"12.345678 %", commission("12.345678"), std::nullopt},
        {"100 %", commission("100"), std::nullopt},
        {"12.3456789 %", commission("12.3456789"), commissionLimit},
        // The local rules refuse it first.
        {"100.5 %", commission("100.5"), QStringLiteral("La comisión del servicio debe estar entre 0% y 100%.")},
        {"no installation", [](ZeltoDemoState& s) { s.freeInstallationID.reset(); }, shift},
        {"revision 0", [](ZeltoDemoState& s) { s.revision = 0; }, shift},
        {"an open shift, before anything else",
         [&](ZeltoDemoState& s) {
             // Two faults at once: the open shift and a weight that would be refused by itself.
             // Expecting the shift's message fixes the order of the checks.
             s.activeShift = ZeltoShift{id(950), at(790'003'000), 0, {}, std::nullopt};
             weight("1e-10")(s);
         },
         shift},
        {"a quick product in the catalog",
         [](ZeltoDemoState& s) { s.catalog[2].id = QStringLiteral("quick-6b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e"); }, quick},
        {"a quick line without its UUID",
         [](ZeltoDemoState& s) { s.heldOrders[0].lines[0].product.id = QStringLiteral("quick-1"); }, quick},
        {"a sale paid in two parts",
         [](ZeltoDemoState& s) {
             // Splits the payment without disturbing its sums: 24'800 becomes 24'700 + 100,
             // received cash 25'500 becomes 25'400 + 100, and the change stays 700. The number of
             // parts and the mixed method are thus all that is left to refuse.
             ZeltoPayment& p = s.sales[0].payment;
             ZeltoPaymentPart half = p.parts[0];
             half.amountCents = half.receivedCents = 100;
             p.parts[0].amountCents -= 100;
             p.parts[0].receivedCents -= 100;
             p.parts.push_back(half);
             p.method = ZeltoPayment::Method::mixed;
         },
         outOfScope},
        {"totals without a line per order line", [](ZeltoDemoState& s) { s.sales[0].totals.lines.pop_back(); },
         outOfScope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = smallBusiness();
        c.change(state);
        // Copied after the change and not before it, so the comparison at the end of the loop
        // measures what the build did and not what the case did. It runs for accepted and refused
        // cases alike.
        const ZeltoDemoState before = state;
        if (c.message) {
            const std::optional<ZeltoError> error = refusal(state, clock);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), *c.message);
        } else {
            EXPECT_NO_THROW(ZeltoMacMigrationArchive::build(state, "Ana", clock));
        }
        EXPECT_EQ(state, before);
    }
}

// Finds the exact edge by measuring: the archive is built once with an empty operator name, the
// name is then filled with the bytes still missing, and one more character must tip the build into
// a refusal.
TEST(ZeltoMacMigrationArchiveTest, AWrapperOfTwentyFiveMebibytesIsTheLargest)
{
    const FakeClock clock;
    // Pictures bring the wrapper near the cap; the operator named on a
    // receipt, which only the backup inside carries, then moves it one byte
    // at a time.
    ZeltoDemoState state = smallBusiness();
    for (int i = 0; i < 4; ++i) {
        ZeltoProduct product = water();
        product.id = QStringLiteral("foto-%1").arg(i);
        // Base64 turns each picture of some 2,000,000 bytes into about 2.67 million characters.
        // Both the height and the filler byte depend on i, so the four digests differ; equal
        // pictures would travel as one asset and leave the archive much smaller.
        product.image = TestPictures::dataURL("png", TestPictures::pngHeaders(1, 20 + i) + QByteArray(2'000'000, char(i)));
        state.catalog.push_back(product);
    }
    // Set to empty text and not left absent, so that the base size already includes whatever the
    // field adds around its text. From here on each "x" adds a single byte: it is one byte in
    // UTF-8 and needs no escape in JSON.
    state.sales[1].receiptOperatorName = QString();
    const qsizetype base = ZeltoMacMigrationArchive::build(state, "Ana", clock).bytes.size();
    ASSERT_LT(base, ZeltoMacMigrationArchive::kMaxBytes);
    state.sales[1].receiptOperatorName = QString(ZeltoMacMigrationArchive::kMaxBytes - base, u'x');
    EXPECT_EQ(ZeltoMacMigrationArchive::build(state, "Ana", clock).bytes.size(), ZeltoMacMigrationArchive::kMaxBytes);
    state.sales[1].receiptOperatorName->append(u'x');
    const std::optional<ZeltoError> error = refusal(state, clock);
    ASSERT_TRUE(error);
    // Only the start is compared, because the rest of the message depends on the sizes; the test
    // of archives over the limit covers that part.
    EXPECT_TRUE(error->message().startsWith(
        QStringLiteral("El respaldo para migrar supera 25 MB. El negocio local se conserva. ")))
        << error->message().toStdString();
}

TEST(ZeltoMacMigrationArchiveTest, PicturesAreTheSamplesOrValidDataUrlsNeverPaths)
{
    const FakeClock clock;
    QTemporaryDir folder;
    const QString png = folder.filePath("foto.png");
    {
        // The inner scope closes the file, and so writes it out, before any build. It is a real
        // picture, so its refusal below comes from being named by a path and not from bad
        // contents.
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestPictures::encoded(TestPictures::picture(4, 4), "png"));
    }
    // A reader that opened this would block until a writer came.
    const QString fifo = folder.filePath("fifo.png");
    // A FIFO shows whether a path is opened at all: a blocking open for reading waits until some
    // process opens the other end for writing, so a build that tried would hang the test.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString photo = QStringLiteral("No se pudo preservar una foto del catálogo. Revisa la imagen antes de migrar.");

    struct Case {
        const char* name;
        QString image;
        bool passes;
    };
    std::vector<Case> cases;
    // Every sample name has to be accepted as it is written in the table; the refused list holds
    // the same kind of name with a capital, so the match is sensitive to case.
    for (const auto& sample : ZeltoSamplePictures::kAll)
        cases.push_back({sample.name, QString::fromLatin1(sample.name), true});
    const QList<std::pair<const char*, QString>> refused = {
        {"a data URL the gate rejects", TestPictures::dataURL("png", "not a picture")},
        {"a data URL naming a sample", QStringLiteral("data:image/png;base64,americano")},
        {"a system file", QStringLiteral("/etc/hostname")},
        {"a PNG in a folder", png},
        {"a relative path", QStringLiteral("../samples/agua.png")},
        {"a resource path", QStringLiteral(":/samples/agua.png")},
        {"a FIFO", fifo},
        {"a sample name in capitals", QStringLiteral("Americano")},
    };
    for (const auto& [name, image] : refused)
        cases.push_back({name, image, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = smallBusiness();
        // The water has no picture of its own, so the case's picture is the only thing that
        // changes. In the snapshot it is again the third product, which is why index 2 is read
        // back below.
        state.catalog[2].image = c.image;
        if (c.passes) {
            const JsonValue snapshot = snapshotOf(ZeltoMacMigrationArchive::build(state, "Ana", clock));
            const QString path = QString::fromStdString(snapshot.find("catalogOverrides")->array()[2].find("image")->string());
            EXPECT_EQ(path, QStringLiteral("/macos-assets/%1.png")
                                .arg(ZeltoMacMigrationArchive::digest(ZeltoSamplePictures::bytes(c.image))));
        } else {
            const std::optional<ZeltoError> error = refusal(state, clock);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), photo);
        }
    }
    // Had the build opened the FIFO to read it, it would still be waiting
    // for a writer; and no reader holds it open now.
    const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
}

namespace {

// A photo the gate takes, of `bytes` bytes.
QString photoOf(int seed, qsizetype bytes)
{
    // The header's length is taken off the filler, so header and filler together make `bytes`
    // decoded bytes, given that the header is as long for any height. `bytes` must be no less than
    // that length. The seed changes the height and the filler, so different seeds give different
    // photos and digests.
    return TestPictures::dataURL("png", TestPictures::pngHeaders(1, uint32_t(40 + seed))
                                            + QByteArray(bytes - TestPictures::pngHeaders(1, 1).size(), char(seed)));
}

// smallBusiness() with a photo on the coffee, wherever it is carried.
ZeltoDemoState withCoffeePhoto(const QString& photo)
{
    // The photo ends up in three places: the catalog, the coffee line of the cash sale and the
    // coffee line of the held order. The card sale holds only water and stays as it was. This is
    // what lets a test tell "once per photo" from "once per record".
    ZeltoDemoState state = smallBusiness();
    state.catalog[0].image = photo;
    const auto carry = [&](ZeltoOrder& order) {
        for (ZeltoOrderLine& line : order.lines)
            if (line.id() == QLatin1String("cafe"))
                line.product.image = photo;
    };
    for (ZeltoSale& sold : state.sales)
        carry(sold.order);
    for (ZeltoOrder& held : state.heldOrders)
        carry(held);
    return state;
}

// The business a restore of `archive` stores in a new free local file.
ZeltoDemoState restored(const QByteArray& archive, const FakeClock& clock)
{
    // The installation id handed to the restore is the one smallBusiness() uses, so a restored
    // state can be compared whole with its source. The loaded state is returned by value, because
    // the folder and the database in it are deleted when the function ends.
    QTemporaryDir folder;
    const ZeltoDemoRepository repository(folder.filePath(QStringLiteral("register.sqlite3")), true);
    ZeltoFreeBackup::restore(archive, repository, 0, [] { return QStringLiteral("inst-1"); }, clock);
    return *repository.load();
}

}  // namespace

// Follows one photo of three records out and back: once in the archive, once in the separate
// backup, and again in every record after a restore. The second half feeds the restore two altered
// wrappers, one with the photos inside its backup and one with an asset taken away.
TEST(ZeltoMacMigrationArchiveTest, EachPhotoTravelsOnceAndARestoreOfTheArchiveTakesItBack)
{
    const FakeClock clock;
    const QString photo = photoOf(1, 300'000);
    const ZeltoDemoState state = withCoffeePhoto(photo);
    const ZeltoMacMigrationArchive archive = ZeltoMacMigrationArchive::build(state, "Ana", clock);
    // A data URL is a prefix, a comma and the Base64 text. The archive stores only that text, so
    // the prefix is cut off before counting.
    const QByteArray base64 = photo.toLatin1().mid(photo.indexOf(u',') + 1);
    EXPECT_EQ(archive.bytes.count(base64), 1);
    // The backup copy kept on this computer holds it once too.
    EXPECT_EQ(archive.nativeBackup.count(photo.toLatin1()), 1);
    // The coffee's and the haircut's.
    EXPECT_EQ(archive.counts.assetCount, 2);

    // The restore keeps all but the revision: the source has 3, and the new local file starts at
    // 1.
    ZeltoDemoState expected = state;
    expected.revision = 1;
    EXPECT_EQ(restored(archive.bytes, clock), expected);

    // An archive of an earlier version, whose backup holds its photos
    // itself, restores as it did.
    JsonValue earlier = parseJson(archive.bytes);
    earlier.set("nativeBackup", JsonValue(archive.nativeBackup.toStdString()));
    EXPECT_EQ(restored(writeJsonBytes(earlier), clock), expected);

    // One that names a photo it does not carry is damaged.
    JsonValue damaged = parseJson(archive.bytes);
    JsonValue::Array assets = damaged.find("assets")->array();
    // Drops just the coffee's photo: 300,000 bytes are 400,000 characters in Base64, while the
    // haircut's picture is little more than PNG headers and stays far below 100,000. The backup
    // inside still names the path of the dropped asset.
    std::erase_if(assets, [](const JsonValue& asset) { return asset.find("base64")->string().size() > 100'000; });
    damaged.set("assets", JsonValue(std::move(assets)));
    EXPECT_EQ(ConnectedTest::thrown<ZeltoFreeBackup::Error>([&] { restored(writeJsonBytes(damaged), clock); })
                  ->description(),
              QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel."));
}

// A watched build tells how many of the business's photos are ready, each
// once however many records carry it, one that only a sold line carries
// included; asked to stop before a photo, it makes no other and gives up.
TEST(ZeltoMacMigrationArchiveTest, AWatchedBuildCountsItsPhotosAndStopsBeforeTheNext)
{
    const FakeClock clock;
    ZeltoDemoState state = withCoffeePhoto(photoOf(1, 300'000));
    // From now on the sold coffee has a photo that no catalog product carries. With the coffee's
    // catalog photo and the haircut's, that makes the three photos counted below.
    state.sales[1].order.lines[0].product.image = photoOf(2, 1'000);
    using Counts = std::vector<std::pair<int64_t, int64_t>>;
    Counts counts;
    ZeltoMacMigrationArchive::Watch watch;
    watch.photos = [&](int64_t done, int64_t total) { counts.emplace_back(done, total); };
    // Watching must not alter the result, so the bytes are compared with those of an unwatched
    // build.
    EXPECT_EQ(ZeltoMacMigrationArchive::build(state, "Ana", clock, watch).bytes,
              ZeltoMacMigrationArchive::build(state, "Ana", clock).bytes);
    // Four reports for three photos: the first comes before any work, with 0 done, and already
    // gives the total.
    EXPECT_EQ(counts, (Counts{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    for (int64_t ready = 0; ready < 3; ++ready) {
        SCOPED_TRACE(ready);
        counts.clear();
        int64_t asked = 0;
        // Asked once before each photo. For ready = 1, the first question finds 0 done and goes
        // on; the second finds 1 done and stops, so asked is 2, or ready + 1. Reading
        // counts.back() requires that the 0-done report arrives before the first question, as the
        // vector has just been cleared.
        watch.stopped = [&] {
            ++asked;
            return counts.back().first == ready;
        };
        EXPECT_THROW(ZeltoMacMigrationArchive::build(state, "Ana", clock, watch), ZeltoCancelled);
        EXPECT_EQ(asked, ready + 1);
        EXPECT_EQ(counts.back(), std::pair(ready, int64_t(3)));
    }
}

// A refusal over the limit says what takes the room, the heaviest photos
// by product, and what would make it fit, or that nothing will.
TEST(ZeltoMacMigrationArchiveTest, AnArchiveOverTheLimitSaysWhatTakesTheRoomAndWhatWouldMakeItFit)
{
    const FakeClock clock;
    // The figures follow from the sizes. The ten photos sum to 19,994,500 bytes, or about
    // 26,659,000 in Base64, and divided by 1,048,576 that is 25.4. The haircut's adds next to
    // nothing but is the eleventh. Each of the heaviest is about 2.54, shown as 2.5.
    const QString refused = QStringLiteral(
        "El respaldo para migrar supera 25 MB. El negocio local se conserva. Las ventas, los cierres de caja y los "
        "demás registros ocupan 0.0 MB del respaldo y sus 11 fotos de productos 25.4 MB, y el respaldo admite hasta "
        "25 MB. Las fotos más pesadas son las de «Foto 9» (2.5 MB), «Foto 8» (2.5 MB) y «Foto 7» (2.5 MB).");
    // Ten photos of about 2,000,000 bytes that no decoder reads, so that they
    // travel as they are, the later ones heavier; with the haircut's, 11
    // photos, 25.4 MiB as Base64.
    ZeltoDemoState state = smallBusiness();
    for (int i = 0; i < 10; ++i) {
        ZeltoProduct product = water();
        product.id = QStringLiteral("foto-%1").arg(i);
        product.name = QStringLiteral("Foto %1").arg(i);
        // Steps of 100 bytes settle which photos are heaviest without changing the figure shown,
        // so the message must rank 9, 8 and 7 by their real sizes and not by the rounded ones.
        product.image = photoOf(i, 1'999'000 + i * 100);
        state.catalog.push_back(product);
    }
    const auto base64Bytes = [](const QString& image) { return image.size() - image.indexOf(u',') - 1; };

    // Inventario alone holds them: taking off as much as the refusal says
    // makes the archive fit.
    const std::optional<ZeltoError> catalogOnly = refusal(state, clock);
    ASSERT_TRUE(catalogOnly);
    // Captures the amount the refusal asks for, so that the test can follow the advice literally
    // instead of fixing the number here.
    static const QRegularExpression least(QStringLiteral(
        "^ Quita de Inventario fotos que no tenga ninguna venta ni orden y que sumen al menos ([0-9]+\\.[0-9]) MB, y "
        "vuelve a preparar la migración\\.$"));
    ASSERT_TRUE(catalogOnly->message().startsWith(refused)) << catalogOnly->message().toStdString();
    const QRegularExpressionMatch said = least.match(catalogOnly->message().mid(refused.size()));
    ASSERT_TRUE(said.hasMatch()) << catalogOnly->message().toStdString();
    ZeltoDemoState lighter = state;
    double removed = 0;
    // Photos go only while their sum is below the amount named, so the test takes off no more of
    // them than the message asks for. No sale or order carries these products, so removing a
    // picture from the catalog really frees its room.
    for (ZeltoProduct& product : lighter.catalog)
        if (removed < said.captured(1).toDouble() && product.id.startsWith(QLatin1String("foto-"))) {
            removed += double(base64Bytes(*product.image)) / (1024 * 1024);
            product.image.reset();
        }
    EXPECT_NO_THROW(ZeltoMacMigrationArchive::build(lighter, "Ana", clock));

    // Kept by a held order instead: the order can go, so the refusal does
    // not say that nothing will make it fit.
    ZeltoOrder waiting;
    waiting.id = id(50);
    // Takes number 7, above the open order's 5 and the next free 6. The copy's next number then
    // moves to 8, so that the added order keeps the numbering consistent.
    waiting.number = state.nextOrderNumber + 1;
    waiting.createdAt = at(790'000'200);
    for (const ZeltoProduct& product : state.catalog)
        if (product.id.startsWith(QLatin1String("foto-")))
            waiting.lines.push_back(ZeltoOrderLine{product, 1, std::nullopt});
    // A copy, so that the held order does not carry over into the case of the sale further down,
    // which changes state itself.
    ZeltoDemoState held = state;
    held.nextOrderNumber = waiting.number + 1;
    held.heldOrders.push_back(waiting);
    const std::optional<ZeltoError> heldRefusal = refusal(held, clock);
    ASSERT_TRUE(heldRefusal);
    // The two phrases tell the cases apart: "ningún cambio" belongs to the answer that nothing
    // helps, while a held order calls for saying that removing photos from the catalog is not
    // enough.
    EXPECT_FALSE(heldRefusal->message().contains(QStringLiteral("ningún cambio"))) << heldRefusal->message().toStdString();
    EXPECT_TRUE(heldRefusal->message().contains(QStringLiteral("quitar fotos de Inventario no basta")))
        << heldRefusal->message().toStdString();

    // The same photos kept by a sale: nothing will make it fit, and the
    // refusal says so.
    ZeltoOrder order;
    // Uses the id and number that smallBusiness() leaves free, and sale(3, …) gives the sale
    // id(103), beside the 101 and 102 already present.
    order.id = id(4);
    order.number = 4;
    order.createdAt = at(790'000'300);
    for (const ZeltoProduct& product : state.catalog)
        if (product.id.startsWith(QLatin1String("foto-")))
            order.lines.push_back(ZeltoOrderLine{product, 1, std::nullopt});
    state.sales.push_back(sale(3, order, ZeltoPaymentPart{ZeltoTender::card, 0, 0, {}}, ZeltoPayment::Method::card,
                               state.closedShifts[0].id));
    const std::optional<ZeltoError> sold = refusal(state, clock);
    ASSERT_TRUE(sold);
    EXPECT_EQ(sold->message(),
              refused
                  + QStringLiteral(" Las ventas y los cierres viajan completos, con la foto que tenía cada producto "
                                   "vendido, así que ningún cambio en el negocio local hará que quepa: sigue en este "
                                   "equipo como está y puedes seguir vendiendo en él."));
    // Tries the obvious remedy: even with every catalog picture gone, the sale still carries its
    // ten photos, so the refusal must stand.
    for (ZeltoProduct& product : state.catalog)
        product.image.reset();
    EXPECT_TRUE(refusal(state, clock));
}

namespace {

// Starts at 1'000'000, away from the small ids used elsewhere, and bareBusiness() divides the
// range: shifts from 0, movements from 1'000 in blocks of 100 per shift, orders from 100'000,
// sales from 200'000. Ids stay unique while a shift has at most 100 movements and the blocks do
// not reach the orders.
QUuid bareId(int n)
{
    return id(1'000'000 + n);
}

// A business of the barest records the archive carries, `sales` of them
// of `lines` lines: one-letter names, no codes, services without tax, a
// card and no reference, closures of movements without a reason.
ZeltoDemoState bareBusiness(int sales, int lines, int products, int customers, int shifts, int movements)
{
    // Builds in dependency order: catalog and customers, shifts without a closure, then sales that
    // point at the first shift, and the closures last. Short fields are the point, since the
    // smallest real records are the hardest test for an estimate that must not exceed the archive.
    const FakeClock clock;
    ZeltoDemoState state = ZeltoFreeWorkspace::empty(QStringLiteral("inst-1"), clock);
    state.revision = 1;
    ZeltoProduct service{QStringLiteral("a"), QStringLiteral("A"), 0,      QString(), QString(),
                         QString(),           std::nullopt,        0,      std::nullopt, {}};
    ZeltoProductInventoryDetails details;
    details.taxExempt = true;
    details.kind = ZeltoInventoryProductKind::service;
    service.inventoryDetails = details;
    for (int i = 0; i < products; ++i) {
        ZeltoProduct listed = service;
        listed.id = QString::number(i);
        state.catalog.push_back(listed);
    }
    for (int i = 0; i < customers; ++i)
        state.customers.push_back(ZeltoCustomer{QString::number(i), QStringLiteral("B"), {}, {}, {}, {}});
    // Each sale refers to bareId(0), so any sales bring at least one shift with them, even when
    // shifts is 0. With neither sales nor shifts asked for, none is made.
    for (int s = 0; s < std::max(shifts, sales > 0 ? 1 : 0); ++s) {
        ZeltoShift shift;
        shift.id = bareId(s);
        shift.openedAt = at(790'000'000);
        for (int m = 0; m < movements; ++m)
            shift.movements.push_back(ZeltoCashMovement{bareId(1'000 + s * 100 + m), ZeltoCashMovement::Kind::income,
                                                        1, QString(), at(790'000'001)});
        state.closedShifts.push_back(shift);
    }
    for (int i = 0; i < sales; ++i) {
        ZeltoOrder order;
        order.id = bareId(100'000 + i);
        order.number = i + 1;
        order.createdAt = at(790'000'010.0 + i);
        for (int l = 0; l < lines; ++l) {
            ZeltoProduct sold = service;
            sold.id = QString::number(l);
            order.lines.push_back(ZeltoOrderLine{sold, 1, std::nullopt});
        }
        ZeltoSale bare;
        bare.id = bareId(200'000 + i);
        bare.order = order;
        bare.totals = ZeltoTotals(order);
        // The amount may be 0 because the service costs nothing: the totals computed above are 0
        // as well, and a build refuses a payment or totals that stray from the order.
        bare.payment = ZeltoPayment{ZeltoPayment::Method::card, {{ZeltoTender::card, 0, 0, QString()}}};
        bare.shiftID = bareId(0);
        bare.createdAt = at(790'000'020.0 + i);
        state.sales.push_back(bare);
    }
    // Sales take the order numbers from 1 up, so 1'000 sales leave 1'001 for the open order and
    // 1'002 as the next.
    state.order.number = sales + 1;
    state.nextOrderNumber = sales + 2;
    // A second pass, since the expected cash depends on the sales added in between. Counting just
    // the expected amount gives closures without a difference and needs no note.
    for (ZeltoShift& shift : state.closedShifts) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure = ZeltoShift::Closure{at(790'100'000), expected, expected, QString(), std::nullopt};
    }
    return state;
}

}  // namespace

// What a move would carry, told without building the archive: the walk-in
// customer left out, each photo once, and a least that is never more than
// the archive (so that "it cannot fit" is always true) and not far under it.
TEST(ZeltoMacMigrationArchiveTest, AnEstimateCountsTheBusinessAndNeverPassesItsArchive)
{
    const FakeClock clock;
    // The coffee photo replaces the sample and sits in three records, so with the haircut's the
    // estimate must count 2 photos and not 4. Of the two customers only Ana counts.
    const ZeltoDemoState small = withCoffeePhoto(photoOf(1, 300'000));
    const ZeltoMacMigrationEstimate counted = ZeltoMacMigrationEstimate::of(small);
    EXPECT_EQ(counted.productCount, 3);
    EXPECT_EQ(counted.customerCount, 1);
    EXPECT_EQ(counted.saleCount, 2);
    EXPECT_EQ(counted.closedShiftCount, 1);
    EXPECT_EQ(counted.photoCount, 2);

    ZeltoDemoState large = largeFreeLocalBusiness(clock, QStringLiteral("inst-1"));
    // The full business holds 10,000 sales and would be refused for its size, as the last test
    // shows. This test needs an archive that can be built, to hold the estimate against.
    keepFirstSales(large, 2'000);
    ZeltoDemoState longTexts = bareBusiness(200, 2, 50, 50, 3, 5);
    for (ZeltoSale& each : longTexts.sales) {
        each.order.notes = QString(200, u'n');
        each.receiptFooter = QString(500, u'f');
    }
    // An order without a date writes null, which is shorter than a date. An estimate that assumed
    // a date for each sale would come out above the real archive here.
    ZeltoDemoState undated = bareBusiness(1'000, 1, 0, 0, 1, 0);
    for (ZeltoSale& each : undated.sales)
        each.order.createdAt.reset();
    struct Case {
        const char* name;
        ZeltoDemoState state;
    };
    const Case cases[] = {
        {"one record of each kind", smallBusiness()},
        {"a year of a shop's sales", large},
        {"the barest sales", bareBusiness(1'000, 1, 0, 0, 1, 0)},
        {"the barest sales, their orders undated", undated},
        {"the barest sales of many lines", bareBusiness(300, 8, 0, 0, 1, 0)},
        {"a catalog and customers, no sales", bareBusiness(0, 0, 2'000, 2'000, 0, 0)},
        {"closures of many movements", bareBusiness(0, 0, 0, 0, 100, 20)},
        {"long notes and tickets", longTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoMacMigrationEstimate estimate = ZeltoMacMigrationEstimate::of(c.state);
        // The bytes of records alone, without those of photos, so the sum can only be a lower
        // bound for an archive that carries pictures.
        const int64_t least = estimate.historyBytes + estimate.otherBytes;
        const int64_t archive = ZeltoMacMigrationArchive::build(c.state, "Ana", clock).bytes.size();
        // The two bounds have different jobs. The upper one keeps the early refusal true, because
        // a business is told that it cannot fit on the strength of this figure. The lower one
        // keeps the estimate useful: a least of 0 would also never exceed the archive.
        EXPECT_LE(least, archive);
        EXPECT_GE(least, archive / 2);
    }
}

// A business whose sales and closures alone pass the limit is refused at
// once, before a photo is made, saying what takes the room and that
// nothing will make it fit; one whose records fit but the photos do not is
// measured whole.
TEST(ZeltoMacMigrationArchiveTest, ABusinessThatCannotFitIsRefusedBeforeItsPhotos)
{
    const FakeClock clock;
    ZeltoDemoState year = largeFreeLocalBusiness(clock, QStringLiteral("inst-1"));
    // One large camera photo is added so that there is work to skip; without any photo, a count of
    // zero reports would prove nothing.
    year.catalog[0].image = TestPictures::dataURL("jpeg", TestPictures::cameraPhoto(1));
    const ZeltoMacMigrationEstimate estimate = ZeltoMacMigrationEstimate::of(year);
    EXPECT_EQ(estimate.customerCount, 499);
    EXPECT_EQ(estimate.saleCount, 10'000);
    EXPECT_EQ(estimate.photoCount, 1);
    int64_t photosTold = 0;
    ZeltoMacMigrationArchive::Watch watch;
    // Counts the calls and ignores the numbers. A build that gets as far as its photos reports 0
    // done before making the first, so a count of 0 means that it was refused earlier still.
    watch.photos = [&](int64_t, int64_t) { ++photosTold; };
    const ZeltoDemoState before = year;
    const std::optional<ZeltoError> refused = ConnectedTest::thrown<ZeltoError>(
        [&] { ZeltoMacMigrationArchive::build(year, QStringLiteral("Ana"), clock, watch); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(photosTold, 0);
    EXPECT_EQ(year, before);
    // The counts are fixed and written with a thousands separator, while the size is captured, as
    // it depends on how the estimate adds up its records.
    static const QRegularExpression told(QStringLiteral(
        "^El respaldo para migrar supera 25 MB\\. El negocio local se conserva\\. Sus 10,000 ventas y 60 cierres de "
        "caja ocupan al menos ([0-9]+\\.[0-9]) MB del respaldo, que admite hasta 25 MB\\. Las ventas y los cierres "
        "viajan completos, así que ningún cambio en el negocio local hará que quepa: sigue en este equipo como está y "
        "puedes seguir vendiendo en él\\.$"));
    const QRegularExpressionMatch match = told.match(refused->message());
    ASSERT_TRUE(match.hasMatch()) << refused->message().toStdString();
    // The figure shown has to be above the limit after rounding as well; "at least 25.0 MB"
    // against a limit of 25 MB would not explain the refusal.
    EXPECT_GT(match.captured(1).toDouble(), 25.0);
    // The estimate gives the same text by itself, so the refusal can be told from the estimate
    // without starting a build, and the two wordings must stay equal.
    EXPECT_EQ(estimate.refusal(), refused->message());
}
