#pragma once

#include <vector>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// Someone who can be named on a service line.
struct ZeltoConnectedServiceStaff {
    QString id;
    QString name;
    bool operator==(const ZeltoConnectedServiceStaff&) const = default;
};

// The service's staff list and whether the operator may name others.
struct ZeltoConnectedServiceStaffOptions {
    std::vector<ZeltoConnectedServiceStaff> users;
    bool canAssignOthers = false;

    // The members `userID` may name, in list order: all of them when others
    // may be named, else the user's own entries. invalidResponse for more
    // than 1,000 members or an id twice.
    std::vector<ZeltoConnectedServiceStaff> available(const QString& userID) const;

    bool operator==(const ZeltoConnectedServiceStaffOptions&) const = default;
};

// "users" (each with "id", text or whole number, and "name") and
// "canAssignOthers" required. A wrong shape throws JsonError; an id outside
// 1 to 128 UTF-8 bytes or with a blank, or a trimmed name outside 1 to 160
// UTF-16 units or with a line break, throws ZeltoConnectedError::invalidResponse.
template <>
ZeltoConnectedServiceStaffOptions ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(const JsonValue& json);
