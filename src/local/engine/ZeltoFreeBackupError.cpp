/*
 * Pairs each backup failure with a fixed Spanish sentence, kept both as a QString and as UTF-8
 * bytes.
 */
#include "local/engine/ZeltoFreeBackupError.h"

namespace ZeltoFreeBackup {

namespace {

QString message(Error::Case kind)
{
    switch (kind) {
    case Error::Case::wrongWorkspace:
        return QStringLiteral("El respaldo requiere un negocio de Zelto Ondravel.");
    case Error::Case::emptyWorkspace:
        return QStringLiteral("Aún no hay datos de Zelto Ondravel para respaldar.");
    case Error::Case::invalidFormat:
        return QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel.");
    case Error::Case::fileChanged:
        return QStringLiteral("El archivo cambió durante la lectura. Vuelve a seleccionarlo.");
    case Error::Case::tooLarge:
        return QStringLiteral("El respaldo supera la capacidad de almacenamiento de Zelto.");
    case Error::Case::staleWorkspace:
        return QStringLiteral("El negocio local cambió. Vuelve a revisar el respaldo antes de restaurarlo.");
    }
    // The switch has no default, so a compiler can warn about a case left out.
    return {};
}

}  // namespace

// m_utf8 is built from m_description, which must stay declared before it; what() points into
// m_utf8, valid while the error lives.
Error::Error(Case kind) : m_case(kind), m_description(message(kind)), m_utf8(m_description.toUtf8()) {}

}  // namespace ZeltoFreeBackup
