#include "domain/ZeltoDemoDiscountApproval.h"

namespace {
using Approval = ZeltoDemoDiscountApproval;

constexpr std::array<std::string_view, 3> kStatusRaw{"pending", "approved", "rejected"};
constexpr std::array<std::string_view, 3> kDecisionKeys{"role", "date", "reason"};
constexpr std::array<std::string_view, 6> kLineKeys{"id", "sku", "unitPrice", "originalPrice", "quantity", "tax"};
constexpr std::array<std::string_view, 4> kOrderKeys{"orderID", "customerID", "discount", "lines"};
constexpr std::array<std::string_view, 8> kKeys{"id",        "order",  "folio",  "requester",
                                                "reason",    "expiresAt", "status", "decision"};
}  // namespace

std::string_view rawValue(Approval::Status status)
{
    return kStatusRaw[size_t(status)];
}

template <>
std::optional<Approval::Status> fromRaw<Approval::Status>(std::string_view raw)
{
    return rawLookup<Approval::Status>(kStatusRaw, raw);
}

void writeJson(JsonStreamWriter& json, Approval::Status status)
{
    json.string(rawValue(status));
}

template <>
Approval::Status fromJson<Approval::Status>(const JsonValue& json, const ZeltoJsonPath& path)
{
    return ZeltoJsonRead::rawValue<Approval::Status>(json, path);
}

void writeJson(JsonStreamWriter& json, const Approval::Decision& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("role", value.role);
    out.add("date", value.date);
    out.add("reason", value.reason);
}

template <>
Approval::Decision fromJson<Approval::Decision>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kDecisionKeys);
    Approval::Decision value;
    value.role = in.get<ZeltoDemoOperatorRole>("role");
    value.date = in.get<ZeltoDate>("date");
    value.reason = in.get<QString>("reason");
    return value;
}

void writeJson(JsonStreamWriter& json, const Approval::OrderKey::Line& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("sku", value.sku);
    out.add("unitPrice", value.unitPrice);
    out.add("originalPrice", value.originalPrice);
    out.add("quantity", value.quantity);
    out.add("tax", value.tax);
}

template <>
Approval::OrderKey::Line fromJson<Approval::OrderKey::Line>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kLineKeys);
    Approval::OrderKey::Line value;
    value.id = in.get<QString>("id");
    value.sku = in.get<QString>("sku");
    value.unitPrice = in.get<int64_t>("unitPrice");
    value.originalPrice = in.get<int64_t>("originalPrice");
    value.quantity = in.get<int64_t>("quantity");
    value.tax = in.get<int64_t>("tax");
    return value;
}

void writeJson(JsonStreamWriter& json, const Approval::OrderKey& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("orderID", value.orderID);
    out.add("customerID", value.customerID);
    out.add("discount", value.discount);
    out.add("lines", value.lines);
}

template <>
Approval::OrderKey fromJson<Approval::OrderKey>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kOrderKeys);
    Approval::OrderKey value;
    value.orderID = in.get<QUuid>("orderID");
    value.customerID = in.get<QString>("customerID");
    value.discount = in.get<ZeltoDiscount>("discount");
    value.lines = in.list<Approval::OrderKey::Line>("lines");
    return value;
}

void writeJson(JsonStreamWriter& json, const Approval& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("order", value.order);
    out.add("folio", value.folio);
    out.add("requester", value.requester);
    out.add("reason", value.reason);
    out.add("expiresAt", value.expiresAt);
    out.add("status", value.status);
    out.add("decision", value.decision);
}

template <>
Approval fromJson<Approval>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    Approval value;
    value.id = in.get<QUuid>("id");
    value.order = in.get<Approval::OrderKey>("order");
    value.folio = in.get<QString>("folio");
    value.requester = in.get<ZeltoDemoOperatorRole>("requester");
    value.reason = in.get<QString>("reason");
    value.expiresAt = in.get<ZeltoDate>("expiresAt");
    value.status = in.get<Approval::Status>("status");
    value.decision = in.optional<Approval::Decision>("decision");
    return value;
}
