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

#include "local/freelocal/ZeltoFreeBackup.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeBackupCopies {

namespace {

// Enough for the members a backup writes before its business.
constexpr size_t kHeadBytes = 512;

// The date a backup of this system carries in its head, before the business
// (which may be large and is not read for a list), as it is written there:
// whether it is a date at all is for the caller to tell. Nothing when the
// head carries no number for it.
std::optional<ZeltoDate> headDate(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    std::array<char, kHeadBytes> head{};
    ssize_t got = 0;
    do
        got = ::read(descriptor, head.data(), head.size());
    while (got < 0 && errno == EINTR);
    ::close(descriptor);
    if (got <= 0)
        return std::nullopt;
    const std::string text(head.data(), size_t(got));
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
    const std::optional<ZeltoDate> carried =
        copy.kind == Copy::Kind::beforeRestore ? headDate(copy.path) : std::nullopt;
    if (!carried)
        copy.madeAt = ZeltoDate::fromDateTime(file.lastModified().toUTC());
    else if (carried->isCalendarDate())
        copy.madeAt = carried;
    return copy;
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

std::optional<QString> tidy(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ZeltoFileError(errno, "lstat", folder);
    }
    if (!S_ISDIR(info.st_mode))
        return ZeltoFiles::setAside(folder, QLatin1String(kSetAsideMark));
    ZeltoFiles::removeUnfinished(folder, {QLatin1String(ZeltoFreeBackup::kPreviousPrefix),
                                          QLatin1String(ZeltoFreeBackup::kWindowsPrefix)});
    return std::nullopt;
}

}  // namespace ZeltoFreeBackupCopies
