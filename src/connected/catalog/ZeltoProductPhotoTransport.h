#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QSslConfiguration;
class ZeltoClock;
struct ZeltoNetworkSystem;

// One photo download as it came back: the address it answered for, the
// status, the header fields in the order they arrived and the body.
struct ZeltoProductPhotoReply {
    QUrl url;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first value of a header field, names compared without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// A download that brought no usable answer: no connection, a time-out, a
// reply that was not HTTP or came from another address, or a body larger
// than a photo may be.
class ZeltoProductPhotoTransportError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The HTTP client of product photos, apart from the web service's: plain
// GETs to the catalog's photo addresses with no account headers, no cookies,
// no cache of its own, no stored credentials and no redirects followed. A
// transfer silent for 10 s or running for 30 s is given up, and a body stops
// being read the moment it passes 12 MiB. The client lives in the network
// module (ZeltoNetworkSystem); without it every download fails. Main thread
// only.
class ZeltoProductPhotoTransport final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kIdleTimeout{10'000};
    static constexpr std::chrono::milliseconds kTotalTimeout{30'000};
    static constexpr int64_t kLargestBody = 12'582'912;

    // `trust` decides which servers are believed (nullptr: the system's
    // authorities, as in the program); `clock` times the transfers.
    ZeltoProductPhotoTransport(const QSslConfiguration* trust, ZeltoClock& clock, QObject* parent = nullptr);

    // GET `url` with `headers`; every status comes back, throws
    // ZeltoProductPhotoTransportError when no trustworthy answer arrived.
    QCoro::Task<ZeltoProductPhotoReply> get(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers);

private:
    const ZeltoNetworkSystem* m_network;
    ZeltoClock& m_clock;
    // A child of this object, made by m_network; none without it.
    QObject* m_client = nullptr;
};
