#pragma once

#include <vector>

#include "admin/organization/ZeltoOrganizationBranch.h"
#include "admin/organization/ZeltoOrganizationInvitation.h"
#include "admin/organization/ZeltoOrganizationMember.h"
#include "connected/session/ZeltoConnectedRegister.h"

// What the pane shows: one read of branches, the branch's registers, and
// the operators with their invitations.
struct ZeltoOrganizationSnapshot {
    std::vector<ZeltoOrganizationBranch> branches;
    std::vector<ZeltoConnectedRegister> registers;
    std::vector<ZeltoOrganizationMember> members;
    std::vector<ZeltoOrganizationInvitation> invitations;

    bool operator==(const ZeltoOrganizationSnapshot&) const = default;
};
