/*
 * Builds the program's folder paths on Qt's standard locations, leaving folder creation to
 * ZeltoFiles.
 */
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
    ZeltoFiles::ensureFolder(applicationSupport(), relative);
    // cleanPath folds doubled slashes, so an empty relative gives no trailing one.
    return QDir::cleanPath(applicationSupport() + QLatin1Char('/') + relative);
}

QString temporary()
{
    return QDir::tempPath();
}

}  // namespace ZeltoPaths
