/*
 * Supplies the starting discount limit of each role and carries the policy to and from JSON under
 * matching member names.
 */
#include "domain/ZeltoDemoDiscountPolicy.h"

std::map<QString, int64_t> ZeltoDemoDiscountPolicy::standardLimits()
{
    // Keys are the roles' raw texts, so accounting is found under "contador" and sales under
    // "ventas". Admin and supervisor start at the policy's default maximum of 5'000, while staff,
    // at 0, has no allowance of its own.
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountPolicy& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"enabled", value.enabled},
                           {"requireReason", value.requireReason},
                           {"minutes", value.minutes},
                           {"maximum", value.maximum},
                           {"limits", value.limits}});
}
