#pragma once

#include <QByteArray>
#include <QString>

#include "admin/operations/ZeltoOperationSettingsSection.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "platform/JsonValue.h"

// Replies of the configuration routes as the service writes them.
namespace OperationSettingsSamples {

inline ZeltoConnectedScope scope()
{
    return {QStringLiteral("tenant-1"), QStringLiteral("tdoc-1"), QStringLiteral("branch-1"), QStringLiteral("reg-1")};
}

// The section's fields, exactly as the register expects them, in the
// service's order; select fields with two options.
inline JsonValue fields(ZeltoOperationSettingsSection section)
{
    JsonValue::Array list;
    for (const auto& [key, kind] : ZeltoOperationSettingsSections::expectedFields(section)) {
        JsonValue field(JsonValue::Object{{"key", JsonValue(key)},
                                          {"title", JsonValue(QStringLiteral("Campo ") + key)},
                                          {"kind", JsonValue(rawValue(kind))}});
        if (kind == ZeltoOperationSettingsKind::select)
            field.set("options", parseJson(R"([{"value":"clip","label":"Clip"},{"value":"mercado_pago_point","label":"Mercado Pago Point"}])"));
        list.push_back(std::move(field));
    }
    return JsonValue(std::move(list));
}

// A reply of the section at the level its rules ask for (branch-1 for a
// branch section), with `values`.
inline JsonValue section(ZeltoOperationSettingsSection section, JsonValue values, bool global = false)
{
    const bool tenant = !global && ZeltoOperationSettingsSections::appliesToTenant(section);
    JsonValue json(JsonValue::Object{{"title", "Sección"},
                                     {"description", "Reglas"},
                                     {"scope", global ? "global" : tenant ? "tenant" : "branch"},
                                     {"fields", fields(section)},
                                     {"values", std::move(values)}});
    if (!global && !tenant)
        json.set("branchDocumentId", "branch-1");
    return json;
}

inline QByteArray bytes(const JsonValue& json)
{
    return writeJsonBytes(json);
}

}  // namespace OperationSettingsSamples
