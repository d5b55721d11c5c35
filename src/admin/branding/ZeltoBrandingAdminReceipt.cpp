/*
 * Turns the reply to a branding save into a receipt, reporting each kind of unusable body as the
 * same failure.
 */
#include "admin/branding/ZeltoBrandingAdminReceipt.h"

#include "admin/branding/ZeltoBrandingAdminSnapshot.h"

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "platform/JsonValue.h"

namespace {

ZeltoTaxAdminFailure unreadable()
{
    return ZeltoTaxAdminFailure(QString::fromUtf8(ZeltoBrandingAdminSnapshot::kUnreadable));
}

// Absence stays distinct from false, because complete() counts an absent flag as kept.
std::optional<bool> optionalFlag(const JsonValue& json, const char* key)
{
    const JsonValue* value = json.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    if (!value->isBool())
        throw unreadable();
    return value->toBool();
}

}  // namespace

ZeltoBrandingAdminReceipt ZeltoBrandingAdminReceipt::decode(const QByteArray& body)
{
    JsonValue json;
    try {
        json = parseJson(body);
    } catch (const JsonError&) {
        throw unreadable();
    }
    // Guards find() against arrays and bare values. An "ok" of false still decodes to a receipt;
    // only a missing or non-boolean one throws.
    const JsonValue* ok = json.isObject() ? json.find("ok") : nullptr;
    if (!ok || !ok->isBool())
        throw unreadable();
    return {ok->toBool(), optionalFlag(json, "dark_logo_saved"), optionalFlag(json, "thermal_logo_saved")};
}
