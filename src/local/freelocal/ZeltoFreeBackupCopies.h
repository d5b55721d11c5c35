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
    // or its file's time for a Windows file (or a copy whose head carries
    // none). Nothing when the date it carries is no calendar date: the
    // file's time would then pass for a date the copy does not hold.
    std::optional<ZeltoDate> madeAt;

    bool operator==(const Copy&) const = default;
};

// What the name of a folder of copies set aside carries after its own.
constexpr const char* kSetAsideMark = ".ilegible-";

// The copies in `folder`, newest first, those of unknown date last; none
// when the folder is missing.
std::vector<Copy> list(const QString& folder);
// The copy at `path`, when it is one and is still there.
std::optional<Copy> describe(const QString& path);

// What tidy() set aside.
struct Tidied {
    // Where whatever stood in the folder's place went.
    std::optional<QString> folder;
    // Where each file named like a copy that cannot be one went.
    std::vector<QString> copies;

    bool operator==(const Tidied&) const = default;
};

// Readies the folder of the copies at a start of the program that holds the
// business: the unfinished files of copies a stop cut short are removed, and
// anything at its place that is no folder of its own (a file, a link) is
// set aside under a name of its own beside it (its name, kSetAsideMark and a
// few letters), where it is kept, so that a restore makes the folder anew.
// So is each file named like a copy that cannot be one, so that it is not
// listed: one that is not a JSON object from its first byte to its last, or
// a copy of the business that does not begin as this system's backups do,
// with their date. Each is told from its first and last bytes, never read
// whole (a start looks at every copy): what only a whole reading finds is
// refused when the copy is restored. Throws the ZeltoFileError of the
// folder; a copy that cannot be set aside stays where it is.
Tidied tidy(const QString& folder);

}  // namespace ZeltoFreeBackupCopies
