/*
 * Two of these functions bring text to a comparable form and two judge it without changing it. The
 * judges do not trim, so text has to be cleaned before it is judged.
 */
#include "admin/organization/ZeltoOrganizationAdminValue.h"

#include <QList>
#include <QStringView>

namespace ZeltoOrganizationAdminValue {

QString clean(const std::optional<QString>& value)
{
    return value ? value->trimmed() : QString();
}

QString normalized(const std::optional<QString>& value)
{
    return clean(value).toLower();
}

bool identifier(const QString& value)
{
    // A character outside ASCII becomes bytes that fit none of the ranges below, so "ñ" is
    // refused.
    const QByteArray bytes = value.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 200)
        return false;
    for (const char byte : bytes) {
        const bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                             (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (!allowed)
            return false;
    }
    return true;
}

bool name(const QString& value)
{
    if (value.size() < 2 || value.size() > 100)
        return false;
    // Whole code points are judged, since half of a surrogate pair does not carry the character's
    // category.
    for (const char32_t scalar : value.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

}  // namespace ZeltoOrganizationAdminValue
