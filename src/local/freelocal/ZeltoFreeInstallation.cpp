#include "local/freelocal/ZeltoFreeInstallation.h"

#include <optional>

#include <QDir>
#include <QUuid>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeInstallation {

namespace {

std::optional<QString> stored(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(path, kFileLimit);
    } catch (const ZeltoFileError&) {
        bytes = QByteArray();
    }
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(bytes->trimmed());
    if (QUuid::fromString(text).isNull())
        throw ZeltoError::storage(
            QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel."));
    return text;
}

}  // namespace

QString identifier(const QString& folder)
{
    ZeltoFiles::ensureFolder(folder);
    const QString path = QDir(folder).filePath(QLatin1String(kFileName));
    if (const std::optional<QString> kept = stored(path))
        return *kept;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (ZeltoFiles::createExclusively(path, fresh.toUtf8() + '\n'))
        return fresh;
    // Another program wrote it first: its identifier is the installation's.
    if (const std::optional<QString> kept = stored(path))
        return *kept;
    throw ZeltoError::storage(QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel."));
}

}  // namespace ZeltoFreeInstallation
