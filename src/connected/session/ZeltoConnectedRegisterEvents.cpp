/*
 * Keeps a register's live events going. Each turn of listen() reads the configuration through the
 * account, derives the socket address from it and hands both to the network module, which opens
 * the connection. A failure leads to a pause and another turn, while cancellation, a destroyed
 * account or a configuration without a usable address ends the loop. Status, reachability and the
 * two revision counters share m_state, and the setters here emit changed() when they alter it.
 */
#include "connected/session/ZeltoConnectedRegisterEvents.h"

#include <algorithm>

#include <QPointer>
#include <QRegularExpression>

#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoNetworkSystem.h"
#include "platform/ZeltoClock.h"

using Error = ZeltoConnectedError;
using Event = ZeltoConnectedRegisterEvent;
using namespace std::chrono_literals;

namespace {

const QString kConfigPath = QStringLiteral("/api/mobile/realtime/pusher/config");

}  // namespace

// A missing key, a value of another type and a parent that is no object all give nothing, so
// callers need a single test.
std::optional<QString> ZeltoConnectedRegisterEvents::text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return QString::fromStdString(value->string());
}

namespace {

// The configuration as the service sends it; wrong types fail like a
// missing "enabled".
JsonValue decodeConfig(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    // A body that does not parse throws, and listen() retries after it. That differs from a
    // well-formed configuration that is disabled, which ends the listening.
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
    // An equal value emits nothing, so repeated calls, such as one for each failed turn, do not
    // wake observers needlessly.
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
    // A counter rather than a flag lets an observer tell a second event from the first. The other
    // events leave the state as it is and emit nothing.
    if (event == Event::discountApproval)
        ++m_state.approvalRevision;
    else if (event == Event::supportChanged)
        ++m_state.supportRevision;
    else
        return;
    Q_EMIT changed();
}

void ZeltoConnectedRegisterEvents::observeNetwork()
{
    if (m_observing)
        return;
    // Set before the module is looked up, so a later call does nothing even if no module was found
    // the first time.
    m_observing = true;
    // Without the network module `online` stays true.
    if (const ZeltoNetworkSystem* network = ZeltoNetworkSystem::find())
        network->observeNetwork(*this);
}

QStringList ZeltoConnectedRegisterEvents::privateChannels(const JsonValue& config)
{
    const JsonValue* channels = config.isObject() ? config.find("channels") : nullptr;
    // The first text found wins: "external_channel_name", then "external" in "channels", then
    // "channel_name".
    std::optional<QString> external = text(config, "external_channel_name");
    if (!external && channels)
        external = text(*channels, "external");
    if (!external)
        external = text(config, "channel_name");
    // A user channel alone is not enough: the list stays empty, and socketURL() then gives no
    // address.
    if (!external)
        return {};
    std::optional<QString> user = text(config, "user_channel_name");
    if (!user && channels)
        user = text(*channels, "user");
    QStringList list{*external};
    if (user && *user != *external)
        list.append(*user);
    // With the external channel "private-b" and the user channel "private-a" the list is
    // "private-a", "private-b"; if both have the same name it holds that name once.
    list.sort();
    return list;
}

std::optional<QUrl> ZeltoConnectedRegisterEvents::socketURL(const JsonValue& config) const
{
    // Key and cluster go into the address as they are, so their patterns leave out characters such
    // as "/", "?" and ".", which would alter its host or path.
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
    // One unfit channel refuses the whole configuration instead of being dropped. Names beginning
    // with "private-encrypted-" fit the pattern too and therefore need a test of their own.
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
    // No value gives 60 seconds, 5 is raised to 15 and 300 is lowered to 120.
    return std::chrono::seconds(std::clamp<int64_t>(activityTimeout.value_or(60), 15, 120));
}

QCoro::Task<> ZeltoConnectedRegisterEvents::listen(ZeltoConnectedOwner owner, ZeltoConnectedAccount* account,
                                                   std::function<void(Event)> didReceive, ZeltoCancelToken cancel)
{
    // Becomes null when the account is destroyed while this coroutine is suspended; the test at
    // the top of the loop then ends it.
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
            auto connection =
                ZeltoNetworkSystem::get().connectEvents(*this, *url, config, owner, account, didReceive, cancel);
            co_await connection;
            // A connection that ends without an exception is followed by the next turn at once,
            // with no pause and with the delay unchanged.
            continue;
        } catch (const ZeltoCancelled&) {
            co_return;
        } catch (...) {
        }
        // The failure may have come together with a cancellation; leaving here keeps a cancelled
        // listener from changing the status.
        if (cancel.isCancelled())
            co_return;
        // Must be read before the status is overwritten below. Since each turn starts as
        // connecting, connected here means that this turn's connection got through, and the wait
        // starts again at 2 seconds.
        const auto wait = m_state.status == Status::connected ? 2s : delay;
        setStatus(Status::unavailable);
        try {
            auto pause = cancel.sleep(m_clock, wait);
            co_await pause;
        } catch (const ZeltoCancelled&) {
            co_return;
        }
        // Doubles the wait just used, not the old delay, so a success also resets the later waits.
        // Failures in a row without a connection wait 2, 4, 8, 16 and then 30 seconds each time.
        delay = std::min<std::chrono::seconds>(2 * wait, 30s);
    }
}
