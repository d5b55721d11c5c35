#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "platform/ZeltoClock.h"

// The copies a restore keeps in the "Backups" folder beside the free local
// database: the business each restore replaced, and each Windows edition
// file as it was received. The backups panel lists them, by what they hold
// and when they were made, so that any of them can be restored again.
namespace ZeltoFreeBackupCopies {

struct Copy {
    enum class Kind { beforeRestore, windowsOriginal };

    QString path;
    Kind kind = Kind::beforeRestore;
    // When the copied business was read: the date the copy itself carries,
    // or its file's time for a Windows file (or a copy whose head cannot be
    // read).
    ZeltoDate madeAt;

    bool operator==(const Copy&) const = default;
};

// The copies in `folder`, newest first; none when the folder is missing.
std::vector<Copy> list(const QString& folder);
// The copy at `path`, when it is one and is still there.
std::optional<Copy> describe(const QString& path);

}  // namespace ZeltoFreeBackupCopies
