#include "connected/session/ZeltoConnectedRegisterEvents.h"

#include <algorithm>
#include <deque>

#include <QNetworkInformation>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QWebSocket>

#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/ZeltoClock.h"

using Error = ZeltoConnectedError;
using Event = ZeltoConnectedRegisterEvent;
using namespace std::chrono_literals;

namespace {

const QString kConfigPath = QStringLiteral("/api/mobile/realtime/pusher/config");

std::optional<QString> text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return QString::fromStdString(value->string());
}

// The configuration as the service sends it; wrong types fail like a
// missing "enabled".
JsonValue decodeConfig(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    JsonValue config = parseJson(body);
    object(config, "config");
    requiredBool(config, "enabled");
    for (const char* key : {"key", "cluster", "channel_name", "external_channel_name", "user_channel_name"})
        optionalString(config, key);
    if (const JsonValue* channels = optional(config, "channels")) {
        object(*channels, "channels");
        optionalString(*channels, "external");
        optionalString(*channels, "user");
    }
    return config;
}

// A received message: a JSON object, or nothing.
std::optional<JsonValue> decodeMessage(const QByteArray& bytes)
{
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
        push(std::nullopt);
    }

    QWebSocket* socket;
    std::deque<std::optional<QByteArray>> inbox;
    std::shared_ptr<ZeltoCancelGate> waiting;
    bool ended = false;
    QStringList channels;
    QSet<QString> subscribed;
    QString socketID;
    // Until the greeting: the greeting; afterwards: the pong of the last ping.
    bool awaitingAnswer = true;
    bool keepingAlive = false;
    // The watch over the opening, then the keep-alive.
    ZeltoCancelToken opening;
    ZeltoCancelToken keepAlive;
};

namespace {

}  // namespace

ZeltoConnectedRegisterEvents::ZeltoConnectedRegisterEvents(ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_clock(clock)
{
}

ZeltoConnectedRegisterEvents::ZeltoConnectedRegisterEvents(QObject* parent)
    : ZeltoConnectedRegisterEvents(ZeltoClock::system(), parent)
{
}

ZeltoConnectedRegisterEvents::~ZeltoConnectedRegisterEvents() = default;

void ZeltoConnectedRegisterEvents::setStatus(Status status)
{
    if (m_state.status == status)
        return;
    m_state.status = status;
    Q_EMIT changed();
}

void ZeltoConnectedRegisterEvents::setOnline(bool online)
{
    if (m_state.online == online)
        return;
    m_state.online = online;
    Q_EMIT changed();
}

void ZeltoConnectedRegisterEvents::bump(Event event)
{
    if (event == Event::discountApproval)
        ++m_state.approvalRevision;
    else if (event == Event::supportChanged)
        ++m_state.supportRevision;
    else
        return;
    Q_EMIT changed();
}

void ZeltoConnectedRegisterEvents::useEndpointForTesting(const QString& hostAndPort, const QSslConfiguration& ssl)
{
    m_testHost = hostAndPort;
    m_testSsl = ssl;
}

void ZeltoConnectedRegisterEvents::observeNetwork()
{
    if (m_observing)
        return;
    m_observing = true;
    // Without a reachability backend on this system `online` stays true.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    const auto apply = [this](QNetworkInformation::Reachability reachability) {
        setOnline(reachability == QNetworkInformation::Reachability::Online);
    };
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, this, apply);
    apply(information->reachability());
}

QStringList ZeltoConnectedRegisterEvents::privateChannels(const JsonValue& config)
{
    const JsonValue* channels = config.isObject() ? config.find("channels") : nullptr;
    std::optional<QString> external = text(config, "external_channel_name");
    if (!external && channels)
        external = text(*channels, "external");
    if (!external)
        external = text(config, "channel_name");
    if (!external)
        return {};
    std::optional<QString> user = text(config, "user_channel_name");
    if (!user && channels)
        user = text(*channels, "user");
    QStringList list{*external};
    if (user && *user != *external)
        list.append(*user);
    list.sort();
    return list;
}

std::optional<QUrl> ZeltoConnectedRegisterEvents::socketURL(const JsonValue& config) const
{
    static const QRegularExpression keyRule(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    static const QRegularExpression clusterRule(QStringLiteral("^[a-z0-9-]{1,32}$"));
    static const QRegularExpression channelRule(QStringLiteral("^private-[A-Za-z0-9_=@,.;-]{1,180}$"));
    const JsonValue* enabled = config.isObject() ? config.find("enabled") : nullptr;
    if (!enabled || !enabled->isBool() || !enabled->toBool())
        return std::nullopt;
    const auto key = text(config, "key");
    const auto cluster = text(config, "cluster");
    const QStringList channels = privateChannels(config);
    if (!key || !cluster || channels.isEmpty())
        return std::nullopt;
    if (!keyRule.match(*key).hasMatch() || !clusterRule.match(*cluster).hasMatch())
        return std::nullopt;
    for (const QString& channel : channels)
        if (!channelRule.match(channel).hasMatch() || channel.startsWith(QLatin1String("private-encrypted-")))
            return std::nullopt;
    const QString host = m_testHost ? *m_testHost : QStringLiteral("ws-%1.pusher.com").arg(*cluster);
    QUrl url(QStringLiteral("wss://%1/app/%2?protocol=7&client=macOS-Zelto").arg(host, *key));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::chrono::seconds ZeltoConnectedRegisterEvents::keepAliveInterval(std::optional<int64_t> activityTimeout)
{
    return std::chrono::seconds(std::clamp<int64_t>(activityTimeout.value_or(60), 15, 120));
}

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

QCoro::Task<> ZeltoConnectedRegisterEvents::listen(ZeltoConnectedOwner owner, ZeltoConnectedAccount* account,
                                                   std::function<void(Event)> didReceive, ZeltoCancelToken cancel)
{
    QPointer<ZeltoConnectedAccount> guarded(account);
    auto delay = 2s;
    for (;;) {
        if (cancel.isCancelled() || !guarded)
            co_return;
        setStatus(Status::connecting);
        try {
            const std::optional<QString> noKey;
            auto reading = guarded->saleScopedGet(kConfigPath, {}, owner, noKey, cancel);
            const QByteArray body = co_await reading;
            const JsonValue config = decodeConfig(body);
            const auto url = socketURL(config);
            if (!url) {
                // The service does not allow live events here: no retry.
                setStatus(Status::unavailable);
                co_return;
            }
            auto connection = connect(*url, config, owner, account, didReceive, cancel);
            co_await connection;
            continue;
        } catch (const ZeltoCancelled&) {
            co_return;
        } catch (...) {
        }
        if (cancel.isCancelled())
            co_return;
        const auto wait = m_state.status == Status::connected ? 2s : delay;
        setStatus(Status::unavailable);
        try {
            auto pause = cancel.sleep(m_clock, wait);
            co_await pause;
        } catch (const ZeltoCancelled&) {
            co_return;
        }
        delay = std::min<std::chrono::seconds>(2 * wait, 30s);
    }
}

QCoro::Task<> ZeltoConnectedRegisterEvents::connect(QUrl url, JsonValue config, ZeltoConnectedOwner owner,
                                                    ZeltoConnectedAccount* account,
                                                    std::function<void(Event)> didReceive, ZeltoCancelToken cancel)
{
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
            c.opening.cancel();
            c.keepingAlive = true;
            c.awaitingAnswer = false;
            watchPeer(weak, m_clock, keepAliveInterval(activityTimeout), c.keepAlive);
            for (const QString& channel : c.channels) {
                auto authorizing = guarded->authorizeRegisterEvent(c.socketID, channel, owner, cancel);
                const QByteArray reply = co_await authorizing;
                if (!guarded)
                    throw ZeltoCancelled();
                const JsonValue signed_ = parseJson(reply);
                const auto signature = text(signed_, "auth");
                if (!signature || !signature->startsWith(key + QLatin1Char(':')) || signature->toUtf8().size() >= 512)
                    throw Error::invalidResponse();
                c.send("pusher:subscribe", {{"channel", channel}, {"auth", *signature}});
            }
        } else if (*name == QLatin1String("pusher:ping")) {
            c.send("pusher:pong", {});
        } else if (*name == QLatin1String("pusher:pong")) {
        } else if (*name == QLatin1String("pusher_internal:subscription_succeeded")) {
            const auto channel = text(*message, "channel");
            if (channel && c.channels.contains(*channel)) {
                c.subscribed.insert(*channel);
                if (c.subscribed.size() == c.channels.size()) {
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
            if (channel && c.subscribed.contains(*channel) && event && payload
                && ZeltoConnectedRegisterEventWire::matches(*event, *payload, scope)) {
                bump(*event);
                if (didReceive)
                    didReceive(*event);
            }
        }
        if (cancel.isCancelled())
            co_return;
    }
}
