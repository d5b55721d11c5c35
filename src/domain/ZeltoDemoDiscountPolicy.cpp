#include "domain/ZeltoDemoDiscountPolicy.h"

namespace {
constexpr std::array<std::string_view, 5> kKeys{"enabled", "requireReason", "minutes", "maximum", "limits"};
}

std::map<QString, int64_t> ZeltoDemoDiscountPolicy::standardLimits()
{
    return {{QStringLiteral("admin"), 5'000},
            {QStringLiteral("supervisor"), 5'000},
            {QStringLiteral("contador"), 1'000},
            {QStringLiteral("ventas"), 500},
            {QStringLiteral("staff"), 0}};
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountPolicy& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("enabled", value.enabled);
    out.add("requireReason", value.requireReason);
    out.add("minutes", value.minutes);
    out.add("maximum", value.maximum);
    out.add("limits", value.limits);
}

template <>
ZeltoDemoDiscountPolicy fromJson<ZeltoDemoDiscountPolicy>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoDemoDiscountPolicy value;
    value.enabled = in.get<bool>("enabled");
    value.requireReason = in.get<bool>("requireReason");
    value.minutes = in.get<int64_t>("minutes");
    value.maximum = in.get<int64_t>("maximum");
    value.limits = in.get<std::map<QString, int64_t>>("limits");
    return value;
}
