/*
 * Answers every Windows file with ZeltoError::invalid, without looking at its bytes; no business
 * is returned.
 */
#include "local/freelocal/ZeltoWindowsBackup.h"

#include "domain/ZeltoError.h"

namespace ZeltoWindowsBackup {

ZeltoDemoState convert(const QByteArray&)
{
    throw ZeltoError::invalid(
        QStringLiteral("Esta versión de Zelto todavía no puede restaurar respaldos de la edición para Windows."));
}

}  // namespace ZeltoWindowsBackup
