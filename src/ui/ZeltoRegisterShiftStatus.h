#pragma once

#include <QColor>
#include <QString>

// The register's cash-shift state as its toolbar shows it. The connected
// register learns it from the catalog's shift read; the local window knows
// only `open` and `closed`.
enum class ZeltoRegisterShiftStatus { loading, open, review, closed, unavailable };

namespace ZeltoRegisterShiftStatuses {

// "Consultando turno…", "Turno abierto", "Turno en revisión",
// "Sin turno abierto", "Turno sin confirmar".
QString title(ZeltoRegisterShiftStatus status);
// Green when open, orange when unconfirmed, else the dimmed text colour
// `secondary`.
QColor color(ZeltoRegisterShiftStatus status, const QColor& secondary);

}  // namespace ZeltoRegisterShiftStatuses
