/*
 * Turns a failed find() into an exception, so callers need no null check.
 */
#include "connected/session/ZeltoNetworkSystem.h"

#include "domain/ZeltoError.h"

const ZeltoNetworkSystem& ZeltoNetworkSystem::get()
{
    const ZeltoNetworkSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
