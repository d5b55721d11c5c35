#pragma once

#include <optional>

#include <QString>

#include "admin/organization/ZeltoOrganizationBranch.h"

// What the branch editor fills: a new branch or the changes to one.
struct ZeltoOrganizationBranchDraft {
    QString name;
    QString phone;
    QString color;
    ZeltoOrganizationAddress address = ZeltoOrganizationAddress::blank();

    // Empty fields, or the branch's values (its address exactly as received).
    static ZeltoOrganizationBranchDraft from(const std::optional<ZeltoOrganizationBranch>& branch);

    // The cleaned draft (every address member present, the country in
    // capitals); throws invalidFields.
    ZeltoOrganizationBranchDraft validated() const;
    // Name and phone, and with `includeAllFields` colour, street, city,
    // state, postal code and country, compared after clean() or, when not
    // `caseSensitive`, after normalized().
    bool matches(const ZeltoOrganizationBranch& branch, bool includeAllFields, bool caseSensitive) const;

    bool operator==(const ZeltoOrganizationBranchDraft&) const = default;
};

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationBranchDraft& draft);
ZeltoOrganizationBranchDraft branchDraftFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
