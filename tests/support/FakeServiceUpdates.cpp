/*
 * Plays an update server with one package on offer at a time: offer() builds the package and its
 * manifest, the feed route announces them and the download route hands out the bytes.
 */
#include "support/FakeServiceUpdates.h"

FakeServiceUpdates::FakeServiceUpdates(FakeService& service)
{
    service.onPrefix("GET", QStringLiteral("/api/zelto/linux/updates/"),
                     [this](const FakeService::Request& request) { return feed(request); });
    service.onPrefix("GET", QStringLiteral("/desktop/zelto/linux/"), [this](const FakeService::Request& request) {
        // Only the last path section is compared with the offered file name; a miss is not counted
        // as a download.
        if (!m_manifest || request.path.section(QLatin1Char('/'), -1) != m_fileName)
            return FakeService::Reply::empty(404);
        ++m_downloads;
        return FakeService::Reply::text(200, m_package, "application/vnd.debian.binary-package");
    });
}

bool FakeServiceUpdates::offer(const QString& downloadPrefix, const QString& version, int64_t build)
{
    const QByteArray package = UpdateFeed::debianPackage(version);
    // Returns before any field changes, so an earlier offer stays up.
    if (package.isEmpty())
        return false;
    m_package = package;
    m_manifest = UpdateFeed::manifest(downloadPrefix, package, version, build, QStringLiteral("stable"),
                                      UpdateFeed::machineArchitecture());
    m_fileName = UpdateFeed::fileName(version, build, UpdateFeed::machineArchitecture());
    return true;
}

FakeService::Reply FakeServiceUpdates::feed(const FakeService::Request& request)
{
    // "/api/zelto/linux/updates/<channel>/<arch>"
    const QStringList parts = request.path.split(QLatin1Char('/'));
    // The leading slash yields an empty first part, which puts the channel at 5 and the
    // architecture at 6.
    if (parts.size() != 7)
        return FakeService::Reply::empty(404);
    ++m_feedReads;
    if (!m_manifest)
        return FakeService::Reply::empty(204);
    // Edits a copy, so each request sees its own channel and architecture while the stored
    // manifest stays unchanged.
    JsonValue manifest = *m_manifest;
    manifest.set("channel", parts.at(5));
    manifest.set("arch", parts.at(6));
    return FakeService::Reply::text(200, m_feed.envelope(manifest));
}
