#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedOrderDetail.h"
#include "connected/orders/wire/ZeltoConnectedOrderReceipt.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "platform/JsonValue.h"

// The order follow-up's rules for what it sends and reads about an order.
namespace ZeltoConnectedOrderWire {

// A service id: 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

// Trimmed of white space and line breaks; nothing when that leaves nothing.
std::optional<QString> text(const std::optional<QString>& value);

// An ISO 8601 instant with or without fractional seconds; nothing otherwise.
std::optional<QDateTime> date(const std::optional<QString>& value);

// An amount of the order wire, in cents.
struct Cents {
    static constexpr int64_t kLargest = 1'000'000'000'000;

    int64_t value = 0;

    // 0 to 10^12.
    static bool valid(int64_t cents) { return cents >= 0 && cents <= kLargest; }
    // A JSON integer in range, else a string of 1 to 13 ASCII digits in
    // range (leading zeros allowed): invalidResponse for any other string;
    // any other JSON type, or a number out of range, is JsonError.
    static Cents fromJson(const JsonValue& value, std::string_view key);

    bool operator==(const Cents&) const = default;
};

// The reply of an order read, {"data": order}, for the order `orderID`.
// Throws ZeltoConnectedOrderError::invalidResponse for a bad id, another
// order, a missing total or an amount out of 0 to 10^12 cents, and JsonError
// for a missing key or a value of the wrong type. An inconsistent balance or
// an unreadable tax breakdown is dropped, never an error.
ZeltoConnectedOrderDetail detail(const QByteArray& reply, const QString& orderID);

// The reply of an order's payment history, {"data": [receipt, ...]}, in
// the order sent. invalidResponse unless every receipt is of this order,
// branch and company with a valid payment id, and no id repeats; decoding
// failures pass unchanged.
std::vector<ZeltoConnectedOrderReceipt> history(const QByteArray& reply, const QString& orderID,
                                                const ZeltoConnectedScope& scope);

// The reply of an accepted payment, {"data": {"receipt": receipt}},
// unjudged: the caller proves it with `verifies`.
ZeltoConnectedOrderReceipt submittedReceipt(const QByteArray& reply);

}  // namespace ZeltoConnectedOrderWire
