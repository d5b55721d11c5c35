#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "admin/updates/ZeltoMacBuild.h"
#include "admin/updates/ZeltoMacUpdateChannel.h"

class ZeltoCancelToken;

// One signed release manifest, as the update feed publishes it for a
// channel and an architecture. Only ever made by verified(): a value that
// exists passed every check.
struct ZeltoMacRelease {
    int64_t format = 0;
    QString app;
    QString channel;
    QString arch;
    QString version;
    int64_t build = 0;
    // Lowest Debian release that can install it: "12.0".
    QString minimumOS;
    QDateTime publishedAt;
    QString notes;
    QString url;
    QString sha256;
    int64_t size = 0;
    // The feed's answer it was read from, byte for byte: the install helper
    // checks its signature again, as root, with the key it was built with,
    // and installs nothing the answer does not sign.
    QByteArray feed;

    bool operator==(const ZeltoMacRelease&) const = default;

    static constexpr const char* kApp = "com.mavelt.quembino.zelto";
    static constexpr int64_t kManifestLimit = 26'000;
    static constexpr int64_t kPayloadLimit = 18'432;
    static constexpr int64_t kNotesLimit = 8'000;
    static constexpr int64_t kLargestPackage = 268'435'456;
    static constexpr int64_t kChunk = 1'048'576;

    // "Quembino-Zelto-Linux_1.4.0_120_x86_64.deb".
    QString fileName() const;
    // The download area's folder of packages: origin + "/desktop/zelto/linux/".
    static QString downloadPrefix();

    // (major, minor) of a Debian release text: two dot-separated parts of one
    // or two ASCII digits ("12.5"), nothing otherwise.
    static std::optional<std::pair<int, int>> systemVersion(const QString& text);

    // The whole check of a feed's reply body: the envelope, its Ed25519
    // signature over the exact payload bytes, every field against this
    // program (channel and architecture asked for, the app, the package's
    // address under the download area), then newness over `current` and the
    // system. Nothing when the release is not newer. `system` is the
    // running Debian release; nothing when it could not be read, which
    // counts as older than any minimum. Throws ZeltoMacUpdateError.
    static std::optional<ZeltoMacRelease> verified(const QByteArray& body, const QByteArray& publicKey,
                                                   ZeltoMacUpdateChannel channel, const QString& arch,
                                                   const ZeltoMacBuild& current,
                                                   std::optional<std::pair<int, int>> system);
    // The first part of verified(): the release the feed signed, every field
    // checked against this program, whether newer or not; `feed` is `body`.
    static ZeltoMacRelease authentic(const QByteArray& body, const QByteArray& publicKey,
                                     ZeltoMacUpdateChannel channel, const QString& arch);
    // The second: this release when it is newer than `current`, nothing when
    // not; unsupportedSystem when `system` is older than its minimum.
    std::optional<ZeltoMacRelease> offeredOver(const ZeltoMacBuild& current,
                                               std::optional<std::pair<int, int>> system) const;

    // The size and SHA-256 of the regular file at `path`, read in 1 MiB
    // chunks from one descriptor opened without following a link; `cancelled`
    // is asked before each chunk (then ZeltoCancelled). Throws
    // ZeltoMacUpdateError::incompletePackage on any mismatch, ZeltoFileError
    // when the file cannot be read.
    void verifyFile(const QString& path, const std::function<bool()>& cancelled = {}) const;
    // The same over a descriptor the caller opened.
    void verifyDescriptor(int descriptor, const std::function<bool()>& cancelled = {}) const;
};
