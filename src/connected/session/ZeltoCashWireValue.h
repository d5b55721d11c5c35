#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringView>

// The values of the service's cash replies.
namespace ZeltoCashWireValue {

// A service timestamp: ISO 8601 date and time ("2025-03-05T16:07:00Z"),
// with or without fractional seconds, in UTC unless it names its offset
// ("Z", "+0000", "-06:00"). Nothing for any other text.
std::optional<QDateTime> date(QStringView text);

}  // namespace ZeltoCashWireValue
