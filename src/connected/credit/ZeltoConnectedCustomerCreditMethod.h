#pragma once

#include <optional>

#include <QString>

// How a payment on account is made; on the wire its raw value.
enum class ZeltoConnectedCustomerCreditMethod { cash, transfer };

namespace ZeltoConnectedCustomerCreditMethods {

// "cash", "transfer".
QString rawValue(ZeltoConnectedCustomerCreditMethod method);
// Exact comparison; nothing for any other text.
std::optional<ZeltoConnectedCustomerCreditMethod> fromRaw(const QString& raw);
// "Efectivo", "Transferencia".
QString title(ZeltoConnectedCustomerCreditMethod method);

}  // namespace ZeltoConnectedCustomerCreditMethods
