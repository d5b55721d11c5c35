#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"

// One complete request to the web service, built by the account or the
// sign-in client and handed to a `ZeltoConnectedSend`.
struct ZeltoConnectedRequest {
    // The address as written, percent-encoded: the transport compares its
    // scheme and host letter for letter, which a parsed QUrl (lower-cased)
    // could no longer show.
    QString url;
    QByteArray method = "GET";
    // In the order they are sent.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Absent: no body at all (no Content-Length).
    std::optional<QByteArray> body;
    // Longest silence on the connection before the request gives up.
    std::chrono::milliseconds timeout{15000};
    // The caller's cancellation; the send ends with ZeltoCancelled.
    ZeltoCancelToken cancel;

    void setHeader(const QByteArray& name, const QByteArray& value)
    {
        for (auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        headers.append({name, value});
    }
    std::optional<QByteArray> header(const QByteArray& name) const
    {
        for (const auto& header : headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return header.second;
        return std::nullopt;
    }
};

// What reached the client: the body and the HTTP status, not judged.
struct ZeltoConnectedResponse {
    QByteArray body;
    int64_t status = 0;

    bool operator==(const ZeltoConnectedResponse&) const = default;
};

// The one shape of the network path of the account and the sign-in client:
// returns the answer or throws ZeltoConnectedError (invalidResponse,
// unavailable) or ZeltoCancelled.
using ZeltoConnectedSend = std::function<QCoro::Task<ZeltoConnectedResponse>(ZeltoConnectedRequest)>;
