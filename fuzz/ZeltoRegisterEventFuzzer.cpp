// Feeds live-event messages and configurations, as the service sends them,
// to the live-event client's readers: a message's event name and payload (an
// object, or JSON text holding one) checked against the register's company
// and branch, its keep-alive interval, and a configuration's channels and
// socket address. A crash or sanitizer report stops the run; so does an
// event accepted for two branches, a name that does not read back, an
// interval outside 15 to 120 s, channels unsorted or repeated, or an
// address other than the realtime service's.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "connected/session/ZeltoConnectedRegisterEvent.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "platform/JsonValue.h"

namespace {

const ZeltoConnectedScope kBranch{QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                  QStringLiteral("branch-1"), QStringLiteral("register-1")};
const ZeltoConnectedScope kOtherBranch{QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                       QStringLiteral("branch-2"), QStringLiteral("register-1")};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonValue message;
    try {
        message = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonError&) {
        return 0;
    }
    if (!message.isObject())
        return 0;

    // Read as a configuration.
    const QStringList channels = ZeltoConnectedRegisterEvents::privateChannels(message);
    for (qsizetype i = 1; i < channels.size(); ++i)
        if (!(channels[i - 1] < channels[i]))
            std::abort();
    static ZeltoConnectedRegisterEvents events;
    if (const std::optional<QUrl> url = events.socketURL(message);
        url && (url->scheme() != QLatin1String("wss") || !url->host().endsWith(QLatin1String(".pusher.com"))))
        std::abort();

    // Read as a message.
    if (const std::optional<JsonValue> established = ZeltoConnectedRegisterEventWire::payloadOf(message.find("data"))) {
        const JsonValue* timeout = established->find("activity_timeout");
        const std::optional<int64_t> seconds = timeout && timeout->isNumber() ? timeout->exactInteger() : std::nullopt;
        const int64_t interval = ZeltoConnectedRegisterEvents::keepAliveInterval(seconds).count();
        if (interval < 15 || interval > 120)
            std::abort();
    }
    const JsonValue* name = message.find("event");
    if (!name || !name->isString())
        return 0;
    const std::optional<ZeltoConnectedRegisterEvent> event =
        ZeltoConnectedRegisterEventWire::fromRaw(QString::fromStdString(name->string()));
    if (!event)
        return 0;
    if (ZeltoConnectedRegisterEventWire::rawValue(*event) != QString::fromStdString(name->string()))
        std::abort();
    const std::optional<JsonValue> payload = ZeltoConnectedRegisterEventWire::payloadOf(message.find("data"));
    if (!payload)
        return 0;
    const bool here = ZeltoConnectedRegisterEventWire::matches(*event, *payload, kBranch);
    const bool there = ZeltoConnectedRegisterEventWire::matches(*event, *payload, kOtherBranch);
    // A payload that names a branch belongs to one branch at most.
    const auto isString = [](const JsonValue* value) { return value && value->isString(); };
    const bool namesBranch = isString(payload->find("branchDocumentId")) || isString(payload->find("branchId"));
    if (here && there && namesBranch && *event != ZeltoConnectedRegisterEvent::inventoryUpdate
        && *event != ZeltoConnectedRegisterEvent::taxConfigurationUpdate)
        std::abort();
    return 0;
}
