#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUrl>

// One remote product photo: the file's address and, when the service names
// it, the media record it belongs to. The same address under another media
// id is another photo.
struct ZeltoProductPhotoSource {
    QUrl url;
    std::optional<int64_t> mediaID;

    // The name of the photo's cache entry: an https address on a host under
    // the reserved top-level domain "invalid" (it never resolves) whose path
    // is the SHA-256 of the media id, "|" and the address. Stable across
    // launches; nothing is ever fetched from it.
    QUrl storageKey() const;

    // An address the program may fetch a photo from: scheme "https" in any
    // letter case, a host, and neither a user nor a password part (an empty
    // user counts as one).
    static bool isHTTPS(const std::optional<QUrl>& url);
    // `text` as such an address, or nothing.
    static std::optional<QUrl> httpsURL(const QString& text);

    // 64 lowercase hexadecimal digits of the SHA-256 of `bytes`.
    static QString fingerprint(const QByteArray& bytes);

    bool operator==(const ZeltoProductPhotoSource&) const = default;
};

inline size_t qHash(const ZeltoProductPhotoSource& source, size_t seed = 0)
{
    return qHashMulti(seed, source.url, source.mediaID.has_value(), source.mediaID.value_or(0));
}
