#pragma once

#include <optional>
#include <vector>

#include <QByteArray>

#include "connected/cash/ZeltoConnectedCashEvent.h"
#include "connected/cash/ZeltoConnectedCashSales.h"
#include "connected/cash/ZeltoConnectedCashSession.h"
#include "connected/cash/ZeltoConnectedCashThresholds.h"
#include "domain/ZeltoCashDenomination.h"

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

// The body of a close refused with 409 for approval: {"code", "session"}.
// Nothing for another code or no session; a session that is not under
// review is invalid.
std::optional<ZeltoConnectedCashSession> pendingSession(const QByteArray& body);

// {"data": thresholds, "meta": {"branchDocumentId"}}; invalidScope, once
// the body is sound, unless it names `branchID` (which must not be empty).
ZeltoConnectedCashThresholds thresholds(const QByteArray& body, const QString& branchID);

// {"data": sales, "meta": {"scope": "session", "timezone"}}, the zone one
// of the system's.
ZeltoConnectedCashSales summary(const QByteArray& body);

// {"data": counts}: the first saved count of a shift, largest face value
// first; nothing when none was saved.
std::optional<std::vector<ZeltoCashDenomination>> denominations(const QByteArray& body);

}  // namespace ZeltoConnectedCashWire
