#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

// The tax administration's reading and writing of the service's records.
namespace ZeltoTaxAdminWire {

// A service timestamp: "2025-01-31T06:00:00.250Z" or without the fraction,
// with "Z" or an offset ("-0600"), read as an instant. Nothing for the empty
// text and for anything else that is not such a timestamp.
std::optional<QDateTime> date(const QString& text);

}  // namespace ZeltoTaxAdminWire
