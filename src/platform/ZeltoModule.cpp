/*
 * Finds the folder that holds loadable modules and resolves symbols from them, loading each
 * library on first use. One mutex covers both the chosen folder and the table of opened libraries.
 */
#include "platform/ZeltoModule.h"

#include <map>
#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QtDebug>

namespace ZeltoModule {

namespace {

std::mutex& guard()
{
    static std::mutex mutex;
    return mutex;
}

// Read or written only with guard() held.
QString& chosenFolder()
{
    static QString path;
    return path;
}

// The executable's own folder, without QCoreApplication: a module may be
// wanted before or after it exists.
QString executableFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

}  // namespace

QString folder()
{
    {
        const std::lock_guard lock(guard());
        if (!chosenFolder().isEmpty())
            return chosenFolder();
    }
    const QString beside = executableFolder();
    // An executable in /opt/app/bin looks in /opt/app/lib/quembino-zelto.
    const QString installed = QDir(beside).filePath(QStringLiteral("../lib/quembino-zelto"));
    return QFileInfo(installed).isDir() ? QDir::cleanPath(installed) : beside;
}

void setFolder(const QString& path)
{
    const std::lock_guard lock(guard());
    chosenFolder() = path;
}

void* entry(const QString& name, const char* symbol)
{
    // Must come before the lock: folder() takes the same non-recursive mutex and would deadlock.
    const QString path = QDir(folder()).filePath(name);
    const std::lock_guard lock(guard());
    // Opened libraries stay open: code and tables of theirs are in use until
    // the process ends.
    static std::map<QString, QLibrary*> opened;
    // A path not seen yet gets a null entry, which a failed load erases, so a later call tries
    // again.
    QLibrary*& library = opened[path];
    if (!library) {
        auto* candidate = new QLibrary(path);
        // Missing dependencies then fail the load here, not a later call into the library.
        candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!candidate->load()) {
            qWarning().noquote() << "ZeltoModule:" << candidate->errorString();
            delete candidate;
            opened.erase(path);
            return nullptr;
        }
        library = candidate;
    }
    void* found = reinterpret_cast<void*>(library->resolve(symbol));
    if (!found)
        qWarning().noquote() << "ZeltoModule:" << library->errorString();
    return found;
}

}  // namespace ZeltoModule
