#pragma once

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"

// Building and re-reading the bodies of a connected sale.
namespace ZeltoConnectedSaleWire {

// A card or transfer reference: once trimmed, 3 to 100 UTF-16 units (64 for
// a transfer) and no control character.
bool validReference(const QString& text, const QString& method);

// The body's one byte form: compact, keys in character-code order at every
// depth, "/" escaped, absent members left out. The same request always gives
// the same bytes, which are journalled and resent unchanged.
QByteArray encode(const ZeltoConnectedSaleCreateRequest& request);

// Re-reads a stored create-order body strictly: only the request's own keys
// at the top, in lines, payments and the customer; `allowOutOfStock` equal
// to `stockException`; the whole-request check. Any fault throws
// ZeltoConnectedSaleWireError::invalidIntent.
ZeltoConnectedSaleCreateRequest intent(const QByteArray& data, bool stockException);

}  // namespace ZeltoConnectedSaleWire
