#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QString>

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
// files are created 0600 and folders 0700, links are never followed, and
// what a function has returned from is on disk (file and folder entry synced).
namespace ZeltoFiles {

constexpr uint32_t kFileMode = 0600;
constexpr uint32_t kFolderMode = 0700;

// Creates the folder and any missing parents (0700 each). Existing folders
// are left as they are; a symlink or non-folder in the way is an error.
void ensureFolder(const QString& path);

// Writes a temporary file in the same folder, syncs it, renames it over
// `path` and syncs the folder: readers see the old bytes or the new, never a
// torn file, and after a crash the file holds one of them.
void replaceAtomically(const QString& path, const QByteArray& bytes);

// Creates `path` only when nothing exists there (not even a dangling link),
// writes and syncs it and the folder. Returns false when it already exists.
bool createExclusively(const QString& path, const QByteArray& bytes);

// Reads a regular file without following a final link. Returns nothing when
// the file does not exist; throws when it is larger than maxBytes.
std::optional<QByteArray> read(const QString& path, int64_t maxBytes);

// Removes the file (not a folder); missing is not an error. Syncs the folder.
void remove(const QString& path);

// True when anything exists at path, a link included (lstat).
bool exists(const QString& path);

void syncFolder(const QString& path);

}  // namespace ZeltoFiles
