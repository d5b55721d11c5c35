/*
 * Installs a downloaded macOS package through a separate step that trusts only a signed release
 * feed. One side packs the channel and the feed into two arguments and later turns the exit status
 * back into an outcome or a typed error. The other side checks those arguments against its own key
 * and versions, which yields the size, hash and file name to expect. It then copies the package
 * from a descriptor into a fresh folder, verifies that copy and hands its path to the installer.
 * The request has to be made before the run, since the run takes its limits from it.
 */
#include "admin/updates/ZeltoInstallHelper.h"

#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "admin/updates/ZeltoMacUpdateError.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"

namespace {

// The fresh folder of one run and the copy in it, removed with it.
struct Place {
    // A descriptor of -1 or an empty name means that step was not reached, so the destructor
    // undoes just what was done, however early makePlace throws.
    int base = -1;
    int folder = -1;
    QByteArray name;
    QByteArray file;
    int copy = -1;

    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (copy >= 0)
            ::close(copy);
        // The file goes before its folder because AT_REMOVEDIR removes only an empty directory.
        if (folder >= 0) {
            ::unlinkat(folder, file.constData(), 0);
            ::close(folder);
        }
        if (base >= 0) {
            if (!name.isEmpty())
                ::unlinkat(base, name.constData(), AT_REMOVEDIR);
            ::close(base);
        }
    }
};

// Opens `folder`, made when missing, and makes a new folder in it for the
// copy named `fileName`. Throws ZeltoFileError; EPERM for a folder others
// may write or that is not this user's.
std::unique_ptr<Place> makePlace(const QString& folder, const QString& fileName)
{
    auto place = std::make_unique<Place>();
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST also comes back when the path is a file or a link; the open below refuses both
    // through O_DIRECTORY and O_NOFOLLOW.
    if (::mkdir(path.constData(), ZeltoFiles::kFolderMode) != 0 && errno != EEXIST)
        throw ZeltoFileError(errno, "mkdir", folder);
    place->base = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (place->base < 0)
        throw ZeltoFileError(errno, "open", folder);
    struct stat status {};
    // Owner and mode are read from the open descriptor, and the later steps work relative to it,
    // so swapping the path afterwards does not change which folder was checked.
    if (::fstat(place->base, &status) != 0)
        throw ZeltoFileError(errno, "fstat", folder);
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw ZeltoFileError(EPERM, "fstat", folder);

    place->name = QByteArray::fromStdString(ZeltoCrypto::hex(ZeltoCrypto::randomBytes(16)));
    if (::mkdirat(place->base, place->name.constData(), ZeltoFiles::kFolderMode) != 0) {
        // errno is saved before clear() can disturb it. The name is emptied so that the destructor
        // does not remove a folder this run did not make.
        const int error = errno;
        place->name.clear();
        throw ZeltoFileError(error, "mkdirat", folder);
    }
    place->folder = ::openat(place->base, place->name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (place->folder < 0)
        throw ZeltoFileError(errno, "openat", folder);
    place->file = QFile::encodeName(fileName);
    place->copy = ::openat(place->folder, place->file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           ZeltoFiles::kFileMode);
    if (place->copy < 0)
        throw ZeltoFileError(errno, "openat", fileName);
    return place;
}

// Copies `input` to its end into the place's file; false when it holds
// more than `size` bytes (the rest is not read).
bool copyAtMost(int input, Place& place, int64_t size)
{
    int64_t total = 0;
    bool tooLong = false;
    ZeltoFiles::readChunks(
        input, ZeltoMacRelease::kChunk,
        [&](QByteArrayView piece) {
            // Counted before writing, so the piece that crosses the limit is never stored: with a
            // size of 10 and pieces of 6 and 6, the total reaches 12 and only the first 6 bytes
            // are on disk. Shorter input still returns true and is left to verifyFile.
            total += piece.size();
            tooLong = total > size;
            if (!tooLong)
                ZeltoFiles::writeAll(place.copy, piece, QString::fromLatin1(place.file));
            return !tooLong;
        },
        QString());
    if (tooLong)
        return false;
    // The field becomes -1 before the result is known, so the destructor cannot close the same
    // number twice, even when this throws.
    if (::close(std::exchange(place.copy, -1)) != 0)
        throw ZeltoFileError(errno, "close", QString::fromLatin1(place.file));
    return true;
}

}  // namespace

QStringList ZeltoInstallHelper::arguments(const ZeltoMacRelease& release)
{
    // The order is fixed: request() reads the channel at 0 and the feed at 1.
    return {release.channel, QString::fromLatin1(release.feed.toBase64())};
}

std::variant<ZeltoInstallHelper::Request, ZeltoInstallHelper::Status>
ZeltoInstallHelper::request(const QStringList& arguments, const std::optional<ZeltoMacUpdates>& trusted)
{
    if (arguments.size() != 2)
        return usage;
    const std::optional<ZeltoMacUpdateChannel> channel = fromRaw<ZeltoMacUpdateChannel>(arguments.at(0).toStdString());
    // The length bound rounds up to whole Base64 groups, so a limit of 4 bytes would allow 6 / 3 *
    // 4 = 8 characters. It is tested before decoding, which keeps oversized text from being
    // decoded at all.
    const QString& text = arguments.at(1);
    // Base64 of a feed within its limit, and nothing else: no option, no
    // line break, no other character.
    if (!channel || text.size() > (ZeltoMacRelease::kManifestLimit + 2) / 3 * 4)
        return usage;
    const std::optional<QByteArray> feed = ZeltoBase64::strictDecoded(text.toLatin1());
    if (!feed || feed->isEmpty())
        return usage;
    if (!trusted)
        return notSigned;
    try {
        const std::optional<ZeltoMacRelease> release =
            ZeltoMacRelease::authentic(*feed, trusted->publicKey, *channel, trusted->arch)
                .offeredOver(trusted->current, trusted->system);
        if (!release)
            return notNewer;
        // The expected size, hash and name come from the authenticated feed, never from the caller
        // directly.
        return Request{release->size, release->sha256, release->fileName()};
    } catch (const ZeltoMacUpdateError& error) {
        switch (error.errorCase()) {
        case ZeltoMacUpdateError::Case::invalidSignature:
            return notSigned;
        case ZeltoMacUpdateError::Case::unsupportedSystem:
            return unsupportedSystem;
        default:
            return foreign;
        }
    }
}

// Failures in either try block become a status instead of an exception. The place lives in the
// coroutine frame, so the copy stays on disk while the installer is awaited and is removed when
// the coroutine ends.
QCoro::Task<int> ZeltoInstallHelper::run(int input, Request request, QString folder, Install install)
{
    std::unique_ptr<Place> place;
    QString path;
    try {
        place = makePlace(folder, request.fileName);
        if (!copyAtMost(input, *place, request.size))
            co_return mismatch;
        path = folder + QLatin1Char('/') + QString::fromLatin1(place->name) + QLatin1Char('/') + request.fileName;
        // Checked by the very path PackageKit is given, after the last
        // write: from here on only root can change what it names.
        ZeltoMacRelease signedPackage;
        signedPackage.size = request.size;
        signedPackage.sha256 = request.sha256;
        signedPackage.verifyFile(path);
    } catch (const ZeltoMacUpdateError&) {
        co_return mismatch;
    } catch (...) {
        co_return failed;
    }
    try {
        auto installing = install(path);
        const ZeltoPackageInstaller::Outcome outcome = co_await installing;
        co_return outcome == ZeltoPackageInstaller::Outcome::installed ? installed : failed;
    } catch (const ZeltoMacUpdateError& error) {
        co_return error.errorCase() == ZeltoMacUpdateError::Case::noInstaller ? noInstaller : failed;
    } catch (...) {
        co_return failed;
    }
}

// The reverse of the statuses given by request() and run(). Those without a case of their own,
// such as usage and failed, end as installFailed.
ZeltoPackageInstaller::Outcome ZeltoInstallHelper::outcome(int status, const ZeltoMacRelease& release)
{
    switch (status) {
    case installed:
        return ZeltoPackageInstaller::Outcome::installed;
    case mismatch:
        throw ZeltoMacUpdateError::incompletePackage();
    case noInstaller:
        throw ZeltoMacUpdateError::noInstaller();
    case notSigned:
        throw ZeltoMacUpdateError::invalidSignature();
    case foreign:
        throw ZeltoMacUpdateError::invalidRelease();
    case notNewer:
        throw ZeltoMacUpdateError::alreadyInstalled();
    case unsupportedSystem:
        // The status is a bare number, so the required system version is taken from the caller's
        // own release.
        throw ZeltoMacUpdateError::unsupportedSystem(release.minimumOS);
    default:
        throw ZeltoMacUpdateError::installFailed();
    }
}
