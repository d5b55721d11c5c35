/*
 * Holds a discount request together with the order it applies to, its expiry, its status and its
 * decision, and declares the functions that carry all of it to and from JSON. The order is kept as
 * a copy of its values, so a key built later from the same order can be compared with the stored
 * one to see whether anything in it has changed.
 */
#pragma once

#include <vector>

#include "domain/ZeltoDemoOperatorRole.h"
#include "domain/ZeltoDiscount.h"

// A request of the demonstration for a discount above the operator's limit,
// bound to one exact order, and its decision.
struct ZeltoDemoDiscountApproval {
    // The enumerators' order is also the order of the text table behind rawValue(), so the two
    // change together.
    enum class Status { pending, approved, rejected };

    struct Decision {
        ZeltoDemoOperatorRole role = ZeltoDemoOperatorRole::admin;
        ZeltoDate date;
        QString reason;

        bool operator==(const Decision&) const = default;
    };

    // The fingerprint of the order the approval was asked for.
    struct OrderKey {
        struct Line {
            QString id;
            QString sku;
            int64_t unitPrice = 0;
            int64_t originalPrice = 0;
            int64_t quantity = 0;
            int64_t tax = 0;

            // Prices, quantity and tax all count: going from quantity 1 to 2 makes the line
            // differ, and with it the whole key.
            bool operator==(const Line&) const = default;
        };

        QUuid orderID;
        QString customerID;
        ZeltoDiscount discount;
        // Sorted by product id.
        std::vector<Line> lines;

        // Vectors compare position by position, so the sorting matters: lines A, B and lines B, A
        // hold the same goods but give unequal keys.
        bool operator==(const OrderKey&) const = default;
    };

    QUuid id;
    OrderKey order;
    QString folio;
    ZeltoDemoOperatorRole requester = ZeltoDemoOperatorRole::admin;
    QString reason;
    ZeltoDate expiresAt;
    Status status = Status::pending;
    std::optional<Decision> decision;

    // Includes status and decision, so a request differs from itself once decided; compare `order`
    // alone to ask whether two approvals concern the same order.
    bool operator==(const ZeltoDemoDiscountApproval&) const = default;
};

std::string_view rawValue(ZeltoDemoDiscountApproval::Status status);
// The specialisation must be declared before any use that would instantiate the general template.
template <>
std::optional<ZeltoDemoDiscountApproval::Status> fromRaw<ZeltoDemoDiscountApproval::Status>(std::string_view raw);
void writeJson(JsonStreamWriter& json, ZeltoDemoDiscountApproval::Status status);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountApproval::Status& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountApproval::Decision& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountApproval::Decision& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountApproval::OrderKey::Line& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountApproval::OrderKey::Line& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountApproval::OrderKey& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountApproval::OrderKey& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountApproval& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountApproval& value);
