/*
 * Turns the saved session into JSON and back, with isValid() guarding both directions so that a
 * record breaking the field rules is neither written nor accepted. Reading first checks the shape
 * of the object, then its version, then the values. The stream operators print a fixed text and
 * ignore the session they are given.
 */
#include "connected/session/ZeltoConnectedSavedSession.h"

#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "connected/session/ZeltoConnectedStoredKey.h"

bool ZeltoConnectedSavedSession::isValid() const
{
    return ZeltoConnectedField::secret(refreshToken, ZeltoConnectedField::kRefreshTokenBytes)
        && ZeltoConnectedField::identifier(deviceId) && (!destination || destination->isValid());
}

JsonValue toJson(const ZeltoConnectedSavedSession& session)
{
    if (!session.isValid())
        throw ZeltoConnectedSessionError::corruptSession();
    return JsonValue(JsonValue::Object{
        {"version", JsonValue(session.version)},
        {"refreshToken", session.refreshToken},
        {"deviceId", session.deviceId},
        {"destination", session.destination ? toJson(*session.destination) : JsonValue()},
    });
}

template <>
ZeltoConnectedSavedSession ZeltoConnectedJson::fromJson<ZeltoConnectedSavedSession>(const JsonValue& json)
{
    ZeltoConnectedStoredKey::check(json, {"version", "refreshToken", "deviceId", "destination"});
    requireUniqueKeys(json);
    // contains() tells a missing "destination" from a null one: null means no register was chosen,
    // while a missing key makes the record corrupt.
    if (requiredInteger(json, "version") != 1 || !json.contains("destination"))
        throw ZeltoConnectedSessionError::corruptSession();
    auto session = ZeltoConnectedSavedSession::make(requiredString(json, "refreshToken"), requiredString(json, "deviceId"));
    if (const JsonValue* destination = optional(json, "destination"))
        session.destination = fromJson<ZeltoConnectedDestination>(*destination);
    // The reads above settle presence and type only; the length and character rules of the values
    // are checked here.
    if (!session.isValid())
        throw ZeltoConnectedSessionError::corruptSession();
    return session;
}

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedSavedSession&)
{
    return stream << ZeltoConnectedSavedSession::redacted().toStdString();
}

QDebug operator<<(QDebug debug, const ZeltoConnectedSavedSession&)
{
    // Restores the caller's quoting when the function ends, since noquote() changes the stream
    // itself.
    QDebugStateSaver saver(debug);
    debug.noquote() << ZeltoConnectedSavedSession::redacted();
    return debug;
}
