#pragma once

#include <variant>

#include <QString>

#include "admin/organization/ZeltoOrganizationBranchDraft.h"
#include "admin/organization/ZeltoOrganizationOperatorDraft.h"
#include "admin/organization/ZeltoOrganizationRegisterDraft.h"
#include "platform/JsonValue.h"

struct ZeltoOrganizationAdminRequest;

// One organization change: the unit the journal stores before anything is
// sent and the service sends once.
struct ZeltoOrganizationAdminCommand {
    struct CreateBranch {
        ZeltoOrganizationBranchDraft draft;
        bool operator==(const CreateBranch&) const = default;
    };
    struct UpdateBranch {
        QString id;
        ZeltoOrganizationBranchDraft draft;
        bool operator==(const UpdateBranch&) const = default;
    };
    struct CreateRegister {
        ZeltoOrganizationRegisterDraft draft;
        bool operator==(const CreateRegister&) const = default;
    };
    struct Invite {
        QString email;
        ZeltoOrganizationOperatorDraft draft;
        bool operator==(const Invite&) const = default;
    };
    struct UpdateMember {
        QString id;
        QString userID;
        ZeltoOrganizationOperatorDraft draft;
        bool suspensionOnly = false;
        bool operator==(const UpdateMember&) const = default;
    };

    std::variant<CreateBranch, UpdateBranch, CreateRegister, Invite, UpdateMember> change;

    // The request that carries it; throws invalidFields or scope.
    ZeltoOrganizationAdminRequest request() const;

    bool operator==(const ZeltoOrganizationAdminCommand&) const = default;
};

namespace ZeltoOrganizationWire {

// {"<case>": {...}}: "_0" for the unlabelled drafts of the two creations.
JsonValue toJson(const ZeltoOrganizationAdminCommand& command);
// Exactly one case key (others ignored); throws JsonError.
ZeltoOrganizationAdminCommand commandFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
