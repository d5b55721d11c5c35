#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "admin/organization/ZeltoOrganizationBranch.h"

// One operator (team member) of the company.
struct ZeltoOrganizationMember {
    struct User {
        QString id;
        std::optional<QString> email;
        QString displayName;
        bool operator==(const User&) const = default;
    };
    // One access membership of the operator.
    struct Access {
        QString documentId;
        QString role;
        QString branchDocumentId;
        bool suspended = false;
        bool operator==(const Access&) const = default;
    };

    QString documentId;
    QString role;
    std::optional<ZeltoOrganizationBranchReference> branch;
    QStringList scopeBranchDocumentIds;
    bool suspended = false;
    bool isCurrentUser = false;
    bool hasAdminMembership = false;
    std::vector<Access> accessMemberships;
    User user;

    // Whether the signed-in user `userID` may change this operator's access:
    // never themselves or an administrator, only sales and supervisors,
    // whatever case the service writes their roles in.
    bool isEditable(const QString& userID) const;
    // Why `userID` may not, in a sentence for the list; nothing when they may.
    std::optional<QString> lockedBecause(const QString& userID) const;
    bool operator==(const ZeltoOrganizationMember&) const = default;
};

namespace ZeltoOrganizationWire {

ZeltoOrganizationMember memberFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
