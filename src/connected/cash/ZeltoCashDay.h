#pragma once

#include <QString>

// A business day key of the cash shifts.
namespace ZeltoCashDay {

// A real calendar date written exactly as "yyyy-MM-dd".
bool isValid(const QString& text);

}  // namespace ZeltoCashDay
