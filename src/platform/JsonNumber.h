#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// JSON number text read exactly: integers and scaled decimals come from the
// digits as written, never through a double.
namespace JsonNumber {

// True when `text` is exactly one JSON number (RFC 8259), nothing around it.
bool isValid(std::string_view text);
// True when `text` is valid number text that a double can hold (it may
// round), which is what the JSON readers accept.
bool isReadable(std::string_view text);
// True when valid number text has neither fraction nor exponent.
bool isIntegerLiteral(std::string_view text);
// The number times 10^decimals when that is an exact int64
// ("12.34", 2 -> 1234; "12.345", 2 -> nothing). `text` must be valid.
std::optional<int64_t> scaledInteger(std::string_view text, int decimals);
// The nearest double; past the double range it is infinity, below it zero,
// as with strtod. `text` must be valid.
double toDouble(std::string_view text);

}  // namespace JsonNumber
