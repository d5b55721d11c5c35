#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QUuid>

class ZeltoDemoRegister;

// A note, kept beside the free local database while a restore stores its
// business, of what that restore was about to do: when the program stops in
// the middle (killed, a power cut), the next start reads it and tells the
// owner whether the restore took place, and where the business it would
// replace is kept. The restore writes it, whole and synced, just before it
// stores the new business; whoever shows the restore's outcome clears it.
namespace ZeltoFreeRestoreJournal {

constexpr const char* kFileName = "restore-in-progress.json";
constexpr int64_t kFileLimit = 65'536;
// What the name of a note set aside carries after kFileName.
constexpr const char* kSetAsideMark = ".ilegible-";

struct Entry {
    // The stored revision the restore replaces.
    int64_t expectedRevision = 0;
    // The current order of the business being stored: only it holds that
    // order at a later revision.
    QUuid orderID;
    // The safety copy of the business being replaced, when there was one.
    std::optional<QString> previousBackupPath;

    bool operator==(const Entry&) const = default;
};

enum class Outcome {
    // The business of the backup is the stored one.
    applied,
    // The business stayed as it was.
    notApplied,
    // The stored business could not be read to tell.
    unknown,
};

void begin(const QString& folder, const Entry& entry);

// What is left in `folder`: nothing, a note, or something that cannot be
// read as one (anything but a regular file of at most kFileLimit bytes
// holding a note as begin() writes it, which writes it whole or not at all).
struct Found {
    std::optional<Entry> entry;
    bool unreadable = false;

    bool operator==(const Found&) const = default;
};
Found pending(const QString& folder);
void clear(const QString& folder);
// Moves what cannot be read as a note aside, under a name of its own beside
// it (kFileName, kSetAsideMark and a few letters), where it is kept; the
// restore it was about cannot be told of. Returns its new path. Throws its
// ZeltoFileError.
QString setAside(const QString& folder);

// What became of the restore of `entry`, told from the business `opened`
// (nothing when it could not be opened) and the revision stored now, as
// ZeltoDemoRepository::settledRevision() tells it after a commit that may
// have stopped midway (nothing when it cannot be read, or told).
Outcome outcome(const Entry& entry, const ZeltoDemoRegister* opened, std::optional<int64_t> storedRevision);

}  // namespace ZeltoFreeRestoreJournal
