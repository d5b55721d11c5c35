#pragma once

#include <optional>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

// The identifier and quote-hash rules every sale body shares.
namespace SaleWireValue {

// `minimum` to `maximum` UTF-8 bytes, with no white space, line break or
// control character.
bool isIdentifier(const QString& text, qsizetype minimum, qsizetype maximum);

// Exactly 64 lower-case hexadecimal digits.
bool isQuoteHash(const QString& text);

// Two optional readings of one value (top level and context of a reply):
// the one present, or invalidQuote when both are present and differ.
template <typename T>
std::optional<T> match(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a && b && *a != *b)
        throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidQuote);
    return a ? a : b;
}

}  // namespace SaleWireValue
