#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/JsonValue.h"

// Lists the keys of a stored JSON object against the keys its record names.
namespace ZeltoConnectedStoredKey {

// Throws ZeltoConnectedSessionError::corruptSession at the first key outside
// `allowed` (exact, case-sensitive).
void check(const JsonValue& object, std::initializer_list<std::string_view> allowed);

}  // namespace ZeltoConnectedStoredKey
