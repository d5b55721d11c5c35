#include "platform/ZeltoFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoMemory.h"

namespace {

QByteArray native(const QString& path)
{
    return path.toLocal8Bit();
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Closes on every path out, so no failure leaks a descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // close() reports write-back errors some file systems only give here.
    int release()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

void syncAndClose(Descriptor& fd, const QString& path)
{
    if (::fsync(fd.get()) != 0)
        throw ZeltoFileError(errno, "fsync", path);
    if (fd.release() != 0)
        throw ZeltoFileError(errno, "close", path);
}

// Opens a folder to sync it. `follow`: the folder as its path reaches it,
// links included.
void syncFolderAt(const QString& path, bool follow)
{
    Descriptor fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0)
        throw ZeltoFileError(errno, "open", path);
    if (::fsync(fd.get()) != 0)
        throw ZeltoFileError(errno, "fsync", path);
}

// The folder a file was just written in or removed from, reached as the
// file's own path reached it (an export to a folder the user reached
// through a link included): refusing a link here would protect nothing the
// write itself had not already passed through.
void syncFolderOf(const QString& file)
{
    syncFolderAt(folderOf(file), true);
}

// Makes one folder with exactly the folder mode (mkdir applies the umask)
// and makes its entry durable. A folder made meanwhile by someone else is
// left as it is.
void createFolder(const QString& path, bool inOwnFolder)
{
    if (::mkdir(native(path).constData(), ZeltoFiles::kFolderMode) != 0) {
        if (errno != EEXIST)
            throw ZeltoFileError(errno, "mkdir", path);
        return;
    }
    Descriptor fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throw ZeltoFileError(errno, "open", path);
    if (::fchmod(fd.get(), ZeltoFiles::kFolderMode) != 0)
        throw ZeltoFileError(errno, "chmod", path);
    syncFolderAt(folderOf(path), !inOwnFolder);
}

// A folder of the user's own (the home, the data folder), reached however
// the user arranged it, links included; made with its missing parents.
void ensureUserFolder(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat info {};
    if (::stat(native(absolute).constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throw ZeltoFileError(ENOTDIR, "mkdir", absolute);
        return;
    }
    if (errno != ENOENT)
        throw ZeltoFileError(errno, "stat", absolute);
    const QString parent = folderOf(absolute);
    if (parent != absolute)
        ensureUserFolder(parent);
    createFolder(absolute, false);
}

const char* errnoSymbol(int number)
{
    switch (number) {
#define ZELTO_ERRNO(name) \
    case name:            \
        return #name;
        ZELTO_ERRNO(EPERM) ZELTO_ERRNO(ENOENT) ZELTO_ERRNO(ESRCH) ZELTO_ERRNO(EINTR) ZELTO_ERRNO(EIO)
        ZELTO_ERRNO(ENXIO) ZELTO_ERRNO(E2BIG) ZELTO_ERRNO(ENOEXEC) ZELTO_ERRNO(EBADF) ZELTO_ERRNO(ECHILD)
        ZELTO_ERRNO(EAGAIN) ZELTO_ERRNO(ENOMEM) ZELTO_ERRNO(EACCES) ZELTO_ERRNO(EFAULT) ZELTO_ERRNO(EBUSY)
        ZELTO_ERRNO(EEXIST) ZELTO_ERRNO(EXDEV) ZELTO_ERRNO(ENODEV) ZELTO_ERRNO(ENOTDIR) ZELTO_ERRNO(EISDIR)
        ZELTO_ERRNO(EINVAL) ZELTO_ERRNO(ENFILE) ZELTO_ERRNO(EMFILE) ZELTO_ERRNO(ENOTTY) ZELTO_ERRNO(ETXTBSY)
        ZELTO_ERRNO(EFBIG) ZELTO_ERRNO(ENOSPC) ZELTO_ERRNO(ESPIPE) ZELTO_ERRNO(EROFS) ZELTO_ERRNO(EMLINK)
        ZELTO_ERRNO(EPIPE) ZELTO_ERRNO(ERANGE) ZELTO_ERRNO(EDEADLK) ZELTO_ERRNO(ENAMETOOLONG)
        ZELTO_ERRNO(ENOLCK) ZELTO_ERRNO(ENOSYS) ZELTO_ERRNO(ENOTEMPTY) ZELTO_ERRNO(ELOOP) ZELTO_ERRNO(EOVERFLOW)
        ZELTO_ERRNO(EDQUOT) ZELTO_ERRNO(ETIMEDOUT) ZELTO_ERRNO(ECONNREFUSED) ZELTO_ERRNO(EHOSTUNREACH)
        ZELTO_ERRNO(ENETUNREACH) ZELTO_ERRNO(ECONNRESET) ZELTO_ERRNO(ENOTSUP)
#undef ZELTO_ERRNO
    default:
        return nullptr;
    }
}

constexpr QLatin1String kTemporaryMark(".tmp-");
// The hex digits of a temporary name's random suffix.
constexpr qsizetype kTemporarySuffix = 16;

QString randomSuffix()
{
    return QString::fromStdString(ZeltoCrypto::hex(ZeltoCrypto::randomBytes(kTemporarySuffix / 2)));
}

// A fresh name in the same folder, so that renaming or linking it into place
// stays on one file system.
QString temporaryBeside(const QString& path)
{
    return path + kTemporaryMark + randomSuffix();
}

// Whether `name` is a temporary name temporaryBeside() made.
bool isTemporaryName(const QString& name)
{
    const qsizetype mark = name.size() - kTemporarySuffix - kTemporaryMark.size();
    if (mark < 1 || QStringView(name).sliced(mark, kTemporaryMark.size()) != kTemporaryMark)
        return false;
    return std::all_of(name.cend() - kTemporarySuffix, name.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

}  // namespace

ZeltoFileError::ZeltoFileError(int errorNumber, const std::string& operation, const QString& path)
    : std::runtime_error(operation + " " + path.toStdString() + ": " + std::strerror(errorNumber)), m_errno(errorNumber)
{
}

std::string ZeltoFileError::errnoName() const
{
    const char* symbol = errnoSymbol(m_errno);
    return symbol ? std::string(symbol) : "errno " + std::to_string(m_errno);
}

namespace ZeltoFiles {

void ensureFolder(const QString& userFolder, const QString& ownFolders)
{
    ensureUserFolder(userFolder);
    QString current = QFileInfo(userFolder).absoluteFilePath();
    bool inOwnFolder = false;
    for (const QString& name : ownFolders.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString next = current + QLatin1Char('/') + name;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            throw ZeltoFileError(EINVAL, "mkdir", next);
        struct stat info {};
        if (::lstat(native(next).constData(), &info) == 0) {
            if (S_ISLNK(info.st_mode))
                throw ZeltoFileError(ELOOP, "mkdir", next);
            if (!S_ISDIR(info.st_mode))
                throw ZeltoFileError(ENOTDIR, "mkdir", next);
        } else if (errno == ENOENT) {
            createFolder(next, inOwnFolder);
        } else {
            throw ZeltoFileError(errno, "lstat", next);
        }
        current = next;
        inOwnFolder = true;
    }
}

void ensureFolder(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absoluteFilePath());
    ensureFolder(folder.absolutePath(), folder.fileName());
}

void replaceAtomically(const QString& path, const QByteArray& bytes)
{
    replaceAtomically(path, [&](const std::function<void(std::string_view)>& write) {
        write(std::string_view(bytes.constData(), size_t(bytes.size())));
    });
}

void replaceAtomically(const QString& path,
                       const std::function<void(const std::function<void(std::string_view)>& write)>& produce)
{
    const QString temporary = temporaryBeside(path);
    Descriptor fd(::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (fd.get() < 0)
        throw ZeltoFileError(errno, "open", temporary);
    try {
        produce([&](std::string_view piece) {
            writeAll(fd.get(), QByteArrayView(piece.data(), qsizetype(piece.size())), temporary);
        });
        syncAndClose(fd, temporary);
        // rename() replaces a link at `path` itself, never its target.
        if (::rename(native(temporary).constData(), native(path).constData()) != 0)
            throw ZeltoFileError(errno, "rename", path);
    } catch (...) {
        ::unlink(native(temporary).constData());
        throw;
    }
    syncFolderOf(path);
}

bool createExclusively(const QString& path, const QByteArray& bytes)
{
    // Written whole and synced under a name of its own, then linked into
    // place: link() never replaces an existing entry, so of two racing
    // writers one wins and a reader only ever sees a complete file.
    const QString temporary = temporaryBeside(path);
    Descriptor fd(::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (fd.get() < 0)
        throw ZeltoFileError(errno, "open", temporary);
    bool created = false;
    try {
        writeAll(fd.get(), bytes, temporary);
        syncAndClose(fd, temporary);
        if (::link(native(temporary).constData(), native(path).constData()) == 0)
            created = true;
        else if (errno != EEXIST)
            throw ZeltoFileError(errno, "link", path);
    } catch (...) {
        ::unlink(native(temporary).constData());
        throw;
    }
    ::unlink(native(temporary).constData());
    syncFolderOf(path);
    return created;
}

std::optional<QByteArray> read(const QString& path, int64_t maxBytes)
{
    int64_t sizeWhenOpened = 0;
    return read(path, maxBytes, sizeWhenOpened);
}

std::optional<QByteArray> read(const QString& path, int64_t maxBytes, int64_t& sizeWhenOpened,
                               const std::function<void()>& afterOpen)
{
    // Non-blocking only so that opening a pipe does not wait for a writer:
    // it is refused below like every other file that is not regular.
    Descriptor fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ZeltoFileError(errno, "open", path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw ZeltoFileError(errno, "fstat", path);
    if (!S_ISREG(info.st_mode))
        throw ZeltoFileError(EINVAL, "read", path);
    sizeWhenOpened = info.st_size;
    if (info.st_size > maxBytes)
        throw ZeltoFileError(EFBIG, "read", path);
    if (afterOpen)
        afterOpen();
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    ZeltoMemory::preferLargePages(bytes.data(), size_t(bytes.size()));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file may have grown since fstat: read on, within the limit.
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() + 65536, qsizetype(maxBytes + 1)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ZeltoFileError(errno, "read", path);
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        throw ZeltoFileError(EFBIG, "read", path);
    bytes.resize(filled);
    return bytes;
}

std::optional<QByteArray> readPicked(const QString& path, int64_t largest, const std::function<void()>& afterCheck)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 || info.st_size > largest)
        return std::nullopt;
    if (afterCheck)
        afterCheck();
    QByteArray data(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    if (filled != data.size())
        return std::nullopt;
    return data;
}

void remove(const QString& path)
{
    if (::unlink(native(path).constData()) != 0) {
        if (errno == ENOENT)
            return;
        throw ZeltoFileError(errno, "unlink", path);
    }
    syncFolderOf(path);
}

QString setAside(const QString& path, const QString& mark)
{
    // A random name is all but never taken; one that is is tried again
    // rather than replaced.
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString aside = path + mark + randomSuffix().left(8);
        int renamed = ::renameat2(AT_FDCWD, native(path).constData(), AT_FDCWD, native(aside).constData(),
                                  RENAME_NOREPLACE);
        // A file system that cannot promise not to replace: the name is new.
        if (renamed != 0 && errno == EINVAL && !exists(aside))
            renamed = ::rename(native(path).constData(), native(aside).constData());
        if (renamed == 0) {
            syncFolderOf(path);
            return aside;
        }
        if (errno != EEXIST)
            throw ZeltoFileError(errno, "rename", path);
    }
    throw ZeltoFileError(EEXIST, "rename", path);
}

void removeUnfinished(const QString& folder, const QStringList& prefixes)
{
    DIR* listing = ::opendir(native(folder).constData());
    if (!listing) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw ZeltoFileError(errno, "opendir", folder);
    }
    const auto closing = qScopeGuard([listing] { ::closedir(listing); });
    std::vector<QByteArray> unfinished;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                throw ZeltoFileError(errno, "readdir", folder);
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (isTemporaryName(name)
            && std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return name.startsWith(prefix); }))
            unfinished.emplace_back(entry->d_name);
    }
    for (const QByteArray& name : unfinished)
        if (::unlinkat(::dirfd(listing), name.constData(), 0) != 0 && errno != ENOENT)
            throw ZeltoFileError(errno, "unlink", folder + QLatin1Char('/') + QFile::decodeName(name));
    if (!unfinished.empty())
        syncFolder(folder);
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

void syncFolder(const QString& path)
{
    syncFolderAt(path, false);
}

void writeAll(int descriptor, QByteArrayView bytes, const QString& path)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ZeltoFileError(errno, "write", path);
        }
        data += written;
        left -= qsizetype(written);
    }
}

void readChunks(int descriptor, qsizetype chunk, const std::function<bool(QByteArrayView piece)>& each,
                const QString& path)
{
    std::vector<char> buffer(size_t(std::max<qsizetype>(chunk, 1)));
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ZeltoFileError(errno, "read", path);
        if (got == 0 || !each(QByteArrayView(buffer.data(), qsizetype(got))))
            return;
    }
}

}  // namespace ZeltoFiles
