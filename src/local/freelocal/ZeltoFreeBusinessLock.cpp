#include "local/freelocal/ZeltoFreeBusinessLock.h"

#include <map>
#include <mutex>

#include <QDir>

#include "platform/ZeltoFiles.h"

namespace ZeltoFreeBusinessLock {

std::shared_ptr<const ZeltoLockFile> tryHold(const QString& folder)
{
    // The locks this program holds, by file: a second open of a held file
    // would be refused by the lock this program holds itself.
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<const ZeltoLockFile>> held;
    ZeltoFiles::ensureFolder(folder);
    const QString path = QDir(folder).filePath(QLatin1String(kFileName));
    const std::lock_guard<std::mutex> lock(guard);
    if (std::shared_ptr<const ZeltoLockFile> kept = held[path].lock())
        return kept;
    std::optional<ZeltoLockFile> taken = ZeltoLockFile::tryAcquire(path);
    if (!taken)
        return nullptr;
    auto shared = std::make_shared<const ZeltoLockFile>(std::move(*taken));
    held[path] = shared;
    return shared;
}

}  // namespace ZeltoFreeBusinessLock
