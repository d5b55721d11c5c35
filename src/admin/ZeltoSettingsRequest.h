#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"
#include "connected/session/ZeltoConnectedScope.h"

// One administration request of the settings panes: what they send to the
// web service, always through the account after validate() let it pass.
struct ZeltoSettingsRequest {
    // Absolute and percent-decoded.
    QString path;
    // Exactly as written: a lower-case method matches nothing.
    QString method;
    ZeltoConnectedQuery query;
    std::optional<QByteArray> body;

    // A request for a relative target of the service ("/api/…?name=value"):
    // a scheme, a host, a fragment or any percent escape is refused with
    // std::invalid_argument before anything is sent.
    static ZeltoSettingsRequest fromTarget(const QString& target, const QString& method,
                                           std::optional<QByteArray> body = std::nullopt);

    // The allow-list of administration requests: path, method, query items
    // with their values, body presence and size, and the operator roles per
    // path. Throws status(403) when the role may not use the request and
    // invalidScope for anything else that is not on the list. Sends nothing.
    void validate(const ZeltoConnectedScope& scope, const QString& role) const;

    bool operator==(const ZeltoSettingsRequest&) const = default;
};
