#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include "support/FakeService.h"

// A web server of product photos on a loopback address of its own, over
// real TLS: every path serves its file with the header fields a test gives
// it, answers 304 to a request whose If-None-Match names the file's ETag,
// and 404 for paths it has nothing at. Tests reach the server underneath
// (`server`) to hold, drop or replace answers and to read the request log.
class FakePhotoHost {
public:
    struct File {
        QByteArray bytes;
        // Sent with 200 and 304 answers, in this order.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Sent as "ETag" and compared with If-None-Match when present.
        std::optional<QByteArray> etag;
        // Answered instead of the file when set (403, 410, 500, ...).
        std::optional<int> status;
        // Whether a 304 repeats the ETag (servers may leave it out).
        bool etagWithNotModified = true;
    };

    FakePhotoHost();

    void put(const QString& path, File file) { m_files.insert(path, std::move(file)); }
    void erase(const QString& path) { m_files.remove(path); }
    // "https://127.x.y.z" followed by `path`.
    QUrl url(const QString& path) const;
    int count(const QString& path) const { return server.count(path); }

    FakeService server;

private:
    QMap<QString, File> m_files;
};
