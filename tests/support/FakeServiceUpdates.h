#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "support/FakeService.h"
#include "support/UpdateFeed.h"

// The update channel behind a FakeService: the feed of every channel and
// architecture ("/api/zelto/linux/updates/<channel>/<arch>") signed with a
// key of its own for each run, and the package it names, served from the
// same service under "/desktop/zelto/linux/". Nothing is on offer until
// offer() is called; then each channel answers the one release.
class FakeServiceUpdates {
public:
    explicit FakeServiceUpdates(FakeService& service);

    // Strict Base64 of the 32-byte public key a run trusts the feed by.
    QString publicKey() const { return m_feed.publicKeyBase64(); }

    // Offers `version` and `build` of a small Debian package (built now
    // with dpkg-deb), its address under `downloadPrefix` (an origin's
    // ".../desktop/zelto/linux/", the program's download area); false when
    // the package could not be built.
    bool offer(const QString& downloadPrefix, const QString& version, int64_t build);
    // The release on offer, as its feed's manifest.
    std::optional<JsonValue> offered() const { return m_manifest; }
    // Feed reads and package downloads answered.
    int feedReads() const { return m_feedReads; }
    int downloads() const { return m_downloads; }

private:
    FakeService::Reply feed(const FakeService::Request& request);

    UpdateFeed m_feed;
    std::optional<JsonValue> m_manifest;
    QByteArray m_package;
    QString m_fileName;
    int m_feedReads = 0;
    int m_downloads = 0;
};
