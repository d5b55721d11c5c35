/*
 * Decides which addresses count as photo addresses and derives the stable name under which a photo
 * is cached. Text passes through strict parsing and then the same address check that callers can
 * apply to a parsed URL, while the cache name is a hash placed under a fixed host.
 */
#include "connected/catalog/ZeltoProductPhotoSource.h"

#include "platform/ZeltoCrypto.h"

namespace {

// Under the reserved top-level domain "invalid": no name there resolves.
constexpr const char* kStorageHost = "https://product-photos.zelto.invalid/";

}  // namespace

QUrl ZeltoProductPhotoSource::storageKey() const
{
    // Media id 7 gives "7|" and the address, id 0 gives "0|", and no id gives just "|", so the
    // three hash to different entries for one address.
    QByteArray text;
    if (mediaID)
        text = QByteArray::number(qlonglong(*mediaID));
    text += '|';
    text += url.toEncoded();
    return QUrl(QString::fromLatin1(kStorageHost) + fingerprint(text));
}

bool ZeltoProductPhotoSource::isHTTPS(const std::optional<QUrl>& url)
{
    if (!url || !url->isValid())
        return false;
    if (url->scheme().toLower() != QLatin1String("https"))
        return false;
    if (url->host().isEmpty())
        return false;
    // The authority keeps its "@" even for an empty user name.
    return url->userInfo().isEmpty() && !url->authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

std::optional<QUrl> ZeltoProductPhotoSource::httpsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!isHTTPS(url))
        return std::nullopt;
    return url;
}

QString ZeltoProductPhotoSource::fingerprint(const QByteArray& bytes)
{
    return QString::fromStdString(ZeltoCrypto::sha256Hex(bytes));
}
