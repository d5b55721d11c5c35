#pragma once

#include <optional>

#include <QString>

#include "platform/JsonValue.h"

// A postal address; every member may be absent, which differs from empty.
struct ZeltoOrganizationAddress {
    std::optional<QString> street;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postal_code;
    std::optional<QString> country;

    // What a new form starts with: all five present and empty.
    static ZeltoOrganizationAddress blank();
    bool operator==(const ZeltoOrganizationAddress&) const = default;
};

// A branch named inside another record.
struct ZeltoOrganizationBranchReference {
    QString documentId;
    QString name;

    bool operator==(const ZeltoOrganizationBranchReference&) const = default;
};

// One branch of the company as the service lists it.
struct ZeltoOrganizationBranch {
    QString documentId;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> color;
    std::optional<ZeltoOrganizationAddress> address;

    bool operator==(const ZeltoOrganizationBranch&) const = default;
};

namespace ZeltoOrganizationWire {

// Members in order; absent ones left out, present ones written even empty.
JsonValue toJson(const ZeltoOrganizationAddress& address);
// These throw JsonError for a missing required key or a wrong type.
ZeltoOrganizationAddress addressFromJson(const JsonValue& json);
ZeltoOrganizationBranchReference branchReferenceFromJson(const JsonValue& json);
ZeltoOrganizationBranch branchFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire
