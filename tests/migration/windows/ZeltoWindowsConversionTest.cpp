/*
 * Feeds hand-built records to the converters of a Windows backup and checks what they return or,
 * for bad input, the sentence they refuse with. The helpers build records that agree with one
 * another: an order, a cash sale of it, a shift and its cash control share ids and amounts.
 * Several tests are tables whose rows take a fresh valid record, alter it through an edit function
 * and state either the outcome or the refusal. A changed amount in a helper therefore means new
 * totals, change and expected cash in the rows that rest on it.
 */
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include "migration/windows/WindowsTestSupport.h"
#include "migration/windows/ZeltoWindowsCash.h"
#include "migration/windows/ZeltoWindowsCatalog.h"
#include "migration/windows/ZeltoWindowsDates.h"
#include "migration/windows/ZeltoWindowsSales.h"

using namespace WindowsTest;
using namespace ZeltoWindowsBackup;

namespace {

// The ids are fixed because records refer to one another by them: kOrder is part of the sale's
// idempotency key, and kShift ties together the sale, its payment entry, the shift and the cash
// control. kSale also serves as a well-formed id that is not the order's, for the row whose key
// must be refused.
const QUuid kSale = QUuid::fromString(QStringLiteral("0b5e3c52-1f43-4d5e-9a1b-2c3d4e5f6a7b"));
const QUuid kOrder = QUuid::fromString(QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f"));
const QUuid kShift = QUuid::fromString(QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"));

// Passes the sentence through windows() from the test support. Rows that expect a plain
// QStringLiteral instead compare with that text exactly as written, so the two forms are not
// interchangeable.
QString refused(const char* sentence)
{
    return windows(sentence);
}

// The text has to end in Z to mean UTC: Qt reads an ISO text without a zone as local time, and the
// expected moment would then depend on the machine that runs the test.
ZeltoDate utc(const char* text)
{
    return ZeltoDate::fromDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs));
}

// The base article leaves stock, tracking, barcode and cost untouched, so a row sets just what it
// is about. The rate is in basis points: 1'600 is 16 %, already contained in the price.
Product article(const char* id, int64_t priceCents)
{
    Product product;
    product.id = QString::fromLatin1(id);
    product.name = QStringLiteral("Café de olla");
    product.sku = QStringLiteral("CAF-1");
    product.category = QStringLiteral("Bebidas");
    product.priceCents = priceCents;
    product.tax = {QStringLiteral("included"), 1'600};
    return product;
}

Scope localScope(std::optional<QString> branchName = QStringLiteral("Centro"))
{
    return Scope{QStringLiteral("zelto-local"), QStringLiteral("zelto-local-register"), std::move(branchName),
                 QStringLiteral("Caja 1")};
}

// The number 12 reappears as #00012 in the refusals of the sales test, so the two must change
// together. The discount is stated as "none", which is why totalsOf can use the same amount for
// gross and total.
Order order(std::vector<Line> lines)
{
    Order order;
    order.id = kOrder;
    order.number = 12;
    order.createdAt = QStringLiteral("2025-03-04T15:06:07.123Z");
    order.scope = localScope();
    order.customer.id = QStringLiteral("public");
    order.customer.name = QStringLiteral("Público general");
    order.lines = std::move(lines);
    order.discount.kind = QStringLiteral("none");
    return order;
}

// The totals of one line of one unit, without discount.
Sale::Totals totalsOf(int64_t total, int64_t net, int64_t tax)
{
    // The caller has to pass amounts where net plus tax gives the total, as 38'793 + 6'207 =
    // 45'000. The same figures go into the totals and into their one line, so a row can later
    // disturb either side alone and make the two disagree.
    Sale::Totals totals;
    totals.grossCents = total;
    totals.subtotalCents = net;
    totals.taxCents = tax;
    totals.totalCents = total;
    totals.units = 1;
    Sale::Totals::Line line;
    line.productId = QStringLiteral("cafe");
    line.grossCents = total;
    line.subtotalCents = net;
    line.taxCents = tax;
    line.totalCents = total;
    totals.lines = {line};
    return totals;
}

// A paid sale of one $450.00 article, taxed at 16 %, in cash: the file's
// totals stated as the local pricing gives them.
Sale cashSale(int64_t received = 50'000)
{
    Sale sale;
    sale.id = kSale;
    // The key is "local:" followed by the id of the order, not of the sale. The conversion refuses
    // a key that carries another id, so this line and the order's id belong together.
    sale.idempotencyKey = QStringLiteral("local:") + kOrder.toString(QUuid::WithoutBraces);
    sale.mode = QStringLiteral("local");
    Line line;
    line.product = article("cafe", 45'000);
    line.quantity = 1;
    sale.order = order({line});
    // The price includes the tax, so the net is 45'000 / 1.16 = 38'793.10, rounded to 38'793, and
    // the tax is the remaining 6'207. Taking the tax as the remainder keeps the sum exact to the
    // cent.
    sale.totals = totalsOf(45'000, 38'793, 6'207);
    sale.totals.fiscal = Sale::Totals::Fiscal{2, QStringLiteral("taxInclusive"), QStringLiteral("perLine")};
    sale.payment.method = ZeltoTender::cash;
    sale.payment.receivedCents = received;
    // Derived from the argument so that the record stays consistent: 50'000 handed over less
    // 45'000 leaves 5'000. A row that edits the received amount afterwards must also set the
    // change.
    sale.changeCents = received - 45'000;
    sale.createdAt = QStringLiteral("2025-03-04T15:10:00.000Z");
    sale.shiftId = kShift;
    return sale;
}

// Both texts are expected word for word on the converted sale. The business name here is also the
// second choice for a sale whose branch name can't be printed.
ZeltoLocalOperationPreferences preferences()
{
    ZeltoLocalOperationPreferences local;
    local.receiptBusinessName = QStringLiteral("Café Robles");
    local.receiptFooter = QStringLiteral("Vuelva pronto");
    return local;
}

TEST(ZeltoWindowsConversion, CategoryIdsKeepTheirUuidOrDeriveAStableOne)
{
    // Works out the expected id independently of the converter: SHA-256 over "zelto-windows-", the
    // prefix and the original id, of which the first 16 of 32 bytes become the UUID unchanged. Any
    // change to this recipe would give the same category a different id on the next import, which
    // is what the test holds still.
    const auto derived = [](const QString& prefix, const QString& id) {
        const QByteArray digest = QCryptographicHash::hash((QStringLiteral("zelto-windows-") + prefix + id).toUtf8(),
                                                           QCryptographicHash::Sha256);
        return QUuid::fromRfc4122(digest.first(16));
    };
    const QString categories = QStringLiteral("local-categories-");
    const QString subcategories = QStringLiteral("local-subcategories-");
    const QUuid held = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    struct Case {
        const char* name;
        QString id;
        QString prefix;
        std::optional<QUuid> uuid;
    };
    // An id that is a UUID, bare or behind its own prefix, keeps that UUID whatever its letter
    // case. Anything else is hashed whole, including a UUID behind the other kind's prefix, where
    // the foreign prefix stays part of the hashed text. Empty ids and ids over 1024 bytes are
    // refused; the x's take one byte apiece in UTF-8, so the two long rows sit on either side of
    // that limit.
    const std::vector<Case> cases = {
        {"prefix and a lowercase UUID", categories + QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), categories,
         held},
        {"the bare UUID in capitals", QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), categories, held},
        {"a word as a category", QStringLiteral("bebidas"), categories, derived(categories, QStringLiteral("bebidas"))},
        {"the same word as a subcategory", QStringLiteral("bebidas"), subcategories,
         derived(subcategories, QStringLiteral("bebidas"))},
        {"the other prefix before a UUID", subcategories + QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
         categories, derived(categories, subcategories + QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"))},
        {"1024 bytes", QString(1'024, u'x'), categories, derived(categories, QString(1'024, u'x'))},
        {"1025 bytes", QString(1'025, u'x'), categories, std::nullopt},
        {"empty", QString(), categories, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.uuid)
            EXPECT_EQ(ZeltoWindowsCatalog::categoryUuid(c.id, c.prefix), *c.uuid);
        else
            EXPECT_EQ(shown([&] { ZeltoWindowsCatalog::categoryUuid(c.id, c.prefix); }),
                      refused("Una categoría o subcategoría no conserva su identificación original."));
    }
    // A category and a subcategory may carry the same word, and they must not end up with the same
    // id. The prefix inside the hash is what separates them.
    EXPECT_NE(derived(categories, QStringLiteral("bebidas")), derived(subcategories, QStringLiteral("bebidas")));
}

TEST(ZeltoWindowsConversion, ProductsReconcileStockTaxBarcodeAndQuickLines)
{
    const QString quickId = QStringLiteral("quick-0b5e3c52-1f43-4d5e-9a1b-2c3d4e5f6a7b");
    // Rows are filled by position, so the order of these fields matters: the edit, the stock
    // adjustment, whether the product is for the catalog, the five outcome values and the refusal.
    // When a refusal is given, the outcome values are placeholders that the loop doesn't read.
    struct Case {
        const char* name;
        std::function<void(Product&)> edit;
        int64_t adjustment = 0;
        bool forCatalog = true;
        // The outcome: the product's stock, untracked stock, barcode, rate
        // and exemption, or a refusal.
        std::optional<int64_t> stock = std::nullopt;
        // Stock that is not tracked goes here and leaves `stock` without a value. An untracked
        // article that states no stock comes out as 0 here, which is why many accepted rows end in
        // `{}, 0`.
        std::optional<int64_t> untracked = std::nullopt;
        QString barcode = QString();
        int64_t rate = 1'600;
        bool exempt = false;
        QString refusal = QString();
    };
    const QString ranges = refused("Un producto contiene cantidades, importes o campos fuera del rango local.");
    const QString stock = refused("La existencia y los ajustes del catálogo no concilian.");
    const QString tax = refused("Un artículo usa una configuración de impuestos incompatible.");
    const QString quick = refused("Un artículo rápido perdió su identidad o aparece en el catálogo.");
    // With an adjustment of -8 the stock becomes 5 - 8 = -3. A negative result is accepted and
    // kept, not raised to zero.
    const auto tracked = [](Product& p) {
        p.trackInventory = true;
        p.stock = 5;
    };
    // A service may have tracking switched on, but then it converts with neither tracked nor
    // untracked stock. Two rows below add a minimum stock of 0 or a stock of 1, and either is
    // refused: even a stated zero counts as a value.
    const auto service = [](Product& p) {
        p.kind = ZeltoInventoryProductKind::service;
        p.trackInventory = true;
    };
    // A valid quick line has a "quick-" id ending in a UUID, a negative line number, no category
    // and the isotype as its image. It is accepted with forCatalog false, since it belongs to an
    // order; the same record with forCatalog true is refused.
    const auto quickLine = [&](Product& p) {
        p.id = quickId;
        p.quickLineId = -1;
        p.category.clear();
        p.image = QStringLiteral("/brand/zelto-isotype.svg");
        p.serviceMeta = Product::Service{};
    };
    // The limits are probed from both sides or by one step past them. A stock of 1'000'000'000
    // plus 1 fails as a sum, with the stock sentence, while an adjustment of 1'000'000'001 fails
    // by itself, with the range sentence. A price of 100'000'000 cents passes and one cent more
    // does not. The quick line number -9'007'199'254'740'992 is -2^53, just past the integers that
    // a double can tell apart.
    const std::vector<Case> cases = {
        {"tracked, 5 less 8", tracked, -8, true, -3},
        {"untracked, 5 less 8", [](Product& p) { p.stock = 5; }, -8, true, std::nullopt, -3},
        {"a tracked service without stock", service, 0, true},
        {"a service with a minimum stock", [&](Product& p) { service(p); p.minStock = 0; }, 0, true, {}, {}, {}, 0, false, stock},
        {"a service with stock", [&](Product& p) { service(p); p.stock = 1; }, 0, true, {}, {}, {}, 0, false, stock},
        {"stock past the limit", [](Product& p) { p.stock = 1'000'000'000; }, 1, true, {}, {}, {}, 0, false, stock},
        {"an adjustment past the limit", tracked, 1'000'000'001, true, {}, {}, {}, 0, false, ranges},
        {"the highest price", [](Product& p) { p.priceCents = 100'000'000; }, 0, true, {}, 0},
        {"a cent over the highest price", [](Product& p) { p.priceCents = 100'000'001; }, 0, true, {}, {}, {}, 0, false, ranges},
        {"a negative cost", [](Product& p) { p.costCents = -1; }, 0, true, {}, {}, {}, 0, false, ranges},
        {"an old article code stands in for the barcode",
         [](Product& p) { p.legacyNumericGTIN = QStringLiteral("7501234567890"); }, 0, true, {}, 0,
         QStringLiteral("7501234567890")},
        {"a barcode wins over the old code",
         [](Product& p) {
             // With both codes present the barcode is kept and the old article code is not used;
             // the row before this one shows the old code filling in when there is no barcode.
             p.barcode = QStringLiteral("123");
             p.legacyNumericGTIN = QStringLiteral("7501234567890");
         },
         0, true, {}, 0, QStringLiteral("123")},
        {"exempt at zero", [](Product& p) { p.tax = {QStringLiteral("exempt"), 0}; }, 0, true, {}, 0, {}, 0, true},
        {"exempt at 16 %", [](Product& p) { p.tax = {QStringLiteral("exempt"), 1'600}; }, 0, true, {}, {}, {}, 0, false, tax},
        {"included without rate", [](Product& p) { p.tax = {QStringLiteral("included"), std::nullopt}; }, 0, true, {}, {}, {}, 0, false, tax},
        {"the standard fiscal code", [](Product& p) { p.taxCategoryCode = QStringLiteral("standard"); }, 0, true, {}, 0},
        {"another fiscal code", [](Product& p) { p.taxCategoryCode = QStringLiteral("iva8"); }, 0, true, {}, {}, {}, 0,
         false, refused("Hay integraciones o categorías fiscales que requieren una cuenta conectada.")},
        {"a quick line of an order", quickLine, 0, false, {}, 0},
        {"a quick line in the catalog", quickLine, 0, true, {}, {}, {}, 0, false, quick},
        {"a quick line whose tail is no UUID", [&](Product& p) { quickLine(p); p.id = QStringLiteral("quick-1"); }, 0,
         false, {}, {}, {}, 0, false, quick},
        {"a quick line numbered 0", [&](Product& p) { quickLine(p); p.quickLineId = 0; }, 0, false, {}, {}, {}, 0, false, quick},
        {"a quick line numbered below the lowest", [&](Product& p) { quickLine(p); p.quickLineId = -9'007'199'254'740'992; },
         0, false, {}, {}, {}, 0, false, quick},
        {"the isotype on a catalog article", [](Product& p) { p.image = QStringLiteral("/brand/zelto-isotype.svg"); }, 0,
         true, {}, {}, {}, 0, false, refused("Una foto no está incluida o no tiene un formato JPG, PNG o WebP válido.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Product record = article("cafe", 4'900);
        c.edit(record);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(shown([&] { ZeltoWindowsCatalog::product(record, {}, c.adjustment, c.forCatalog); }), c.refusal);
            continue;
        }
        const ZeltoProduct product = ZeltoWindowsCatalog::product(record, {}, c.adjustment, c.forCatalog);
        // The checks below dereference inventoryDetails, so the test has to stop here if it is
        // missing.
        ASSERT_TRUE(product.inventoryDetails);
        EXPECT_EQ(product.stock, c.stock);
        EXPECT_EQ(product.inventoryDetails->untrackedStock, c.untracked);
        EXPECT_EQ(product.barcode, c.barcode);
        EXPECT_EQ(product.taxBasisPoints, c.rate);
        EXPECT_EQ(product.inventoryDetails->taxExempt, c.exempt);
        // Holds for all the accepted rows: either no image was set or it was the isotype of a
        // quick line, which converts to no picture.
        EXPECT_FALSE(product.image);
        // The quick line's edit did set a serviceMeta, so this shows that the conversion drops it.
        if (record.id == quickId) {
            EXPECT_FALSE(product.inventoryDetails->serviceMeta);
        }
    }
}

TEST(ZeltoWindowsConversion, PhotosResolveToPlaceholdersAssetsInlinePicturesAndTheThreeSamples)
{
    // A reference that is a key of this table is replaced by the data URI stored under it. The row
    // "an asset" expects that URI back character for character.
    const ZeltoWindowsPictures::AssetTable assets{{QStringLiteral("/fotos/cafe.png"), QStringLiteral("data:image/png;base64,AAAA")}};
    // Decoding and encoding again puts the picture into the base64 form that Qt writes, padding
    // included. The matching row expects this exact text back.
    const QString inlined = QStringLiteral("data:image/png;base64,") +
                            QString::fromLatin1(QByteArray::fromBase64(
                                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==")
                                                    .toBase64());
    struct Case {
        const char* name;
        std::optional<QString> reference;
        bool quick;
        std::optional<QString> image;
    };
    // No image is a normal outcome here, not a refusal: a missing or empty reference, the
    // placeholder and the brand pictures all give none. The isotype is tested with `quick` set,
    // because on a catalog article the products test expects it to be refused. The three sample
    // pictures come back as short names without folder or extension, and not as data URIs.
    const std::vector<Case> cases = {
        {"none", std::nullopt, false, std::nullopt},
        {"empty", QString(), false, std::nullopt},
        {"the placeholder", QStringLiteral("/images/product-placeholder.svg"), false, std::nullopt},
        {"the brand", QStringLiteral("/brand/quembino-light.svg"), false, std::nullopt},
        {"the isotype on a quick line", QStringLiteral("/brand/zelto-isotype.svg"), true, std::nullopt},
        {"an asset", QStringLiteral("/fotos/cafe.png"), false, QStringLiteral("data:image/png;base64,AAAA")},
        {"an inline picture", inlined, false, inlined},
        {"water", QStringLiteral("/images/agua.webp"), false, QStringLiteral("agua")},
        {"americano", QStringLiteral("/images/americano.webp"), false, QStringLiteral("americano")},
        {"cappuccino", QStringLiteral("/images/capuchino.webp"), false, QStringLiteral("capuchino")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoWindowsPictures::photo(c.reference, assets, c.quick), c.image);
    }
    // Spaces at the ends are trimmed before the name is judged, so a name of spaces alone counts
    // as empty and gives no value. The length limit is 160 characters, and a name of 161 is
    // rejected whole instead of being cut. A control character inside the name rejects it too.
    EXPECT_EQ(ZeltoWindowsPictures::printableName(QStringLiteral("  Ana  ")), QStringLiteral("Ana"));
    EXPECT_EQ(ZeltoWindowsPictures::printableName(QString(160, u'a')), QString(160, u'a'));
    EXPECT_FALSE(ZeltoWindowsPictures::printableName(QString(161, u'a')));
    EXPECT_FALSE(ZeltoWindowsPictures::printableName(QStringLiteral("   ")));
    EXPECT_FALSE(ZeltoWindowsPictures::printableName(QStringLiteral("Ana\u0007")));
}

TEST(ZeltoWindowsConversion, DatesAreMomentsOrMexicoCityWallClockTimesThatExist)
{
    // A row without a moment must be refused. `sale` picks the parser: date() wants a moment with
    // its zone, while userSaleDate() also takes a wall-clock time without one.
    struct Case {
        const char* name;
        const char* text;
        // For userSaleDate only when `sale`.
        bool sale;
        std::optional<ZeltoDate> moment;
    };
    // In 2021 Mexico City was at UTC-6 in winter and UTC-5 in summer. On 4 April the clock went
    // from 02:00 to 03:00, so 01:59 is 07:59Z, 03:00 is 08:00Z and 02:30 never existed. On 31
    // October 02:30 falls after the change back and is 08:30Z. An offset is subtracted: 15:06:07.5
    // at +0530 is 09:36:07.500Z. The same 02:30 with a Z is a moment, so the skipped hour doesn't
    // concern it.
    const std::vector<Case> cases = {
        {"milliseconds and Z", "2025-03-04T15:06:07.123Z", false, utc("2025-03-04T15:06:07.123Z")},
        {"no fraction", "2025-03-04T15:06:07Z", false, utc("2025-03-04T15:06:07.000Z")},
        {"an offset without colon", "2025-03-04T15:06:07.5+0530", false, utc("2025-03-04T09:36:07.500Z")},
        {"an offset with colon", "2025-03-04T15:06:07.5+05:30", false, std::nullopt},
        {"no zone (19 bytes)", "2025-03-04T15:06:07", false, std::nullopt},
        {"a date alone", "2025-03-04", false, std::nullopt},
        {"the 30th of February", "2025-02-30T00:00:00Z", false, std::nullopt},
        {"36 bytes", "2025-03-04T15:06:07.1234567890123456Z", false, std::nullopt},
        {"a minute before the spring change", "2021-04-04T01:59", true, utc("2021-04-04T07:59:00.000Z")},
        {"a time the clocks skipped", "2021-04-04T02:30", true, std::nullopt},
        {"the first summer minute", "2021-04-04T03:00", true, utc("2021-04-04T08:00:00.000Z")},
        {"after the autumn change", "2021-10-31T02:30", true, utc("2021-10-31T08:30:00.000Z")},
        {"with seconds", "2021-06-01T12:00:30", true, utc("2021-06-01T17:00:30.000Z")},
        {"a moment is read as one", "2021-04-04T02:30:00Z", true, utc("2021-04-04T02:30:00.000Z")},
        {"a space for the T", "2021-06-01 12:00", true, std::nullopt},
        {"a one-digit month", "2021-6-01T12:00", true, std::nullopt},
        {"a one-digit hour", "2021-06-01T2:00:00", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.text);
        // Wrapped in a lambda so that the call runs inside whichever check needs it: directly for
        // its value, or through shown() for the sentence of the refusal.
        const auto read = [&] { return c.sale ? ZeltoWindowsDates::userSaleDate(text) : ZeltoWindowsDates::date(text); };
        if (c.moment)
            EXPECT_EQ(read(), *c.moment);
        else
            EXPECT_EQ(shown(read), c.sale ? refused("La fecha de venta original no tiene el formato esperado.")
                                          : refused("Una fecha original no tiene el formato esperado."));
    }
    // The autumn hour that happens twice is read as one of its two moments.
    const ZeltoDate twice = ZeltoWindowsDates::userSaleDate(QStringLiteral("2021-10-31T01:30"));
    // On 31 October 2021 the hour from 01:00 to 02:00 ran first at UTC-5 and again at UTC-6, so
    // 01:30 is 06:30Z or 07:30Z. The text can't say which, and the test accepts both so as not to
    // depend on how the time zone code chooses.
    EXPECT_TRUE(twice == utc("2021-10-31T06:30:00.000Z") || twice == utc("2021-10-31T07:30:00.000Z"));
}

TEST(ZeltoWindowsConversion, SalesAreRecomputedToTheCentWithTheirChangeAndHistory)
{
    // An edit works on a complete, valid cash sale, so a refusal can be put down to the detail it
    // changed.
    struct Case {
        const char* name;
        std::function<void(Sale&)> edit;
        QString refusal = QString();
    };
    const QString totals = refused("Los importes originales de la venta #00012 difieren del cálculo local. Se "
                                   "conserva el respaldo íntegro.");
    const QString change = refused("El cambio o el historial de pagos no coincide con la venta #00012.");
    const QString entry = refused("Un pago de la venta #00012 no coincide con su registro original.");
    const QString origin = refused("El historial contiene un pago remoto, simulado o sin confirmación manual.");
    // Replaces the payment whole, which also removes the received amount of the cash sale; the
    // change must then be 0. The operator's confirmation is needed for a card, and a row below
    // removes it to get a refusal, whereas the plain cash sale passes without one.
    const auto card = [](Sale& s) {
        s.payment = Sale::Payment();
        s.payment.method = ZeltoTender::card;
        s.payment.reference = QStringLiteral("4242");
        s.payment.operatorConfirmed = true;
        s.changeCents = 0;
    };
    // Repeats the sale's own payment as a history of one entry: the same tender, 45'000 charged,
    // 50'000 received, the same moment and the same shift. The rows that follow show how close the
    // match must be, as one second of difference or a missing shift is enough for a refusal.
    const auto history = [](Sale& s) {
        Sale::Entry entry;
        entry.method = ZeltoTender::cash;
        entry.amountCents = 45'000;
        entry.receivedCents = 50'000;
        entry.createdAt = s.createdAt;
        entry.shiftId = kShift;
        s.payments = std::vector<Sale::Entry>{entry};
    };
    // The stated totals are checked, not trusted: a single cent off in a line, in the gross or in
    // the change refuses the sale. An absent fiscal block is accepted, but one with version 1 is
    // not. A tip passes only as 0. The idempotency key is compared without regard to letter case,
    // and an empty cancellation reason is accepted on paid and cancelled sales alike.
    const std::vector<Case> cases = {
        {"as stated", [](Sale&) {}},
        {"without fiscal block", [](Sale& s) { s.totals.fiscal.reset(); }},
        {"fiscal version 1", [](Sale& s) { s.totals.fiscal->version = 1; }, totals},
        {"a tip of 0", [](Sale& s) { s.totals.tipCents = 0; }},
        {"a tip of 1", [](Sale& s) { s.totals.tipCents = 1; }, totals},
        {"a line total that is not its parts", [](Sale& s) { s.totals.lines[0].totalCents = 45'001; }, totals},
        {"gross without the discounts", [](Sale& s) { s.totals.grossCents = 44'999; }, totals},
        {"change of 4999", [](Sale& s) { s.changeCents = 4'999; }, change},
        {"cash without what was handed over", [](Sale& s) { s.payment.receivedCents.reset(); },
         QStringLiteral("Revisa el importe de cada parte del cobro.")},
        {"a card takes the total as received", card},
        {"a card handed more than the total",
         [&](Sale& s) {
             card(s);
             s.payment.receivedCents = 50'000;
         },
         QStringLiteral("Solo el efectivo puede generar cambio.")},
        {"a card not confirmed", [&](Sale& s) { card(s); s.payment.operatorConfirmed.reset(); }, origin},
        {"a simulated payment", [](Sale& s) { s.payment.simulationAcknowledged = true; }, origin},
        {"a key in capitals", [](Sale& s) { s.idempotencyKey = s.idempotencyKey.toUpper(); }},
        {"the key of another order",
         [](Sale& s) { s.idempotencyKey = QStringLiteral("local:") + kSale.toString(QUuid::WithoutBraces); }, origin},
        {"one entry repeating the payment", history},
        {"two entries", [&](Sale& s) { history(s); s.payments->push_back(s.payments->front()); }, change},
        {"an entry without shift", [&](Sale& s) { history(s); s.payments->front().shiftId.reset(); }, entry},
        {"an entry a second later",
         [&](Sale& s) { history(s); s.payments->front().createdAt = QStringLiteral("2025-03-04T15:10:01.000Z"); }, entry},
        {"paid with an empty cancellation reason", [](Sale& s) { s.cancellationReason = QString(); }},
        {"cancelled with an empty reason",
         [](Sale& s) {
             s.status = QStringLiteral("cancelled");
             s.cancelledAt = QStringLiteral("2025-03-04T16:00:00.000Z");
             s.cancellationReason = QString();
         }},
        {"a refund", [](Sale& s) { s.status = QStringLiteral("refunded"); },
         refused("El historial contiene ventas fuera del alcance de Zelto Ondravel.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sale record = cashSale();
        c.edit(record);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(shown([&] { ZeltoWindowsSales::sale(record, {}, preferences(), std::nullopt); }), c.refusal);
            continue;
        }
        const ZeltoSale sale = ZeltoWindowsSales::sale(record, {}, preferences(), QStringLiteral("Ana"));
        // The totals must be those that the local pricing computes from the converted order. This
        // ties the result to the order and not to the figures copied from the file.
        EXPECT_EQ(sale.totals, ZeltoTotals(sale.order));
        // Using at() makes an empty list of parts throw, which fails the test cleanly where an
        // index would read out of bounds.
        const ZeltoPaymentPart& part = sale.payment.parts.at(0);
        EXPECT_EQ(part.amountCents, 45'000);
        // A part charges 45'000 whatever was handed over. Cash of 50'000 gives 5'000 back, and the
        // card rows give 0.
        EXPECT_EQ(part.changeCents(), record.changeCents);
        EXPECT_EQ(sale.receiptUsesLegacyTaxTotals, !record.totals.fiscal);
        EXPECT_EQ(sale.isCanceled(), record.status == QStringLiteral("cancelled"));
        // The branch name comes first as the business name, even though the preferences hold "Café
        // Robles", which goes to the receipt's business name below.
        EXPECT_EQ(sale.businessName, QStringLiteral("Centro"));
        EXPECT_EQ(sale.receiptBranchName, QStringLiteral("Centro"));
        EXPECT_EQ(sale.receiptRegisterName, QStringLiteral("Caja 1"));
        EXPECT_EQ(sale.receiptBusinessName, QStringLiteral("Café Robles"));
        EXPECT_EQ(sale.receiptFooter, QStringLiteral("Vuelva pronto"));
        EXPECT_EQ(sale.receiptOperatorName, QStringLiteral("Ana"));
        EXPECT_FALSE(sale.stockDebits);
    }

    // A line whose base price differs keeps it on the product and charges
    // the file's price as the override.
    Sale repriced = cashSale();
    // The file states 9'000 as the price charged and 10'000 as the base price, and the totals must
    // follow the price charged: 9'000 / 1.16 = 7'758.62, rounded to 7'759, which leaves 1'241 of
    // tax.
    repriced.order.lines[0].product.priceCents = 9'000;
    repriced.order.lines[0].basePriceCents = 10'000;
    repriced.totals = totalsOf(9'000, 7'759, 1'241);
    repriced.totals.fiscal.reset();
    // Received and change are reset together. Left at the helper's 50'000 and 5'000, they would no
    // longer fit a total of 9'000.
    repriced.payment.receivedCents = 9'000;
    repriced.changeCents = 0;
    const ZeltoSale overridden = ZeltoWindowsSales::sale(repriced, {}, preferences(), std::nullopt);
    EXPECT_EQ(overridden.order.lines[0].product.priceCents, 10'000);
    EXPECT_EQ(overridden.order.lines[0].priceOverrideCents, 9'000);

    // A branch name that prints as nothing leaves the receipt name, then the
    // register's own.
    for (const QString& branch : {QStringLiteral("   "), QString(161, u'b'), QStringLiteral("Centro\u0001")}) {
        // The three names fail for different reasons: nothing but spaces, 161 characters against a
        // limit of 160, and a control character. In all three the receipt's branch name stays
        // without a value instead of printing a damaged one.
        Sale unnamed = cashSale();
        unnamed.order.scope.branchName = branch;
        EXPECT_EQ(ZeltoWindowsSales::sale(unnamed, {}, preferences(), std::nullopt).businessName, QStringLiteral("Café Robles"));
        EXPECT_FALSE(ZeltoWindowsSales::sale(unnamed, {}, preferences(), std::nullopt).receiptBranchName);
        EXPECT_EQ(ZeltoWindowsSales::sale(unnamed, {}, ZeltoLocalOperationPreferences(), std::nullopt).businessName,
                  QStringLiteral("Negocio local"));
    }
}

// Together with a cash sale of 300 these amounts make the worked example: 500 at opening + 300 +
// 20 in - 5 out = 815 expected. Counting 800 leaves a difference of -15, which controlOf states.
// An open shift has neither a closing time nor a count.
Shift shiftRecord(bool closed)
{
    Shift shift;
    shift.id = kShift;
    shift.scope = localScope();
    shift.openedAt = QStringLiteral("2025-03-04T09:00:00.000Z");
    shift.openingCents = 500;
    if (closed) {
        shift.closedAt = QStringLiteral("2025-03-04T21:00:00.000Z");
        shift.countedCents = 800;
    }
    // The order matters: the tests reach the income as movements[0] and the expense as
    // movements[1]. Amounts are positive in both, and the direction comes from "in" or "out".
    shift.movements = {Shift::Movement{QUuid::createUuid(), QStringLiteral("in"), 20, QStringLiteral("Cambio"), *shift.openedAt},
                       Shift::Movement{QUuid::createUuid(), QStringLiteral("out"), 5, QStringLiteral("Hielo"), *shift.openedAt}};
    return shift;
}

// The arguments are counted, difference, expected, in that order, and all three are integers, so
// the compiler won't notice a swap. A consistent close has difference = counted - expected, as in
// 800 - 815 = -15.
CashControl::Close close(int64_t counted, int64_t difference, int64_t expected, const QString& note)
{
    CashControl::Close close;
    close.countedCents = counted;
    close.differenceCents = difference;
    close.expectedCents = expected;
    close.note = note;
    return close;
}

// The control has to describe the same shift as shiftRecord called with the same flag, or the
// conversion refuses the pair. An open control carries no close at all.
CashControl controlOf(bool closed)
{
    CashControl control;
    control.shiftId = kShift;
    control.status = closed ? QStringLiteral("closed") : QStringLiteral("open");
    control.approvalStatus = QStringLiteral("none");
    if (closed)
        control.closed = close(800, -15, 815, QStringLiteral("Faltan 15 centavos"));
    return control;
}

TEST(ZeltoWindowsConversion, AShiftsExpectedCashReconcilesWithTheCloseTheFileStates)
{
    // One cash sale of $3.00 handed $5.00: the drawer keeps $3.00.
    ZeltoSale sale;
    sale.shiftID = kShift;
    sale.payment = {ZeltoPayment::Method::cash, {{ZeltoTender::cash, 300, 500, QString()}}};
    // The cash per shift is worked out once and handed to all the rows, none of which alters it.
    // It enters as the 300 that the drawer keeps, not the 500 handed over.
    const ZeltoWindowsCash::ShiftCash cash = ZeltoWindowsCash::cashBySales({sale});

    struct Case {
        const char* name;
        bool closed;
        std::function<void(Shift&, CashControl&)> edit;
        // When false, the shift is converted with a null control, which means that the file has
        // none for it.
        bool withControl = true;
        QString refusal = QString();
        std::optional<std::vector<ZeltoCashDenomination>> denominations = std::nullopt;
    };
    const QString reconcile = refused("El historial de caja no concilia con su cierre original.");
    const QString advanced = refused("El turno contiene una conciliación avanzada que requiere una cuenta conectada.");
    const QString limit = refused("Los importes del turno exceden el límite local.");
    const std::vector<ZeltoCashDenomination> zeros{{500, 0}, {100, 0}};
    // The extreme amounts test the arithmetic. The most negative expense can't be negated in 64
    // bits, so it must be refused before use. Counting the largest integer works, since that
    // number less 815 still fits. Counting the smallest fails, since subtracting 815 from it
    // doesn't fit, even though the control repeats the same count.
    const std::vector<Case> cases = {
        {"the worked example", true, [](Shift&, CashControl&) {}},
        {"without a control nothing is compared", true, [](Shift& s, CashControl&) { s.countedCents = 7; }, false},
        {"expected stated as 800", true, [](Shift&, CashControl& c) { c.closed->expectedCents = 800; }, true, reconcile},
        {"counted differs from the shift", true, [](Shift&, CashControl& c) { c.closed->countedCents = 801; }, true, reconcile},
        {"closed at the instant it opened", true,
         [](Shift& s, CashControl&) { s.closedAt = QStringLiteral("2025-03-04T09:00:00.000Z"); }},
        {"closed a second before it opened", true,
         [](Shift& s, CashControl&) { s.closedAt = QStringLiteral("2025-03-04T08:59:59.000Z"); }, true,
         refused("La fecha del cierre precede a la apertura del turno.")},
        {"an expense of the most negative amount", true,
         [](Shift& s, CashControl&) { s.movements[1].amountCents = std::numeric_limits<int64_t>::min(); }, true, limit},
        {"counted at the largest integer", true,
         [](Shift& s, CashControl& c) {
             // The count stands in the shift and in the control's close, and the two must agree,
             // so both are changed. The difference is the count less the 815 expected.
             s.countedCents = std::numeric_limits<int64_t>::max();
             c.closed->countedCents = std::numeric_limits<int64_t>::max();
             c.closed->differenceCents = std::numeric_limits<int64_t>::max() - 815;
         }},
        {"a difference past the integers", true,
         [](Shift& s, CashControl& c) {
             s.countedCents = std::numeric_limits<int64_t>::min();
             c.closed->countedCents = std::numeric_limits<int64_t>::min();
             c.closed->differenceCents = std::numeric_limits<int64_t>::min();
         },
         true, reconcile},
        {"a changed opening", true, [](Shift&, CashControl& c) { c.openingCentsOverride = 600; }, true, advanced},
        {"a bank deposit", true, [](Shift&, CashControl& c) { c.closed->bankDeposit = true; }, true, advanced},
        {"the open shift controlled as closed", false, [](Shift&, CashControl& c) { c.status = QStringLiteral("closed"); },
         true, advanced},
        {"an approval pending", false, [](Shift&, CashControl& c) { c.approvalStatus = QStringLiteral("pending"); }, true,
         advanced},
        {"an open shift with zero counts", false, [&](Shift&, CashControl& c) { c.denominations = zeros; }},
        {"an open shift with one note counted", false,
         [](Shift&, CashControl& c) { c.denominations = {{500, 1}}; }, true,
         refused("Cierra el turno en Windows para conservar su conteo por denominaciones.")},
        {"zero counted keeps a list of zeros", true,
         [&](Shift& s, CashControl& c) {
             // With nothing counted the difference is 0 - 815 = -815, and the list of zeros is
             // kept because it agrees with the count. The next row counts 800 against the same
             // list, which can't explain that amount, and the list is dropped without a refusal.
             s.countedCents = 0;
             c.closed = close(0, -815, 815, QString());
             c.denominations = zeros;
         },
         true, QString(), zeros},
        {"a count drops a list of zeros", true, [&](Shift&, CashControl& c) { c.denominations = zeros; }},
        {"a reason of two characters", true, [](Shift& s, CashControl&) { s.movements[0].reason = QStringLiteral("ab"); },
         true, refused("Un movimiento de caja no conserva su tipo o motivo.")},
        {"a reason of 120 characters", true, [](Shift& s, CashControl&) { s.movements[0].reason = QString(120, u'r'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shift record = shiftRecord(c.closed);
        // Shift and control are built anew for each row, so an edit can't leak into the next one.
        CashControl control = controlOf(c.closed);
        c.edit(record, control);
        const CashControl* given = c.withControl ? &control : nullptr;
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(shown([&] { ZeltoWindowsCash::shift(record, given, cash, c.closed); }), c.refusal);
            continue;
        }
        const ZeltoShift shift = ZeltoWindowsCash::shift(record, given, cash, c.closed);
        EXPECT_EQ(shift.openingCents, 500);
        // The size is asserted before the two movements are indexed.
        ASSERT_EQ(shift.movements.size(), 2u);
        EXPECT_EQ(shift.movements[0].kind, ZeltoCashMovement::Kind::income);
        EXPECT_EQ(shift.movements[1].kind, ZeltoCashMovement::Kind::expense);
        // A closure must be present exactly when the shift is closed. As an ASSERT it also
        // protects the dereferences further down, which open shifts skip.
        ASSERT_EQ(shift.closure.has_value(), c.closed);
        if (!c.closed)
            continue;
        EXPECT_EQ(shift.closure->expectedCents, 815);
        // Compared with the edited record and not with 800, because several rows change the count.
        EXPECT_EQ(shift.closure->countedCents, *record.countedCents);
        // The note lives in the control's close, so a shift converted without a control ends up
        // with empty notes.
        EXPECT_EQ(shift.closure->notes, given && given->closed ? given->closed->note : QString());
        EXPECT_EQ(shift.closure->denominations, c.denominations);
    }
}

TEST(ZeltoWindowsConversion, ControlsAndStockMovementsKeepTheirShiftsAndQuantities)
{
    Snapshot snapshot;
    snapshot.closedShifts = {shiftRecord(true)};
    const QString id = kShift.toString(QUuid::WithoutBraces);
    // The key is in capitals while the shift's id prints in lowercase, and the control must still
    // be matched to its shift.
    snapshot.cashControls = {{{id.toUpper(), controlOf(true)}}};
    EXPECT_EQ(ZeltoWindowsCash::controls(snapshot).size(), 1);
    const QString audit = refused("La auditoría de caja incluye turnos duplicados o ausentes.");
    // The same id in lowercase now stands beside the one in capitals. They name one shift, so this
    // is a duplicate and not a second control.
    snapshot.cashControls->push_back({id, controlOf(true)});
    EXPECT_EQ(shown([&] { ZeltoWindowsCash::controls(snapshot); }), audit);
    // Replaces the list, so the duplicate is gone and what remains is a control for a shift that
    // the snapshot doesn't hold. It is refused with the same sentence.
    snapshot.cashControls = {{{QUuid::createUuid().toString(QUuid::WithoutBraces), controlOf(true)}}};
    EXPECT_EQ(shown([&] { ZeltoWindowsCash::controls(snapshot); }), audit);

    struct Case {
        const char* name;
        int64_t before;
        int64_t after;
        int64_t delta;
        std::optional<int64_t> unitCost;
        // Has a value in the accepted rows alone, where the loop dereferences it; the refused rows
        // leave before that.
        std::optional<ZeltoInventoryDirection> direction;
        QString refusal = QString();
    };
    const QString quantities = refused("Un movimiento de inventario no concilia con sus cantidades originales.");
    // The delta must be after - before and not zero: 15 - 10 = 5 is an entry, -1 - 2 = -3 an exit,
    // while 2 to 5 with a stated delta of 2 is refused. Stock may end below zero. A unit cost
    // belongs to entries, so an exit that states one is refused.
    const std::vector<Case> cases = {
        {"an entry of 5", 10, 15, 5, 2'000, ZeltoInventoryDirection::incoming},
        {"an exit below zero", 2, -1, -3, std::nullopt, ZeltoInventoryDirection::outgoing},
        {"no change", 2, 2, 0, std::nullopt, std::nullopt, quantities},
        {"a delta that does not add up", 2, 5, 2, std::nullopt, std::nullopt, quantities},
        {"an exit with a unit cost", 2, 1, -1, 100, std::nullopt,
         QStringLiteral("Revisa el costo unitario de la entrada.")},
    };
    const QHash<QString, QString> names{{QStringLiteral("cafe"), QStringLiteral("Café")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StockMovement record{QUuid::createUuid(), QStringLiteral("cafe"), QStringLiteral("local"),
                             QStringLiteral("zelto-local"), QStringLiteral("zelto-local-owner"), QStringLiteral("manual"),
                             c.before, c.after, c.delta, QStringLiteral("  Compra  "),
                             QStringLiteral("2025-03-04T09:00:00.000Z"), c.unitCost};
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(shown([&] { ZeltoWindowsCash::stockMovement(record, names); }), c.refusal);
            continue;
        }
        const ZeltoInventoryMovement movement = ZeltoWindowsCash::stockMovement(record, names);
        EXPECT_EQ(movement.input.direction, *c.direction);
        // The converted quantity has no sign, since the direction carries it: a delta of -3
        // becomes an outgoing quantity of 3.
        EXPECT_EQ(movement.input.quantity, c.delta > 0 ? c.delta : -c.delta);
        // The record holds the reason with two spaces at either end, and they must be gone here.
        EXPECT_EQ(movement.input.reason, QStringLiteral("Compra"));
        EXPECT_EQ(movement.productName, QStringLiteral("Café"));
        EXPECT_EQ(movement.before, c.before);
        EXPECT_EQ(movement.after, c.after);
    }
    // The quantities are valid, 1 + 1 = 2, so the one odd thing is a product id that is not among
    // the names. The movement is kept, with the id standing in for the name, so the history of a
    // product no longer listed isn't lost.
    StockMovement unknown{QUuid::createUuid(), QStringLiteral("retirado"), QStringLiteral("local"),
                          QStringLiteral("zelto-local"), QStringLiteral("zelto-local-owner"), QStringLiteral("manual"),
                          1, 2, 1, QStringLiteral("Compra"), QStringLiteral("2025-03-04T09:00:00.000Z"), std::nullopt};
    EXPECT_EQ(ZeltoWindowsCash::stockMovement(unknown, names).productName, QStringLiteral("retirado"));
}

}  // namespace
