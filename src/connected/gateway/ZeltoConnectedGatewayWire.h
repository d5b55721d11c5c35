#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedReplyDocument.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "migration/wire/ZeltoMacMigrationTarget.h"
#include "platform/JsonValue.h"

// The small replies the gateway's operations read themselves, each decoded
// whole or refused with ZeltoConnectedError::invalidResponse, and the
// counter's bodies it checks before they leave.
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

// The body a counter read posts: a JSON object of 1 to `largest` bytes, no
// key named twice (the service might read the other copy than the one
// checked here); ZeltoConnectedError::invalidScope otherwise.
JsonValue counterBody(const QByteArray& body, qsizetype largest);

// The table hand-off of a counter quote's body, {"lines", "serveHandoff"}
// and an optional {"customer": {"documentId"}}, 1 to 200 lines that each
// read as a sale item, in a body of at most 1,048,576 bytes;
// ZeltoConnectedError::invalidScope otherwise.
ZeltoConnectedServeHandoff quotedHandoff(const QByteArray& body);

}  // namespace ZeltoConnectedGatewayWire
