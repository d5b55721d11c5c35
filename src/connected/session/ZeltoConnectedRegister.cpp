/*
 * Builds a register from one JSON object, taking each field by its key, and refuses the whole
 * object when an id is malformed.
 */
#include "connected/session/ZeltoConnectedRegister.h"

#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedSessionError.h"

template <>
ZeltoConnectedRegister ZeltoConnectedJson::fromJson<ZeltoConnectedRegister>(const JsonValue& json)
{
    object(json, "register");
    // The fields are filled by position, so this order must stay that of the struct.
    ZeltoConnectedRegister reg{
        requiredString(json, "documentId"),
        requiredString(json, "name"),
        requiredString(json, "code"),
        requiredBool(json, "active"),
        requiredString(json, "branchDocumentId"),
    };
    if (!ZeltoConnectedField::identifier(reg.documentId) || !ZeltoConnectedField::identifier(reg.branchDocumentId))
        throw ZeltoConnectedSessionError::invalidResponse();
    return reg;
}
