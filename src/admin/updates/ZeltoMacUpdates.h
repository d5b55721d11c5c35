#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoMacBuild.h"
#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdateChannel.h"
#include "connected/session/ZeltoCancelToken.h"

// The signed updates of this program: asks the service's feed for the
// newest release of a channel, accepts it only under the Ed25519 key this
// build carries, downloads its Debian package from the download area and
// keeps it, verified, in the cache folder. Holds nothing between calls but
// the packages on disk. Main thread; the hashing runs on a worker.
struct ZeltoMacUpdates {
    // The raw 32-byte Ed25519 public key of the update channel.
    QByteArray publicKey;
    ZeltoMacBuild current;
    // "x86_64" or "arm64": this build's.
    QString arch = buildArchitecture();
    // The running Debian release (major, minor); nothing when unreadable.
    std::optional<std::pair<int, int>> system = runningSystem();
    // The user's cache folder; packages go under
    // "Quembino Zelto/Actualizaciones/<sha256>/".
    QString cacheFolder = userCacheFolder();

    // The engine of this build: its key (ZELTO_UPDATE_PUBLIC_KEY), version
    // and build number (ZELTO_BUILD_NUMBER); in a staging run, the key its
    // tester names (ZeltoStagingKeys). Nothing when the build has no
    // signed channel or is not numbered.
    static std::optional<ZeltoMacUpdates> installed();
    // The same from the three texts: the key strict Base64 of 32 bytes, the
    // version of two or three parts, the build a decimal number.
    static std::optional<ZeltoMacUpdates> fromValues(const QString& key, const QString& version, const QString& build);

    static QString buildArchitecture();
    static std::optional<std::pair<int, int>> runningSystem();
    static QString userCacheFolder();

    // "/api/zelto/linux/updates/<channel>/<arch>" on the service's origin.
    QString feedURL(ZeltoMacUpdateChannel channel) const;
    // The folder of a release's package and the package itself.
    QString packageFolder(const ZeltoMacRelease& release) const;
    QString packagePath(const ZeltoMacRelease& release) const;

    // What one check of a channel's feed found.
    struct Found {
        // When the signed feed was published; nothing when the channel has
        // no release (204).
        std::optional<QDateTime> publishedAt;
        // The signed release when it is newer than `current` and this system
        // can install it.
        std::optional<ZeltoMacRelease> release;
    };
    // The feed of `channel`, verified. A feed published before
    // `newestAccepted` (the newest this program accepted on the channel) is
    // refused with staleFeed, newer release or not: a signed feed stays
    // valid, and only its age tells an old one played back. Throws
    // ZeltoMacUpdateError, ZeltoCancelled, or the transport's
    // ZeltoConnectedError::untrustedService when the certificate was refused.
    QCoro::Task<Found> check(ZeltoMacUpdateChannel channel, ZeltoCancelToken cancel,
                             std::optional<QDateTime> newestAccepted = std::nullopt) const;
    // The verified package's path. `progress` gets the share of the signed
    // size received, queued to the main thread (a value may come after the
    // return), and 1.0 just before it. Whatever fails, no staging file is
    // left and the destination holds a verified package or nothing new.
    // Throws ZeltoMacUpdateError, ZeltoFileError, ZeltoCancelled or, as
    // check() does, ZeltoConnectedError::untrustedService.
    QCoro::Task<QString> download(ZeltoMacRelease release, std::function<void(double)> progress,
                                  ZeltoCancelToken cancel) const;
    // verifyFile() on a worker, given up with the token.
    static QCoro::Task<> verify(QString path, ZeltoMacRelease release, ZeltoCancelToken cancel);
    // verifyDescriptor() on a worker, from the descriptor's offset on; the
    // caller keeps it open until this returns.
    static QCoro::Task<> verifyOpen(int descriptor, ZeltoMacRelease release, ZeltoCancelToken cancel);
};
