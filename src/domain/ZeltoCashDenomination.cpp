#include "domain/ZeltoCashDenomination.h"

namespace {
constexpr std::array<std::string_view, 2> kKeys{"denominationCents", "quantity"};
}

JsonValue toJson(const ZeltoCashDenomination& value)
{
    ZeltoJsonObjectWriter out(kKeys.size());
    out.add("denominationCents", value.denominationCents);
    out.add("quantity", value.quantity);
    return out.take();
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
