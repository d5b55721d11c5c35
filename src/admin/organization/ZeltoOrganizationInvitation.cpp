/*
 * Reads an invitation from JSON and works out what to show for it. The expiry is kept as the text
 * received and parsed only when expiration() is called, as label() does for a pending status, so a
 * date that does not read does not stop the invitation from loading.
 */
#include "admin/organization/ZeltoOrganizationInvitation.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedJson;

std::optional<QDateTime> ZeltoOrganizationInvitation::expiration() const
{
    if (!expiresAt)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(Z|[+-]\\d{4})$"));
    const QRegularExpressionMatch match = pattern.match(*expiresAt);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern only counts digits: month 13 or second 60 gets through it and is stopped here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(3, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.front() == u'-' ? -1 : 1);
    }
    QDateTime instant(day, time, Qt::UTC);
    // The digits are local to the zone, so the offset is taken away to reach UTC: 10:00:00-0600
    // gives -21600 seconds and becomes 16:00:00.
    instant = instant.addSecs(-offsetSeconds);
    const QString fraction = match.captured(7);
    // Padded and cut to milliseconds: "5" becomes "500" and "1234" becomes "123", so further
    // digits are dropped, not rounded.
    if (!fraction.isEmpty())
        instant = instant.addMSecs(QString(fraction + QStringLiteral("00")).left(3).toInt());
    return instant;
}

QString ZeltoOrganizationInvitation::label(const QDateTime& now) const
{
    if (status == QLatin1String("pending")) {
        const auto expires = expiration();
        // The clock overrides a pending status once the date has passed. An absent or unreadable
        // date, or one equal to `now`, still shows "Pendiente".
        return expires && *expires < now ? QStringLiteral("Vencida") : QStringLiteral("Pendiente");
    }
    if (status == QLatin1String("accepted"))
        return QStringLiteral("Aceptada");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Vencida");
    if (status == QLatin1String("cancelled") || status == QLatin1String("canceled") ||
        status == QLatin1String("revoked"))
        return QStringLiteral("Cancelada");
    return status;
}

namespace ZeltoOrganizationWire {

ZeltoOrganizationInvitation invitationFromJson(const JsonValue& json)
{
    object(json, "invitation");
    ZeltoOrganizationInvitation invitation;
    invitation.documentId = requiredString(json, "documentId");
    invitation.email = requiredString(json, "email");
    invitation.role = requiredString(json, "role");
    invitation.status = requiredString(json, "status");
    invitation.expiresAt = optionalString(json, "expiresAt");
    if (const JsonValue* branch = ZeltoConnectedJson::optional(json, "branch"))
        invitation.branch = branchReferenceFromJson(*branch);
    return invitation;
}

}  // namespace ZeltoOrganizationWire
