/*
 * Builds the request path of one shift, refusing an id that fails the service-id check before it
 * enters the path.
 */
#include "connected/cash/ZeltoConnectedCashPath.h"

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedServiceID.h"

QString ZeltoConnectedCashPath::session(const QString& sessionID, const QString& last)
{
    if (!ZeltoConnectedServiceID::validID(sessionID))
        throw ZeltoConnectedError::invalidScope();
    return QStringLiteral("/api/mobile/pos/sessions/") + sessionID + QLatin1Char('/') + last;
}
