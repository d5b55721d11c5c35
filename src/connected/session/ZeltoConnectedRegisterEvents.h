#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRegisterEvent.h"
#include "platform/JsonValue.h"

class QSslConfiguration;
class QWebSocket;
class ZeltoClock;
class ZeltoConnectedAccount;

// The live-event client of one open connected register: a WebSocket to the
// service's realtime service (Pusher protocol 7), subscribed to the
// register's private channels, whose key, cluster and channels come from the
// service and whose subscriptions the service signs. Its failures are never
// shown: they only make `status` unavailable. Main thread only.
class ZeltoConnectedRegisterEvents final : public QObject {
    Q_OBJECT
public:
    enum class Status { connecting, connected, unavailable };

    struct State {
        Status status = Status::connecting;
        bool online = true;
        int64_t approvalRevision = 0;
        int64_t supportRevision = 0;

        bool operator==(const State&) const = default;
    };

    static constexpr int64_t kMaximumMessageBytes = 262'144;

    explicit ZeltoConnectedRegisterEvents(ZeltoClock& clock, QObject* parent = nullptr);
    explicit ZeltoConnectedRegisterEvents(QObject* parent = nullptr);
    ~ZeltoConnectedRegisterEvents() override;

    const State& state() const { return m_state; }

    // Starts following the network's reachability into `online`, once.
    void observeNetwork();
    // What a source of the network's reachability reports; observeNetwork()
    // feeds it the system's, tests their own.
    void setOnline(bool online);

    // Keeps the register's live events until `cancel` is cancelled or the
    // service's configuration does not allow them. `didReceive` is called
    // with every accepted event. Never throws.
    QCoro::Task<> listen(ZeltoConnectedOwner owner, ZeltoConnectedAccount* account,
                         std::function<void(ZeltoConnectedRegisterEvent)> didReceive, ZeltoCancelToken cancel);

    // The private channels a configuration names, sorted, without duplicates.
    static QStringList privateChannels(const JsonValue& config);
    // The socket address of a configuration, or nothing when it does not
    // allow live events (disabled, missing or malformed key, cluster or
    // channels).
    std::optional<QUrl> socketURL(const JsonValue& config) const;
    // The keep-alive ping interval for the service's activity timeout.
    static std::chrono::seconds keepAliveInterval(std::optional<int64_t> activityTimeout);

    // Tests only: the loopback realtime service ("host:port") and the TLS
    // configuration that trusts it. Only a binary that links Qt WebSockets
    // has it.
    void useEndpointForTesting(const QString& hostAndPort, const QSslConfiguration& ssl);

Q_SIGNALS:
    void changed();

private:
    class Connection;
    friend class Connection;
    // Whose linked table opens the connections (connect()).
    friend struct ZeltoNetworkSystem;

    static std::optional<QString> text(const JsonValue& object, std::string_view key);

    void setStatus(Status status);
    void bump(ZeltoConnectedRegisterEvent event);
    // Watches one connection at `interval` until it ends or `token` is
    // cancelled. What was awaited at the start of an interval (the
    // greeting, then the pong of each ping) must have arrived by its end,
    // or the peer is taken for gone and the socket closed as going away.
    // Once greeted, every interval sends a WebSocket ping.
    static QCoro::Task<> watchPeer(std::weak_ptr<Connection> weak, ZeltoClock& clock, std::chrono::seconds interval,
                                   ZeltoCancelToken token);
    QCoro::Task<> connect(QUrl url, JsonValue config, ZeltoConnectedOwner owner, ZeltoConnectedAccount* account,
                          std::function<void(ZeltoConnectedRegisterEvent)> didReceive, ZeltoCancelToken cancel);

    ZeltoClock& m_clock;
    State m_state;
    bool m_observing = false;
    std::optional<QString> m_testHost;
    std::shared_ptr<const QSslConfiguration> m_testSsl;
};
