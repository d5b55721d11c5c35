#pragma once

#include <QString>
#include <QUuid>

#include "connected/session/ZeltoConnectedJson.h"

// A kiosk order reserved by one register before it is charged: the body of
// the claim and the kiosk part of the sale that settles it.
struct ZeltoConnectedKioskHandoff {
    QString documentId;
    QUuid claimId;
    QString registerDocumentId;

    bool operator==(const ZeltoConnectedKioskHandoff&) const = default;
};

// {"documentId", "claimId" (canonical upper-case text), "registerDocumentId"}.
JsonValue toJson(const ZeltoConnectedKioskHandoff& handoff);

// The three keys required; "claimId" must be a UUID in its 36-character
// form, else JsonError.
template <>
ZeltoConnectedKioskHandoff ZeltoConnectedJson::fromJson<ZeltoConnectedKioskHandoff>(const JsonValue& json);
