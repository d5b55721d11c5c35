/*
 * Converts manual stock movements and their direction to and from JSON. A stored movement nests
 * its request under "input", so writing or reading one goes through the request's overload, which
 * in turn goes through the direction's. Writer and reader must name the same keys, or a written
 * value would not be read back.
 */
#include "domain/ZeltoInventoryMovement.h"

namespace {
// Indexed by the enum's numeric value both ways, so the order must match its declaration: outgoing
// is 1 and gives "outgoing".
constexpr std::array<std::string_view, 2> kDirectionRaw{"incoming", "outgoing"};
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryDirection& value)
{
    // A text that matches neither name exactly throws ZeltoError::storage with the path.
    value = ZeltoJsonRead::rawValue<ZeltoInventoryDirection>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoInventoryMovementInput& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("productID", value.productID);
    out.add("direction", value.direction);
    out.add("quantity", value.quantity);
    out.add("reason", value.reason);
    // An empty cost writes no key, and the reader then resets the optional to empty.
    out.add("unitCostCents", value.unitCostCents);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryMovementInput& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"productID", value.productID},
                           {"direction", value.direction},
                           {"quantity", value.quantity},
                           {"reason", value.reason},
                           {"unitCostCents", value.unitCostCents}});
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryMovement& value)
{
    // A failure inside the request reports the nested path, such as input.quantity.
    ZeltoJsonRead::object(json, path,
                          {{"input", value.input},
                           {"productName", value.productName},
                           {"before", value.before},
                           {"after", value.after},
                           {"createdAt", value.createdAt}});
}
