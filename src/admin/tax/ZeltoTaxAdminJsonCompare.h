#pragma once

#include "platform/JsonValue.h"

// Equality of JSON values as the administration checks read them: objects
// by their set of keys, lists in order, numbers by decimal value.
namespace ZeltoTaxAdminJsonCompare {

bool sameValue(const JsonValue& a, const JsonValue& b);
// Numbers of equal decimal value; false when either is not a decimal.
bool sameNumber(const JsonValue& a, const JsonValue& b);

}  // namespace ZeltoTaxAdminJsonCompare
