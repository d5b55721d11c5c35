#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One exchange of the support tickets client with the service.
struct ZeltoSupportTicketsRequest {
    QString path;
    ZeltoConnectedQuery query;
    // "GET" reads; any other text is the method of a write.
    QString method;
    std::optional<QByteArray> body;
    // Of a write with body: JSON, or multipart form data with its boundary.
    QString contentType;

    bool operator==(const ZeltoSupportTicketsRequest&) const = default;
};
