/*
 * Turns a shift status into its caption and its colour, keeping no state. Both switches name every
 * enumerator and have no default, so a compiler can warn when a new one is missed.
 */
#include "ui/ZeltoRegisterShiftStatus.h"

namespace ZeltoRegisterShiftStatuses {

QString title(ZeltoRegisterShiftStatus status)
{
    switch (status) {
    case ZeltoRegisterShiftStatus::loading:
        return QStringLiteral("Consultando turno…");
    case ZeltoRegisterShiftStatus::open:
        return QStringLiteral("Turno abierto");
    case ZeltoRegisterShiftStatus::review:
        return QStringLiteral("Turno en revisión");
    case ZeltoRegisterShiftStatus::closed:
        return QStringLiteral("Sin turno abierto");
    case ZeltoRegisterShiftStatus::unavailable:
        return QStringLiteral("Turno sin confirmar");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QColor color(ZeltoRegisterShiftStatus status, const QColor& secondary)
{
    switch (status) {
    case ZeltoRegisterShiftStatus::open:
        return QColor(0x34, 0xc7, 0x59);
    case ZeltoRegisterShiftStatus::unavailable:
        return QColor(0xff, 0x95, 0x00);
    // These three have no colour of their own and take the caller's.
    case ZeltoRegisterShiftStatus::loading:
    case ZeltoRegisterShiftStatus::review:
    case ZeltoRegisterShiftStatus::closed:
        break;
    }
    return secondary;
}

}  // namespace ZeltoRegisterShiftStatuses
