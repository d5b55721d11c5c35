#include "local/freelocal/ZeltoFreeBusinessLock.h"

#include <QDir>

#include "platform/ZeltoFiles.h"

namespace ZeltoFreeBusinessLock {

std::optional<ZeltoLockFile> tryHold(const QString& folder)
{
    ZeltoFiles::ensureFolder(folder);
    return ZeltoLockFile::tryAcquire(QDir(folder).filePath(QLatin1String(kFileName)));
}

}  // namespace ZeltoFreeBusinessLock
