/*
 * Checks how the texts of a product form become a typed input, and how a stored product fills the
 * form again. pricedDraft() gives a form that input() accepts; tests then spoil or fill single
 * fields and call input(). failureOf() turns a refusal into its message, so refusals are compared
 * as text and kNoFailure stands for success. The last test covers the tax rate text by itself.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/inventory/ZeltoInventoryProductDraft.h"

using namespace LocalTest;

namespace {

using Field = ZeltoLocalProductMeasurements::Field;

// For literals known to parse: the result is dereferenced without a check.
ZeltoDecimal decimal(const char* text)
{
    return *ZeltoDecimal::parse(text);
}

// Price and tax have no usable default, as the refusal rows for each show, so both are filled
// here.
ZeltoInventoryProductDraft pricedDraft()
{
    ZeltoInventoryProductDraft draft;
    draft.name = QStringLiteral("Cuaderno");
    draft.price = QStringLiteral("12.50");
    draft.tax = ZeltoLocalInventoryTaxChoice::included16;
    return draft;
}

TEST(ZeltoInventoryProductDraftTest, DecimalTextsAcceptACommaAPointAndAnExponent)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<ZeltoDecimal> value;  // none: refused
        // Tells blank text, which reads as no value without a failure, from refused text; both
        // have an empty value.
        bool empty = false;
    };
    // A comma counts as the decimal sign and not as grouping, so "1,000.5" has two such signs and
    // is refused.
    const Case cases[] = {
        {"comma", QStringLiteral("2,5"), decimal("2.5")},
        {"leading point", QStringLiteral(".5"), decimal("0.5")},
        {"leading comma", QStringLiteral(",5"), decimal("0.5")},
        {"exponent", QStringLiteral("1e2"), decimal("100")},
        {"trailing point", QStringLiteral("12."), decimal("12")},
        {"grouping", QStringLiteral("1,000.5"), std::nullopt},
        {"beyond a decimal's range", QStringLiteral("1e500"), std::nullopt},
        {"a word", QStringLiteral("dos"), std::nullopt},
        {"blanks", QStringLiteral("   "), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ZeltoDecimal> read;
        const QString failure = failureOf([&] {
            read = ZeltoInventoryProductDraft::optionalDecimal(c.text, QStringLiteral("Largo unitario (cm)"));
        });
        if (c.value) {
            EXPECT_EQ(failure, kNoFailure);
            EXPECT_EQ(read, c.value);
        } else if (c.empty) {
            EXPECT_EQ(failure, kNoFailure);
            EXPECT_EQ(read, std::nullopt);
        } else {
            // The label is given as "Largo unitario (cm)" and appears with a small first letter
            // inside the sentence.
            EXPECT_EQ(failure, QStringLiteral("Revisa el valor de largo unitario (cm)."));
        }
    }
}

TEST(ZeltoInventoryProductDraftTest, FormLevelRefusalsStopAtTheFirstUnreadableText)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoInventoryProductDraft&)> change;
        QString message;
    };
    // Rules differ by field: the price refuses the comma that measures accept, and whole-number
    // fields go by the text, so "3.0" is refused although its value is whole.
    const Case cases[] = {
        {"no price", [](auto& d) { d.price.clear(); }, QStringLiteral("Revisa el precio y el costo. Usa hasta dos decimales.")},
        {"three decimals", [](auto& d) { d.price = QStringLiteral("12.345"); },
         QStringLiteral("Revisa el precio y el costo. Usa hasta dos decimales.")},
        {"comma price", [](auto& d) { d.price = QStringLiteral("12,50"); },
         QStringLiteral("Revisa el precio y el costo. Usa hasta dos decimales.")},
        {"no tax", [](auto& d) { d.tax.reset(); }, QStringLiteral("Selecciona un tratamiento de impuestos.")},
        {"comma rate",
         [](auto& d) {
             d.tax = ZeltoLocalInventoryTaxChoice::custom;
             d.customTax = QStringLiteral("16,5");
         },
         QStringLiteral("Ingresa una tasa entre 0% y 100%.")},
        {"empty stock", [](auto& d) { d.stock.clear(); }, QStringLiteral("Ingresa una existencia entera.")},
        {"decimal minimum", [](auto& d) { d.minimumStock = QStringLiteral("3.0"); },
         QStringLiteral("Existencia mínima debe ser un número entero.")},
        {"decimal pack units", [](auto& d) { d.packUnits = QStringLiteral("2.5"); },
         QStringLiteral("Unidades por paquete debe ser un número entero.")},
        {"service duration",
         [](auto& d) {
             d.kind = ZeltoInventoryProductKind::service;
             d.durationMinutes = QStringLiteral("1h");
         },
         QStringLiteral("Duración en minutos debe ser un número entero.")},
        {"service commission",
         [](auto& d) {
             d.kind = ZeltoInventoryProductKind::service;
             d.commission = QStringLiteral("10%");
         },
         QStringLiteral("Revisa el valor de comisión.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new draft for each row, so the row's own change is the sole reason for a refusal.
        ZeltoInventoryProductDraft draft = pricedDraft();
        c.change(draft);
        EXPECT_EQ(failureOf([&] { draft.input(QString(), QString()); }), c.message);
    }
}

TEST(ZeltoInventoryProductDraftTest, ReadsTheFormIntoAnInputAndAStoredArticleBackIntoTheForm)
{
    ZeltoInventoryProductDraft draft = pricedDraft();
    draft.price = QStringLiteral("12.");
    draft.minimumStock = QStringLiteral("-3");
    draft.measurements[Field::unitWeightKg] = QStringLiteral("2,5");
    const ZeltoInventoryProductInput input = draft.input(QStringLiteral("Papelería"), QString());
    // "12." reads as 12.00 and is held as 12 × 100 cents.
    EXPECT_EQ(input.priceCents, 1'200);
    // Cost, stock and tracking were not touched, so these are a new draft's defaults.
    EXPECT_EQ(input.costCents, 0);
    EXPECT_EQ(input.stock, 0);
    EXPECT_TRUE(input.tracksStock);
    // 16% at 100 basis points per percent.
    EXPECT_EQ(input.taxBasisPoints, 1'600);
    EXPECT_EQ(input.minimumStock, -3);  // judged by the input's own validation
    EXPECT_EQ(input.measurements->unitWeightKg, decimal("2.5"));
    EXPECT_EQ(input.category, QStringLiteral("Papelería"));

    // A service reads neither stock nor measures and keeps the stored ones.
    ZeltoProduct stored = product("masaje", "Masaje", 50'000, std::nullopt, 1'250);
    stored.inventoryDetails = ZeltoProductInventoryDetails();
    stored.inventoryDetails->kind = ZeltoInventoryProductKind::service;
    stored.inventoryDetails->measurements = ZeltoLocalProductMeasurements{};
    // This zero has to survive input(): a service carries its stored measures over as they are.
    stored.inventoryDetails->measurements->packUnits = 0;
    ZeltoInventoryProductDraft opened(stored);
    // 1'250 basis points are 12.50%, which matches no fixed choice, so the form opens on custom
    // with the rate as text.
    EXPECT_EQ(opened.tax, ZeltoLocalInventoryTaxChoice::custom);
    EXPECT_EQ(opened.customTax, QStringLiteral("12.50"));
    // On a product this would be refused as no whole number; getting past input() here proves that
    // a service's stock text is not read.
    opened.stock = QStringLiteral("no es número");
    const ZeltoInventoryProductInput service = opened.input(QString(), QString());
    EXPECT_EQ(service.measurements, stored.inventoryDetails->measurements);
    EXPECT_EQ(service.serviceMeta, std::nullopt);

    // An untracked product opens with its count and saves it again.
    ZeltoProduct untracked = product("bolsa", "Bolsa", 500, std::nullopt);
    untracked.inventoryDetails = ZeltoProductInventoryDetails();
    // The product's own stock is empty, which marks it as untracked; the count is held here
    // instead.
    untracked.inventoryDetails->untrackedStock = 7;
    untracked.inventoryDetails->taxExempt = true;
    ZeltoInventoryProductDraft reopened(untracked);
    EXPECT_FALSE(reopened.tracksStock);
    EXPECT_EQ(reopened.stock, QStringLiteral("7"));
    EXPECT_EQ(reopened.tax, ZeltoLocalInventoryTaxChoice::exempt);
    // Opening and saving must return the same count, or an edit of another field would lose it.
    EXPECT_EQ(reopened.input(QString(), QString()).stock, 7);
}

TEST(ZeltoLocalInventoryTaxChoiceTest, ACustomRateIsAPercentWithUpToTwoDecimals)
{
    using ZeltoLocalInventoryTaxChoices::treatment;
    const auto custom = ZeltoLocalInventoryTaxChoice::custom;
    // ".5" is refused here although optionalDecimal() accepts it: a rate needs a digit before the
    // point.
    for (const char* text : {"", "100.01", "16,5", "1.234", ".5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(treatment(custom, QString::fromUtf8(text)), std::nullopt);
    }
    // The upper bound is included: 100% is 100 × 100 = 10'000 basis points.
    EXPECT_EQ(treatment(custom, QStringLiteral("100")), ZeltoLocalTaxTreatment::included(10'000));
    EXPECT_EQ(treatment(custom, QStringLiteral("100.00")), ZeltoLocalTaxTreatment::included(10'000));
    EXPECT_EQ(treatment(custom, QStringLiteral("0")), ZeltoLocalTaxTreatment::included(0));
    EXPECT_EQ(treatment(custom, QStringLiteral(" 7. ")), ZeltoLocalTaxTreatment::included(700));
    // The text matters for the custom choice; with exempt, even unreadable text is ignored.
    EXPECT_EQ(treatment(ZeltoLocalInventoryTaxChoice::exempt, QStringLiteral("zz")), ZeltoLocalTaxTreatment::exempt());
    EXPECT_EQ(treatment(ZeltoLocalInventoryTaxChoice::included8, QString()), ZeltoLocalTaxTreatment::included(800));
}

}  // namespace
