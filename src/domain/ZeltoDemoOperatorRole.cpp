/*
 * Converts operator roles to and from their stored texts and decides which roles may supervise.
 */
#include "domain/ZeltoDemoOperatorRole.h"

namespace {
// Order follows the enumerators, whose names differ from the texts in places: sales is 3 and gives
// "ventas".
constexpr std::array<std::string_view, 5> kRaw{"admin", "supervisor", "contador", "ventas", "staff"};
}

std::string_view rawValue(ZeltoDemoOperatorRole role)
{
    return kRaw[size_t(role)];
}

template <>
std::optional<ZeltoDemoOperatorRole> fromRaw<ZeltoDemoOperatorRole>(std::string_view raw)
{
    return rawLookup<ZeltoDemoOperatorRole>(kRaw, raw);
}

bool canSupervise(ZeltoDemoOperatorRole role)
{
    // A role added to the enumeration cannot supervise until it is named here.
    return role == ZeltoDemoOperatorRole::admin || role == ZeltoDemoOperatorRole::supervisor;
}

void writeJson(JsonStreamWriter& json, ZeltoDemoOperatorRole role)
{
    json.string(rawValue(role));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoOperatorRole& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoDemoOperatorRole>(json, path);
}
