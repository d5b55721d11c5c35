#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// How a typed quick number or quantity is read: white space around it and
// leading zeros ignored, then one to four ASCII digits and nothing else, so
// the result is always 1 to 9999.
namespace ZeltoQuickNumberInput {

// Throws ZeltoError::invalid "Escribe un número rápido del 1 al 9999.".
int64_t number(const QString& text);
// Throws ZeltoError::invalid "Escribe una cantidad del 1 al 9999.".
int64_t quantity(const QString& text);
// The per-scan quantity, stricter: one to four ASCII digits giving 1 to
// 9 999, nothing around them.
std::optional<int64_t> scanQuantity(const QString& text);

}  // namespace ZeltoQuickNumberInput
