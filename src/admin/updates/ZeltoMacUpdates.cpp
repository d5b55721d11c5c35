/*
 * Turns three build texts into an update engine, then uses it to read a signed feed and fetch the
 * package that feed names. check() and download() both stream through ZeltoConnectedHTTP with
 * sinks that only note why they stopped; the coroutine turns those notes into exceptions once the
 * exchange is over. download() writes to a staging file, compares size and digest, has verify()
 * read the file back on a worker, and only then renames it into place. verify() and verifyOpen()
 * share onWorker(), which ties a thread pool job to the cancel token.
 */
#include "admin/updates/ZeltoMacUpdates.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoStagingKeys.h"
#include "platform/ZeltoAppInfo.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

#ifndef ZELTO_UPDATE_PUBLIC_KEY
#define ZELTO_UPDATE_PUBLIC_KEY ""
#endif
#ifndef ZELTO_BUILD_NUMBER
#define ZELTO_BUILD_NUMBER ""
#endif

namespace {

// The feed and the package: the longest silence, then the longest the
// whole exchange may take.
constexpr std::chrono::milliseconds kIdleTimeout{25'000};
constexpr std::chrono::milliseconds kWholeTimeout{240'000};

// The staging file of one download: removed, whatever happens, unless it
// became the package.
struct Staging {
    // An empty path means there is nothing to unlink, and a descriptor of -1 means it is already
    // closed or was not opened.
    QString path;
    int descriptor = -1;
    bool kept = false;

    ~Staging()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        if (!kept && !path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
    }
};

// What a failed exchange with the feed or the download area tells the
// person: a certificate refused as the transport tells it, since trying
// again will not help (an expired one, another host's, an unknown or a
// self-signed issuer's); anything else as a connection to try again.
[[noreturn]] void failedExchange(const ZeltoConnectedError& error)
{
    if (error.kind() == ZeltoConnectedError::Case::untrustedService)
        throw error;
    throw ZeltoMacUpdateError::connection();
}

// Runs `check` on a worker, asking it to stop once the token is cancelled,
// and passes on what it threw.
QCoro::Task<> onWorker(std::function<void(const std::function<bool()>&)> check, ZeltoCancelToken cancel)
{
    cancel.throwIfCancelled();
    // Shared by the token's connection and the worker, so the flag stays alive for whichever of
    // them lasts longest.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, cancel.notifier(),
                     [stop] { stop->store(true); });
    // The exception travels as a plain result: left to escape, QtConcurrent would replace a type
    // it doesn't know with its own, and callers could no longer catch ZeltoMacUpdateError by type.
    auto checking = QtConcurrent::run([check, stop]() -> std::exception_ptr {
        try {
            check([stop] { return stop->load(); });
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    // The watcher's signal always comes through the event loop, even for
    // a check already done: the caller resumes after this call returned.
    QFutureWatcher<std::exception_ptr> watcher;
    // The wait is set up before the watcher gets its future, so the finished signal cannot come
    // before somebody listens.
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(checking);
    co_await finished;
    const std::exception_ptr failure = checking.result();
    // Cancellation is told first: a check that was asked to stop may have thrown for that reason
    // alone, and that must not pass for a bad package.
    cancel.throwIfCancelled();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

std::optional<ZeltoMacUpdates> ZeltoMacUpdates::installed()
{
    // A staging run trusts the key its tester names; an unnumbered build
    // then counts as build 1, the first, older than any release offered to it.
    if (const std::optional<QString> staging = ZeltoStagingKeys::fromEnvironment(ZeltoStagingKeys::kUpdateKeyVariable)) {
        const QString build = QStringLiteral(ZELTO_BUILD_NUMBER);
        return fromValues(*staging, QString::fromLatin1(ZeltoAppInfo::kShortVersion),
                          build.isEmpty() ? QStringLiteral("1") : build);
    }
    return fromValues(QStringLiteral(ZELTO_UPDATE_PUBLIC_KEY), QString::fromLatin1(ZeltoAppInfo::kShortVersion),
                      QStringLiteral(ZELTO_BUILD_NUMBER));
}

std::optional<ZeltoMacUpdates> ZeltoMacUpdates::fromValues(const QString& key, const QString& version,
                                                           const QString& build)
{
    const std::optional<QByteArray> publicKey = ZeltoBase64::strictDecoded(key.toLatin1());
    // The last comparison lets only ASCII through. A character such as "é" is one byte in Latin-1
    // but two in UTF-8, and one outside Latin-1 becomes a substitute byte, so either makes the two
    // forms differ.
    if (!publicKey || publicKey->size() != 32 || key.toLatin1() != key.toUtf8())
        return std::nullopt;
    bool number = false;
    const qlonglong buildNumber = build.toLongLong(&number, 10);
    // The conversion also reports failure for trailing text or a number too large for 64 bits;
    // "12a" gives no engine rather than build 12.
    if (build.isEmpty() || !number)
        return std::nullopt;
    const std::optional<ZeltoMacBuild> current = ZeltoMacBuild::make(version, buildNumber, true);
    if (!current)
        return std::nullopt;
    ZeltoMacUpdates updates;
    updates.publicKey = *publicKey;
    updates.current = *current;
    return updates;
}

QString ZeltoMacUpdates::buildArchitecture()
{
#if defined(__aarch64__)
    return QStringLiteral("arm64");
#else
    return QStringLiteral("x86_64");
#endif
}

std::optional<std::pair<int, int>> ZeltoMacUpdates::runningSystem()
{
    // This runs as a default member initializer each time an engine is built without a system
    // given, so a file error becomes "unknown" here and doesn't keep the engine from being made.
    try {
        const std::optional<QByteArray> text = ZeltoFiles::read(QStringLiteral("/etc/debian_version"), 256);
        if (!text)
            return std::nullopt;
        return ZeltoMacRelease::systemVersion(QString::fromLatin1(text->trimmed()));
    } catch (const ZeltoFileError&) {
        return std::nullopt;
    }
}

QString ZeltoMacUpdates::userCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString ZeltoMacUpdates::feedURL(ZeltoMacUpdateChannel channel) const
{
    return ZeltoConnectedHTTP::origin().toString(QUrl::FullyEncoded) + QStringLiteral("/api/zelto/linux/updates/")
           + QString::fromUtf8(rawValue(channel)) + QLatin1Char('/') + arch;
}

QString ZeltoMacUpdates::packageFolder(const ZeltoMacRelease& release) const
{
    // The digest names the folder, so packages with different contents don't share one. download()
    // spells the same relative path for ensureFolder(); the two must change together.
    return cacheFolder + QLatin1Char('/') + QString::fromLatin1(ZeltoPaths::kProductFolder)
           + QStringLiteral("/Actualizaciones/") + release.sha256;
}

QString ZeltoMacUpdates::packagePath(const ZeltoMacRelease& release) const
{
    return packageFolder(release) + QLatin1Char('/') + release.fileName();
}

QCoro::Task<ZeltoMacUpdates::Found> ZeltoMacUpdates::check(ZeltoMacUpdateChannel channel, ZeltoCancelToken cancel,
                                                           std::optional<QDateTime> newestAccepted) const
{
    // A copy kept in the coroutine's frame: the caller may replace or destroy its engine while the
    // exchange is suspended, and `this` is not used after this line.
    const ZeltoMacUpdates engine = *this;
    ZeltoConnectedRequest request;
    request.url = engine.feedURL(channel);
    request.timeout = kIdleTimeout;
    request.cancel = cancel;

    QByteArray body;
    bool announcedTooLong = false;
    bool tooLong = false;
    ZeltoConnectedHTTP::Sink sink;
    sink.head = [&](int64_t status, int64_t length) {
        if (status == 200 && length > ZeltoMacRelease::kManifestLimit)
            announcedTooLong = true;
        return status == 200 && !announcedTooLong;
    };
    sink.body = [&](QByteArrayView piece) {
        // Tested before appending, so the body stays within the limit even when no length was
        // announced or the announced one was too small.
        if (body.size() + piece.size() > ZeltoMacRelease::kManifestLimit) {
            tooLong = true;
            return false;
        }
        body.append(piece);
        return true;
    };
    ZeltoConnectedHTTP::Streamed answer;
    try {
        auto streaming = ZeltoConnectedHTTP::stream(request, ZeltoConnectedHTTP::Destination::service, sink,
                                                    kWholeTimeout);
        answer = co_await streaming;
    } catch (const ZeltoConnectedError& error) {
        failedExchange(error);
    }
    // No release on the channel is a normal answer with no feed to verify, so it must be handled
    // before the test that takes anything but 200 for a failure.
    if (answer.status == 204)
        co_return Found{};
    // A feed past its limit is one fault however it is sent, and trying
    // again brings the same feed: it is refused as no release of this
    // edition, never as a connection to retry.
    if (announcedTooLong || tooLong)
        throw ZeltoMacUpdateError::invalidRelease();
    if (answer.status != 200)
        throw ZeltoMacUpdateError::connection();
    const ZeltoMacRelease release = ZeltoMacRelease::authentic(body, engine.publicKey, channel, engine.arch);
    // Compared only after the feed proved authentic, since the date comes from it. An equal date
    // passes: with 10:00 as the newest accepted, the same 10:00 feed can be read again, while one
    // of 09:59 is refused.
    if (newestAccepted && release.publishedAt < *newestAccepted)
        throw ZeltoMacUpdateError::staleFeed();
    // The date is returned even when the release is not offered, so the caller can still remember
    // how new the feed was.
    co_return Found{release.publishedAt, release.offeredOver(engine.current, engine.system)};
}

QCoro::Task<QString> ZeltoMacUpdates::download(ZeltoMacRelease release, std::function<void(double)> progress,
                                               ZeltoCancelToken cancel) const
{
    const ZeltoMacUpdates engine = *this;
    cancel.throwIfCancelled();
    const QString folder = engine.packageFolder(release);
    ZeltoFiles::ensureFolder(engine.cacheFolder, QString::fromLatin1(ZeltoPaths::kProductFolder)
                                                     + QStringLiteral("/Actualizaciones/") + release.sha256);
    const QString destination = engine.packagePath(release);

    auto staging = std::make_shared<Staging>();
    staging->path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".deb");
    // O_EXCL makes the open fail rather than reuse a file or link already bearing this name. The
    // file lies in the destination's own folder, which lets the final rename be a single step
    // within one file system.
    staging->descriptor = ::open(QFile::encodeName(staging->path).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ZeltoFiles::kFileMode);
    if (staging->descriptor < 0) {
        // errno is saved before other calls can change it. The path is then cleared so that the
        // destructor doesn't unlink a file this call did not create.
        const int error = errno;
        staging->path.clear();
        throw ZeltoFileError(error, "open", folder);
    }

    ZeltoCrypto::Sha256 hash;
    int64_t total = 0;
    bool pastSize = false;
    int writeError = 0;
    const int64_t size = release.size;
    // Progress runs later on the main thread, as the bytes come; a bar
    // moves by no less than a thousandth, so no more are sent.
    int64_t shownPermille = -1;
    // `shownPermille` is held by reference because post() runs only during the exchange; the
    // queued call below gets copies, since it may run after this coroutine has ended.
    const auto post = [progress, &shownPermille, size](int64_t received) {
        // Whole thousandths, rounded down. With a size of 50,000,000, both 25,010,000 and
        // 25,040,000 bytes give 500, so the second is not sent; 25,050,000 gives 501 and is.
        // Starting from -1 lets the first value through even when it is 0.
        const int64_t permille = received * 1000 / size;
        if (!progress || permille == shownPermille)
            return;
        shownPermille = permille;
        const double fraction = double(received) / double(size);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
    };
    ZeltoConnectedHTTP::Sink sink;
    sink.head = [](int64_t status, int64_t) { return status == 200; };
    sink.body = [&](QByteArrayView piece) {
        // Refused before writing, so the staging file cannot grow past the signed size, whatever
        // the server sends.
        if (total + piece.size() > size) {
            pastSize = true;
            return false;
        }
        try {
            ZeltoFiles::writeAll(staging->descriptor, piece, staging->path);
        } catch (const ZeltoFileError& error) {
            // The error is kept as a number and thrown after the exchange, instead of passing
            // through the transport's callback.
            writeError = error.errorNumber();
            return false;
        }
        hash.add(std::string_view(piece.data(), size_t(piece.size())));
        total += piece.size();
        post(total);
        return true;
    };

    ZeltoConnectedRequest request;
    request.url = release.url;
    request.timeout = kIdleTimeout;
    request.cancel = cancel;
    ZeltoConnectedHTTP::Streamed answer;
    try {
        auto streaming = ZeltoConnectedHTTP::stream(request, ZeltoConnectedHTTP::Destination::download, sink,
                                                    kWholeTimeout);
        answer = co_await streaming;
    } catch (const ZeltoConnectedError& error) {
        failedExchange(error);
    }
    // The order of these tests decides what the person is told. A 404 leaves no package bytes and
    // would otherwise be taken for an incomplete package.
    if (answer.status != 200)
        throw ZeltoMacUpdateError::connection();
    // Comes before the test of `stopped`, because a failed write also stops the stream: a full
    // disk must be told as a file error, not as a short package.
    if (writeError != 0)
        throw ZeltoFileError(writeError, "write", staging->path);
    if (pastSize || answer.stopped)
        throw ZeltoMacUpdateError::incompletePackage();
    const QByteArray computed = hash.result();
    if (total != size || QString::fromStdString(ZeltoCrypto::hex(computed)) != release.sha256)
        throw ZeltoMacUpdateError::incompletePackage();
    // The data is forced to disk before the rename, so that a crash cannot leave the final name on
    // a file whose contents were not yet written.
    if (::fsync(staging->descriptor) != 0)
        throw ZeltoFileError(errno, "fsync", staging->path);
    ::close(std::exchange(staging->descriptor, -1));

    // What was written is checked again as it lies on disk.
    auto checking = verify(staging->path, release, cancel);
    co_await checking;
    // The last point at which cancelling has effect: nothing below suspends, so from here the
    // package is put in place or an error is thrown.
    cancel.throwIfCancelled();

    const QByteArray stagingName = QFile::encodeName(staging->path);
    const QByteArray origin = release.url.toUtf8();
    // Set on the staging file, so the package already carries its origin when it appears under its
    // final name. A file system without extended attributes is accepted, as the mark is not needed
    // for verification.
    if (::setxattr(stagingName.constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0) != 0
        && errno != ENOTSUP)
        throw ZeltoFileError(errno, "setxattr", staging->path);
    if (::rename(stagingName.constData(), QFile::encodeName(destination).constData()) != 0)
        throw ZeltoFileError(errno, "rename", destination);
    // The staging name is gone after the rename and the package is complete, so the destructor has
    // nothing left to remove, even if a later step fails.
    staging->kept = true;
    ZeltoFiles::syncFolder(folder);
    // Called directly rather than queued, so it may overtake fractions still waiting in the event
    // loop; the receiver must be ready for a smaller value after 1.0.
    if (progress)
        progress(1.0);
    co_return destination;
}

QCoro::Task<> ZeltoMacUpdates::verify(QString path, ZeltoMacRelease release, ZeltoCancelToken cancel)
{
    auto checking = onWorker(
        [path, release](const std::function<bool()>& stopped) { release.verifyFile(path, stopped); }, cancel);
    co_await checking;
}

QCoro::Task<> ZeltoMacUpdates::verifyOpen(int descriptor, ZeltoMacRelease release, ZeltoCancelToken cancel)
{
    // Only the number is captured, not a duplicate: closed too early, the worker would read from a
    // closed descriptor or from another file that took its number.
    auto checking = onWorker(
        [descriptor, release](const std::function<bool()>& stopped) { release.verifyDescriptor(descriptor, stopped); },
        cancel);
    co_await checking;
}

