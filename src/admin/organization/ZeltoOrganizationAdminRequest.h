#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "admin/organization/ZeltoOrganizationBranchDraft.h"
#include "admin/organization/ZeltoOrganizationOperatorDraft.h"
#include "admin/organization/ZeltoOrganizationRegisterDraft.h"
#include "connected/session/ZeltoConnectedReadRoute.h"

// One organization request: made only by the builders below, from
// validated drafts and identifier ids, so nothing else reaches the wire.
struct ZeltoOrganizationAdminRequest {
    QString path;
    QString method;
    ZeltoConnectedQuery query;
    std::optional<QByteArray> body;

    static ZeltoOrganizationAdminRequest branches();
    static ZeltoOrganizationAdminRequest team();
    // Throws scope for a branch id that is not an identifier.
    static ZeltoOrganizationAdminRequest registers(const QString& branchID);

    // These throw invalidFields for a draft that does not validate and
    // scope for an id that is not an identifier.
    static ZeltoOrganizationAdminRequest branchChange(const ZeltoOrganizationBranchDraft& draft,
                                                      const std::optional<QString>& id);
    static ZeltoOrganizationAdminRequest registerCreate(const ZeltoOrganizationRegisterDraft& draft);
    static ZeltoOrganizationAdminRequest invite(const QString& email, const ZeltoOrganizationOperatorDraft& draft);
    static ZeltoOrganizationAdminRequest memberChange(const QString& id, const ZeltoOrganizationOperatorDraft& draft,
                                                      bool suspensionOnly);
    // Role, branch or branches, "posOperatorsOnly": true and, for an
    // invitation, the normalized address; never the suspension.
    static QByteArray operatorPayload(const ZeltoOrganizationOperatorDraft& draft,
                                      const std::optional<QString>& email);

    bool operator==(const ZeltoOrganizationAdminRequest&) const = default;
};
