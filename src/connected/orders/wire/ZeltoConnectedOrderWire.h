#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedOrderDetail.h"

// The order follow-up's rules for what it sends and reads about an order.
namespace ZeltoConnectedOrderWire {

// A service id: 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

// Trimmed of white space and line breaks; nothing when that leaves nothing.
std::optional<QString> text(const std::optional<QString>& value);

// An ISO 8601 instant with or without fractional seconds; nothing otherwise.
std::optional<QDateTime> date(const std::optional<QString>& value);

// The reply of an order read, {"data": order}, for the order `orderID`.
// Throws ZeltoConnectedOrderError::invalidResponse for a bad id, another
// order, a missing total or an amount out of 0 to 10^12 cents, and JsonError
// for a missing key or a value of the wrong type. An inconsistent balance or
// an unreadable tax breakdown is dropped, never an error.
ZeltoConnectedOrderDetail detail(const QByteArray& reply, const QString& orderID);

}  // namespace ZeltoConnectedOrderWire
