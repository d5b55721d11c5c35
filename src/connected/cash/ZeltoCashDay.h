#pragma once

#include <QString>

class QDateTime;
class QTimeZone;

// A business day key of the cash shifts.
namespace ZeltoCashDay {

// A real calendar date written exactly as "yyyy-MM-dd".
bool isValid(const QString& text);

// The Gregorian day of `instant` in `zone`, as "yyyy-MM-dd"; written by hand
// so that no locale's digits or calendar can reach the key.
QString key(const QDateTime& instant, const QTimeZone& zone);

}  // namespace ZeltoCashDay
