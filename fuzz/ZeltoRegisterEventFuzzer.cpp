// Feeds live-event messages, as the realtime service sends them, to the
// event decoder: the event's name and its payload (an object, or JSON text
// holding one) checked against the register's company and branch. A crash
// or sanitizer report stops the run; so does an event that is accepted for
// one branch and also for another, or that does not name itself back.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "connected/session/ZeltoConnectedRegisterEvent.h"
#include "platform/JsonValue.h"

namespace {

const ZeltoConnectedScope kBranch{QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                  QStringLiteral("branch-1"), QStringLiteral("register-1")};
const ZeltoConnectedScope kOtherBranch{QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                       QStringLiteral("branch-2"), QStringLiteral("register-1")};

std::optional<JsonValue> payloadOf(const JsonValue* data)
{
    if (!data)
        return std::nullopt;
    if (data->isObject())
        return *data;
    if (data->isString()) {
        try {
            JsonValue parsed = parseJson(std::string_view(data->string()));
            if (parsed.isObject())
                return parsed;
        } catch (const JsonError&) {
        }
    }
    return std::nullopt;
}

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
    const JsonValue* name = message.find("event");
    if (!name || !name->isString())
        return 0;
    const std::optional<ZeltoConnectedRegisterEvent> event =
        ZeltoConnectedRegisterEventWire::fromRaw(QString::fromStdString(name->string()));
    if (!event)
        return 0;
    if (ZeltoConnectedRegisterEventWire::rawValue(*event) != QString::fromStdString(name->string()))
        std::abort();
    const std::optional<JsonValue> payload = payloadOf(message.find("data"));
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
