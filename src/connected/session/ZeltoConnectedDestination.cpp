/*
 * Fixes the user, company, branch and register of a sale as five identifiers, and writes and reads
 * them for the saved session. A destination comes either from a live context and register through
 * make, or from stored JSON through fromJson, and both end in isValid. The same invalid value is
 * reported as invalidDestination in the first case and as corruptSession in the second.
 */
#include "connected/session/ZeltoConnectedDestination.h"

#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedRegister.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "connected/session/ZeltoConnectedStoredKey.h"

bool ZeltoConnectedDestination::isValid() const
{
    using ZeltoConnectedField::identifier;
    return identifier(userId) && identifier(tenantId) && identifier(tenantDocumentId) && identifier(branchId)
        && identifier(registerId);
}

ZeltoConnectedDestination ZeltoConnectedDestination::make(const ZeltoConnectedContext& context,
                                                          const ZeltoConnectedRegister& reg)
{
    // The register must belong to the branch the context is in now, so after a change of branch a
    // register of the former one is refused.
    if (!context.hasPOSAccess || !reg.active || reg.branchDocumentId != context.branch.documentId)
        throw ZeltoConnectedSessionError::invalidDestination();
    ZeltoConnectedDestination destination{context.user.id, context.tenant.tenantId, context.tenant.documentId,
                                          context.branch.documentId, reg.documentId};
    if (!destination.isValid())
        throw ZeltoConnectedSessionError::invalidDestination();
    return destination;
}

JsonValue toJson(const ZeltoConnectedDestination& destination)
{
    // These key names are also the ones the strict reader accepts; a field added or renamed here
    // must change there too, or saved sessions stop loading.
    return JsonValue(JsonValue::Object{
        {"userId", destination.userId},
        {"tenantId", destination.tenantId},
        {"tenantDocumentId", destination.tenantDocumentId},
        {"branchId", destination.branchId},
        {"registerId", destination.registerId},
    });
}

template <>
ZeltoConnectedDestination ZeltoConnectedJson::fromJson<ZeltoConnectedDestination>(const JsonValue& json)
{
    // The key check comes before any value is read, so an unknown key is reported even when a
    // required one is missing as well.
    ZeltoConnectedStoredKey::check(json, {"userId", "tenantId", "tenantDocumentId", "branchId", "registerId"});
    requireUniqueKeys(json);
    ZeltoConnectedDestination destination{
        requiredString(json, "userId"),
        requiredString(json, "tenantId"),
        requiredString(json, "tenantDocumentId"),
        requiredString(json, "branchId"),
        requiredString(json, "registerId"),
    };
    if (!destination.isValid())
        throw ZeltoConnectedSessionError::corruptSession();
    return destination;
}
