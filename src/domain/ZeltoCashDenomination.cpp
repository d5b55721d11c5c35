#include "domain/ZeltoCashDenomination.h"

namespace {
constexpr std::array<std::string_view, 2> kKeys{"denominationCents", "quantity"};
}

void writeJson(JsonStreamWriter& json, const ZeltoCashDenomination& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("denominationCents", value.denominationCents);
    out.add("quantity", value.quantity);
}

template <>
ZeltoCashDenomination fromJson<ZeltoCashDenomination>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoCashDenomination value;
    value.denominationCents = in.get<int64_t>("denominationCents");
    value.quantity = in.get<int64_t>("quantity");
    return value;
}
