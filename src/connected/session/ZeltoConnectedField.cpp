/*
 * Checks single values received from outside before the session keeps them: secrets and
 * identifiers by length and characters, web addresses by their parts.
 */
#include "connected/session/ZeltoConnectedField.h"

#include <QStringView>
#include <QUrl>

namespace ZeltoConnectedField {

bool secret(const QString& text, int64_t maximumBytes)
{
    // The limit counts UTF-8 bytes, not characters: "ñ" takes two.
    if (text.isEmpty() || text.toUtf8().size() > maximumBytes)
        return false;
    // Whole code points are classified, so a character outside the basic plane is judged as one
    // and not as two surrogates.
    for (const char32_t point : QStringView(text).toUcs4()) {
        switch (QChar::category(point)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool identifier(const QString& text)
{
    return secret(text, kIdentifierBytes);
}

std::optional<QString> httpsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(QLatin1Char('@')))
        return std::nullopt;
    // The encoded form is returned, not the input, so an "ñ" in the path comes back as %C3%B1.
    const QString absolute = url.toString(QUrl::FullyEncoded);
    if (absolute.isEmpty())
        return std::nullopt;
    return absolute;
}

}  // namespace ZeltoConnectedField
