#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoFreeBackupError.h"
#include "local/freelocal/ZeltoWindowsBackup.h"

class ZeltoDemoRepository;

// The backup file of the free local business: a JSON envelope around the
// whole business document, without its installation binding or revision.
// It is written from the stored business, read back from a file the user
// picked, summarised for the confirmation and restored over the stored
// business through the repository's compare-and-swap, after a safety copy of
// the business it replaces. Everything is synchronous; failures are
// ZeltoFreeBackup::Error, a rule's ZeltoError, a repository's ZeltoError or
// a ZeltoFileError.
namespace ZeltoFreeBackup {

constexpr const char* kFormat = "quembino-zelto-free-backup-macos";
// 2 GiB plus one page: the most any backup, or file read as one, may hold.
constexpr int64_t kSizeLimit = 2'147'483'648LL + 4'095;
constexpr const char* kBackupsFolder = "Backups";
constexpr const char* kPreviousPrefix = "zelto-antes-de-restaurar-";
constexpr const char* kWindowsPrefix = "zelto-original-windows-";

struct Summary {
    std::optional<ZeltoDate> createdAt;
    // Catalog items that keep stock.
    int64_t productCount = 0;
    // Cancelled sales included.
    int64_t saleCount = 0;
    bool comesFromWindows = false;

    bool operator==(const Summary&) const = default;
};

struct RestoreResult {
    ZeltoDemoState state;
    // The safety copy of the replaced business.
    std::optional<QString> previousBackupPath;
    // The Windows edition file as it was received.
    std::optional<QString> sourceBackupPath;
    // Where the record of folios printed here went, set aside because it
    // could not be read (ZeltoIssuedFolios::floorFor()).
    std::optional<QString> setAsideFolioRecord;
};

// The backup of the stored free local business.
QByteArray exportFrom(const ZeltoDemoRepository& repository, const ZeltoClock& clock = ZeltoClock::system());
// The backup of `state`, unbound and at revision 0; `state` is not changed.
QByteArray encode(const ZeltoDemoState& state, const ZeltoClock& clock = ZeltoClock::system());
// The same, each picture of its document given the text `pictureText` puts
// in its place: the migration archive names the pictures it carries as its
// own assets by their paths, which a restore of the archive takes back.
QByteArray encode(const ZeltoDemoState& state, const ZeltoClock& clock, const ZeltoDemoPictures::ImageText& pictureText);

// Whether `text` begins as encode() writes a backup of this system, with its
// format.
bool beginsAsBackup(std::string_view text);

// Reads the file at `path` with one open that never follows a final link:
// not a regular file, or empty → invalidFormat; larger than `limit` →
// tooLarge, unread; a size that changed while it was read → fileChanged.
// `afterOpen` runs once its size is known, before the first read.
QByteArray read(const QString& path, int64_t limit = kSizeLimit, const std::function<void()>& afterOpen = {});

// What the confirmation shows of the file's bytes. `look`, when given, sees
// the file's business before it is let go, its products' pictures left out
// (a Windows edition file's business whole).
Summary inspect(const QByteArray& bytes, const ZeltoWindowsBackup::Converter& windows = {},
                const std::function<void(const ZeltoDemoState&)>& look = {});

// A file as the confirmation of its restore read it, which the restore
// takes in place of its bytes: the business the owner confirmed, decoded
// once. A backup of this system's photos are made into text only once the
// restore is confirmed, from the file's bytes kept meanwhile, since the
// register being replaced still holds its own until then.
struct ReadFile;

// What the confirmation shows of a file, and the file as its restore takes
// it; letting go of `file` lets go of the file and what was decoded of it.
struct Reading {
    Summary summary;
    std::shared_ptr<ReadFile> file;
};

// The same as inspect(), for a restore of `bytes` that follows.
Reading inspectForRestore(QByteArray bytes, const ZeltoWindowsBackup::Converter& windows = {},
                          const std::function<void(const ZeltoDemoState&)>& look = {});

struct StoredBusiness;

// The stored business as a restore reads it before it decodes the file: its
// revision (0: none stored), and what its safety copy is cut from. Read once
// for the confirmation and handed to the restore, which checks that the
// stored revision is still this one as it copies it.
struct Current {
    int64_t revision = 0;
    std::shared_ptr<const StoredBusiness> business;
};

// Reads the stored business of `repository` (its products' pictures left
// out), lets `look` see it, and keeps of it only what a restore needs.
Current readCurrent(const ZeltoDemoRepository& repository, const std::function<void(const ZeltoDemoState&)>& look = {});

// How far a restore has come, from 0 to 1, for a caller that shows it.
using Progress = std::function<void(double done)>;

// The steps of a restore that leave something on disk, in their order.
enum class RestoreStep {
    // The restore's note is written beside the database
    // (ZeltoFreeRestoreJournal), naming the safety copy it will make.
    begun,
    // The safety copy of the replaced business is written.
    safetyCopyWritten,
    // The new business is stored.
    stored,
};
using StepObserver = std::function<void(RestoreStep step)>;

// Replaces the stored business by the file's, bound to `authorize()`, when
// the stored revision is still `expectedRevision` (0: none stored). The
// safety copy is dated by `clock`. The file's orders not yet sold are
// numbered after the highest folio known printed here: the replaced
// business's sales and the record of the restores before
// (ZeltoIssuedFolios), which this one raises. The restore's note is left in
// place once it has stored the business, for the caller to clear when the
// owner has seen the outcome. It may run on any thread, `progress` and `observe` called there.
// `bytes` moved in are let go once read, so that the file and its decoded
// business are not in memory at once. The stored business is left in the
// database's log (ZeltoDemoRepository::replace()), for the caller to copy in.
RestoreResult restore(QByteArray bytes, const ZeltoDemoRepository& repository, int64_t expectedRevision,
                      const std::function<QString()>& authorize, const ZeltoClock& clock = ZeltoClock::system(),
                      const ZeltoWindowsBackup::Converter& windows = {}, const Progress& progress = {},
                      const StepObserver& observe = {});

// The same over the stored business `current` read, expected still stored.
RestoreResult restore(QByteArray bytes, const Current& current, const ZeltoDemoRepository& repository,
                      const std::function<QString()>& authorize, const ZeltoClock& clock = ZeltoClock::system(),
                      const ZeltoWindowsBackup::Converter& windows = {}, const Progress& progress = {},
                      const StepObserver& observe = {});

// The same for the file a confirmation read, whatever became of it on disk
// since: what the confirmation decoded of it is what is stored. `file` is
// taken, and let go of as the restore goes.
RestoreResult restore(std::shared_ptr<ReadFile> file, const Current& current, const ZeltoDemoRepository& repository,
                      const std::function<QString()>& authorize, const ZeltoClock& clock = ZeltoClock::system(),
                      const Progress& progress = {}, const StepObserver& observe = {});

// The folder of the safety copies, beside the repository's database.
QString backupsFolder(const ZeltoDemoRepository& repository);

}  // namespace ZeltoFreeBackup
