/*
 * Supplies the statement and the receipt that credit tests start from, with a helper that changes
 * a single member. A test can take a document whose amounts agree and spoil one thing in it.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"

// A statement of customer cust-1 that holds: two orders owing 300.00 and
// 200.00 and 100.00 on the account, 600.00 in all.
inline JsonValue sampleStatement()
{
    // The amounts depend on each other: 50000 - 20000 leaves 30000 on F-1, 20000 more on F-2 make
    // 50000 outstanding, and 10000 on the account bring the debt to 60000. The canceled order
    // still counts. Change one figure and the others must follow.
    return parseJson(std::string_view(R"({"data":{
        "generatedAt":"2026-01-15T10:20:30Z","currency":"MXN","locale":"es_MX","timezone":"America/Mexico_City",
        "business":{"name":"Abarrotes","branchName":"Centro"},
        "customer":{"documentId":"cust-1","name":"Ana","reference":null},
        "orders":[
          {"documentId":"ord-1","orderNumber":"F-1","date":"2026-01-01","status":"pending",
           "totalCents":50000,"paidCents":20000,"remainingCents":30000},
          {"documentId":"ord-2","orderNumber":"F-2","date":"2026-01-02","status":"Canceled",
           "totalCents":20000,"paidCents":0,"remainingCents":20000}],
        "summary":{"orderCount":2,"orderOutstandingCents":50000,"accountBalanceCents":10000,"totalDebtCents":60000}}})"));
}

// The receipt of a cash payment of 350.00 on cust-1 at branch-1: 300.00 to
// F-1, 50.00 to the account.
inline JsonValue sampleReceipt()
{
    // 30000 to the order and 5000 to the account make up the 35000 paid, and the statement's 60000
    // less that leaves the balance of 25000.
    return parseJson(std::string_view(R"({"documentId":"abono-1","createdAt":"2026-01-15T10:25:00.000Z",
        "customerDocumentId":"cust-1","branchDocumentId":"branch-1","amountCents":35000,"method":"cash",
        "appliedOrders":[{"documentId":"ord-1","orderNumber":"F-1","amountCents":30000}],
        "standaloneAmountCents":5000,"customerBalanceCents":25000})"));
}

inline QByteArray bytes(const JsonValue& json)
{
    return writeJsonBytes(json);
}

// `json` with the member at the dotted `path` ("data.orders.0.status")
// replaced by `value`, or removed when there is none.
inline JsonValue edited(JsonValue json, const std::string& path, std::optional<JsonValue> value)
{
    // `json` is the function's own copy, and `at` walks inside it, so the caller's document stays
    // as it was.
    JsonValue* at = &json;
    std::string rest = path;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string part = rest.substr(0, dot);
        const bool last = dot == std::string::npos;
        if (at->isArray()) {
            // Under an array the part must be a number, or std::stoul throws. An element is never
            // removed: without a value it becomes a default JsonValue, and those after it keep
            // their index.
            JsonValue& element = at->array().at(std::stoul(part));
            if (last) {
                element = value.value_or(JsonValue());
                return json;
            }
            at = &element;
        } else {
            auto& members = at->object();
            auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == part; });
            if (last) {
                // A new member can be added only at the end of the path. One to be removed, or to
                // be passed through on the way, must already exist.
                if (!value)
                    members.erase(found);
                else if (found == members.end())
                    members.emplace_back(part, *value);
                else
                    found->second = *value;
                return json;
            }
            at = &found->second;
        }
        rest = rest.substr(dot + 1);
    }
}
