#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"

// The two roles an administrator gives an operator; the raw value is the
// role text sent to the service.
enum class ZeltoOrganizationOperatorRole { sales, supervisor };

namespace ZeltoOrganizationOperatorRoles {
constexpr std::array<ZeltoOrganizationOperatorRole, 2> allCases{ZeltoOrganizationOperatorRole::sales,
                                                                 ZeltoOrganizationOperatorRole::supervisor};
// "Ventas" or "Supervisor".
QString rawValue(ZeltoOrganizationOperatorRole role);
std::optional<ZeltoOrganizationOperatorRole> fromRaw(const QString& raw);
// The role a service's role name stands for. The service writes its names
// in its own case ("ventas", "supervisor"), so case, accents and the blanks
// around it do not count.
std::optional<ZeltoOrganizationOperatorRole> named(const QString& serviceRole);
}  // namespace ZeltoOrganizationOperatorRoles

// What the operator editor fills: role, authorised branches and, for an
// existing operator, the suspension of their access.
struct ZeltoOrganizationOperatorDraft {
    ZeltoOrganizationOperatorRole role = ZeltoOrganizationOperatorRole::sales;
    QStringList branchIDs;
    std::optional<bool> suspended;

    // 1 to 100 distinct identifier branch ids, one for sales; returned
    // sorted. Nothing is trimmed. Throws invalidFields.
    ZeltoOrganizationOperatorDraft validated() const;
    // The trimmed, lower-case address when it reads as one; throws
    // invalidFields.
    static QString validatedEmail(const QString& email);

    bool operator==(const ZeltoOrganizationOperatorDraft&) const = default;
};

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationOperatorDraft& draft);
ZeltoOrganizationOperatorDraft operatorDraftFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
