#include "platform/ZeltoPaths.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/ZeltoFiles.h"

namespace ZeltoPaths {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString dataFolder(const QString& relative)
{
    const QString path = QDir::cleanPath(applicationSupport() + QLatin1Char('/') + relative);
    ZeltoFiles::ensureFolder(path);
    return path;
}

QString temporary()
{
    return QDir::tempPath();
}

}  // namespace ZeltoPaths
