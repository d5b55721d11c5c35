/*
 * Translates events to and from their wire names and decides whether a message concerns a given
 * register. A message's data becomes an object through payloadOf(), which matches() can then hold
 * against the scope's tenant and branch. One name table serves both lookups and the "type" check.
 * Nothing is kept between calls.
 */
#include "connected/session/ZeltoConnectedRegisterEvent.h"

namespace ZeltoConnectedRegisterEventWire {

namespace {

using Event = ZeltoConnectedRegisterEvent;

constexpr std::pair<Event, const char*> kNames[] = {
    {Event::inventoryUpdate, "inventory:update"},
    {Event::paymentUpdate, "pos:payment-update"},
    {Event::discountApproval, "pos:discount-approval"},
    {Event::taxConfigurationUpdate, "tax:configuration-update"},
    {Event::supportChanged, "support:changed"},
};

// Present and not null: must be exactly the branch. Absent or null: skipped.
bool branchAgrees(const JsonValue* value, const QString& branch)
{
    // Letter case counts here, unlike for the tenant, and a value that is not a string never
    // agrees.
    if (!value || value->isNull())
        return true;
    return value->isString() && QString::fromStdString(value->string()) == branch;
}

}  // namespace

QString rawValue(Event event)
{
    for (const auto& [value, name] : kNames)
        if (value == event)
            return QString::fromLatin1(name);
    return {};
}

std::optional<Event> fromRaw(const QString& name)
{
    for (const auto& [value, raw] : kNames)
        if (name == QLatin1String(raw))
            return value;
    return std::nullopt;
}

bool matches(Event event, const JsonValue& payload, const ZeltoConnectedScope& scope)
{
    if (!payload.isObject())
        return false;
    const JsonValue* tenant = payload.find("tenant");
    // A missing tenant passes this test, while a null one fails it as not a string. Inventory and
    // tax events ask below that it be present.
    if (tenant
        && (!tenant->isString()
            || QString::fromStdString(tenant->string()).compare(scope.tenantID, Qt::CaseInsensitive) != 0))
        return false;

    switch (event) {
    case Event::inventoryUpdate:
    case Event::taxConfigurationUpdate: {
        const JsonValue* type = payload.find("type");
        return tenant && type && type->isString() && QString::fromStdString(type->string()) == rawValue(event);
    }
    case Event::paymentUpdate:
    case Event::discountApproval:
    case Event::supportChanged: {
        const JsonValue* approvalBranch = nullptr;
        // An approval that is absent or not an object leaves the pointer null, which
        // branchAgrees() skips.
        if (const JsonValue* approval = payload.find("approval"); approval && approval->isObject())
            if (const JsonValue* branch = approval->find("branch"); branch && branch->isObject())
                approvalBranch = branch->find("documentId");
        // A payload without any branch value matches, but one wrong value is enough to refuse it:
        // a right "branchDocumentId" does not make up for another branch in "branchId".
        return branchAgrees(payload.find("branchDocumentId"), scope.branchID)
            && branchAgrees(payload.find("branchId"), scope.branchID) && branchAgrees(approvalBranch, scope.branchID);
    }
    }
    return false;
}

std::optional<JsonValue> payloadOf(const JsonValue* data)
{
    if (!data)
        return std::nullopt;
    if (data->isObject())
        return *data;
    if (data->isString()) {
        try {
            // Text such as "[1]" parses but is no object, so it ends in the same empty result as
            // text that does not parse.
            JsonValue parsed = parseJson(std::string_view(data->string()));
            if (parsed.isObject())
                return parsed;
        } catch (const JsonError&) {
        }
    }
    return std::nullopt;
}

}  // namespace ZeltoConnectedRegisterEventWire
