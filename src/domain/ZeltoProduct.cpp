/*
 * Answers questions about a product whose inventory details may be absent, and stores the product
 * as JSON. The getters replace missing details with a default, so callers need not test for them,
 * but they also cannot tell a missing cost from a cost of 0.
 */
#include "domain/ZeltoProduct.h"

#include "domain/ZeltoDemoPictures.h"

// Presence decides, not the value: a stock of 0 with an untracked count of 7 returns 0, because a
// followed stock that has run out must not fall back to the other count.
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
    // The picture has its own writer, so the key is written by hand just before it. Without an
    // image neither key nor value is written.
    if (value.image) {
        json.key("image");
        ZeltoDemoPictures::writeImage(json, *value.image);
    }
    out.add("taxBasisPoints", value.taxBasisPoints);
    out.add("stock", value.stock);
    out.add("inventoryDetails", value.inventoryDetails);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoProduct& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"name", value.name},
                           {"priceCents", value.priceCents},
                           {"category", value.category},
                           {"sku", value.sku},
                           {"barcode", value.barcode},
                           {"image", value.image},
                           {"taxBasisPoints", value.taxBasisPoints},
                           {"stock", value.stock},
                           {"inventoryDetails", value.inventoryDetails}});
}
