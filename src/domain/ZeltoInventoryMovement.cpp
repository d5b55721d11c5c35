#include "domain/ZeltoInventoryMovement.h"

namespace {
constexpr std::array<std::string_view, 2> kDirectionRaw{"incoming", "outgoing"};
constexpr std::array<std::string_view, 6> kInputKeys{"id",       "productID", "direction",
                                                     "quantity", "reason",    "unitCostCents"};
constexpr std::array<std::string_view, 5> kKeys{"input", "productName", "before", "after", "createdAt"};
}  // namespace

std::string_view rawValue(ZeltoInventoryDirection direction)
{
    return kDirectionRaw[size_t(direction)];
}

template <>
std::optional<ZeltoInventoryDirection> fromRaw<ZeltoInventoryDirection>(std::string_view raw)
{
    return rawLookup<ZeltoInventoryDirection>(kDirectionRaw, raw);
}

void writeJson(JsonStreamWriter& json, ZeltoInventoryDirection direction)
{
    json.string(rawValue(direction));
}

template <>
ZeltoInventoryDirection fromJson<ZeltoInventoryDirection>(const JsonValue& json, const ZeltoJsonPath& path)
{
    return ZeltoJsonRead::rawValue<ZeltoInventoryDirection>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoInventoryMovementInput& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("productID", value.productID);
    out.add("direction", value.direction);
    out.add("quantity", value.quantity);
    out.add("reason", value.reason);
    out.add("unitCostCents", value.unitCostCents);
}

template <>
ZeltoInventoryMovementInput fromJson<ZeltoInventoryMovementInput>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kInputKeys);
    ZeltoInventoryMovementInput value;
    value.id = in.get<QUuid>("id");
    value.productID = in.get<QString>("productID");
    value.direction = in.get<ZeltoInventoryDirection>("direction");
    value.quantity = in.get<int64_t>("quantity");
    value.reason = in.get<QString>("reason");
    value.unitCostCents = in.optional<int64_t>("unitCostCents");
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoInventoryMovement& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("input", value.input);
    out.add("productName", value.productName);
    out.add("before", value.before);
    out.add("after", value.after);
    out.add("createdAt", value.createdAt);
}

template <>
ZeltoInventoryMovement fromJson<ZeltoInventoryMovement>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoInventoryMovement value;
    value.input = in.get<ZeltoInventoryMovementInput>("input");
    value.productName = in.get<QString>("productName");
    value.before = in.get<int64_t>("before");
    value.after = in.get<int64_t>("after");
    value.createdAt = in.get<ZeltoDate>("createdAt");
    return value;
}
