#include "domain/ZeltoProduct.h"

namespace {
constexpr std::array<std::string_view, 10> kKeys{"id",     "name",           "priceCents", "category",
                                                 "sku",    "barcode",        "image",      "taxBasisPoints",
                                                 "stock",  "inventoryDetails"};
}

int64_t ZeltoProduct::storedStock() const
{
    if (stock)
        return *stock;
    if (inventoryDetails && inventoryDetails->untrackedStock)
        return *inventoryDetails->untrackedStock;
    return 0;
}

ZeltoInventoryProductKind ZeltoProduct::kind() const
{
    return inventoryDetails ? inventoryDetails->kind : ZeltoInventoryProductKind::product;
}

int64_t ZeltoProduct::costCents() const
{
    return inventoryDetails ? inventoryDetails->costCents : 0;
}

QString ZeltoProduct::subcategory() const
{
    return inventoryDetails ? inventoryDetails->subcategory : QString();
}

void writeJson(JsonStreamWriter& json, const ZeltoProduct& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("priceCents", value.priceCents);
    out.add("category", value.category);
    out.add("sku", value.sku);
    out.add("barcode", value.barcode);
    out.add("image", value.image);
    out.add("taxBasisPoints", value.taxBasisPoints);
    out.add("stock", value.stock);
    out.add("inventoryDetails", value.inventoryDetails);
}

template <>
ZeltoProduct fromJson<ZeltoProduct>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoProduct value;
    value.id = in.get<QString>("id");
    value.name = in.get<QString>("name");
    value.priceCents = in.get<int64_t>("priceCents");
    value.category = in.get<QString>("category");
    value.sku = in.get<QString>("sku");
    value.barcode = in.get<QString>("barcode");
    value.image = in.optional<QString>("image");
    value.taxBasisPoints = in.get<int64_t>("taxBasisPoints");
    value.stock = in.optional<int64_t>("stock");
    value.inventoryDetails = in.optional<ZeltoProductInventoryDetails>("inventoryDetails");
    return value;
}
