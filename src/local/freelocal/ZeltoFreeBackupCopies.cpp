#include "local/freelocal/ZeltoFreeBackupCopies.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "local/freelocal/ZeltoFreeBackup.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeBackupCopies {

namespace {

// Enough for the members a backup writes before its business.
constexpr size_t kHeadBytes = 512;

// What a file's ends hold: its first bytes, up to kHeadBytes, and its last
// byte that is no JSON white space (0 when it has none).
struct Ends {
    std::string head;
    char last = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ends of the regular file at `path`; nothing when it cannot be opened
// or read, or is no regular file.
std::optional<Ends> endsOf(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto readAt = [descriptor](char* into, size_t size, off_t offset) {
        ssize_t got = 0;
        do
            got = ::pread(descriptor, into, size, offset);
        while (got < 0 && errno == EINTR);
        return got;
    };
    std::array<char, kHeadBytes> bytes{};
    const ssize_t head = readAt(bytes.data(), bytes.size(), 0);
    if (head < 0)
        return std::nullopt;
    Ends ends;
    ends.head.assign(bytes.data(), size_t(head));
    // From the end back, a piece at a time, past the white space.
    for (off_t end = info.st_size; end > 0 && ends.last == 0;) {
        const off_t start = std::max<off_t>(0, end - off_t(bytes.size()));
        const ssize_t got = readAt(bytes.data(), size_t(end - start), start);
        if (got != end - start)
            return std::nullopt;
        for (ssize_t at = got; at-- > 0 && ends.last == 0;)
            if (!isBlank(bytes[size_t(at)]))
                ends.last = bytes[size_t(at)];
        end = start;
    }
    return ends;
}

// The date a backup of this system carries in its head, before the business
// (which may be large and is not read for a list), as it is written there:
// whether it is a date at all is for the caller to tell. Nothing when the
// head carries no number for it.
std::optional<ZeltoDate> headDate(const std::string& text)
{
    constexpr std::string_view kKey = "\"createdAt\":";
    const size_t at = text.find(kKey);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = text.c_str() + at + kKey.size();
    char* end = nullptr;
    const double seconds = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    return ZeltoDate{seconds};
}

std::optional<Copy> copyAt(const QFileInfo& file)
{
    if (!file.isFile() || file.isSymLink() || file.suffix() != QLatin1String("json"))
        return std::nullopt;
    const QString name = file.fileName();
    Copy copy;
    copy.path = file.absoluteFilePath();
    if (name.startsWith(QLatin1String(ZeltoFreeBackup::kPreviousPrefix)))
        copy.kind = Copy::Kind::beforeRestore;
    else if (name.startsWith(QLatin1String(ZeltoFreeBackup::kWindowsPrefix)))
        copy.kind = Copy::Kind::windowsOriginal;
    else
        return std::nullopt;
    std::optional<ZeltoDate> carried;
    if (copy.kind == Copy::Kind::beforeRestore)
        if (const std::optional<Ends> ends = endsOf(copy.path))
            carried = headDate(ends->head);
    if (!carried)
        copy.madeAt = ZeltoDate::fromDateTime(file.lastModified().toUTC());
    else if (carried->isCalendarDate())
        copy.madeAt = carried;
    return copy;
}

// Whether `copy` can be what its name says, told from its ends; nothing
// when they cannot be read.
std::optional<bool> looksWhole(const Copy& copy)
{
    const std::optional<Ends> ends = endsOf(copy.path);
    if (!ends)
        return std::nullopt;
    if (ends->last != '}')
        return false;
    if (copy.kind == Copy::Kind::beforeRestore)
        return ZeltoFreeBackup::beginsAsBackup(ends->head) && headDate(ends->head).has_value();
    // The reader skips a byte order mark, which a Windows file may carry.
    std::string_view head(ends->head);
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    const auto first = std::find_if_not(head.begin(), head.end(), isBlank);
    return first != head.end() && *first == '{';
}

}  // namespace

std::vector<Copy> list(const QString& folder)
{
    std::vector<Copy> copies;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files)
        if (std::optional<Copy> copy = copyAt(file))
            copies.push_back(std::move(*copy));
    // An unknown date compares below every date: those copies come last.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Copy& a, const Copy& b) { return b.madeAt < a.madeAt; });
    return copies;
}

std::optional<Copy> describe(const QString& path)
{
    return copyAt(QFileInfo(path));
}

Tidied tidy(const QString& folder)
{
    Tidied tidied;
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (errno == ENOENT)
            return tidied;
        throw ZeltoFileError(errno, "lstat", folder);
    }
    if (!S_ISDIR(info.st_mode)) {
        tidied.folder = ZeltoFiles::setAside(folder, QLatin1String(kSetAsideMark));
        return tidied;
    }
    ZeltoFiles::removeUnfinished(folder, {QLatin1String(ZeltoFreeBackup::kPreviousPrefix),
                                          QLatin1String(ZeltoFreeBackup::kWindowsPrefix)});
    for (const Copy& copy : list(folder)) {
        if (looksWhole(copy) != false)
            continue;
        try {
            tidied.copies.push_back(ZeltoFiles::setAside(copy.path, QLatin1String(kSetAsideMark)));
        } catch (const ZeltoFileError&) {
            // Listed still, and refused with its reason if restored.
        }
    }
    return tidied;
}

}  // namespace ZeltoFreeBackupCopies
