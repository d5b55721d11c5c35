/*
 * Turns a target into a JSON object value without checking that any id is filled in.
 */
#include "migration/wire/ZeltoMacMigrationTarget.h"

JsonValue toJson(const ZeltoMacMigrationTarget& target)
{
    return JsonValue(JsonValue::Object{
        {"tenantDocumentId", target.tenantDocumentId},
        {"branchDocumentId", target.branchDocumentId},
        {"registerDocumentId", target.registerDocumentId},
    });
}
