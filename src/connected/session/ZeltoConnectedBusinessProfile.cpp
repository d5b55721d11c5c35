#include "connected/session/ZeltoConnectedBusinessProfile.h"

namespace {

using Task = ZeltoConnectedBusinessProfile::Task;

constexpr std::pair<Task, const char*> kTasks[] = {
    {Task::firstSale, "first_sale"},       {Task::prepareMenu, "prepare_menu"}, {Task::addService, "add_service"},
    {Task::createQuote, "create_quote"},   {Task::addCustomer, "add_customer"}, {Task::manageInventory, "manage_inventory"},
};

}  // namespace

QString ZeltoConnectedBusinessProfile::rawValue(Task task)
{
    for (const auto& [value, raw] : kTasks)
        if (value == task)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<ZeltoConnectedBusinessProfile::Task> ZeltoConnectedBusinessProfile::fromRaw(const QString& raw)
{
    for (const auto& [value, text] : kTasks)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

template <>
ZeltoConnectedBusinessProfile ZeltoConnectedJson::fromJson<ZeltoConnectedBusinessProfile>(const JsonValue& json)
{
    object(json, "businessProfile");
    ZeltoConnectedBusinessProfile profile;
    profile.status = requiredString(json, "status");
    profile.scope = optionalString(json, "scope");
    profile.revision = requiredInteger(json, "revision");
    if (const auto task = optionalString(json, "firstTask")) {
        profile.firstTask = ZeltoConnectedBusinessProfile::fromRaw(*task);
        if (!profile.firstTask)
            throw JsonError("\"firstTask\": unknown task");
    }
    return profile;
}
