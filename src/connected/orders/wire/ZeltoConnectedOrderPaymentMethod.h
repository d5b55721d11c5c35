#pragma once

#include <QString>

// How a service payment method reads for people.
namespace ZeltoConnectedOrderPaymentMethod {

// "Efectivo", "Tarjeta", "Transferencia", "Crédito de cliente"; any other
// method with "_" read as spaces and each word capitalised.
QString title(const QString& method);

}  // namespace ZeltoConnectedOrderPaymentMethod
