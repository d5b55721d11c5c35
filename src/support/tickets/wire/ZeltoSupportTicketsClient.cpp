/*
 * Turns each support operation into one request, sends it through the transport and checks the
 * answer before returning it. The calls share one path: a ZeltoSupportTicketsRequest route builds
 * the request, fetch() refuses a status outside 200 to 299, decode() reads the body, and the
 * method then tests what the JSON types cannot show, such as matching ids or a confirmed flag.
 * Failures leave as exceptions. A ticket is created or answered with ids that attach() returned
 * earlier, so uploads come first.
 */
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

#include <set>

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonStreamReader.h"
#include "platform/ZeltoFiles.h"

using Error = ZeltoConnectedError;

namespace {

const QString kSizeMessage = QStringLiteral("Cada archivo debe pesar entre 1 byte y 8 MB.");

struct TicketList {
    std::vector<ZeltoSupportTicket> tickets;
};
struct TicketReply {
    ZeltoSupportTicket ticket;
};
// The flag starts as false, as in the two structs that follow, so only a true read from the answer
// counts as confirmation.
struct MessageAck {
    bool messageCreated = false;
};
struct StatusAck {
    bool updated = false;
};
struct Removed {
    bool deleted = false;
};
struct Asset {
    int64_t id = 0;
    QString name;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, TicketList& value)
{
    ZeltoJsonRead::object(json, path, {{"tickets", value.tickets}});
}
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, TicketReply& value)
{
    ZeltoJsonRead::object(json, path, {{"ticket", value.ticket}});
}
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, MessageAck& value)
{
    ZeltoJsonRead::object(json, path, {{"messageCreated", value.messageCreated}});
}
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, StatusAck& value)
{
    ZeltoJsonRead::object(json, path, {{"updated", value.updated}});
}
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Removed& value)
{
    ZeltoJsonRead::object(json, path, {{"deleted", value.deleted}});
}
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Asset& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"name", value.name}});
}

// The whole body as one T, or invalidResponse.
template <class T>
T decode(const QByteArray& body)
{
    // Parsing failures of either kind become one error, so callers need not tell malformed JSON
    // from a value of the wrong shape. finish() runs before the return, so a failure it reports
    // discards the value as well.
    try {
        JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
        T value;
        ZeltoJsonRead::into(reader.root(), ZeltoJsonPath(), value);
        reader.finish();
        return value;
    } catch (const JsonError&) {
    } catch (const ZeltoError&) {
    }
    throw Error::invalidResponse();
}

// Refuses a list in which two tickets share an id, then one with an id that could not go into a
// path. Duplicates are looked for first: two tickets with empty ids give invalidResponse, a single
// one gives invalidScope.
void verify(const std::vector<ZeltoSupportTicket>& tickets)
{
    std::set<QString> seen;
    for (const auto& ticket : tickets)
        if (!seen.insert(ticket.documentId).second)
            throw Error::invalidResponse();
    for (const auto& ticket : tickets)
        ZeltoSupportTicketsRequest::identifier(ticket.documentId);
}

// Accepts hexadecimal digits of either case, but no braces and no missing hyphens.
bool isUUIDText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

QString lastComponent(const QUrl& url)
{
    // Percent escapes are decoded, so "informe%20mayo.pdf" gives "informe mayo.pdf".
    return url.fileName(QUrl::FullyDecoded);
}

}  // namespace

QCoro::Task<QByteArray> ZeltoSupportTicketsClient::fetch(ZeltoSupportTicketsRequest request, ZeltoCancelToken cancel) const
{
    const ZeltoConnectedResponse reply = co_await m_transport(std::move(request), cancel);
    // The transport returns a reply whatever its status, so this is where a refusal becomes an
    // exception. The code travels with it, and definiteRejection() later decides by it.
    if (reply.status < 200 || reply.status > 299)
        throw Error::status(reply.status);
    co_return reply.body;
}

QCoro::Task<ZeltoSupportOverview> ZeltoSupportTicketsClient::overview(ZeltoCancelToken cancel) const
{
    const QByteArray body = co_await fetch(ZeltoSupportTicketsRequest::overview(), cancel);
    auto overview = decode<ZeltoSupportOverview>(body);
    verify(overview.recentTickets);
    const auto& counters = overview.counters;
    // A negative count cannot be real, so the whole overview is refused rather than shown in part.
    if (counters.open < 0 || counters.waitingCustomer < 0 || counters.resolvedRecent < 0)
        throw Error::invalidResponse();
    co_return overview;
}

QCoro::Task<std::vector<ZeltoSupportTicket>> ZeltoSupportTicketsClient::tickets(QString query,
                                                                               std::optional<ZeltoSupportStatus> status,
                                                                               ZeltoCancelToken cancel) const
{
    auto request = ZeltoSupportTicketsRequest::list(query, status);
    const QByteArray body = co_await fetch(std::move(request), cancel);
    auto list = decode<TicketList>(body);
    verify(list.tickets);
    // A member of a local variable is not moved implicitly; without std::move the whole list would
    // be copied.
    co_return std::move(list.tickets);
}

// The id is taken by value because it is compared again after the wait, when a caller's own string
// may be gone.
QCoro::Task<ZeltoSupportTicket> ZeltoSupportTicketsClient::ticket(QString id, ZeltoCancelToken cancel) const
{
    auto request = ZeltoSupportTicketsRequest::ticket(id);
    const QByteArray body = co_await fetch(std::move(request), cancel);
    auto reply = decode<TicketReply>(body);
    ZeltoSupportTicketsRequest::identifier(reply.ticket.documentId);
    // A well-formed ticket with another id is still the wrong answer.
    if (reply.ticket.documentId != id)
        throw Error::invalidResponse();
    co_return std::move(reply.ticket);
}

QCoro::Task<ZeltoSupportTicket> ZeltoSupportTicketsClient::create(ZeltoSupportTicketDraft draft,
                                                                  std::vector<ZeltoSupportAttachment> attachments) const
{
    std::vector<int64_t> ids;
    for (const auto& attachment : attachments)
        ids.push_back(attachment.id);
    // payload() checks the title and description, so an invalid draft throws before anything is
    // sent.
    auto request = ZeltoSupportTicketsRequest::create(draft.payload(ids));
    const QByteArray body = co_await fetch(std::move(request));
    auto reply = decode<TicketReply>(body);
    ZeltoSupportTicketsRequest::identifier(reply.ticket.documentId);
    // The echo is what proves that this draft, not another, made the ticket.
    if (!reply.ticket.metadata || reply.ticket.metadata->zeltoClientRequestId != draft.clientID)
        throw Error::invalidResponse();
    co_return std::move(reply.ticket);
}

// Meant for a creation whose answer was lost. An exception from the list or from one ticket leaves
// the search, so an empty result means that each ticket with this title was read and none carried
// the id.
QCoro::Task<std::optional<ZeltoSupportTicket>> ZeltoSupportTicketsClient::findCreation(ZeltoSupportTicketDraft draft) const
{
    const QString title = draft.title.trimmed();
    // A title may have 140 units while list() refuses a query over 120, so only the beginning is
    // searched for. A title of 130 units is looked up by its first 119, and the comparison below
    // uses all 130.
    const auto listed = co_await tickets(ZeltoSupportTicketsRequest::cut(title, 119), std::nullopt);
    for (const auto& candidate : listed) {
        if (candidate.title != title)
            continue;
        // The title alone is no proof, as two tickets may share it; the client id is read from the
        // full ticket.
        auto full = co_await ticket(candidate.documentId);
        if (full.metadata && full.metadata->zeltoClientRequestId == draft.clientID)
            co_return full;
    }
    co_return std::nullopt;
}

// Works on code points, so a character outside the basic plane counts once and is never split.
// Dropped characters do not count towards the 140. Quotes, slashes and line breaks are dropped, so
// the name cannot end the quoted filename in upload(): a"b/c.pdf becomes abc.pdf.
QString ZeltoSupportTicketsClient::formFileName(const QString& name)
{
    QString kept;
    int count = 0;
    for (const char32_t scalar : name.toUcs4()) {
        if (count == 140)
            break;
        const auto category = QChar::category(scalar);
        // Marks and numbers are neighbours in QChar::Category, and so are the five kinds of
        // letter, so two ranges cover them all.
        const bool letterMarkOrDigit = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (letterMarkOrDigit || scalar == U' ' || scalar == U'.' || scalar == U'_' || scalar == U'-') {
            kept += QString::fromUcs4(&scalar, 1);
            ++count;
        }
    }
    return kept.isEmpty() ? QStringLiteral("adjunto") : kept;
}

ZeltoSupportTicketsClient::Upload ZeltoSupportTicketsClient::upload(const QByteArray& data, const QString& fileName,
                                                                    const QString& boundary)
{
    const QString formName = formFileName(fileName);
    // The type is judged by the extension alone; the file's content is not looked at.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(formName, QMimeDatabase::MatchExtension);
    const QString partType = type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
    const QByteArray line = boundary.toUtf8();
    Upload upload;
    // The 512 bytes are room for the boundaries and headers. It is no limit: a long name just
    // makes the array grow.
    upload.body.reserve(data.size() + 512);
    upload.body += "--" + line + "\r\n";
    upload.body += "Content-Disposition: form-data; name=\"files\"; filename=\"" + formName.toUtf8() + "\"\r\n";
    upload.body += "Content-Type: " + partType.toUtf8() + "\r\n\r\n";
    upload.body += data;
    // The line break before the closing boundary belongs to the boundary, so the file's own bytes
    // are unchanged.
    upload.body += "\r\n--" + line + "--\r\n";
    upload.contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
    return upload;
}

QCoro::Task<ZeltoSupportAttachment> ZeltoSupportTicketsClient::attach(QUrl file) const
{
    if (!file.isLocalFile())
        throw ZeltoError::invalid(kSizeMessage);
    const auto data = ZeltoFiles::readPicked(file.toLocalFile(), kLargestFile);
    if (!data)
        throw ZeltoError::invalid(kSizeMessage);
    const QString name = lastComponent(file);
    // A fresh random boundary for each upload makes it practically impossible for the file to
    // contain it.
    const QString boundary = QStringLiteral("ZeltoSupport-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Upload form = upload(*data, name, boundary);
    auto request = ZeltoSupportTicketsRequest::upload(std::move(form.body), form.contentType);
    const QByteArray body = co_await fetch(std::move(request));
    const auto assets = decode<std::vector<Asset>>(body);
    // One file was sent, so exactly one asset must come back. The id range is the one remove()
    // accepts, so an attachment returned here can also be deleted.
    if (assets.size() != 1 || assets.front().id < 1 || assets.front().id > ZeltoSupportTicketsRequest::kLargestUploadID)
        throw Error::invalidResponse();
    // Carries the local file name, not the cleaned one from the form.
    co_return ZeltoSupportAttachment{assets.front().id, name};
}

QCoro::Task<> ZeltoSupportTicketsClient::remove(ZeltoSupportAttachment attachment) const
{
    auto request = ZeltoSupportTicketsRequest::remove(attachment.id);
    const QByteArray body = co_await fetch(std::move(request));
    if (!decode<Removed>(body).deleted)
        throw Error::invalidResponse();
}

QByteArray ZeltoSupportTicketsClient::replyBody(const QString& text, const std::vector<ZeltoSupportAttachment>& attachments,
                                                const QString& clientID)
{
    const QString trimmed = text.trimmed();
    // Blank text is allowed when a file goes with it, and the body is then an empty string. A
    // malformed client id is refused with the same message.
    if (trimmed.size() > kLargestReply || (trimmed.isEmpty() && attachments.empty()) || !isUUIDText(clientID))
        throw ZeltoError::invalid(QStringLiteral("Escribe un mensaje de hasta 5,000 caracteres o adjunta un archivo."));
    JsonValue ids = JsonValue::emptyArray();
    for (const auto& attachment : attachments)
        ids.push(JsonValue(attachment.id));
    // For the text " hola " and one attachment with id 7, the object holds "hola", [7] and the
    // client id. Without attachments the array is still present, but empty.
    JsonValue body = JsonValue::emptyObject();
    body.append("body", JsonValue(trimmed));
    body.append("attachmentIds", std::move(ids));
    body.append("clientId", JsonValue(clientID));
    return writeJsonBytes(body);
}

QCoro::Task<> ZeltoSupportTicketsClient::reply(QString text, std::vector<ZeltoSupportAttachment> attachments,
                                               QString clientID, QString ticketID) const
{
    // replyBody() and the id check throw before fetch() is reached, so an invalid reply never
    // leaves the program.
    auto request = ZeltoSupportTicketsRequest::reply(ticketID, replyBody(text, attachments, clientID));
    const QByteArray body = co_await fetch(std::move(request));
    if (!decode<MessageAck>(body).messageCreated)
        throw Error::invalidResponse();
}

QCoro::Task<> ZeltoSupportTicketsClient::setStatus(ZeltoSupportStatus status, QString ticketID) const
{
    // Checked before the request is built, so no other status is ever sent.
    if (status != ZeltoSupportStatus::open && status != ZeltoSupportStatus::resolved
        && status != ZeltoSupportStatus::closed)
        throw Error::invalidResponse();
    JsonValue json = JsonValue::emptyObject();
    json.append("status", JsonValue(rawValue(status)));
    auto request = ZeltoSupportTicketsRequest::status(ticketID, writeJsonBytes(json));
    const QByteArray body = co_await fetch(std::move(request));
    if (!decode<StatusAck>(body).updated)
        throw Error::invalidResponse();
}
