/*
 * Reads one kiosk device out of a reply's JSON tree and gives the text of each status. The members
 * are first read by type, then the finished device is checked as a whole, so a badly typed member
 * throws before the rules on ids, name, actor and dates are looked at. Two kinds of error leave
 * the decoder: JsonError for a status it does not know, invalidResponse for values that read but
 * break a rule.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDevice.h"

#include <algorithm>

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

// Blank means only whitespace; the length counts UTF-16 units, so a character outside the basic
// plane takes two of the 80.
bool validName(const QString& name)
{
    if (name.isEmpty() || name.size() > 80 || name.trimmed().isEmpty())
        return false;
    // Tab, line feed and DEL refuse the name; everything from 0x80 up passes.
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A member that must be present but may hold null.
std::optional<QString> nullableString(const JsonValue& json, std::string_view key)
{
    // Presence is tested apart, so that a missing key throws while a null goes on to the optional
    // read.
    if (!json.contains(key))
        throw JsonError("\"" + std::string(key) + "\": missing");
    return ZeltoConnectedJson::optionalString(json, key);
}

}  // namespace

QString rawValue(ZeltoConnectedKioskDevice::Status status)
{
    switch (status) {
    case ZeltoConnectedKioskDevice::Status::active:
        return QStringLiteral("active");
    case ZeltoConnectedKioskDevice::Status::suspendedCapacity:
        return QStringLiteral("suspended_capacity");
    case ZeltoConnectedKioskDevice::Status::revoked:
        return QStringLiteral("revoked");
    }
    return {};
}

template <>
ZeltoConnectedKioskDevice ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(const JsonValue& json)
{
    using ZeltoConnectedKioskWire::validDocumentID;
    object(json, "device");
    ZeltoConnectedKioskDevice device;
    device.documentId = requiredString(json, "documentId");
    device.installationId = ZeltoConnectedKioskWire::uuid(requiredString(json, "installationId"), "installationId");
    device.name = requiredString(json, "name");
    device.branchDocumentId = requiredString(json, "branchDocumentId");
    device.registerDocumentId = requiredString(json, "registerDocumentId");
    const JsonValue& actor = required(json, "authorizedByActorId");
    if (actor.isString()) {
        device.authorizedByActorId = string(actor, "authorizedByActorId");
    } else {
        const int64_t number = integer(actor, "authorizedByActorId");
        // The service's number 42 is kept as "42"; 0 and negatives are refused here, before the
        // text form hides the sign.
        if (number < 1)
            throw ZeltoConnectedError::invalidResponse();
        device.authorizedByActorId = QString::number(number);
    }
    // Required and checked for being non-empty below, but not kept in the device.
    const QString createdAt = requiredString(json, "createdAt");
    device.lastSeenAt = nullableString(json, "lastSeenAt");
    device.revokedAt = nullableString(json, "revokedAt");
    const QString status = requiredString(json, "status");
    if (status == QLatin1String("active"))
        device.status = ZeltoConnectedKioskDevice::Status::active;
    else if (status == QLatin1String("suspended_capacity"))
        device.status = ZeltoConnectedKioskDevice::Status::suspendedCapacity;
    else if (status == QLatin1String("revoked"))
        device.status = ZeltoConnectedKioskDevice::Status::revoked;
    else
        throw JsonError("\"status\": unknown value");

    // Counted in UTF-8 bytes, not characters: 64 letters "é" already fill the 128.
    const qsizetype actorBytes = device.authorizedByActorId.toUtf8().size();
    const bool revoked = device.status == ZeltoConnectedKioskDevice::Status::revoked;
    // The last test works both ways: a revoked device needs its "revokedAt", and any other status
    // must come without one.
    if (!validDocumentID(device.documentId) || !validDocumentID(device.branchDocumentId)
        || !validDocumentID(device.registerDocumentId) || !validName(device.name) || actorBytes < 1 || actorBytes > 128
        || createdAt.isEmpty() || revoked != device.revokedAt.has_value())
        throw ZeltoConnectedError::invalidResponse();
    return device;
}
