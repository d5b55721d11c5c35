#include "domain/ZeltoOrderLine.h"

namespace {
constexpr std::array<std::string_view, 3> kKeys{"product", "quantity", "priceOverrideCents"};
}

void writeJson(JsonStreamWriter& json, const ZeltoOrderLine& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("product", value.product);
    out.add("quantity", value.quantity);
    out.add("priceOverrideCents", value.priceOverrideCents);
}

template <>
ZeltoOrderLine fromJson<ZeltoOrderLine>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoOrderLine value;
    value.product = in.get<ZeltoProduct>("product");
    value.quantity = in.get<int64_t>("quantity");
    value.priceOverrideCents = in.optional<int64_t>("priceOverrideCents");
    return value;
}
