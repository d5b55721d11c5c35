#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"

#include <QSet>

#include "connected/session/ZeltoConnectedError.h"

std::vector<ZeltoConnectedServiceStaff> ZeltoConnectedServiceStaffOptions::available(const QString& userID) const
{
    if (users.size() > 1000)
        throw ZeltoConnectedError::invalidResponse();
    QSet<QString> ids;
    for (const auto& user : users) {
        if (ids.contains(user.id))
            throw ZeltoConnectedError::invalidResponse();
        ids.insert(user.id);
    }
    if (canAssignOthers)
        return users;
    std::vector<ZeltoConnectedServiceStaff> own;
    for (const auto& user : users)
        if (user.id == userID)
            own.push_back(user);
    return own;
}

template <>
ZeltoConnectedServiceStaffOptions ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(const JsonValue& json)
{
    object(json, "staff");
    ZeltoConnectedServiceStaffOptions options;
    for (const JsonValue& item : requiredArray(json, "users")) {
        object(item, "users");
        options.users.push_back({requiredString(item, "id"), requiredString(item, "name")});
    }
    options.canAssignOthers = requiredBool(json, "canAssignOthers");
    return options;
}
