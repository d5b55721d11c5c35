#pragma once

#include <optional>
#include <vector>

#include <QByteArray>

#include "connected/cash/ZeltoConnectedCashEvent.h"
#include "connected/cash/ZeltoConnectedCashSession.h"

// The service's cash replies, decoded strictly: a reply that breaks any
// rule is refused whole with ZeltoConnectedError::invalidResponse; keys
// that a record does not name are ignored.
namespace ZeltoConnectedCashWire {

// {"data": session or null}: the current or a closed shift, and the reply
// of the shift's writes. Nothing when "data" is null; a missing "data" is
// invalid.
std::optional<ZeltoConnectedCashSession> session(const QByteArray& body);

// {"data": events}: a shift's audit trail in the service's order, at most
// 200 events with distinct ids. A bad adjustment under "next" only leaves
// it out; every other fault refuses the reply.
std::vector<ZeltoConnectedCashEvent> events(const QByteArray& body);

}  // namespace ZeltoConnectedCashWire
