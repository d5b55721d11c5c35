#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRegisterEvent.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "platform/JsonValue.h"

class QObject;
class QSslConfiguration;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoConnectedKeyring;
class ZeltoConnectedRegisterEvents;

// What the connected side needs of Qt Network, Qt WebSockets and the
// keyring library, in one table. The program opens it from the network
// module at its first connected use (a sign-in, a request, the keyring), so
// that a free local or demonstration start never loads those libraries nor
// Kerberos and the proxy library under them; every other binary links it
// in. Which one a binary gets is chosen when it is linked (see
// src/CMakeLists.txt). Each entry is the one named in its comment, as the
// table's own binary built it.
struct ZeltoNetworkSystem {
    // sizeof(ZeltoNetworkSystem) as the module was built: a module of another
    // build is refused.
    std::size_t size = sizeof(ZeltoNetworkSystem);

    // ZeltoConnectedHTTP's send(), stream() and test hooks.
    QCoro::Task<ZeltoConnectedResponse> (*send)(ZeltoConnectedRequest request) = nullptr;
    QCoro::Task<ZeltoConnectedHTTP::Streamed> (*stream)(ZeltoConnectedRequest request,
                                                        ZeltoConnectedHTTP::Destination destination,
                                                        ZeltoConnectedHTTP::Sink sink,
                                                        std::chrono::milliseconds total) = nullptr;
    void (*useForTesting)(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock) = nullptr;
    void (*resetTesting)() = nullptr;
    void (*useDownloadForTesting)(const QUrl& origin) = nullptr;

    // The DER form of each certificate of a PEM text (ZeltoConnectedService).
    QList<QByteArray> (*pemCertificates)(const QByteArray& pem) = nullptr;

    // The Secret Service (ZeltoConnectedKeyring::secretService()).
    std::shared_ptr<ZeltoConnectedKeyring> (*secretService)() = nullptr;

    // ZeltoConnectedRegisterEvents: one WebSocket connection, and the
    // system's reachability followed into setOnline().
    QCoro::Task<> (*connectEvents)(ZeltoConnectedRegisterEvents& events, QUrl url, JsonValue config,
                                   ZeltoConnectedOwner owner, ZeltoConnectedAccount* account,
                                   std::function<void(ZeltoConnectedRegisterEvent)> didReceive,
                                   ZeltoCancelToken cancel) = nullptr;
    void (*observeNetwork)(ZeltoConnectedRegisterEvents& events) = nullptr;

    // Product photos (ZeltoProductPhotoTransport): a client of plain GETs
    // owned by `parent`, trusting `trust` (nullptr: the system's
    // authorities), and one download through it.
    struct PhotoDownload {
        // Why no trustworthy answer came; nothing when one did.
        const char* failure = nullptr;
        QUrl url;
        int status = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    struct PhotoLimits {
        std::chrono::milliseconds idle;
        std::chrono::milliseconds total;
        int64_t largestBody = 0;
    };
    QObject* (*makePhotoClient)(const QSslConfiguration* trust, QObject* parent) = nullptr;
    QCoro::Task<PhotoDownload> (*downloadPhoto)(QObject& client, ZeltoClock& clock, PhotoLimits limits, QUrl url,
                                                QList<std::pair<QByteArray, QByteArray>> headers) = nullptr;

    // Product photos (ZeltoProductPhotoStore): a response cache on disk in
    // `folder` within `budget` bytes, owned by the caller, and its entries.
    struct CachedReply {
        QUrl url;
        int status = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QVariantMap notes;
        QByteArray data;
    };
    QObject* (*openPhotoDisk)(const QString& folder, int64_t budget) = nullptr;
    QString (*photoDiskFolder)(QObject& disk) = nullptr;
    std::optional<CachedReply> (*readPhoto)(QObject& disk, const QUrl& key) = nullptr;
    void (*writePhoto)(QObject& disk, const QUrl& key, const CachedReply& reply) = nullptr;
    void (*removePhoto)(QObject& disk, const QUrl& key) = nullptr;

    // The table, or nullptr when the module cannot be loaded. Safe from any
    // thread; the module is opened once.
    static const ZeltoNetworkSystem* find();
    // The table; throws kUnavailable as ZeltoError::invalid when the module
    // cannot be loaded.
    static const ZeltoNetworkSystem& get();

    static constexpr const char* kUnavailable =
        "No se pudo cargar el módulo de conexión de Quembino Zelto. Reinstala el programa para usar la cuenta "
        "conectada.";
    // The module's file and its entry point, which returns find()'s table.
    static constexpr const char* kModuleFile = "quembino-zelto-network.so";
    static constexpr const char* kModuleEntry = "zelto_network_system";

private:
    // The linked table (src/connected/session/system).
    static ZeltoNetworkSystem linked();
};
