#pragma once

#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/ZeltoModule.h"

// Modules are looked for in `path` while this lives, then where the program
// looks for them.
class ModuleFolder {
public:
    explicit ModuleFolder(const QString& path) { ZeltoModule::setFolder(path); }
    ~ModuleFolder() { ZeltoModule::setFolder({}); }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    // Where the build puts the modules: src/, beside the program.
    static QString built() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../src"); }
};

// A folder where a module is missing, or where its file is no library: the
// cases a loader must survive.
struct BrokenModuleFolder {
    const char* name;
    QByteArray file;

    // Makes the folder in `folder`, the module's file named `moduleFile`.
    bool makeIn(const QTemporaryDir& folder, const char* moduleFile) const
    {
        if (file.isEmpty())
            return true;
        QFile written(folder.filePath(QString::fromLatin1(moduleFile)));
        return written.open(QIODevice::WriteOnly) && written.write(file) == file.size();
    }

    static std::vector<BrokenModuleFolder> all()
    {
        return {{"missing", {}}, {"not a library", QByteArrayLiteral("\x7f" "ELF no es una biblioteca")}};
    }
};
