#pragma once

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

struct ZeltoConnectedContext;
struct ZeltoConnectedRegister;

// Who sells where; saved with the session so the next start reopens the
// same register.
struct ZeltoConnectedDestination {
    QString userId;
    QString tenantId;
    QString tenantDocumentId;
    QString branchId;
    QString registerId;

    // Every field is a valid identifier.
    bool isValid() const;

    // The destination of `reg` in `context`; throws
    // ZeltoConnectedSessionError::invalidDestination without register access,
    // for an inactive register or one of another branch, or when a value is
    // not a valid identifier.
    static ZeltoConnectedDestination make(const ZeltoConnectedContext& context, const ZeltoConnectedRegister& reg);

    bool operator==(const ZeltoConnectedDestination&) const = default;
};

// The five keys in field order, unchecked.
JsonValue toJson(const ZeltoConnectedDestination& destination);

// Strict: exactly the five keys, all texts, all valid; an unknown key or an
// invalid value throws corruptSession, a missing key or wrong type JsonError.
template <>
ZeltoConnectedDestination ZeltoConnectedJson::fromJson<ZeltoConnectedDestination>(const JsonValue& json);
