#pragma once

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// One register as the service lists the registers of a branch.
struct ZeltoConnectedRegister {
    QString documentId;
    QString name;
    QString code;
    bool active = false;
    QString branchDocumentId;

    const QString& id() const { return documentId; }
    bool operator==(const ZeltoConnectedRegister&) const = default;
};

// All five keys required; invalid ids throw
// ZeltoConnectedSessionError::invalidResponse.
template <>
ZeltoConnectedRegister ZeltoConnectedJson::fromJson<ZeltoConnectedRegister>(const JsonValue& json);
