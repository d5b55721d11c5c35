/*
 * Fetches one photo over HTTPS through the network module and turns every unusable outcome into an
 * exception. The address and the client are checked before any traffic, and the answer's failure
 * and address after it. Because get() is a coroutine, even the early errors reach the caller when
 * it awaits the task, not at the call.
 */
#include "connected/catalog/ZeltoProductPhotoTransport.h"

#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "connected/session/ZeltoNetworkSystem.h"

std::optional<QByteArray> ZeltoProductPhotoReply::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

ZeltoProductPhotoTransport::ZeltoProductPhotoTransport(const QSslConfiguration* trust, ZeltoClock& clock,
                                                       QObject* parent)
    : QObject(parent), m_network(ZeltoNetworkSystem::find()), m_clock(clock)
{
    // Without the module m_client stays null, and get() tests that pointer before it uses
    // m_network.
    if (m_network)
        m_client = m_network->makePhotoClient(trust, this);
}

QCoro::Task<ZeltoProductPhotoReply> ZeltoProductPhotoTransport::get(QUrl url,
                                                                    QList<std::pair<QByteArray, QByteArray>> headers)
{
    if (!ZeltoProductPhotoSource::isHTTPS(url))
        throw ZeltoProductPhotoTransportError("not an https address");
    if (!m_client)
        throw ZeltoProductPhotoTransportError("no network module");
    auto downloading = m_network->downloadPhoto(*m_client, m_clock, {kIdleTimeout, kTotalTimeout, kLargestBody}, url,
                                              std::move(headers));
    ZeltoNetworkSystem::PhotoDownload download = co_await downloading;
    if (download.failure)
        throw ZeltoProductPhotoTransportError(download.failure);
    // The addresses must be equal, so an answer from a different https address is refused too.
    if (!ZeltoProductPhotoSource::isHTTPS(download.url) || download.url != url)
        throw ZeltoProductPhotoTransportError("answer from another address");
    co_return ZeltoProductPhotoReply{std::move(download.url), download.status, std::move(download.headers),
                                     std::move(download.body)};
}
