#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"
#include "support/tickets/wire/ZeltoSupportStatus.h"

// One exchange of the support tickets client with the service, built only
// through its routes, which refuse what must never be sent.
struct ZeltoSupportTicketsRequest {
    QString path;
    ZeltoConnectedQuery query;
    // "GET" reads; any other text is the method of a write.
    QString method;
    std::optional<QByteArray> body;
    // Of a write with body: JSON, or multipart form data with its boundary.
    QString contentType;

    static constexpr qsizetype kLargestSearch = 120;
    static constexpr qsizetype kLargestUploadBody = 8'400'000;
    static constexpr int64_t kLargestUploadID = 9'007'199'254'740'991;

    // The tickets whose text matches `query` (ZeltoError for over 120
    // UTF-16 units), of one status or all.
    static ZeltoSupportTicketsRequest list(const QString& query, std::optional<ZeltoSupportStatus> status);
    static ZeltoSupportTicketsRequest ticket(const QString& id);
    static ZeltoSupportTicketsRequest create(QByteArray body);
    static ZeltoSupportTicketsRequest reply(const QString& id, QByteArray body);
    static ZeltoSupportTicketsRequest status(const QString& id, QByteArray body);
    // invalidResponse for a body over 8,400,000 bytes.
    static ZeltoSupportTicketsRequest upload(QByteArray body, const QString& contentType);
    // invalidResponse for an id outside 1 to 2^53 - 1.
    static ZeltoSupportTicketsRequest remove(int64_t uploadID);
    static ZeltoSupportTicketsRequest overview();

    // A ticket id goes into paths unchanged: 1 to 120 ASCII letters, digits,
    // "-" or "_", else invalidScope.
    static void identifier(const QString& id);

    // The first `units` UTF-16 units of `text`; half a surrogate pair left
    // at the end becomes U+FFFD, so the result is never longer.
    static QString cut(const QString& text, qsizetype units);

    bool operator==(const ZeltoSupportTicketsRequest&) const = default;
};
