/*
 * Stores an order line as its product snapshot, quantity and optional typed price, under keys the
 * writer and reader must share; the id and totals are derived, so they are not written.
 */
#include "domain/ZeltoOrderLine.h"

void writeJson(JsonStreamWriter& json, const ZeltoOrderLine& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("product", value.product);
    out.add("quantity", value.quantity);
    out.add("priceOverrideCents", value.priceOverrideCents);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoOrderLine& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"product", value.product},
                           {"quantity", value.quantity},
                           {"priceOverrideCents", value.priceOverrideCents}});
}
