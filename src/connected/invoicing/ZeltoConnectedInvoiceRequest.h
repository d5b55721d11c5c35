#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One request of the invoicing screens, shaped by them and sent by the
// account under the invoicing role rules.
struct ZeltoConnectedInvoiceRequest {
    QString path;
    ZeltoConnectedQuery query;
    // "GET" reads; any other text is the method of a write.
    QString method;
    std::optional<QByteArray> payload;
    bool isMutation = false;
    // Only the administrator roles may send this write.
    bool requiresAdmin = false;

    bool operator==(const ZeltoConnectedInvoiceRequest&) const = default;
};
