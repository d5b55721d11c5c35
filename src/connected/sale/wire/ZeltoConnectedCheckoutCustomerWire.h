#pragma once

#include <QString>

// The checkout's customer as it travels to the service.
namespace ZeltoConnectedCheckoutCustomerWire {

// The test of service identifiers (document ids, customer ids, idempotency
// keys): 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

}  // namespace ZeltoConnectedCheckoutCustomerWire
