/*
 * Builds the requests for the support service as plain values; nothing is sent from here. Each
 * route checks its own arguments, then make() fills in the path, method, body and content type.
 * Ticket ids are joined to paths without escaping, so identifier() has to run before the path is
 * built.
 */
#include "support/tickets/wire/ZeltoSupportTicketsRequest.h"

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

const QString kTickets = QStringLiteral("/api/support/tickets");
const QString kJson = QStringLiteral("application/json");

// An absent body stays distinct from an empty one. The content type is JSON even on requests
// without a body, so it does not tell whether there is one.
ZeltoSupportTicketsRequest make(QString path, QString method, std::optional<QByteArray> body = std::nullopt,
                                QString contentType = kJson)
{
    ZeltoSupportTicketsRequest request;
    request.path = std::move(path);
    request.method = std::move(method);
    request.body = std::move(body);
    request.contentType = std::move(contentType);
    return request;
}

}  // namespace

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::list(const QString& query, std::optional<ZeltoSupportStatus> status)
{
    // Counts UTF-16 units, so a character outside the basic plane takes two of the 120.
    if (query.size() > kLargestSearch)
        throw ZeltoError::invalid(QStringLiteral("Reduce la búsqueda a 120 caracteres."));
    auto request = make(kTickets, QStringLiteral("GET"));
    request.query.append({QStringLiteral("q"), query});
    // Both parameters are always present: an empty search without a status sends an empty q and
    // "all". The status text is a view that need not end in a null, so its length is passed along.
    request.query.append({QStringLiteral("status"),
                          status ? QString::fromUtf8(rawValue(*status).data(), qsizetype(rawValue(*status).size()))
                                 : QStringLiteral("all")});
    return request;
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::ticket(const QString& id)
{
    // A "/" or "?" in the id would otherwise change which route is addressed.
    identifier(id);
    return make(kTickets + QLatin1Char('/') + id, QStringLiteral("GET"));
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::create(QByteArray body)
{
    return make(kTickets, QStringLiteral("POST"), std::move(body));
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::reply(const QString& id, QByteArray body)
{
    identifier(id);
    return make(kTickets + QLatin1Char('/') + id + QStringLiteral("/message"), QStringLiteral("POST"), std::move(body));
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::status(const QString& id, QByteArray body)
{
    identifier(id);
    // The same path that ticket() reads; only the method makes it a change.
    return make(kTickets + QLatin1Char('/') + id, QStringLiteral("PATCH"), std::move(body));
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::upload(QByteArray body, const QString& contentType)
{
    // A file of the largest size, 8,388,608 bytes, leaves 11,392 bytes for the form around it.
    if (body.size() > kLargestUploadBody)
        throw ZeltoConnectedError::invalidResponse();
    return make(QStringLiteral("/api/support/upload"), QStringLiteral("POST"), std::move(body), contentType);
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::remove(int64_t uploadID)
{
    if (uploadID < 1 || uploadID > kLargestUploadID)
        throw ZeltoConnectedError::invalidResponse();
    return make(QStringLiteral("/api/support/upload/") + QString::number(uploadID), QStringLiteral("DELETE"));
}

ZeltoSupportTicketsRequest ZeltoSupportTicketsRequest::overview()
{
    return make(QStringLiteral("/api/support/overview"), QStringLiteral("GET"));
}

// Returns normally for a valid id and throws otherwise. The ranges are spelled out because QChar's
// letter tests would also let accented letters through.
void ZeltoSupportTicketsRequest::identifier(const QString& id)
{
    if (id.isEmpty() || id.size() > 120)
        throw ZeltoConnectedError::invalidScope();
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_';
        if (!allowed)
            throw ZeltoConnectedError::invalidScope();
    }
}

QString ZeltoSupportTicketsRequest::cut(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    QString head = text.left(units);
    // Cutting "ab" plus a surrogate pair to 3 units leaves half the pair, which has no valid UTF-8
    // form and is replaced. The empty check matters for 0 units, as back() needs a character.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.back() = QChar(QChar::ReplacementCharacter);
    return head;
}
