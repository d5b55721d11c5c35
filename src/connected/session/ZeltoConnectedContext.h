#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "connected/session/ZeltoConnectedBusinessProfile.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedScope.h"

// What the service says about the signed-in user, company and branch.
struct ZeltoConnectedContext {
    struct User {
        QString id;
        std::optional<QString> name;
        std::optional<QString> email;
        QString role;
        std::optional<bool> isSuperAdmin;
        // Only an acceptable https address is kept.
        std::optional<QString> image;

        std::optional<QUrl> imageURL() const { return image ? std::optional<QUrl>(QUrl(*image)) : std::nullopt; }
        bool operator==(const User&) const = default;
    };

    struct Tenant {
        QString documentId;
        QString tenantId;
        QString name;
        std::optional<QString> subdomain;
        std::optional<QString> timezone;
        std::optional<QString> locale;
        std::optional<QString> currencyCode;

        const QString& id() const { return documentId; }
        bool operator==(const Tenant&) const = default;
    };

    struct Branch {
        QString documentId;
        QString name;
        std::optional<QString> tenantDocumentId;
        std::optional<QString> tenantId;

        const QString& id() const { return documentId; }
        bool operator==(const Branch&) const = default;
    };

    // A company the user may switch to.
    struct Workspace {
        QString tenantId;
        QString tenantDocumentId;
        QString tenantName;
        QString role;
        QString primaryBranchDocumentId;
        QString primaryBranchName;
        bool isActive = false;

        const QString& id() const { return tenantDocumentId; }
        bool operator==(const Workspace&) const = default;
    };

    User user;
    Tenant tenant;
    Branch branch;
    QStringList activeModules;
    bool hasPOSAccess = false;
    std::optional<std::vector<Workspace>> workspaces;
    std::optional<std::vector<Branch>> branchOptions;
    std::optional<bool> canSwitchBranch;
    std::optional<ZeltoConnectedBusinessProfile> businessProfile;

    ZeltoConnectedScope scope(const std::optional<QString>& registerID) const
    {
        return {tenant.tenantId, tenant.documentId, branch.documentId, registerID};
    }

    bool operator==(const ZeltoConnectedContext&) const = default;
};

// A missing required key or a wrong type throws JsonError; a broken
// identifier or a branch of another company throws
// ZeltoConnectedSessionError::invalidResponse. The business profile is read
// leniently: anything that does not decode leaves it absent.
template <>
ZeltoConnectedContext ZeltoConnectedJson::fromJson<ZeltoConnectedContext>(const JsonValue& json);
