#include "admin/tax/ZeltoTaxAdminReference.h"

#include "admin/tax/ZeltoTaxAdminRecordJson.h"

QString ZeltoTaxAdminReference::title() const
{
    if (!name.isEmpty())
        return name;
    if (!code.isEmpty())
        return code;
    return documentId;
}

ZeltoTaxAdminReference ZeltoTaxAdminReference::fromJson(const JsonValue& json)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue& object = requireObject(json);
    return {requiredText(object, "documentId"), requiredText(object, "code"), requiredText(object, "name")};
}

JsonValue ZeltoTaxAdminReference::toJson() const
{
    JsonValue json = JsonValue::emptyObject();
    json.append("documentId", JsonValue(documentId));
    json.append("code", JsonValue(code));
    json.append("name", JsonValue(name));
    return json;
}
