#pragma once

#include <optional>

#include <QString>
#include <QTimeZone>

// The rules quote requests share.
namespace ZeltoConnectedQuoteWire {

// The zone of the identifier; "America/Mexico_City" when it is absent or
// unknown, UTC when that is missing too.
QTimeZone zone(const std::optional<QString>& identifier);

}  // namespace ZeltoConnectedQuoteWire
