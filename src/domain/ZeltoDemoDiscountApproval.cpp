/*
 * Turns a discount approval and its nested parts into JSON and back. Each writer has a reader that
 * uses the same member names: the approval holds an order key, a status and an optional decision,
 * and the key holds its lines. A name therefore stands in two places, and both must change
 * together or what was written no longer reads back into the same field.
 */
#include "domain/ZeltoDemoDiscountApproval.h"

namespace {
using Approval = ZeltoDemoDiscountApproval;

// Indexed by the numeric value of Status, so the order must follow the enumerators: approved is 1
// and gives "approved". Moving or inserting an enumerator without the same change here would pair
// a status with another one's text.
constexpr std::array<std::string_view, 3> kStatusRaw{"pending", "approved", "rejected"};
}  // namespace

std::string_view rawValue(Approval::Status status)
{
    // The index is used as it comes, so the caller must pass one of the three enumerators.
    return kStatusRaw[size_t(status)];
}

template <>
std::optional<Approval::Status> fromRaw<Approval::Status>(std::string_view raw)
{
    // Searches the table rawValue() reads from, so both directions share one spelling of each
    // status.
    return rawLookup<Approval::Status>(kStatusRaw, raw);
}

void writeJson(JsonStreamWriter& json, Approval::Status status)
{
    // Stored as its word rather than its number, so the JSON does not depend on the enumerators'
    // numeric values.
    json.string(rawValue(status));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Approval::Status& value)
{
    value = ZeltoJsonRead::rawValue<Approval::Status>(json, path);
}

void writeJson(JsonStreamWriter& json, const Approval::Decision& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("role", value.role);
    out.add("date", value.date);
    out.add("reason", value.reason);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Approval::Decision& value)
{
    ZeltoJsonRead::object(json, path, {{"role", value.role}, {"date", value.date}, {"reason", value.reason}});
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Approval::OrderKey::Line& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"sku", value.sku},
                           {"unitPrice", value.unitPrice},
                           {"originalPrice", value.originalPrice},
                           {"quantity", value.quantity},
                           {"tax", value.tax}});
}

void writeJson(JsonStreamWriter& json, const Approval::OrderKey& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("orderID", value.orderID);
    out.add("customerID", value.customerID);
    out.add("discount", value.discount);
    // Written in the order held, which matters because OrderKey's equality compares lines by
    // position.
    out.add("lines", value.lines);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Approval::OrderKey& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"orderID", value.orderID},
                           {"customerID", value.customerID},
                           {"discount", value.discount},
                           {"lines", value.lines}});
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
    // Status and decision are separate members, and neither is derived from the other when writing
    // or reading.
    out.add("status", value.status);
    out.add("decision", value.decision);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Approval& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"order", value.order},
                           {"folio", value.folio},
                           {"requester", value.requester},
                           {"reason", value.reason},
                           {"expiresAt", value.expiresAt},
                           {"status", value.status},
                           {"decision", value.decision}});
}
