#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One write to the web service as its operation checked it, before the
// common frame is put around it: the account adds "Accept", the device
// headers, a new "X-Request-Id" and the bearer token of the moment it sends.
struct ZeltoConnectedWrite {
    QString path;
    ZeltoConnectedQuery query;
    QByteArray method = "POST";
    std::chrono::milliseconds timeout{15'000};
    // "X-Device-Id"; the owner's, which the caller compared with the saved one.
    QString deviceID;
    // "X-Tenant-Id" and "X-Branch-DocumentId".
    QString tenant;
    QString branch;
    // "X-POS-Branch", only when given.
    std::optional<QString> posBranch;
    // With a body only: its "Content-Type", then the bytes unchanged.
    QByteArray contentType = "application/json";
    std::optional<QByteArray> body;
};
