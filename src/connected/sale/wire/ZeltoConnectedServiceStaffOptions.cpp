/*
 * Decodes the staff list for service lines and narrows it to the members one operator may name.
 * Decoding checks the shape and each member's id and name, while the list-wide rules on size and
 * unique ids are applied later, on each call to available(). Code that reads users directly
 * therefore sees a list those two rules have not been applied to.
 */
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"

#include <QSet>

#include "connected/session/ZeltoConnectedError.h"

std::vector<ZeltoConnectedServiceStaff> ZeltoConnectedServiceStaffOptions::available(const QString& userID) const
{
    // Both checks come before the permission is looked at, so 1,001 members or a repeated id throw
    // even for a user who may name only themselves.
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
    // A userID that is not in the list gives an empty result, not an error.
    std::vector<ZeltoConnectedServiceStaff> own;
    for (const auto& user : users)
        if (user.id == userID)
            own.push_back(user);
    return own;
}

namespace {

bool isLineBreak(char16_t unit)
{
    return unit == 0x000A || unit == 0x000B || unit == 0x000C || unit == 0x000D || unit == 0x0085 || unit == 0x2028
           || unit == 0x2029;
}

// One member: an id sent as text or as a whole number (kept as its decimal
// text), and a display name on one line once trimmed.
ZeltoConnectedServiceStaff staffMember(const JsonValue& item)
{
    ZeltoConnectedJson::object(item, "users");
    const JsonValue& rawID = ZeltoConnectedJson::required(item, "id");
    // A numeric 42 becomes the text "42", so it counts as a duplicate of a member sent as "42".
    const QString id = rawID.isString() ? rawID.toQString()
                                        : QString::number(ZeltoConnectedJson::integer(rawID, "id"));
    const QString name = ZeltoConnectedJson::requiredString(item, "name").trimmed();
    const qsizetype idBytes = id.toUtf8().size();
    // The id is measured in UTF-8 bytes and the name in UTF-16 units: 64 precomposed "é" already
    // fill the id's 128 bytes.
    if (idBytes < 1 || idBytes > 128 || name.isEmpty() || name.size() > 160)
        throw ZeltoConnectedError::invalidResponse();
    // The id is stored on sale lines as sent: no blank anywhere in it.
    for (QChar c : id)
        if (c.isSpace())
            throw ZeltoConnectedError::invalidResponse();
    // Trimming removed line breaks at the ends only; this catches one in the middle.
    for (QChar c : name)
        if (isLineBreak(c.unicode()))
            throw ZeltoConnectedError::invalidResponse();
    return {id, name};
}

}  // namespace

template <>
ZeltoConnectedServiceStaffOptions ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(const JsonValue& json)
{
    object(json, "staff");
    ZeltoConnectedServiceStaffOptions options;
    for (const JsonValue& item : requiredArray(json, "users"))
        options.users.push_back(staffMember(item));
    options.canAssignOthers = requiredBool(json, "canAssignOthers");
    return options;
}
