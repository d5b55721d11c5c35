#pragma once

#include <optional>

#include <QByteArray>

#include "connected/cash/ZeltoConnectedCashSession.h"

// The service's cash replies, decoded strictly: a reply that breaks any
// rule is refused whole with ZeltoConnectedError::invalidResponse; keys
// that a record does not name are ignored.
namespace ZeltoConnectedCashWire {

// {"data": session or null}: the current or a closed shift, and the reply
// of the shift's writes. Nothing when "data" is null; a missing "data" is
// invalid.
std::optional<ZeltoConnectedCashSession> session(const QByteArray& body);

}  // namespace ZeltoConnectedCashWire
