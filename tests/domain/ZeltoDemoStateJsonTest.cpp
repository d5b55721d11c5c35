/*
 * Checks how a whole business document travels between its C++ form and JSON text. Some tests
 * start from C++ states, encode them and expect decoding to give back equal states and equal
 * bytes. Others start from a hand-written fixture: they decode it and check its fields, or edit
 * its parsed tree or its compact text to see which forms are read and which are refused. The
 * tables of refusals compare the full message, which as a rule names the path of the offending
 * value or says that the content is not JSON.
 */
#include <functional>

#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/LargeBusiness.h"

namespace {

// A document as an earlier version, or another program, may have written it:
// lower-case UUIDs, a fractional date, JSON nulls for absent optional fields,
// a key this version does not know, and none of the later optional fields.
constexpr const char* kFixture = R"({
  "version": 1,
  "revision": 7,
  "someFutureKey": {"kept": [1, 2, 3]},
  "catalog": [
    {"id": "americano", "name": "Café americano", "priceCents": 4900, "category": "Bebidas",
     "sku": "DEMO-001", "barcode": "7501000000001", "image": "americano", "taxBasisPoints": 1600, "stock": 40},
    {"id": "corte", "name": "Corte de cabello", "priceCents": 25000, "category": "Servicios", "sku": "",
     "barcode": "", "image": null, "taxBasisPoints": 0,
     "inventoryDetails": {"kind": "service", "costCents": 0, "subcategory": "Cabello", "description": "",
       "taxExempt": true, "untrackedStock": null,
       "measurements": {"unitLengthCm": 12.50, "packUnits": 6},
       "serviceMeta": {"durationMinutes": 45, "requiresStaff": true, "commissionPercent": 1.25e1,
                       "notesTemplate": "Estilista:"}}}
  ],
  "customers": [
    {"id": "public", "name": "Público general"},
    {"id": "customer-rosa", "name": "Rosa Almaraz", "email": "rosa@example.com", "phone": null}
  ],
  "order": {
    "id": "6f1c2b9e-8a4d-4f5e-9b7a-1c2d3e4f5a6b", "number": 428, "createdAt": 794000000.123456,
    "customer": {"id": "public", "name": "Público general"},
    "lines": [
      {"product": {"id": "americano", "name": "Café americano", "priceCents": 4900, "category": "Bebidas",
                   "sku": "DEMO-001", "barcode": "7501000000001", "image": "americano",
                   "taxBasisPoints": 1600, "stock": 40},
       "quantity": 2},
      {"product": {"id": "corte", "name": "Corte de cabello", "priceCents": 25000, "category": "Servicios",
                   "sku": "", "barcode": "", "taxBasisPoints": 0},
       "quantity": 1, "priceOverrideCents": 0}
    ],
    "discount": {"fixed": {"_0": 500}},
    "notes": "Sin azúcar",
    "saleDate": null
  },
  "nextOrderNumber": 429,
  "heldOrders": [],
  "sales": [
    {"id": "0a0b0c0d-0e0f-4a1b-8c2d-3e4f5a6b7c8d",
     "order": {"id": "11111111-2222-4333-8444-555555555555", "number": 427,
               "customer": {"id": "public", "name": "Público general"},
               "lines": [], "discount": {"percentage": {"basisPoints": 1000}}, "notes": ""},
     "totals": {"lines": []},
     "payment": {"method": "mixed", "parts": [
        {"tender": "cash", "amountCents": 0, "receivedCents": 0, "reference": ""},
        {"tender": "transfer", "amountCents": 0, "receivedCents": 0, "reference": "SPEI 42"}]},
     "shiftID": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",
     "createdAt": 793999999.5,
     "stockDebits": {"americano": 2},
     "cancellation": {"date": 794000001, "reason": "Captura duplicada"}},
    {"id": "0A0B0C0D-0E0F-4A1B-8C2D-3E4F5A6B7C8E",
     "order": {"id": "11111111-2222-4333-8444-555555555556", "number": 426,
               "customer": {"id": "public", "name": "Público general"},
               "lines": [], "discount": {"none": {}}, "notes": ""},
     "totals": {"lines": []},
     "payment": {"method": "cash", "parts": [{"tender": "cash", "amountCents": 0, "receivedCents": 0,
                                              "reference": ""}]},
     "shiftID": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",
     "createdAt": 793999000,
     "receiptUsesLegacyTaxTotals": true}
  ],
  "activeShift": {"id": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "openedAt": 793990000, "openingCents": 50000,
                  "movements": [{"id": "12345678-9abc-4def-8123-456789abcdef", "kind": "expense",
                                 "amountCents": 500, "reason": "Hielo", "date": 793995000.25}]},
  "closedShifts": [
    {"id": "99999999-8888-4777-8666-555555555555", "openedAt": 793900000, "openingCents": 0, "movements": [],
     "closure": {"date": 793950000, "expectedCents": 62500, "countedCents": 62000, "notes": "",
                 "denominations": [{"denominationCents": 50000, "quantity": 1},
                                   {"denominationCents": 500, "quantity": 24}]}}
  ],
  "localOperationPreferences": {"allowOutOfStock": false, "cashEnabled": true, "cardEnabled": false,
    "transferEnabled": true, "transferInstructions": "CLABE 012180001234567890", "receiptBusinessName": "",
    "receiptFooter": "Gracias por su compra", "demoQuoteValidityDays": null,
    "demoDiscountPolicy": {"enabled": true, "requireReason": false, "minutes": 30, "maximum": 4000,
                           "limits": {"admin": 4000, "ventas": 250}}},
  "demoOperatorRole": "ventas",
  "nextDemoQuoteNumber": null
})";

// The fixture with its spaces and line breaks as written. Tests that replace a piece of the text
// go through fixtureWith, which compacts it first.
QByteArray fixture()
{
    return QByteArray(kFixture);
}

// Throws on text that does not parse, so a mistyped literal cannot pass for a value.
ZeltoDecimal decimalDemoStateJson(const char* text)
{
    return ZeltoDecimal::parse(text).value();
}

std::string written(const JsonValue& json)
{
    return writeJson(json);
}

// One record read on its own, the way the document reader reads it.
template <class T>
T read(const std::string& json)
{
    // The record is the root of its own text here, so its path starts empty. The value is
    // default-built and readJson fills it in place; finish() comes after the root has been read.
    JsonStreamReader reader(json);
    T value;
    readJson(reader.root(), ZeltoJsonPath(), value);
    reader.finish();
    return value;
}

// A document with every optional field present, to check that nothing is
// lost on the way through the JSON text.
ZeltoDemoState everythingFilled()
{
    // Starts from the seed and sets by hand the optional fields the seed leaves out. Identities
    // come from createUuid, so two calls give different states: compare a result only with
    // something derived from the same call.
    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    state.revision = 12;

    // The fourth catalog product becomes a service: it gets inventory details and loses its stock.
    // The negative untracked stock, and the line break, quotes and ñ in the description, show
    // whether a sign or an escape gets lost on the way.
    ZeltoProduct& service = state.catalog[3];
    ZeltoProductInventoryDetails details;
    details.kind = ZeltoInventoryProductKind::service;
    details.costCents = 4'200;
    details.subcategory = QStringLiteral("Tortas");
    details.description = QStringLiteral("Pan artesanal\ncon \"comillas\" y ñ");
    details.taxExempt = true;
    details.untrackedStock = -3;
    details.minimumStock = 2;
    details.reorderPoint = 4;
    // Nine decimals and a whole count. They mix fractions, whole numbers and an exponent, so 1e-6
    // has to come back equal in whatever form the writer gives it.
    details.measurements = ZeltoLocalProductMeasurements{decimalDemoStateJson("12.5"), decimalDemoStateJson("0.001"), decimalDemoStateJson("3"),
                                                         decimalDemoStateJson("0.25"), decimalDemoStateJson("1e-6"), decimalDemoStateJson("40"),
                                                         decimalDemoStateJson("30.75"), decimalDemoStateJson("20"), decimalDemoStateJson("5.5"), 12};
    details.serviceMeta = ZeltoLocalProductServiceMetadata{30, true, decimalDemoStateJson("12.5"), QStringLiteral("Nota: ")};
    service.inventoryDetails = details;
    service.stock.reset();
    service.image = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");

    state.customers[1].phone = QStringLiteral("+52 55 1234 5678");
    state.customers[1].whatsapp = QStringLiteral("5512345678");
    state.customers[1].address = QStringLiteral("Av. Juárez 10, CDMX");

    // A copy of the current order with its own identity and number. It has to be complete before
    // the sale, the approval and the quote below, because they copy from it; a field set later
    // would be missing there.
    ZeltoOrder held = state.order;
    held.id = QUuid::createUuid();
    held.number = 427;
    held.customer = state.customers[1];
    held.discount = ZeltoDiscount::percentage(1'250);
    held.discountReason = QStringLiteral("Cliente frecuente");
    // Doubles near 793 million are about a ten-millionth apart, so one millionth still makes a
    // different moment and has to survive the text.
    held.saleDate = ZeltoDate{793'000'000.000001};
    held.notes = QStringLiteral("🎂 cumpleaños");
    // False here and the override of 0 below are values in optional fields. A writer that dropped
    // them like absent fields would make them read back as no value, and the states would no
    // longer be equal.
    held.demoQuoteMode = false;
    held.lines[0].priceOverrideCents = 0;
    state.heldOrders.push_back(held);

    ZeltoSale sale;
    sale.id = QUuid::createUuid();
    sale.order = held;
    sale.totals = ZeltoTotals(held);
    sale.payment = ZeltoPayment{ZeltoPayment::Method::mixed,
                                {ZeltoPaymentPart{ZeltoTender::cash, 100, 500, QString()},
                                 ZeltoPaymentPart{ZeltoTender::transfer, 200, 200, QStringLiteral("SPEI-0001")}}};
    sale.shiftID = state.activeShift->id;
    // These are more decimals than a double holds at this size. The literal is rounded to the
    // nearest double, and the written text has to lead back to that same double.
    sale.createdAt = ZeltoDate{794'000'000.987654321};
    sale.businessName = QStringLiteral("Café Lupita");
    sale.receiptBusinessName = QStringLiteral("Cafetería Lupita");
    sale.receiptFooter = QStringLiteral("Gracias");
    sale.receiptOperatorName = QStringLiteral("Mateo Quiroga");
    sale.receiptBranchName = QStringLiteral("Centro");
    sale.receiptRegisterName = QStringLiteral("Caja 1");
    sale.receiptUsesLegacyTaxTotals = false;
    sale.stockDebits = std::map<QString, int64_t>{{QStringLiteral("americano"), 2}, {QStringLiteral("latte"), 1}};
    sale.cancellation = ZeltoSale::Cancellation{ZeltoDate{794'000'100}, QStringLiteral("Error")};
    state.sales.push_back(sale);

    state.activeShift->movements.push_back(ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::income,
                                                             1'000, QStringLiteral("Fondo"), ZeltoDate{794'000'050}});
    ZeltoShift closed;
    closed.id = QUuid::createUuid();
    closed.openedAt = ZeltoDate{793'000'000};
    closed.openingCents = 10'000;
    closed.closure = ZeltoShift::Closure{ZeltoDate{793'100'000}, 10'000, 9'950, QStringLiteral("Faltó cambio"),
                                         std::vector<ZeltoCashDenomination>{{5'000, 1}, {50, 99}}};
    state.closedShifts.push_back(closed);

    // Two movements, one out and one in, with stocks that fit them: 35 - 3 = 32 and 30 + 10 = 40.
    // The first leaves its last field empty and the second sets it to 1250, so both states of that
    // field are written.
    ZeltoInventoryMovementInput input{QUuid::createUuid(), QStringLiteral("latte"), ZeltoInventoryDirection::outgoing,
                                      3, QStringLiteral("Merma"), std::nullopt};
    state.inventoryMovements = std::vector<ZeltoInventoryMovement>{
        {input, QStringLiteral("Latte"), 35, 32, ZeltoDate{794'000'200.5}},
        {{QUuid::createUuid(), QStringLiteral("agua"), ZeltoInventoryDirection::incoming, 10, QStringLiteral("Compra"),
          1'250},
         QStringLiteral("Agua mineral"),
         30,
         40,
         ZeltoDate{794'000'300}}};
    state.freeInstallationID = QStringLiteral("installation-7F3A");

    ZeltoLocalOperationPreferences preferences;
    preferences.allowOutOfStock = true;
    preferences.transferEnabled = false;
    preferences.transferInstructions = QStringLiteral("Banco\nCLABE");
    preferences.receiptBusinessName = QStringLiteral("Lupita");
    preferences.receiptFooter = QStringLiteral("¡Vuelva pronto!");
    // The policy is built with its default limits and then gets one more key, so the map that is
    // written differs from the defaults.
    preferences.demoDiscountPolicy = ZeltoDemoDiscountPolicy{};
    preferences.demoDiscountPolicy->limits[QStringLiteral("otro")] = 7;
    preferences.demoQuoteValidityDays = 30;
    state.localOperationPreferences = preferences;
    state.demoOperatorRole = ZeltoDemoOperatorRole::accounting;

    ZeltoDemoDiscountApproval approval;
    approval.id = QUuid::createUuid();
    // The identity, customer and discount are those of the held order, and the folio below comes
    // from it too, so approval and order agree.
    approval.order = {held.id, held.customer.id, held.discount,
                      {{QStringLiteral("americano"), QStringLiteral("DEMO-001"), 0, 4'900, 2, 1'600}}};
    approval.folio = held.folio();
    approval.requester = ZeltoDemoOperatorRole::sales;
    approval.reason = QStringLiteral("Promoción");
    approval.expiresAt = ZeltoDate{794'000'900};
    approval.status = ZeltoDemoDiscountApproval::Status::approved;
    approval.decision = ZeltoDemoDiscountApproval::Decision{ZeltoDemoOperatorRole::supervisor, ZeltoDate{794'000'400},
                                                           QStringLiteral("Autorizado")};
    state.demoDiscountApprovals = std::vector<ZeltoDemoDiscountApproval>{approval};

    ZeltoLocalCategory category{QUuid::createUuid(), QStringLiteral("Bebidas"), QString(),
                                {{QUuid::createUuid(), QStringLiteral("Calientes"), QStringLiteral("Café y té")}}};
    state.localCategories = std::vector<ZeltoLocalCategory>{category};

    ZeltoDemoQuote quote;
    quote.id = QUuid::createUuid();
    quote.number = 3;
    quote.order = held;
    quote.totals = ZeltoTotals(held);
    quote.createdAt = ZeltoDate{794'000'500};
    quote.validUntil = QStringLiteral("2026-03-29");
    quote.status = ZeltoDemoQuote::Status::converted;
    // The conversion gets stock debits and a cancellation as well, so the records nested inside a
    // quote make the trip and not just the quote's own fields.
    quote.conversion = ZeltoDemoQuote::Conversion{
        ZeltoDate{794'000'600}, {{QStringLiteral("americano"), 2}},
        ZeltoSale::Cancellation{ZeltoDate{794'000'700}, QStringLiteral("Ya no lo quiere")}};
    state.demoQuotes = std::vector<ZeltoDemoQuote>{quote};
    state.nextDemoQuoteNumber = 4;
    return state;
}

}  // namespace

TEST(ZeltoDemoStateJson, EverythingWrittenReadsBackEqual)
{
    FakeClock clock;
    const ZeltoDemoState cases[] = {ZeltoDemoState::seed(clock), everythingFilled()};
    for (const ZeltoDemoState& state : cases) {
        // The bytes are compared as well as the states. A field that is written but lost on
        // reading would show in the second encoding even if the equality operator did not look at
        // it.
        const QByteArray bytes = state.encode();
        const ZeltoDemoState read = ZeltoDemoState::decode(bytes);
        EXPECT_EQ(read, state);
        EXPECT_EQ(read.encode(), bytes);
    }
}

TEST(ZeltoDemoStateJson, SeedIsWrittenCompactWithOptionalFieldsLeftOut)
{
    FakeClock clock;
    const ZeltoDemoState seed = ZeltoDemoState::seed(clock);
    const std::string text = seed.encode().toStdString();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this pins the order
    // of the first keys and the absence of spaces between them.
    EXPECT_EQ(text.rfind(R"({"version":1,"revision":0,"catalog":[{"id":"americano","name":"Café americano",)"
                         R"("priceCents":4900,"category":"Bebidas","sku":"DEMO-001","barcode":"7501000000001",)"
                         R"("image":"americano","taxBasisPoints":1600,"stock":40},)",
                         0),
              0u);
    // The names are looked for anywhere in the text, not just as keys, so no text of the seed may
    // contain one of these words. A field written as null would be caught as well, by the last
    // entry.
    for (const char* absent : {"inventoryMovements", "freeInstallationID", "localOperationPreferences",
                               "demoOperatorRole", "demoDiscountApprovals", "localCategories", "demoQuotes",
                               "nextDemoQuoteNumber", "inventoryDetails", "priceOverrideCents", "saleDate",
                               "discountReason", "demoQuoteMode", "closure", "null"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(text.find(absent), std::string::npos);
    }
    EXPECT_NE(text.find(R"("customers":[{"id":"public","name":"Público general"},)"), std::string::npos);
    // A discount of none is still written, as an object with its one case, and empty notes are
    // written as an empty text.
    EXPECT_NE(text.find(R"("discount":{"none":{}},"notes":"")"), std::string::npos);
}

TEST(ZeltoDemoStateJson, WritesRecordsInTheirExactForms)
{
    // A discount is an object whose single key names the case. The fixed amount has no name of its
    // own and goes under _0, while none holds an empty object.
    EXPECT_EQ(written(toJson(ZeltoDiscount::none())), R"({"none":{}})");
    EXPECT_EQ(written(toJson(ZeltoDiscount::fixed(500))), R"({"fixed":{"_0":500}})");
    EXPECT_EQ(written(toJson(ZeltoDiscount::percentage(1'000))), R"({"percentage":{"basisPoints":1000}})");

    // Identities are written in upper case and without braces, although this one is given in lower
    // case.
    EXPECT_EQ(written(toJson(QUuid(QStringLiteral("6f1c2b9e-8a4d-4f5e-9b7a-1c2d3e4f5a6b")))),
              R"("6F1C2B9E-8A4D-4F5E-9B7A-1C2D3E4F5A6B")");
    EXPECT_EQ(written(toJson(ZeltoDate{794'000'000.123456})), "794000000.123456");
    // Whatever the shortest text is, it reads back as the same moment.
    EXPECT_EQ(read<ZeltoDate>(written(toJson(ZeltoDate{794'000'000}))), ZeltoDate{794'000'000});
    // Other spellings of the same number are read too: 7.94e8 is 7.94 * 100000000 = 794000000.
    EXPECT_EQ(read<ZeltoDate>("7.94e8"), ZeltoDate{794'000'000});
    EXPECT_EQ(written(toJson(ZeltoDate{-0.5})), "-0.5");
    // Decimals are written in plain form: 12.50 loses its last zero, and -1.5e-3 loses its
    // exponent and becomes -0.0015.
    EXPECT_EQ(written(toJson(decimalDemoStateJson("12.50"))), "12.5");
    EXPECT_EQ(written(toJson(decimalDemoStateJson("-1.5e-3"))), "-0.0015");

    // A fixed identity and date make the text of the whole record predictable, the order of its
    // keys included.
    ZeltoCashMovement movement{QUuid(QStringLiteral("12345678-9abc-4def-8123-456789abcdef")),
                               ZeltoCashMovement::Kind::expense, 500, QStringLiteral("Hielo"), ZeltoDate{0.25}};
    EXPECT_EQ(written(toJson(movement)), R"({"id":"12345678-9ABC-4DEF-8123-456789ABCDEF","kind":"expense",)"
                                         R"("amountCents":500,"reason":"Hielo","date":0.25})");
}

TEST(ZeltoDemoStateJson, ReadsAHandWrittenDocumentFieldByField)
{
    const ZeltoDemoState state = ZeltoDemoState::decode(fixture());
    EXPECT_EQ(state.version, 1);
    EXPECT_EQ(state.revision, 7);

    ASSERT_EQ(state.catalog.size(), 2u);
    const ZeltoProduct& americano = state.catalog[0];
    EXPECT_EQ(americano.name, QStringLiteral("Café americano"));
    EXPECT_EQ(americano.stock, 40);
    EXPECT_EQ(americano.image, QStringLiteral("americano"));
    EXPECT_EQ(americano.inventoryDetails, std::nullopt);
    EXPECT_EQ(americano.storedStock(), 40);
    EXPECT_EQ(americano.kind(), ZeltoInventoryProductKind::product);
    EXPECT_EQ(americano.costCents(), 0);
    EXPECT_EQ(americano.subcategory(), QString());

    const ZeltoProduct& service = state.catalog[1];
    // The fixture gives the image as null and leaves the stock out; both read as no value.
    EXPECT_EQ(service.image, std::nullopt);
    EXPECT_EQ(service.stock, std::nullopt);
    // With no stock and a null untracked stock, the stored stock falls back to 0.
    EXPECT_EQ(service.storedStock(), 0);
    EXPECT_EQ(service.kind(), ZeltoInventoryProductKind::service);
    EXPECT_EQ(service.subcategory(), QStringLiteral("Cabello"));
    ASSERT_TRUE(service.inventoryDetails && service.inventoryDetails->measurements);
    EXPECT_TRUE(service.inventoryDetails->taxExempt);
    EXPECT_EQ(service.inventoryDetails->untrackedStock, std::nullopt);
    // The fixture writes this measure as 12.50; the extra zero makes no difference to the decimal.
    EXPECT_EQ(service.inventoryDetails->measurements->unitLengthCm, decimalDemoStateJson("12.5"));
    EXPECT_EQ(service.inventoryDetails->measurements->unitWidthCm, std::nullopt);
    EXPECT_EQ(service.inventoryDetails->measurements->packUnits, 6);
    // The commission stands in the fixture as 1.25e1, that is 1.25 * 10 = 12.5.
    EXPECT_EQ(service.inventoryDetails->serviceMeta,
              (ZeltoLocalProductServiceMetadata{45, true, decimalDemoStateJson("12.5"), QStringLiteral("Estilista:")}));

    ASSERT_EQ(state.customers.size(), 2u);
    EXPECT_EQ(state.customers[0], ZeltoCustomer::general());
    EXPECT_EQ(state.customers[1].email, QStringLiteral("rosa@example.com"));
    EXPECT_EQ(state.customers[1].phone, std::nullopt);

    // UUIDs read in either case; dates keep their fraction exactly.
    EXPECT_EQ(state.order.id, QUuid(QStringLiteral("{6F1C2B9E-8A4D-4F5E-9B7A-1C2D3E4F5A6B}")));
    // The folio pads the number 428 to five digits.
    EXPECT_EQ(state.order.folio(), QStringLiteral("#00428"));
    // The comparison has no tolerance: the date must be the very double that the literal gives.
    EXPECT_EQ(state.order.createdAt, ZeltoDate{794'000'000.123456});
    EXPECT_EQ(state.order.discount, ZeltoDiscount::fixed(500));
    EXPECT_EQ(state.order.notes, QStringLiteral("Sin azúcar"));
    EXPECT_EQ(state.order.saleDate, std::nullopt);
    EXPECT_EQ(state.order.discountReason, std::nullopt);
    EXPECT_EQ(state.order.demoQuoteMode, std::nullopt);
    ASSERT_EQ(state.order.lines.size(), 2u);
    EXPECT_EQ(state.order.lines[0].priceOverrideCents, std::nullopt);
    // The first line has no override and takes the product's price of 4900. The second has an
    // override of 0, which wins over the price of 25000; taking 0 for absent would charge the full
    // price.
    EXPECT_EQ(state.order.lines[0].unitCents(), 4'900);
    EXPECT_EQ(state.order.lines[1].unitCents(), 0);
    EXPECT_NO_THROW(state.order.validate());
    EXPECT_EQ(state.nextOrderNumber, 429);
    EXPECT_TRUE(state.heldOrders.empty());

    ASSERT_EQ(state.sales.size(), 2u);
    const ZeltoSale& canceled = state.sales[0];
    EXPECT_TRUE(canceled.isCanceled());
    EXPECT_EQ(canceled.cancellation->date, ZeltoDate{794'000'001});
    EXPECT_EQ(canceled.order.createdAt, std::nullopt);
    EXPECT_EQ(canceled.order.discount, ZeltoDiscount::percentage(1'000));
    EXPECT_EQ(canceled.payment.method, ZeltoPayment::Method::mixed);
    EXPECT_EQ(canceled.payment.parts[1].tender, ZeltoTender::transfer);
    EXPECT_EQ(canceled.payment.parts[1].reference, QStringLiteral("SPEI 42"));
    EXPECT_EQ(canceled.stockDebits, (std::map<QString, int64_t>{{QStringLiteral("americano"), 2}}));
    EXPECT_EQ(canceled.createdAt, ZeltoDate{793'999'999.5});
    EXPECT_EQ(canceled.receiptOperatorName, std::nullopt);
    EXPECT_EQ(canceled.receiptUsesLegacyTaxTotals, std::nullopt);
    const ZeltoSale& paid = state.sales[1];
    EXPECT_FALSE(paid.isCanceled());
    EXPECT_EQ(paid.stockDebits, std::nullopt);
    EXPECT_EQ(paid.receiptUsesLegacyTaxTotals, true);
    // The same shift written in both cases is the same shift.
    EXPECT_EQ(paid.shiftID, canceled.shiftID);

    ASSERT_TRUE(state.activeShift);
    EXPECT_EQ(state.activeShift->id, canceled.shiftID);
    // The amount is stored as a positive 500, and the expense kind makes it count as -500.
    EXPECT_EQ(state.activeShift->movements.at(0).netCents(), -500);
    EXPECT_EQ(state.activeShift->movements.at(0).date, ZeltoDate{793'995'000.25});
    EXPECT_EQ(state.activeShift->closure, std::nullopt);
    // The opening cash of 50000 less the expense of 500 leaves 49500. The sales add nothing, since
    // the amounts of their payment parts are 0.
    EXPECT_EQ(state.activeShift->expectedCash(state.sales), 49'500);
    ASSERT_EQ(state.closedShifts.size(), 1u);
    const ZeltoShift::Closure& closure = state.closedShifts[0].closure.value();
    // Counted less expected: 62000 - 62500 = -500. The denominations below add up to the counted
    // sum, 50000 + 24 * 500 = 62000.
    EXPECT_EQ(closure.differenceCents(), -500);
    EXPECT_EQ(closure.denominations,
              (std::vector<ZeltoCashDenomination>{{50'000, 1}, {500, 24}}));

    ASSERT_TRUE(state.localOperationPreferences);
    EXPECT_FALSE(state.localOperationPreferences->cardEnabled);
    EXPECT_EQ(state.localOperationPreferences->demoQuoteValidityDays, std::nullopt);
    ASSERT_TRUE(state.localOperationPreferences->demoDiscountPolicy);
    EXPECT_EQ(state.localOperationPreferences->demoDiscountPolicy->minutes, 30);
    EXPECT_EQ(state.localOperationPreferences->demoDiscountPolicy->limits,
              (std::map<QString, int64_t>{{QStringLiteral("admin"), 4'000}, {QStringLiteral("ventas"), 250}}));
    EXPECT_EQ(state.demoOperatorRole, ZeltoDemoOperatorRole::sales);

    // The fixture leaves these keys out, except nextDemoQuoteNumber, which it gives as null.
    // Either way the field must stay empty.
    for (const auto& absent : {state.inventoryMovements.has_value(), state.freeInstallationID.has_value(),
                               state.demoDiscountApprovals.has_value(), state.localCategories.has_value(),
                               state.demoQuotes.has_value(), state.nextDemoQuoteNumber.has_value()})
        EXPECT_FALSE(absent);

    // Written back: upper-case identities, the same date text, nulls gone.
    const std::string text = state.encode().toStdString();
    EXPECT_NE(text.find(R"("id":"6F1C2B9E-8A4D-4F5E-9B7A-1C2D3E4F5A6B","number":428,"createdAt":794000000.123456,)"),
              std::string::npos);
    // This is how the order's identity begins in the fixture, so a match would mean the old
    // spelling had been kept.
    EXPECT_EQ(text.find("6f1c2b9e"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    // An unknown key is skipped on reading and not kept, so saving a document drops it.
    EXPECT_EQ(text.find("someFutureKey"), std::string::npos);
    EXPECT_EQ(ZeltoDemoState::decode(state.encode()), state);
}

TEST(ZeltoDemoStateJson, StandardPreferencesReadFromTheSevenRequiredKeys)
{
    // The quote validity and the discount policy are left out, and the record still reads.
    // Comparing the written text with this one also pins the order of the seven keys and shows
    // that nothing is added for the empty fields.
    const std::string text = R"({"allowOutOfStock":false,"cashEnabled":true,"cardEnabled":true,"transferEnabled":true,)"
                             R"("transferInstructions":"","receiptBusinessName":"","receiptFooter":""})";
    const auto preferences = read<ZeltoLocalOperationPreferences>(text);
    EXPECT_EQ(preferences, ZeltoLocalOperationPreferences::standard());
    EXPECT_EQ(written(toJson(preferences)), text);
    EXPECT_EQ(ZeltoDemoDiscountPolicy().limits.at(QStringLiteral("contador")), 1'000);
}

namespace {

// One step into a JSON tree: a member name or an array index.
struct Step {
    // Both constructors convert implicitly, so a path can be listed as {"sales", 0, "payment"}. A
    // literal 0 selects the int constructor, an exact match, over the conversion to a null
    // pointer.
    Step(const char* name) : key(name) {}
    Step(int at) : index(at) {}
    std::string key;
    // Stays at -1 for a member name; `at` takes 0 and above as an array index.
    int index = -1;
};

// Walks down from the root, one step per list entry, and returns a reference into the tree, so
// assigning to the result changes the document. The steps follow the paths in the error messages:
// {"sales", 0, "payment"} is sales[0].payment.
JsonValue& at(JsonValue& root, std::initializer_list<Step> steps)
{
    JsonValue* value = &root;
    for (const Step& step : steps) {
        if (step.index >= 0) {
            value = &value->array().at(size_t(step.index));
        } else {
            JsonValue* next = nullptr;
            // The loop does not stop at a match, so of a repeated key the last member is taken.
            for (auto& member : value->object())
                if (member.first == step.key)
                    next = &member.second;
            // A wrong path throws std::logic_error and not ZeltoError, so a mistake in a test
            // cannot pass for a refusal by the decoder.
            if (!next)
                throw std::logic_error("fixture has no member " + step.key);
            value = next;
        }
    }
    return *value;
}

void removeMember(JsonValue& object, const std::string& key)
{
    auto& members = object.object();
    const auto before = members.size();
    // Takes out all members with the key. The size is compared afterwards because a key that was
    // not there would leave the document readable and the case would test nothing.
    std::erase_if(members, [&](const JsonValue::Member& member) { return member.first == key; });
    if (members.size() == before)
        throw std::logic_error("fixture has no member " + key);
}

// Returns the message of a refusal, or, if decoding went through, a text that no expected message
// equals. It also checks that the failure is of the storage kind. Exceptions other than ZeltoError
// are not caught and fail the test by themselves.
QString readFailure(const QByteArray& bytes)
{
    try {
        ZeltoDemoState::decode(bytes);
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.kind(), ZeltoError::Kind::storage);
        return error.message();
    }
    return QStringLiteral("(read without failure)");
}

// Expected for a required key that is absent, and likewise for one holding null and for a null
// element of a list.
QString missing(const char* where)
{
    return QStringLiteral("No se pudo leer el documento de Zelto: falta el dato «%1».").arg(QString::fromUtf8(where));
}

// Expected when the JSON value is of another type or a number is not a whole one within 64 bits.
// `where` is the path as the reader reports it, with the list index in brackets.
QString wrongType(const char* where)
{
    return QStringLiteral("No se pudo leer el documento de Zelto: el dato «%1» no tiene el tipo esperado.")
        .arg(QString::fromUtf8(where));
}

// Expected when the type fits but the content does not: an unknown raw value, a malformed UUID or
// a decimal with too many digits.
QString invalidValue(const char* where)
{
    return QStringLiteral("No se pudo leer el documento de Zelto: el dato «%1» no es válido.")
        .arg(QString::fromUtf8(where));
}

// Expected when a known key, or a key of a map such as stockDebits, occurs twice in one object.
QString repeated(const char* where)
{
    return QStringLiteral("No se pudo leer el documento de Zelto: el dato «%1» está repetido.")
        .arg(QString::fromUtf8(where));
}

// Unlike the messages above, this one has neither the Spanish opening nor the path of the value.
const QString kDiscountCases = QStringLiteral("Invalid number of keys found, expected one.");

}  // namespace

TEST(ZeltoDemoStateJson, RefusesMalformedDocumentsNamingThePlace)
{
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
        QString message;
    };
    // Each case spoils one place of a readable document. The amounts probe the edges of a whole
    // 64-bit number: 9223372036854775808 is one past the largest, 1e30 is whole but far beyond it,
    // and 49.5 has a fraction. All three give the type message. Raw values are compared with their
    // case, so Cash is refused where cash is read, and a UUID needs its hyphens and takes no
    // braces.
    const Case cases[] = {
        {"missing required key", [](JsonValue& d) { removeMember(d, "nextOrderNumber"); }, missing("nextOrderNumber")},
        {"missing nested key",
         [](JsonValue& d) { removeMember(at(d, {"sales", 0, "payment", "parts", 1}), "reference"); },
         missing("sales[0].payment.parts[1].reference")},
        {"required key holding null", [](JsonValue& d) { at(d, {"order", "notes"}) = JsonValue(); },
         missing("order.notes")},
        {"missing key of a record of another area",
         [](JsonValue& d) { removeMember(at(d, {"localOperationPreferences"}), "cashEnabled"); },
         missing("localOperationPreferences.cashEnabled")},
        {"missing key of a nested record of another area",
         [](JsonValue& d) { removeMember(at(d, {"localOperationPreferences", "demoDiscountPolicy"}), "limits"); },
         missing("localOperationPreferences.demoDiscountPolicy.limits")},
        {"null element of a list", [](JsonValue& d) { at(d, {"catalog", 0}) = JsonValue(); }, missing("catalog[0]")},
        {"number as text", [](JsonValue& d) { at(d, {"order", "number"}) = JsonValue("428"); },
         wrongType("order.number")},
        {"fraction in an amount", [](JsonValue& d) { at(d, {"catalog", 0, "priceCents"}) = JsonValue::number("49.5"); },
         wrongType("catalog[0].priceCents")},
        {"amount beyond 64 bits",
         [](JsonValue& d) { at(d, {"catalog", 0, "priceCents"}) = JsonValue::number("9223372036854775808"); },
         wrongType("catalog[0].priceCents")},
        {"amount far beyond 64 bits",
         [](JsonValue& d) { at(d, {"sales", 0, "payment", "parts", 0, "amountCents"}) = JsonValue::number("1e30"); },
         wrongType("sales[0].payment.parts[0].amountCents")},
        {"stock debit with a fraction",
         [](JsonValue& d) { at(d, {"sales", 0, "stockDebits", "americano"}) = JsonValue::number("2.5"); },
         wrongType("sales[0].stockDebits.americano")},
        {"date as text", [](JsonValue& d) { at(d, {"order", "createdAt"}) = JsonValue("2026-03-14"); },
         wrongType("order.createdAt")},
        {"date as boolean", [](JsonValue& d) { at(d, {"activeShift", "openedAt"}) = JsonValue(true); },
         wrongType("activeShift.openedAt")},
        {"boolean as number",
         [](JsonValue& d) { at(d, {"localOperationPreferences", "cashEnabled"}) = JsonValue(int64_t(1)); },
         wrongType("localOperationPreferences.cashEnabled")},
        {"list as object", [](JsonValue& d) { at(d, {"heldOrders"}) = JsonValue::emptyObject(); }, wrongType("heldOrders")},
        {"unknown tender", [](JsonValue& d) { at(d, {"sales", 0, "payment", "parts", 0, "tender"}) = JsonValue("cheque"); },
         invalidValue("sales[0].payment.parts[0].tender")},
        {"raw value in another case",
         [](JsonValue& d) { at(d, {"sales", 1, "payment", "method"}) = JsonValue("Cash"); },
         invalidValue("sales[1].payment.method")},
        {"unknown role", [](JsonValue& d) { at(d, {"demoOperatorRole"}) = JsonValue("gerente"); },
         invalidValue("demoOperatorRole")},
        {"unknown article kind",
         [](JsonValue& d) { at(d, {"catalog", 1, "inventoryDetails", "kind"}) = JsonValue("servicio"); },
         invalidValue("catalog[1].inventoryDetails.kind")},
        {"UUID without hyphens",
         [](JsonValue& d) { at(d, {"order", "id"}) = JsonValue("6f1c2b9e8a4d4f5e9b7a1c2d3e4f5a6b"); },
         invalidValue("order.id")},
        {"UUID in braces",
         [](JsonValue& d) { at(d, {"order", "id"}) = JsonValue("{6f1c2b9e-8a4d-4f5e-9b7a-1c2d3e4f5a6b}"); },
         invalidValue("order.id")},
        {"UUID with a letter beyond hex",
         [](JsonValue& d) { at(d, {"sales", 0, "shiftID"}) = JsonValue("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeg"); },
         invalidValue("sales[0].shiftID")},
        {"measure with 39 digits",
         [](JsonValue& d) {
             // One digit more than the 38 a decimal keeps. The number is given as text, so all 39
             // digits reach the decoder; a rounded double would have fewer and could be accepted.
             at(d, {"catalog", 1, "inventoryDetails", "measurements", "unitLengthCm"}) =
                 JsonValue::number("123456789012345678901234567890123456789");
         },
         invalidValue("catalog[1].inventoryDetails.measurements.unitLengthCm")},
        {"discount without a case", [](JsonValue& d) { at(d, {"order", "discount"}) = JsonValue::emptyObject(); },
         kDiscountCases},
        {"discount with only unknown keys",
         [](JsonValue& d) { at(d, {"order", "discount"}) = parseJson(std::string_view(R"({"free":{}})")); },
         kDiscountCases},
        {"discount with two cases",
         [](JsonValue& d) {
             // Two known cases leave no single one to choose. Unknown keys do not count as a case,
             // which is why {"free":{}} above gives the same message as an empty object.
             at(d, {"order", "discount"}) = parseJson(std::string_view(R"({"fixed":{"_0":500},"none":{}})"));
         },
         kDiscountCases},
        {"discount with one case twice",
         [](JsonValue& d) {
             // The same case twice counts as two keys and gives the discount's own message, not
             // the one for a repeated key that the catalog and the stock debits give below.
             at(d, {"order", "discount"}) = parseJson(std::string_view(R"({"fixed":{"_0":500},"fixed":{"_0":9}})"));
         },
         kDiscountCases},
        {"fixed discount without its amount",
         [](JsonValue& d) { at(d, {"order", "discount"}) = parseJson(std::string_view(R"({"fixed":{"amount":500}})")); },
         missing("order.discount.fixed._0")},
        {"known key given twice",
         [](JsonValue& d) { at(d, {"catalog", 0}).append("priceCents", JsonValue(int64_t(1))); },
         repeated("catalog[0].priceCents")},
        {"stock debit given twice",
         [](JsonValue& d) { at(d, {"sales", 0, "stockDebits"}).append("americano", JsonValue(int64_t(5))); },
         repeated("sales[0].stockDebits.americano")},
        {"document that is not an object", [](JsonValue& d) { d = JsonValue::emptyArray(); },
         QStringLiteral("No se pudo leer el documento de Zelto: no tiene la forma esperada.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each case, so that a change does not carry over to the next one.
        JsonValue document = parseJson(fixture());
        c.change(document);
        // The edited tree is written out and decoded from its text, so repeated keys and odd
        // numbers pass through the same reading as a stored document.
        EXPECT_EQ(readFailure(writeJsonBytes(document)), c.message);
    }
}

TEST(ZeltoDemoStateJson, RefusesTextThatIsNotJsonAndEveryTruncation)
{
    const QString notJson = QStringLiteral("No se pudo leer el documento de Zelto: el contenido no es JSON válido.");
    // Empty content, a trailing comma and bytes that are not UTF-8 share one message. In the last
    // document the brackets match, so it is the 2000 levels of nesting that are refused; a shallow
    // array would get the message about the document's form instead.
    EXPECT_EQ(readFailure(QByteArray()), notJson);
    EXPECT_EQ(readFailure(QByteArray("{\"version\":1,}")), notJson);
    EXPECT_EQ(readFailure(QByteArray("\xff\xfe{}")), notJson);
    EXPECT_EQ(readFailure(QByteArray(2'000, '[') + QByteArray(2'000, ']')), notJson);

    FakeClock clock;
    const QByteArray bytes = ZeltoDemoState::seed(clock).encode();
    // The loop stops one byte short of the full length, which does decode. A cut may fall inside a
    // key, a number or a character of several bytes, and here a ZeltoError with any message will
    // do.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(ZeltoDemoState::decode(bytes.left(length)), ZeltoError);
    }
}

namespace {

QString notJson()
{
    return QStringLiteral("No se pudo leer el documento de Zelto: el contenido no es JSON válido.");
}

// The hand-written document, compact, with its first `from` replaced.
QByteArray fixtureWith(const std::string& from, const std::string& to)
{
    // Compacting removes the spaces, so callers search for "priceCents":4900 without one. Numbers
    // keep their spelling: 12.50 is searched for with its final zero.
    std::string text = writeJson(parseJson(fixture()));
    const size_t at = text.find(from);
    // A search text that is not found would leave the document as it was, and a case could then
    // pass without testing the form it names.
    if (at == std::string::npos)
        throw std::logic_error("fixture has no " + from);
    // Only the first occurrence changes. For the price that is catalog[0], since the catalog comes
    // before the copies of the product in the order's lines; this is why the cases look at
    // catalog[0].
    text.replace(at, from.size(), to);
    return QByteArray::fromStdString(text);
}

std::string nestedArrays(int depth)
{
    // The innermost array is empty: a depth of 3 gives [[[]]].
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

}  // namespace

// Number and text forms a document may hold that the reader takes from the
// text itself: they read as the JSON parser read them before.
TEST(ZeltoDemoStateJson, ReadsNumberAndTextFormsAsTheParserDid)
{
    // Each of these must match the compact text exactly, the spelling of its numbers included, or
    // fixtureWith throws.
    const std::string price = R"("priceCents":4900)";
    const std::string created = R"("createdAt":794000000.123456)";
    const std::string future = R"("someFutureKey":{"kept":[1,2,3]})";
    struct Case {
        const char* name;
        QByteArray document;
        std::function<bool(const ZeltoDemoState&)> holds;
    };
    const Case cases[] = {
        {"negative zero amount", fixtureWith(price, R"("priceCents":-0)"),
         [](const ZeltoDemoState& s) { return s.catalog[0].priceCents == 0; }},
        {"amount with a capital exponent", fixtureWith(price, R"("priceCents":49E2)"),
         [](const ZeltoDemoState& s) { return s.catalog[0].priceCents == 4'900; }},
        {"zero with a huge exponent", fixtureWith(price, R"("priceCents":0e999999999999)"),
         [](const ZeltoDemoState& s) { return s.catalog[0].priceCents == 0; }},
        {"date with a capital exponent", fixtureWith(created, R"("createdAt":7.94E8)"),
         [](const ZeltoDemoState& s) { return s.order.createdAt == ZeltoDate{794'000'000}; }},
        {"date below the smallest double", fixtureWith(created, R"("createdAt":1e-400)"),
         [](const ZeltoDemoState& s) { return s.order.createdAt == ZeltoDate{0}; }},
        {"measure with an exponent", fixtureWith(R"("unitLengthCm":12.50)", R"("unitLengthCm":1.25E1)"),
         [](const ZeltoDemoState& s) {
             return s.catalog[1].inventoryDetails->measurements->unitLengthCm == decimalDemoStateJson("12.5");
         }},
        {"escaped key", fixtureWith(price, R"("pri\u0063eCents":4900)"),
         [](const ZeltoDemoState& s) { return s.catalog[0].priceCents == 4'900; }},
        {"escaped text", fixtureWith(R"("name":"Público general")", R"("name":"P\u00fablico general")"),
         [](const ZeltoDemoState& s) { return s.customers[0] == ZeltoCustomer::general(); }},
        {"byte order mark", "\xEF\xBB\xBF" + fixture(),
         [](const ZeltoDemoState& s) { return s.revision == 7; }},
        {"nesting at the limit under an unknown key",
         fixtureWith(future, R"("someFutureKey":)" + nestedArrays(kMaxJsonDepth - 1)),
         [](const ZeltoDemoState& s) { return s.revision == 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Catching the refusal puts its message in the failure and lets the remaining cases run.
        try {
            EXPECT_TRUE(c.holds(ZeltoDemoState::decode(c.document)));
        } catch (const ZeltoError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

// What the JSON parser refused, refused again with the same message, even
// where the reader meets a wrong value before the fault.
TEST(ZeltoDemoStateJson, RefusesWhatTheParserRefused)
{
    const std::string price = R"("priceCents":4900)";
    const std::string created = R"("createdAt":794000000.123456)";
    const std::string name = R"("Público general")";
    struct Case {
        const char* name;
        QByteArray document;
        QString message;
    };
    // The size of a number decides the message. 1e400 and 400 nines are past the range of a
    // double, so the whole content is refused as not JSON. Twenty nines fit a double but not 64
    // bits, so the refusal names the value's place, as it does for 1e-999999999999, which is not a
    // whole number. In the nesting case the arrays sit one object deeper than in the test above:
    // two objects and kMaxJsonDepth - 1 arrays are one level past the limit.
    const Case cases[] = {
        {"amount past the double range", fixtureWith(price, R"("priceCents":1e400)"), notJson()},
        {"date past the double range", fixtureWith(created, R"("createdAt":-1e400)"), notJson()},
        {"number past the double range under an unknown key",
         fixtureWith(R"("kept":[1,2,3])", R"("kept":[1e400])"), notJson()},
        {"amount of 400 digits", fixtureWith(price, R"("priceCents":)" + std::string(400, '9')), notJson()},
        {"date with a huge exponent", fixtureWith(created, R"("createdAt":1e999999999999)"), notJson()},
        {"amount below the smallest double", fixtureWith(price, R"("priceCents":1e-999999999999)"),
         wrongType("catalog[0].priceCents")},
        {"amount of 20 digits", fixtureWith(price, R"("priceCents":99999999999999999999)"),
         wrongType("catalog[0].priceCents")},
        {"amount with a leading zero", fixtureWith(price, R"("priceCents":04900)"), notJson()},
        {"amount followed by letters", fixtureWith(price, R"("priceCents":4900x)"), notJson()},
        {"fraction without digits", fixtureWith(price, R"("priceCents":49.)"), notJson()},
        {"invalid UTF-8 in a name", fixtureWith(name, "\"P\xff\""), notJson()},
        {"invalid UTF-8 in a key", fixtureWith(price, "\"price\xc3\":4900"), notJson()},
        {"overlong UTF-8", fixtureWith(name, "\"P\xc0\xaf\""), notJson()},
        {"lone surrogate escape", fixtureWith(name, R"("P\ud800blico general")"), notJson()},
        {"raw control character", fixtureWith(name, "\"P\x01\""), notJson()},
        {"nesting past the limit under an unknown key",
         fixtureWith(R"("kept":[1,2,3])", R"("kept":)" + nestedArrays(kMaxJsonDepth - 1)), notJson()},
        {"data after the document", fixture() + " x", notJson()},
        {"wrong value before malformed text", fixtureWith(R"("version":1)", R"("version":"1")") + "}", notJson()},
        {"repeated key before malformed text", fixtureWith(price, price + "," + price) + "]", notJson()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailure(c.document), c.message);
    }
    // The JSON parser stopped reading at a NUL byte and took the document
    // before it; what follows one is now refused like any data after the end.
    EXPECT_EQ(readFailure(fixture() + QByteArray("\0x", 2)), notJson());
}

TEST(ZeltoDemoStateJson, RefusesADocumentCutAtAnyStructuralCharacter)
{
    // Compact text has no spaces between its parts, so the cuts below fall right beside a key or a
    // value.
    const QByteArray text = QByteArray::fromStdString(writeJson(parseJson(fixture())));
    for (qsizetype at = 0; at < text.size(); ++at) {
        // These characters count inside texts too, such as the colon in Estilista:, which only
        // adds more places to cut.
        if (!QByteArrayView("{}[]:,").contains(text[at]))
            continue;
        // Cuts once before the character and once after it. The cut at 0 leaves an empty document,
        // and the one after the final brace leaves the whole text, which is valid and therefore
        // skipped.
        for (const qsizetype length : {at, at + 1}) {
            if (length == text.size())
                continue;
            SCOPED_TRACE(length);
            // This asks for more than the truncation test on the seed: the message must be the one
            // for broken text, even where the cut also leaves required keys unread.
            EXPECT_EQ(readFailure(text.left(length)), notJson());
        }
    }
}

TEST(ZeltoDemoStateJson, ALargeBusinessReadsBackToTheSameBytes)
{
    FakeClock clock;
    const ZeltoDemoState business = largeBusiness(clock);
    const QByteArray bytes = business.encode();
    const ZeltoDemoState read = ZeltoDemoState::decode(bytes);
    EXPECT_EQ(read.sales.size(), size_t(kLargeBusinessSales));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole businesses.
    EXPECT_TRUE(read == business);
    EXPECT_TRUE(read.encode() == bytes);
}

TEST(ZeltoDemoStateJson, RepeatedTextsAreReadOnceAndSharedWhileNearlyEqualOnesStayApart)
{
    // Texts a reader keeping one copy of each could mix up: every length
    // around eight-byte words and the longest shared text, one byte apart,
    // accented, escaped, and more distinct texts than a first table holds.
    std::vector<QString> texts;
    // These runs differ from one another only in length. The two texts after them have 64 and 65
    // characters, like two of the runs, and differ from those in the last letter alone.
    for (int length = 1; length <= 70; ++length)
        texts.push_back(QString(length, u'a'));
    texts.push_back(QString(63, u'a') + u'b');
    texts.push_back(QString(64, u'a') + u'b');
    for (const char16_t* text : {u"SKU-0001", u"SKU-0002", u"Café", u"Cafe", u"CAFÉ", u"Línea\n2", u"Tab\t\"x\"", u"\\"})
        texts.push_back(QString::fromUtf16(text));
    for (int i = 0; i < 3'000; ++i)
        texts.push_back(QStringLiteral("p-%1").arg(i));

    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    state.catalog.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
        // Each text serves as the id of one product and as the name of the product before it, so
        // equal texts turn up in different fields. The sku adds a dot, which makes a text that
        // differs from the id only at its end.
        ZeltoProduct product;
        product.id = texts[i];
        product.name = texts[(i + 1) % texts.size()];
        product.category = texts[(i * 7) % texts.size()];
        product.sku = texts[i] + u'.';
        product.priceCents = 100;
        state.catalog.push_back(std::move(product));
    }
    // One sale for every fortieth product, holding that product and the two after it: sale 2
    // starts at 80 and holds products 80, 81 and 82.
    for (size_t i = 0; i < texts.size(); i += 40) {
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = ZeltoOrder::started(int64_t(i), clock);
        // The debits have product ids as their map keys, so the sharing of texts is tested for
        // keys as well as for values.
        std::map<QString, int64_t> debits;
        for (size_t line = i; line < std::min(i + 3, texts.size()); ++line) {
            sale.order.lines.push_back(ZeltoOrderLine{state.catalog[line], 1, std::nullopt});
            debits[state.catalog[line].id] = 1;
        }
        sale.stockDebits = std::move(debits);
        state.sales.push_back(std::move(sale));
    }

    const QByteArray bytes = state.encode();
    const ZeltoDemoState read = ZeltoDemoState::decode(bytes);
    EXPECT_TRUE(read == state);
    EXPECT_TRUE(read.encode() == bytes);

    // A line's article holds the very texts of the catalog's.
    const ZeltoProduct& sold = read.sales[2].order.lines[0].product;
    // Seventy runs, two texts ending in b and eight short ones come first, so product 80 has the
    // id p-0. Sale 2 begins at that product, which makes its first line the matching copy.
    const ZeltoProduct& listed = read.catalog[80];
    ASSERT_EQ(sold, listed);
    // Equal addresses mean one shared buffer; two equal texts read separately would each have
    // their own.
    EXPECT_EQ(sold.id.constData(), listed.id.constData());
    EXPECT_EQ(sold.name.constData(), listed.name.constData());
    // The map is sorted by key, and of p-0, p-1 and p-2 the first is p-0, the id of product 80.
    EXPECT_EQ(read.sales[2].stockDebits->begin()->first.constData(), listed.id.constData());
}

TEST(ZeltoDemoStateJson, DuplicateLinesReadButFailTheOrderRules)
{
    // Reading keeps the data as written; the order rules the store runs on
    // loading refuse a product twice in one order.
    JsonValue document = parseJson(fixture());
    JsonValue& lines = at(document, {"order", "lines"});
    // Adds a copy of the first line, so the order has three lines for two products.
    lines.push(lines.array().front());
    const ZeltoDemoState state = ZeltoDemoState::decode(writeJsonBytes(document));
    ASSERT_EQ(state.order.lines.size(), 3u);
    try {
        state.order.validate();
        FAIL() << "a product twice in one order was accepted";
    } catch (const ZeltoError& error) {
        // The text speaks of the limit of 200 products, but validate gives it for a repeated
        // product too: three lines are nowhere near that limit.
        EXPECT_EQ(error.message(), QStringLiteral("La orden admite hasta 200 productos distintos."));
    }
}

TEST(ZeltoDemoStateJson, RefusesToWriteADateThatIsNotANumber)
{
    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    // JSON has no form for NaN, so encoding has to throw instead of producing text that could not
    // be read back.
    state.order.saleDate = ZeltoDate{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(state.encode(), ZeltoError);
}
