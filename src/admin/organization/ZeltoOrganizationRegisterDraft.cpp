/*
 * Checks the fields of a new register and converts them to and from JSON. validated() returns a
 * cleaned copy and leaves the draft itself unchanged, and the JSON functions carry the fields as
 * they stand.
 */
#include "admin/organization/ZeltoOrganizationRegisterDraft.h"

#include <QRegularExpression>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"
#include "connected/session/ZeltoConnectedJson.h"

ZeltoOrganizationRegisterDraft ZeltoOrganizationRegisterDraft::validated() const
{
    using namespace ZeltoOrganizationAdminValue;
    ZeltoOrganizationRegisterDraft cleaned{clean(name), clean(code), branchDocumentId};
    // The code may be empty, since the pattern accepts from 0 to 40 characters: CAJA-01 passes,
    // CAJA 01 fails on its blank.
    static const QRegularExpression codePattern(QStringLiteral("^[A-Za-z0-9-]{0,40}$"));
    // The checks run on the cleaned values, the ones returned. The name check is written with its
    // namespace because a plain name would mean the field of this struct.
    if (!ZeltoOrganizationAdminValue::name(cleaned.name) || !identifier(cleaned.branchDocumentId) ||
        !codePattern.match(cleaned.code).hasMatch())
        throw ZeltoOrganizationAdminError::make(ZeltoOrganizationAdminError::Case::invalidFields);
    return cleaned;
}

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationRegisterDraft& draft)
{
    JsonValue json = JsonValue::emptyObject();
    json.append("name", JsonValue(draft.name));
    json.append("code", JsonValue(draft.code));
    json.append("branchDocumentId", JsonValue(draft.branchDocumentId));
    return json;
}

ZeltoOrganizationRegisterDraft registerDraftFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "register draft");
    return {requiredString(json, "name"), requiredString(json, "code"), requiredString(json, "branchDocumentId")};
}

}  // namespace ZeltoOrganizationWire
