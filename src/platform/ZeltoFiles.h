#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A failed file operation, carrying errno and its symbolic name ("EACCES").
class ZeltoFileError : public std::runtime_error {
public:
    ZeltoFileError(int errorNumber, const std::string& operation, const QString& path);
    int errorNumber() const { return m_errno; }
    // Linux's symbolic errno name, "EIO" and so on; "errno 1234" when unknown.
    std::string errnoName() const;

private:
    int m_errno;
};

// Durable file mechanics for everything under the program's data folder:
// files are created 0600 and folders 0700, a link never stands in for a file
// or folder of the program's, and what a function has returned from is on
// disk (file and folder entry synced).
namespace ZeltoFiles {

constexpr uint32_t kFileMode = 0600;
constexpr uint32_t kFolderMode = 0700;

// Makes sure `userFolder`/`ownFolders` exists. `userFolder` belongs to the
// user (the home, the data folder): it is reached however the user arranged
// it, links included, and made with its missing parents when absent. The
// folders of `ownFolders` ("Quembino Zelto/Demo") are the program's: each
// one is made when missing, and an existing one must be a folder itself,
// never a link (ELOOP) nor anything else (ENOTDIR). Folders made here get
// exactly 0700 and a durable entry; existing ones are left as they are.
void ensureFolder(const QString& userFolder, const QString& ownFolders);
// The folder at `path` is the program's, everything above it the user's.
void ensureFolder(const QString& path);

// Writes a temporary file in the same folder, syncs it, renames it over
// `path` and syncs the folder: readers see the old bytes or the new, never a
// torn file, and after a crash the file holds one of them.
void replaceAtomically(const QString& path, const QByteArray& bytes);
// The same for a file that `produce` writes through the function it is
// given, piece by piece, so a large file is never assembled in memory.
void replaceAtomically(const QString& path,
                       const std::function<void(const std::function<void(std::string_view)>& write)>& produce);

// Creates `path` only when nothing exists there (not even a dangling link),
// writes and syncs it and the folder. Returns false when it already exists.
bool createExclusively(const QString& path, const QByteArray& bytes);

// Reads a regular file without following a final link, with one open and
// plain reads (never mapped, so a file cut short meanwhile only reads
// short). Returns nothing when the file does not exist; throws EINVAL for
// anything but a regular file (a pipe too, without waiting for a writer)
// and EFBIG when it is larger than maxBytes.
std::optional<QByteArray> read(const QString& path, int64_t maxBytes);
// The same, also giving the size the file had when it was opened, so a
// caller can tell a file that changed while it was read; `afterOpen`, when
// given, runs between that size and the first read.
std::optional<QByteArray> read(const QString& path, int64_t maxBytes, int64_t& sizeWhenOpened,
                               const std::function<void()>& afterOpen = {});

// The bytes of the regular file at `path` of 1 to `largest` bytes, as a
// person picks one to send: read through one descriptor opened without
// following a final link and without blocking on a pipe, to exactly the
// size checked on that descriptor, so a file swapped, grown or cut short
// after the check is never sent for the one checked. Nothing for anything
// else, a missing file included. `afterCheck`, when given, runs between the
// check and the read.
std::optional<QByteArray> readPicked(const QString& path, int64_t largest, const std::function<void()>& afterCheck = {});

// Removes the file (not a folder); missing is not an error. Syncs the folder.
void remove(const QString& path);

// Moves whatever is at `path` (a file, a folder, a link itself) to a new
// name beside it, `path` followed by `mark` and a random suffix, never over
// anything, and syncs the folder: what the program cannot read is kept for
// whoever looks into it, out of the program's way. Returns the new path.
QString setAside(const QString& path, const QString& mark);

// Removes the temporary files that replaceAtomically() and
// createExclusively() leave in `folder` when the program stops in the middle
// of a write, for the files whose names start with one of `prefixes`. Only
// for a folder that no write is under way in, by this program or another.
void removeUnfinished(const QString& folder, const QStringList& prefixes);

// True when anything exists at path, a link included (lstat).
bool exists(const QString& path);

// Writes all of `bytes` to `descriptor`, through interruptions and short
// writes. Throws ZeltoFileError naming `path`.
void writeAll(int descriptor, QByteArrayView bytes, const QString& path);
// Reads `descriptor` to its end in pieces of at most `chunk` bytes, each
// handed to `each` as it comes, until `each` answers false. Throws
// ZeltoFileError naming `path` when a read fails.
void readChunks(int descriptor, qsizetype chunk, const std::function<bool(QByteArrayView piece)>& each,
                const QString& path);

// Makes the entries of the folder at `path` durable: opened read-only,
// refusing a link and anything but a folder, then fsync'd.
void syncFolder(const QString& path);

}  // namespace ZeltoFiles
