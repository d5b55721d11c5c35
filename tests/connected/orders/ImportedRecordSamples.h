/*
 * Builds the JSON of an imported record from small parts and gives write access to its nested
 * values, so a test can start from a complete record and alter one detail. The builders nest a
 * line in an order and the order in a record, and the accessors walk down the same path. They
 * return references into the record passed in, which must therefore outlive them.
 */
#pragma once

#include <string_view>

#include <QString>

#include "platform/JsonValue.h"

// An imported held order as a migrated free local business leaves it in the
// service: two coffees (local product "local-cafe", service article p-1,
// numeric id 7) for the walk-in customer, no discount.
namespace ImportedRecordSamples {

// Serves as both the order's own id and the record's sourceId, so the two agree by default.
inline constexpr const char* kOrderID = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
inline constexpr const char* kQuickID = "quick-0E984725-C51C-4BF4-9960-E1C80E27ABA0";

// With the defaults the line comes to 2 x 2'500 = 5'000 cents, and the stock of 3 covers its
// quantity.
inline JsonValue cafeLine(int64_t quantity = 2, int64_t priceCents = 2'500)
{
    return JsonValue::Object{
        {"product", JsonValue::Object{{"id", "local-cafe"}, {"name", "Café"}, {"sku", "CAF"}, {"priceCents", priceCents},
                                      {"stock", 3}}},
        {"quantity", quantity}};
}

// Not part of original(), so a test adds it itself. record() has no mapping for its product id.
inline JsonValue quickLine(int64_t quickLineId = -1, const char* id = kQuickID)
{
    return JsonValue::Object{
        {"product", JsonValue::Object{{"id", id},
                                      {"name", "Envoltura"},
                                      {"sku", "ENV"},
                                      {"priceCents", 1'050},
                                      {"costCents", 400},
                                      {"stock", 0},
                                      {"trackInventory", false},
                                      {"quickLineId", quickLineId}}},
        {"quantity", 1}};
}

inline JsonValue original()
{
    return JsonValue::Object{{"id", kOrderID},
                             {"createdAt", "2024-05-01T13:45:10.123Z"},
                             {"customer", JsonValue::Object{{"id", "public"}, {"name", "Público en general"}}},
                             {"lines", JsonValue::Array{cafeLine()}},
                             {"discount", JsonValue::Object{{"kind", "none"}}}};
}

inline JsonValue mapping(const char* sourceId, const char* documentId, int64_t id)
{
    return JsonValue::Object{{"sourceId", sourceId}, {"documentId", documentId}, {"id", id}};
}

// The default order is built afresh on each call, so changes to one record do not reach another.
// The sourceId stays kOrderID even when the order passed in has a different id.
inline JsonValue record(const QString& id = QStringLiteral("rec-1"), JsonValue order = original())
{
    return JsonValue::Object{
        {"documentId", id},
        {"sourceId", kOrderID},
        {"recordType", "held_order"},
        {"origin", "zelto-free-local"},
        {"state", "recoverable"},
        {"original_json", std::move(order)},
        {"mappings", JsonValue::Object{{"products", JsonValue::Array{mapping("local-cafe", "p-1", 7)}},
                                       {"customers", JsonValue::emptyArray()}}}};
}

// The member `key` of an object, added as null when missing.
inline JsonValue& member(JsonValue& object, std::string_view key)
{
    for (auto& [name, value] : object.object())
        if (name == key)
            return value;
    // Appending can move the object's other members, so references taken earlier from the same
    // object may no longer be valid.
    object.append(std::string(key), JsonValue());
    return object.object().back().second;
}

// The original order inside a record.
inline JsonValue& originalOf(JsonValue& record)
{
    return member(record, "original_json");
}

// Line `index` of the original inside a record.
inline JsonValue& lineOf(JsonValue& record, size_t index = 0)
{
    return member(originalOf(record), "lines").array().at(index);
}

// Changes made through the result land in the record itself.
inline JsonValue& productOf(JsonValue& record, size_t index = 0)
{
    return member(lineOf(record, index), "product");
}

}  // namespace ImportedRecordSamples
