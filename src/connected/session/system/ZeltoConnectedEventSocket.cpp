// The socket side of ZeltoConnectedRegisterEvents: the WebSocket of one
// connection and the system's reachability, through Qt WebSockets and Qt
// Network.

#include <algorithm>
#include <deque>

#include <QNetworkInformation>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QWebSocket>

#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/session/system/ZeltoLinkedNetwork.h"
#include "platform/ZeltoClock.h"

using Error = ZeltoConnectedError;
using Event = ZeltoConnectedRegisterEvent;

namespace {

// A received message: a JSON object, or nothing.
std::optional<JsonValue> decodeMessage(const QByteArray& bytes)
{
    // Arrays, strings and numbers parse but still give nothing, so connect() treats them like
    // broken JSON.
    try {
        JsonValue message = parseJson(bytes);
        if (message.isObject())
            return message;
    } catch (const JsonError&) {
    }
    return std::nullopt;
}

ZeltoConnectedScope scopeOf(const ZeltoConnectedOwner& owner)
{
    const auto& d = owner.destination;
    return {d.tenantId, d.tenantDocumentId, d.branchId, d.registerId};
}

}  // namespace

// One socket and what lives only as long as it: the messages not yet
// handled, the channels and the keep-alive.
class ZeltoConnectedRegisterEvents::Connection {
public:
    Connection() : socket(new QWebSocket) {}
    ~Connection()
    {
        // Cancelling both tokens wakes the watchPeer() loops out of their sleep. The signals are
        // cut before close() so that closing runs no handler, and deleteLater() lets a signal the
        // socket is still emitting finish first.
        opening.cancel();
        keepAlive.cancel();
        socket->disconnect();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        socket->deleteLater();
    }

    // Nothing marks the end of the socket.
    void push(std::optional<QByteArray> message)
    {
        if (ended)
            return;
        // The end marker is the last entry the inbox ever takes: two messages and a close leave
        // three entries, handled in that order, and a later error or disconnect signal adds
        // nothing.
        ended = !message;
        inbox.push_back(std::move(message));
        if (waiting)
            waiting->open();
    }

    void send(const char* event, JsonValue::Object data)
    {
        const JsonValue message(JsonValue::Object{{"event", event}, {"data", JsonValue(std::move(data))}});
        if (socket->state() != QAbstractSocket::ConnectedState)
            throw Error::unavailable();
        socket->sendTextMessage(QString::fromStdString(writeJson(message)));
    }

    // The peer stopped answering: the socket is closed as going away and
    // the connection ends now, without waiting for a closing handshake
    // that a frozen peer would never send.
    void goAway()
    {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        // The disconnected signal may still follow; its own end marker is then ignored because
        // `ended` is set.
        push(std::nullopt);
    }

    QWebSocket* socket;
    std::deque<std::optional<QByteArray>> inbox;
    // Set only while connect() sleeps on an empty inbox; null at other times, when push() just
    // queues.
    std::shared_ptr<ZeltoCancelGate> waiting;
    bool ended = false;
    QStringList channels;
    QSet<QString> subscribed;
    QString socketID;
    // Until the greeting: the greeting; afterwards: the pong of the last ping.
    bool awaitingAnswer = true;
    // True from the greeting on. It makes pongs count and a second greeting an error.
    bool keepingAlive = false;
    // The watch over the opening, then the keep-alive.
    ZeltoCancelToken opening;
    ZeltoCancelToken keepAlive;
};

void ZeltoConnectedRegisterEvents::useEndpointForTesting(const QString& hostAndPort, const QSslConfiguration& ssl)
{
    m_testHost = hostAndPort;
    m_testSsl = std::make_shared<const QSslConfiguration>(ssl);
}

void ZeltoLinkedNetwork::observeNetwork(ZeltoConnectedRegisterEvents& events)
{
    // Without a reachability backend on this system `online` stays true.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    const auto apply = [&events](QNetworkInformation::Reachability reachability) {
        // Only Online counts: a machine that reaches just its local network or site is treated as
        // offline.
        events.setOnline(reachability == QNetworkInformation::Reachability::Online);
    };
    // With `events` as the context, Qt drops this connection when it is destroyed, so the captured
    // reference is not used afterwards.
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, &events, apply);
    // The signal reports changes only, so the present state is applied once by hand.
    apply(information->reachability());
}

// Each round sleeps one interval, then either ends a connection whose answer is still due or sends
// the next ping. With 30 s, a ping goes out at 30 s and a missing pong is noticed at 60 s. During
// the opening the greeting is already due, so the first wake-up ends the connection. The weak
// pointer keeps a sleeping watch from holding the connection alive.
QCoro::Task<> ZeltoConnectedRegisterEvents::watchPeer(std::weak_ptr<Connection> weak, ZeltoClock& clock,
                                                      std::chrono::seconds interval, ZeltoCancelToken token)
{
    for (;;) {
        try {
            auto pause = token.sleep(clock, interval);
            co_await pause;
        } catch (const ZeltoCancelled&) {
            co_return;
        }
        const auto connection = weak.lock();
        if (!connection || connection->ended)
            co_return;
        if (connection->awaitingAnswer || connection->socket->state() != QAbstractSocket::ConnectedState) {
            connection->goAway();
            co_return;
        }
        connection->awaitingAnswer = true;
        connection->socket->ping();
    }
}

// Runs one connection from opening to end. Socket signals only fill the inbox, and the loop
// handles its entries one at a time: greeting, a signed subscription per channel, confirmations,
// then events. Cancelling may end it by a plain return or by ZeltoCancelled; a lost socket throws
// unavailable, and a message that breaks the rules throws invalidResponse.
QCoro::Task<> ZeltoConnectedRegisterEvents::connect(QUrl url, JsonValue config, ZeltoConnectedOwner owner,
                                                    ZeltoConnectedAccount* account,
                                                    std::function<void(Event)> didReceive, ZeltoCancelToken cancel)
{
    // The account may be destroyed while this coroutine is suspended, so it is tested again after
    // each wait.
    QPointer<ZeltoConnectedAccount> guarded(account);
    auto connection = std::make_shared<Connection>();
    Connection& c = *connection;
    c.channels = privateChannels(config);
    const QString key = text(config, "key").value_or(QString());
    const ZeltoConnectedScope scope = scopeOf(owner);
    QWebSocket* socket = c.socket;
    socket->setMaxAllowedIncomingMessageSize(kMaximumMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaximumMessageBytes);
    if (m_testSsl)
        socket->setSslConfiguration(*m_testSsl);
    // The handlers live in the socket, which the Connection owns; a shared pointer in them would
    // keep both alive for good.
    const std::weak_ptr<Connection> weak = connection;
    const auto push = [weak](std::optional<QByteArray> message) {
        if (auto live = weak.lock())
            live->push(std::move(message));
    };
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [push](const QString& message) { push(message.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [push](const QByteArray& message) { push(message); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [push] { push(std::nullopt); });
    QObject::connect(socket, &QWebSocket::pong, socket, [weak] {
        if (auto live = weak.lock(); live && live->keepingAlive)
            live->awaitingAnswer = false;
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [push](QAbstractSocket::SocketError) { push(std::nullopt); });
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, socket,
                     [socket] { socket->close(QWebSocketProtocol::CloseCodeGoingAway); });
    socket->open(url);
    // A peer that never greets is as gone as one that stops answering.
    watchPeer(weak, m_clock, keepAliveInterval(std::nullopt), c.opening);

    for (;;) {
        if (c.inbox.empty()) {
            c.waiting = cancel.openedOnCancel();
            auto arrival = cancel.waitOpen(c.waiting);
            co_await arrival;
            c.waiting.reset();
        }
        const std::optional<QByteArray> received = c.inbox.front();
        c.inbox.pop_front();
        if (!received) {
            if (cancel.isCancelled())
                co_return;
            throw Error::unavailable();
        }

        cancel.throwIfCancelled();
        if (!guarded)
            throw ZeltoCancelled();
        // Checked for every message, so nothing is acted on once the account's owner for this
        // scope is no longer the one the connection was opened for.
        if (guarded->saleOwner(scope) != owner)
            throw Error::invalidResponse();
        const auto message = decodeMessage(*received);
        if (!message)
            throw Error::invalidResponse();
        const auto name = text(*message, "event");
        if (!name)
            throw Error::invalidResponse();
        const auto payload = ZeltoConnectedRegisterEventWire::payloadOf(message->find("data"));

        if (*name == QLatin1String("pusher:connection_established")) {
            // A second greeting would subscribe again and start a second watch.
            if (c.keepingAlive)
                throw Error::invalidResponse();
            static const QRegularExpression socketIDRule(QStringLiteral("^[0-9]{1,20}\\.[0-9]{1,20}$"));
            const auto socketID = payload ? text(*payload, "socket_id") : std::nullopt;
            if (!socketID || !socketIDRule.match(*socketID).hasMatch())
                throw Error::invalidResponse();
            c.socketID = *socketID;
            std::optional<int64_t> activityTimeout;
            if (const JsonValue* timeout = payload->find("activity_timeout"); timeout && timeout->isNumber())
                activityTimeout = timeout->exactInteger();
            // The greeting was the awaited answer. Were awaitingAnswer left true, the new watch
            // would close the connection at its first wake-up instead of sending a ping.
            c.opening.cancel();
            c.keepingAlive = true;
            c.awaitingAnswer = false;
            watchPeer(weak, m_clock, keepAliveInterval(activityTimeout), c.keepAlive);
            for (const QString& channel : c.channels) {
                auto authorizing = guarded->authorizeRegisterEvent(c.socketID, channel, owner, cancel);
                // Messages arriving during this wait stay queued until every channel has been
                // requested.
                const QByteArray reply = co_await authorizing;
                if (!guarded)
                    throw ZeltoCancelled();
                const JsonValue signed_ = parseJson(reply);
                const auto signature = text(signed_, "auth");
                // The signature must begin with the configured key: with key "abc", "abc:9f"
                // passes and "xyz:9f" does not. The longest accepted is 511 bytes.
                if (!signature || !signature->startsWith(key + QLatin1Char(':')) || signature->toUtf8().size() >= 512)
                    throw Error::invalidResponse();
                c.send("pusher:subscribe", {{"channel", channel}, {"auth", *signature}});
            }
        } else if (*name == QLatin1String("pusher:ping")) {
            // This is the protocol's own ping message, apart from the WebSocket ping frames
            // watchPeer() sends.
            c.send("pusher:pong", {});
        } else if (*name == QLatin1String("pusher:pong")) {
        } else if (*name == QLatin1String("pusher_internal:subscription_succeeded")) {
            const auto channel = text(*message, "channel");
            if (channel && c.channels.contains(*channel)) {
                c.subscribed.insert(*channel);
                // A set, so a repeated confirmation is not counted twice; with two channels the
                // first gives 1 of 2 and the status stays as it is.
                if (c.subscribed.size() == c.channels.size()) {
                    // Read before setStatus(), so that the extra inventoryUpdate goes out only on
                    // the change to connected.
                    const bool wasConnected = m_state.status == Status::connected;
                    setStatus(Status::connected);
                    if (!wasConnected && didReceive)
                        didReceive(Event::inventoryUpdate);
                }
            }
        } else if (*name == QLatin1String("pusher:error")
                   || *name == QLatin1String("pusher_internal:subscription_error")) {
            throw Error::unavailable();
        } else {
            const auto channel = text(*message, "channel");
            const auto event = ZeltoConnectedRegisterEventWire::fromRaw(*name);
            // Unknown names, unconfirmed channels and payloads that do not match the scope are
            // skipped without ending the connection.
            if (channel && c.subscribed.contains(*channel) && event && payload
                && ZeltoConnectedRegisterEventWire::matches(*event, *payload, scope)) {
                bump(*event);
                if (didReceive)
                    didReceive(*event);
            }
        }
        // didReceive may have cancelled the token; leaving here skips the messages still queued.
        if (cancel.isCancelled())
            co_return;
    }
}

