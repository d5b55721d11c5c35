#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "admin/organization/ZeltoOrganizationBranch.h"

// One operator invitation.
struct ZeltoOrganizationInvitation {
    QString documentId;
    QString email;
    QString role;
    QString status;
    std::optional<QString> expiresAt;
    std::optional<ZeltoOrganizationBranchReference> branch;

    // `expiresAt` read as an ISO 8601 instant (extended form, "Z" or a zone
    // without colon), with or without fractional seconds; nothing when it
    // is absent or does not read.
    std::optional<QDateTime> expiration() const;
    // The state shown for it at `now`: "Pendiente", "Vencida", "Aceptada",
    // "Cancelada" or the service's own word.
    QString label(const QDateTime& now) const;
    bool operator==(const ZeltoOrganizationInvitation&) const = default;
};

namespace ZeltoOrganizationWire {

ZeltoOrganizationInvitation invitationFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
