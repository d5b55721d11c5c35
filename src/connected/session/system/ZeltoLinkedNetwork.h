/*
 * Declares the free functions that ZeltoNetworkSystem::linked() puts into its table, so callers
 * reach Qt Network and the keyring through that table instead of linking to them directly. Network
 * clients and disk caches cross this boundary as plain QObject, which keeps their concrete types
 * out of the header. An object made by makePhotoClient() or openPhotoDisk() is therefore handed
 * back to the functions that know its real type.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoNetworkSystem.h"

// Named only through pointers, references and shared_ptr, so declarations are enough and includers
// need no Qt Network headers.
class QObject;
class QSslConfiguration;
class ZeltoClock;
class ZeltoConnectedKeyring;
class ZeltoConnectedRegisterEvents;

// The parts of the linked network table (ZeltoNetworkSystem), one file each:
// what only a binary that links Qt Network, Qt WebSockets and the keyring
// library can do.
namespace ZeltoLinkedNetwork {

// ZeltoConnectedHTTPExchange.cpp
QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request);
QCoro::Task<ZeltoConnectedHTTP::Streamed> stream(ZeltoConnectedRequest request,
                                                 ZeltoConnectedHTTP::Destination destination,
                                                 ZeltoConnectedHTTP::Sink sink, std::chrono::milliseconds total);
void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock);
void resetTesting();
void useDownloadForTesting(const QUrl& origin);

// ZeltoConnectedServiceTrust.cpp
QList<QByteArray> pemCertificates(const QByteArray& pem);

// ZeltoConnectedSecretService.cpp
std::shared_ptr<ZeltoConnectedKeyring> secretService();

// ZeltoConnectedEventSocket.cpp
void observeNetwork(ZeltoConnectedRegisterEvents& events);

// ZeltoProductPhotoNetwork.cpp
QObject* makePhotoClient(const QSslConfiguration* trust, QObject* parent);
// client must come from makePhotoClient(). It and clock are held by reference across suspensions,
// so both must outlive the download.
QCoro::Task<ZeltoNetworkSystem::PhotoDownload> downloadPhoto(QObject& client, ZeltoClock& clock,
                                                             ZeltoNetworkSystem::PhotoLimits limits, QUrl url,
                                                             QList<std::pair<QByteArray, QByteArray>> headers);
// The returned cache has no parent, so the caller owns it. The functions below cast their disk
// argument back without a check and accept nothing else.
QObject* openPhotoDisk(const QString& folder, int64_t budget);
QString photoDiskFolder(QObject& disk);
std::optional<ZeltoNetworkSystem::CachedReply> readPhoto(QObject& disk, const QUrl& key);
void writePhoto(QObject& disk, const QUrl& key, const ZeltoNetworkSystem::CachedReply& reply);
void removePhoto(QObject& disk, const QUrl& key);

}  // namespace ZeltoLinkedNetwork
