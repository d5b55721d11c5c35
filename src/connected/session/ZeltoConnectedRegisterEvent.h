#pragma once

#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedScope.h"
#include "platform/JsonValue.h"

// The business events the service pushes to an open register.
enum class ZeltoConnectedRegisterEvent { inventoryUpdate, paymentUpdate, discountApproval, taxConfigurationUpdate, supportChanged };

namespace ZeltoConnectedRegisterEventWire {

// The event's name on the wire ("inventory:update", ...).
QString rawValue(ZeltoConnectedRegisterEvent event);
// Exact, case-sensitive lookup; nothing for any other name.
std::optional<ZeltoConnectedRegisterEvent> fromRaw(const QString& name);

// Whether an event's payload concerns the register's company and branch:
// a "tenant" must name the company (any letter case); inventory and tax
// events also need "type" to repeat their own name; payment, approval and
// support events need every branch value they carry to be the branch.
bool matches(ZeltoConnectedRegisterEvent event, const JsonValue& payload, const ZeltoConnectedScope& scope);

// A message's "data" as an object, given directly or as JSON text; nothing
// for anything else.
std::optional<JsonValue> payloadOf(const JsonValue* data);

}  // namespace ZeltoConnectedRegisterEventWire
