#pragma once

#include <QString>

#include "platform/JsonValue.h"

// What the register editor fills: a new register of one branch.
struct ZeltoOrganizationRegisterDraft {
    QString name;
    QString code;
    QString branchDocumentId;

    // Name and code cleaned, the branch as it is; throws invalidFields.
    ZeltoOrganizationRegisterDraft validated() const;
    bool operator==(const ZeltoOrganizationRegisterDraft&) const = default;
};

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationRegisterDraft& draft);
ZeltoOrganizationRegisterDraft registerDraftFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
