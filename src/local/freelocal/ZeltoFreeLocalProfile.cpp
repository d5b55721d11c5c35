/*
 * Reads, checks and stores the two names, with validated() as the one gate. load() passes what the
 * settings hold through it and answers a refusal with nothing; save() passes its own names through
 * it before the first write, so a refused profile changes neither setting.
 */
#include "local/freelocal/ZeltoFreeLocalProfile.h"

#include "domain/ZeltoError.h"
#include "platform/ZeltoSettings.h"

namespace {

// Stricter than line breaks: a tab is a control character and a zero-width joiner a format
// character, so either one inside a name has it refused.
bool isSingleLine(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

}  // namespace

std::optional<ZeltoFreeLocalProfile> ZeltoFreeLocalProfile::load(const ZeltoSettingsStore& settings, bool uiTesting)
{
    ZeltoFreeLocalProfile profile;
    profile.businessName = settings.stringValue(ZeltoSettings::key(QLatin1String(kBusinessNameKey), uiTesting));
    profile.ownerName = settings.stringValue(ZeltoSettings::key(QLatin1String(kOwnerNameKey), uiTesting));
    try {
        return profile.validated();
    } catch (const ZeltoError&) {
        // A name edited by hand into something unusable is asked again.
        return std::nullopt;
    }
}

ZeltoFreeLocalProfile ZeltoFreeLocalProfile::validated() const
{
    ZeltoFreeLocalProfile clean{businessName.trimmed(), ownerName.trimmed()};
    // The size is taken after trimming and counts UTF-16 units: 80 plain letters pass, while 41
    // emoji of two units each count as 82 and are refused.
    if (clean.businessName.isEmpty() || clean.businessName.size() > kNameLimit || !isSingleLine(clean.businessName))
        throw ZeltoError::invalid(QStringLiteral("Escribe el nombre del negocio, de 1 a 80 caracteres."));
    if (clean.ownerName.size() > kNameLimit || !isSingleLine(clean.ownerName))
        throw ZeltoError::invalid(QStringLiteral("Escribe el nombre del propietario, de hasta 80 caracteres."));
    return clean;
}

ZeltoFreeLocalProfile ZeltoFreeLocalProfile::save(ZeltoSettingsStore& settings, bool uiTesting) const
{
    const ZeltoFreeLocalProfile clean = validated();
    settings.setValue(ZeltoSettings::key(QLatin1String(kBusinessNameKey), uiTesting), clean.businessName);
    settings.setValue(ZeltoSettings::key(QLatin1String(kOwnerNameKey), uiTesting), clean.ownerName);
    return clean;
}
