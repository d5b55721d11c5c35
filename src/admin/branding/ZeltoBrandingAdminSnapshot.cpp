/*
 * Decodes the stored branding and answers questions about it. decode() goes through two strict
 * helpers that throw one shared failure, so a caller gets a complete snapshot or none. Default
 * colours are applied on reading and never stored, which keeps an unset colour recognisable.
 */
#include "admin/branding/ZeltoBrandingAdminSnapshot.h"

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "platform/JsonValue.h"

namespace {

ZeltoTaxAdminFailure unreadableSnapshot()
{
    return ZeltoTaxAdminFailure(QString::fromUtf8(ZeltoBrandingAdminSnapshot::kUnreadable));
}

// Checks the type alone, not whether the text is Base64 or a colour. An empty string counts as
// present, so primary() and secondary() would return it instead of their default.
std::optional<QString> optionalText(const JsonValue& json, const char* key)
{
    const JsonValue* value = json.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    if (!value->isString())
        throw unreadableSnapshot();
    return value->toQString();
}

// Unlike the texts, a flag that is missing or null is an error here.
bool requiredFlag(const JsonValue& json, const char* key)
{
    const JsonValue* value = json.find(key);
    if (!value || !value->isBool())
        throw unreadableSnapshot();
    return value->toBool();
}

}  // namespace

ZeltoBrandingAdminSnapshot ZeltoBrandingAdminSnapshot::decode(const QByteArray& body)
{
    JsonValue json;
    try {
        json = parseJson(body);
    } catch (const JsonError&) {
        throw unreadableSnapshot();
    }
    if (!json.isObject())
        throw unreadableSnapshot();
    ZeltoBrandingAdminSnapshot snapshot;
    snapshot.logoBase64 = optionalText(json, "logo_base64");
    snapshot.logoDarkBase64 = optionalText(json, "logo_dark_base64");
    snapshot.logoThermalBase64 = optionalText(json, "logo_thermal_base64");
    snapshot.primaryColor = optionalText(json, "primary_color");
    snapshot.secondaryColor = optionalText(json, "secondary_color");
    snapshot.darkLogoSupported = requiredFlag(json, "dark_logo_supported");
    snapshot.thermalLogoSupported = requiredFlag(json, "thermal_logo_supported");
    return snapshot;
}

QString ZeltoBrandingAdminSnapshot::primary() const
{
    return primaryColor.value_or(QString::fromLatin1(kDefaultPrimary));
}

QString ZeltoBrandingAdminSnapshot::secondary() const
{
    return secondaryColor.value_or(QString::fromLatin1(kDefaultSecondary));
}

// The light logo has no flag in the reply and is always supported.
bool ZeltoBrandingAdminSnapshot::supports(ZeltoBrandingAdminVariant variant) const
{
    switch (variant) {
    case ZeltoBrandingAdminVariant::light:
        return true;
    case ZeltoBrandingAdminVariant::dark:
        return darkLogoSupported;
    case ZeltoBrandingAdminVariant::thermal:
        return thermalLogoSupported;
    }
    return false;
}

// Returns a reference into this snapshot, which must outlive its use. The answer does not depend
// on supports().
const std::optional<QString>& ZeltoBrandingAdminSnapshot::stored(ZeltoBrandingAdminVariant variant) const
{
    switch (variant) {
    case ZeltoBrandingAdminVariant::dark:
        return logoDarkBase64;
    case ZeltoBrandingAdminVariant::thermal:
        return logoThermalBase64;
    case ZeltoBrandingAdminVariant::light:
        break;
    }
    return logoBase64;
}
