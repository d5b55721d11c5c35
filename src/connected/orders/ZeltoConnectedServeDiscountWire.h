#pragma once

#include <optional>

#include <QByteArray>

#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"

// The replies of the table discounts' approvals, read as the service wrote
// them; a reply of another shape throws JsonError. Whether an approval fits
// the register and the quote is the client's check.
namespace ZeltoConnectedServeDiscountWire {

// The inbox {"data": [approvals], "meta": {scope, branch, policy, …}}.
ZeltoConnectedServeDiscountClient::Inbox inbox(const QByteArray& body);

// The "approval" of a request's reply; nothing when missing or null.
std::optional<ZeltoConnectedServeDiscountApproval> created(const QByteArray& body);

// The approval an update answers with {"data": approval}.
ZeltoConnectedServeDiscountApproval updated(const QByteArray& body);

}  // namespace ZeltoConnectedServeDiscountWire
