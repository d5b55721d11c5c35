#pragma once

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"

// Building and re-reading the bodies of a connected sale.
namespace ZeltoConnectedSaleWire {

// Re-reads a stored create-order body strictly: only the request's own keys
// at the top, in lines, payments and the customer; `allowOutOfStock` equal
// to `stockException`; the whole-request check. Any fault throws
// ZeltoConnectedSaleWireError::invalidIntent.
ZeltoConnectedSaleCreateRequest intent(const QByteArray& data, bool stockException);

}  // namespace ZeltoConnectedSaleWire
