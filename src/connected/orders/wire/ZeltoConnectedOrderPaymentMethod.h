#pragma once

#include <optional>

#include <QString>

// How a customer pays on account, exchanged as its raw text.
enum class ZeltoConnectedOrderPaymentMethod { cash, card, transfer };

namespace ZeltoConnectedOrderPaymentMethods {

constexpr ZeltoConnectedOrderPaymentMethod kAll[] = {ZeltoConnectedOrderPaymentMethod::cash,
                                                     ZeltoConnectedOrderPaymentMethod::card,
                                                     ZeltoConnectedOrderPaymentMethod::transfer};

// "cash", "card" or "transfer".
QString rawValue(ZeltoConnectedOrderPaymentMethod method);
// Exact, case-sensitive; nothing for any other text.
std::optional<ZeltoConnectedOrderPaymentMethod> fromRaw(const QString& raw);

// Whether a method the service reports is this one: the card takes the
// service's debit and credit card names too. Exact comparison.
bool matches(ZeltoConnectedOrderPaymentMethod method, const QString& raw);

// The method's name, the one the service's raw value of it reads as.
QString title(ZeltoConnectedOrderPaymentMethod method);

// How a service payment method reads for people: "Efectivo", "Tarjeta",
// "Transferencia", "Crédito de cliente"; any other method with "_" read as
// spaces and each word capitalised.
QString title(const QString& raw);

}  // namespace ZeltoConnectedOrderPaymentMethods
