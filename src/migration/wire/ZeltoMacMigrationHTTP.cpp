/*
 * Posts one signed migration envelope to the service origin and returns the raw body, leaving its
 * parsing to the caller. The action picks the path, and a status outside 200-299 becomes an
 * exception instead of a body.
 */
#include "migration/wire/ZeltoMacMigrationHTTP.h"

#include <chrono>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"

namespace ZeltoMacMigrationHTTP {

// post() never measures the body itself, so the limit advertised here and the transport's own must
// stay equal.
static_assert(kMaxReplyBytes == ZeltoConnectedHTTP::kMigrationStatusReplyLimit);

QCoro::Task<QByteArray> post(ZeltoMacMigrationEnvelope envelope, ZeltoCancelToken cancel)
{
    using namespace std::chrono_literals;
    const std::optional<QString> path = publicPath(envelope.action);
    const QUrl origin = ZeltoConnectedHTTP::origin();
    if (!path || origin.authority().isEmpty())
        throw ZeltoConnectedError::invalidScope();
    ZeltoConnectedRequest request;
    // Only the origin's authority is kept; its scheme and path are dropped.
    request.url = QStringLiteral("https://") + origin.authority(QUrl::FullyEncoded) + *path;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = writeJsonBytes(toJson(envelope), JsonWriteOptions{.sortedKeys = false, .escapeSlashes = true});
    request.timeout = 65s;
    request.cancel = cancel;
    const ZeltoConnectedResponse reply = co_await ZeltoConnectedHTTP::send(std::move(request));
    if (reply.status < 200 || reply.status > 299)
        throw ZeltoConnectedError::status(reply.status);
    co_return reply.body;
}

}  // namespace ZeltoMacMigrationHTTP
