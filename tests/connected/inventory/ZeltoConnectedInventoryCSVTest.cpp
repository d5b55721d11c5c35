/*
 * Compares the inventory's CSV export with literal bytes: the header, one row per article,
 * quoting, and the apostrophe placed before text that a spreadsheet could take for a formula.
 * Articles are decoded from the fake catalog's JSON, so a case names just the fields that differ
 * from its defaults. The last test also writes a file and reads it back.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connected/inventory/ZeltoConnectedInventoryCSV.h"
#include "platform/ZeltoFiles.h"
#include "support/FakeServiceCatalog.h"

// The connected inventory's CSV, byte for byte.

namespace {

// The three leading bytes are the UTF-8 byte order mark. The header has no line end of its own:
// CRLF comes before each row, so the output does not end with one.
const QByteArray kHeader = QByteArray("\xEF\xBB\xBF") + "\"Producto\",\"SKU\",\"Tipo\",\"Categoría\",\"Subcategoría\","
                                                        "\"Precio\",\"Existencia\",\"Mínimo\",\"Tratamiento fiscal\"";

// The defaults show in the rows below as price 12.50 and stock 5; extra adds fields or replaces
// them, as stock and sku do.
ZeltoConnectedProduct article(const QString& name, JsonValue::Object extra = {})
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(
        FakeServiceCatalog::product(QStringLiteral("p-1"), name, QStringLiteral("SKU"), std::move(extra)));
}

// Category id 1 and subcategory id 7 occur twice under different names. The first golden row
// expects "Bebidas" and "Calientes", so the first match has to win.
std::vector<ZeltoConnectedCatalogCategory> categories()
{
    ZeltoConnectedCatalogCategory drinks;
    drinks.id = 1;
    drinks.name = QStringLiteral("Bebidas");
    drinks.subcategories = {{7, QStringLiteral("sub-7"), QStringLiteral("Calientes"), std::nullopt, std::nullopt}};
    ZeltoConnectedCatalogCategory repeated = drinks;
    repeated.name = QStringLiteral("Repetida");
    repeated.subcategories = {{7, QStringLiteral("sub-7b"), QStringLiteral("Otra"), std::nullopt, std::nullopt},
                              {9, QStringLiteral("sub-9"), QStringLiteral("Postres"), std::nullopt, std::nullopt}};
    return {drinks, repeated};
}

TEST(ConnectedInventoryCSV, TheCasesOfTheFormatAsGoldenBytes)
{
    struct Case {
        const char* name;
        ZeltoConnectedProduct product;
        QByteArray row;
    };
    // The apostrophe goes before =, + and @, and before a minus that follows a blank, but not
    // before a minus inside the text or a stock of -3, which is an unquoted number. A subcategory
    // is found even when its category is unknown. The formula row needs the x delimiter because
    // its text contains the characters that would end a plain raw string.
    const Case cases[] = {
        {"a product in its category, stock followed",
         article("Café", {{"categoryId", 1}, {"subcategoryId", 7}, {"minStock", 2}, {"taxCategoryCode", "IVA16"}}),
         R"("Café","SKU","Producto","Bebidas","Calientes",12.50,5,2,"IVA16")"},
        {"a formula", article("=SUMA(A1)"), R"x("'=SUMA(A1)","SKU","Producto","","",12.50,5,"","")x"},
        {"a blank before -5", article(" -5"), R"("' -5","SKU","Producto","","",12.50,5,"","")"},
        {"a minus inside", article("Caja 5-10"), R"("Caja 5-10","SKU","Producto","","",12.50,5,"","")"},
        {"@ and +", article("@ana", {{"sku", "+52"}}), R"("'@ana","'+52","Producto","","",12.50,5,"","")"},
        {"a negative stock", article("Té", {{"stock", -3}}), R"("Té","SKU","Producto","","",12.50,-3,"","")"},
        {"an inch mark", article("Tubo 3\""), R"("Tubo 3""","SKU","Producto","","",12.50,5,"","")"},
        {"a service with a stock number",
         article("Corte", {{"kind", "service"}, {"trackStock", false}, {"stock", 4}, {"price", JsonValue::number("0.05")}}),
         R"("Corte","SKU","Servicio","","",0.05,"","","")"},
        {"stock not followed", article("Bolsa", {{"trackStock", false}}), R"("Bolsa","SKU","Producto","","",12.50,"","","")"},
        {"an unknown category, a known subcategory", article("Pan", {{"categoryId", 4}, {"subcategoryId", 9}}),
         R"("Pan","SKU","Producto","","Postres",12.50,5,"","")"},
        {"a leading tab stays as typed", article("\tTab"), "\"\tTab\",\"SKU\",\"Producto\",\"\",\"\",12.50,5,\"\",\"\""},
        {"a line break inside", article("Dos\r\nlíneas"),
         "\"Dos\r\nlíneas\",\"SKU\",\"Producto\",\"\",\"\",12.50,5,\"\",\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedInventoryCSV({c.product}, categories()).data, kHeader + "\r\n" + c.row);
    }
}

TEST(ConnectedInventoryCSV, NoArticlesIsTheHeaderAloneAndRowsKeepTheirOrder)
{
    EXPECT_EQ(ZeltoConnectedInventoryCSV({}, {}).data, kHeader);
    // B before A shows that rows keep the order given and are not sorted by name.
    const QByteArray two = ZeltoConnectedInventoryCSV({article("B"), article("A")}, {}).data;
    EXPECT_EQ(two, kHeader + "\r\n" + R"("B","SKU","Producto","","",12.50,5,"","")" + "\r\n"
                       + R"("A","SKU","Producto","","",12.50,5,"","")");
    // A leading carriage return does not hide the = behind it, so the apostrophe is added; before
    // a plain x it is not.
    EXPECT_EQ(ZeltoConnectedInventoryCSV::cell(QStringLiteral("\r=1")), QStringLiteral("\"'\r=1\""));
    EXPECT_EQ(ZeltoConnectedInventoryCSV::cell(QStringLiteral("\rx")), QStringLiteral("\"\rx\""));

    QTemporaryDir folder;
    const QString path = folder.filePath("quembino-inventario.csv");
    ZeltoConnectedInventoryCSV({article("A")}, {}).write(path);
    // read returns an optional, so an empty result would compare unequal and fail here.
    EXPECT_EQ(ZeltoFiles::read(path, 1 << 20), std::optional(ZeltoConnectedInventoryCSV({article("A")}, {}).data));
}

}  // namespace
