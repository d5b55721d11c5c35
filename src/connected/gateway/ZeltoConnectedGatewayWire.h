#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedReplyDocument.h"
#include "migration/wire/ZeltoMacMigrationTarget.h"

// The small replies the gateway's operations read themselves, each decoded
// whole or refused with ZeltoConnectedError::invalidResponse.
namespace ZeltoConnectedGatewayWire {

// The one asset id of an upload reply, [{"id": n, …}], from 1 to
// 2^53 - 1.
int64_t assetID(const QByteArray& reply);

// The company's default validity of new quotes, from 1 to 365 days.
int64_t quoteValidityDays(const QByteArray& reply);

// Succeeds only when the eligibility reply says "eligible" for exactly
// `target`.
void requireEligible(const QByteArray& reply, const ZeltoMacMigrationTarget& target);

// A document as a reply carries it: {"base64", "fileName", "title"}, the
// title "Comprobante" when none is given, the Base64 standard and exact
// (full groups of four, nothing else in between).
ZeltoConnectedReplyDocument document(const QByteArray& reply);

// The customer a credit statement reply names ("data"."customer"."documentId").
QString statementCustomerID(const QByteArray& reply);

}  // namespace ZeltoConnectedGatewayWire
