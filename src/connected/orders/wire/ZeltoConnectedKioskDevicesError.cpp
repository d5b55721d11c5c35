/*
 * Gives the error's Spanish message, or an empty text for a value outside the enum.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDevicesError.h"

QString ZeltoConnectedKioskDevicesError::description() const
{
    switch (m_case) {
    case Case::randomUnavailable:
        return QStringLiteral("No se pudo generar un código seguro. Vuelve a intentar.");
    }
    return {};
}
