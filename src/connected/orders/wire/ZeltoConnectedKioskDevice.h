#pragma once

#include <optional>

#include <QString>
#include <QUuid>

#include "connected/session/ZeltoConnectedJson.h"

// A kiosk (Zuzud) device of the branch as the service lists it.
struct ZeltoConnectedKioskDevice {
    enum class Status { active, suspendedCapacity, revoked };

    QString documentId;
    QUuid installationId;
    QString name;
    QString branchDocumentId;
    // The register the device is bound to.
    QString registerDocumentId;
    // The operator who paired it; a numeric id is kept as its digits.
    QString authorizedByActorId;
    // Kept as text; the pane reads it as a date where it can.
    std::optional<QString> lastSeenAt;
    std::optional<QString> revokedAt;
    Status status = Status::active;

    const QString& id() const { return documentId; }
    bool operator==(const ZeltoConnectedKioskDevice&) const = default;
};

// "active", "suspended_capacity" or "revoked".
QString rawValue(ZeltoConnectedKioskDevice::Status status);

// Every member required ("lastSeenAt" and "revokedAt" may hold null, not be
// missing); a wrong type, an unknown status or a malformed UUID throws
// JsonError. A device breaking its rules (ids, name, actor, an empty
// "createdAt", a status that disagrees with "revokedAt") is invalidResponse.
template <>
ZeltoConnectedKioskDevice ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(const JsonValue& json);
