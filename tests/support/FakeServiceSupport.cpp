/*
 * Answers the support requests of a fake service from memory: help and contact texts, tickets with
 * their conversations, and uploaded files. The constructor binds the routes, and each request
 * reads or changes the ticket and upload lists kept in the object. Every write asks for a planned
 * fault before it touches anything and again once it is applied, so a test can have a write
 * refused or have its answer spoilt after it took effect. The double counts then tell by content
 * whether a repeated request left something twice.
 */
#include "support/FakeServiceSupport.h"

#include <map>
#include <set>

#include <QRegularExpression>

using Reply = FakeService::Reply;
using Request = FakeService::Request;

namespace {

const QString kTickets = QStringLiteral("/api/support/tickets");
// One fixed time for every ticket and message keeps answers the same on each run; nothing can be
// ordered by it.
const char* kDate = "2026-12-15T16:00:00.000Z";

Reply error(int status)
{
    return Reply::json(status, JsonValue(JsonValue::Object{{"error", JsonValue("refused")}}));
}

// A missing or non-array value gives an empty list, and items that are not whole numbers are
// skipped: [1001, 1.5] gives just 1001.
std::vector<int64_t> ids(const JsonValue* list)
{
    std::vector<int64_t> out;
    if (list && list->isArray())
        for (const auto& item : list->array())
            if (const auto id = item.exactInteger())
                out.push_back(*id);
    return out;
}

}  // namespace

// The handlers hold this object's address, so it must outlive the service's requests and stay
// where it is. Help and contact are read at each request, so values assigned after construction
// are served too.
FakeServiceSupport::FakeServiceSupport(FakeService& service) : m_service(service)
{
    service.on("GET", "/api/support/help-center", [this](const Request&) { return Reply::json(200, help); });
    service.on("GET", "/api/support/contact", [this](const Request&) { return Reply::json(200, contact); });
    service.on("GET", "/api/support/overview", [this](const Request& r) { return overview(r); });
    service.on("GET", kTickets, [this](const Request& r) { return list(r); });
    service.on("POST", kTickets, [this](const Request& r) { return create(r); });
    // The added slash keeps ticket paths apart from the list's own path, which the two routes
    // above serve.
    for (const char* method : {"GET", "POST", "PATCH"})
        service.onPrefix(method, kTickets + QLatin1Char('/'), [this](const Request& r) { return underTicket(r); });
    service.on("POST", "/api/support/upload", [this](const Request& r) { return upload(r); });
    service.onPrefix("DELETE", "/api/support/upload/", [this](const Request& r) { return remove(r); });
}

// Tickets and messages draw on the same counter, so their numbers have gaps but never meet: with
// the counter at 5 the ticket is t-5 with code SOP-0005, and its first message m-6. The stored
// ticket is returned, not the local one, so the caller can go on filling it in.
FakeServiceSupport::Ticket& FakeServiceSupport::add(const QString& title, const std::optional<QString>& clientRequestID)
{
    Ticket ticket;
    ticket.id = QStringLiteral("t-%1").arg(m_next);
    ticket.code = QStringLiteral("SOP-%1").arg(m_next, 4, 10, QLatin1Char('0'));
    ++m_next;
    ticket.title = title;
    ticket.description = QStringLiteral("Descripción de ") + title;
    ticket.clientRequestID = clientRequestID;
    m_tickets.push_back(ticket);
    return m_tickets.back();
}

// Null for an id that was never uploaded or has been removed; toJson has to cope with that for old
// messages.
const FakeServiceSupport::Upload* FakeServiceSupport::uploaded(int64_t id) const
{
    for (const Upload& each : m_uploads)
        if (each.id == id)
            return &each;
    return nullptr;
}

FakeServiceSupport::Ticket* FakeServiceSupport::find(const QString& id)
{
    for (auto& ticket : m_tickets)
        if (ticket.id == id)
            return &ticket;
    return nullptr;
}

// Compares title and description and ignores the client's request id, so a retry sent under a new
// id is still found. Three equal tickets count as two doubles.
int FakeServiceSupport::doubleTickets() const
{
    std::set<std::pair<QString, QString>> seen;
    int doubles = 0;
    for (const auto& ticket : m_tickets)
        if (!seen.insert({ticket.title, ticket.description}).second)
            ++doubles;
    return doubles;
}

// Looks within one ticket at a time; the same words in two tickets are no double. The opening
// message takes part, so a reply that repeats the description counts.
int FakeServiceSupport::doubleReplies() const
{
    int doubles = 0;
    for (const auto& ticket : m_tickets) {
        std::set<QString> seen;
        for (const auto& message : ticket.messages)
            if (!seen.insert(message.body).second)
                ++doubles;
    }
    return doubles;
}

// Looks at the first fault planned for this kind of write and no further. A returned reply means
// the write must not be applied, and that fault is used up.
std::optional<Reply> FakeServiceSupport::before(const QString& kind)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind != kind)
            continue;
        if (it->refusal) {
            // Copied before the erase, which destroys the fault that holds it.
            Reply refusal = *it->refusal;
            m_faults.erase(it);
            return refusal;
        }
        if (auto reply = FakeServiceWriteFaults::before(it->fault)) {
            m_faults.erase(it);
            return reply;
        }
        // The fault strikes after the write, so it stays in the list for after to find and use up.
        return std::nullopt;
    }
    return std::nullopt;
}

// Called once the write is applied, so whatever it does to the reply, the change is already kept.
// It uses up the one fault that before left in place; with none planned the reply passes
// unchanged.
Reply FakeServiceSupport::after(const QString& kind, Reply reply)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind != kind)
            continue;
        const Fault fault = it->fault;
        m_faults.erase(it);
        return FakeServiceWriteFaults::after(fault, std::move(reply));
    }
    return reply;
}

// Lists leave the messages out and a single ticket brings them along.
JsonValue FakeServiceSupport::toJson(const Ticket& ticket, bool withMessages) const
{
    JsonValue json = JsonValue::emptyObject();
    json.append("documentId", JsonValue(ticket.id));
    json.append("code", JsonValue(ticket.code));
    json.append("title", JsonValue(ticket.title));
    json.append("status", JsonValue(ticket.status));
    json.append("userPriority", JsonValue(ticket.priority));
    json.append("requestType", JsonValue("technical_issue"));
    json.append("affectedModule", JsonValue("pos"));
    json.append("createdAt", JsonValue(kDate));
    json.append("updatedAt", JsonValue(kDate));
    json.append("description", JsonValue(ticket.description));
    JsonValue metadata = JsonValue::emptyObject();
    if (ticket.clientRequestID)
        metadata.append("zeltoClientRequestId", JsonValue(*ticket.clientRequestID));
    json.append("metadata", std::move(metadata));
    if (withMessages) {
        JsonValue messages = JsonValue::emptyArray();
        for (const auto& message : ticket.messages) {
            JsonValue item = JsonValue::emptyObject();
            item.append("documentId", JsonValue(message.id));
            item.append("body", JsonValue(message.body));
            item.append("senderType", JsonValue(message.senderType));
            item.append("createdAt", JsonValue(kDate));
            JsonValue files = JsonValue::emptyArray();
            for (const int64_t id : message.attachments) {
                const Upload* file = uploaded(id);
                // A file removed since the message was sent still appears, with its number as its
                // name.
                const QString name = file ? file->fileName : QString::number(id);
                QUrl address = m_service.origin();
                // Both arguments are filled in at one go, so a "%1" inside a file name is left as
                // it is. Spaces and accents are encoded when the address is written out below.
                address.setPath(QStringLiteral("/uploads/%1/%2").arg(QString::number(id), name));
                files.push(JsonValue(JsonValue::Object{{"id", QString::number(id)},
                                                       {"name", name},
                                                       {"url", address.toString(QUrl::FullyEncoded)}}));
            }
            if (!message.attachments.empty())
                item.append("attachments", std::move(files));
            messages.push(std::move(item));
        }
        json.append("messages", std::move(messages));
    }
    return json;
}

// The text is looked for in title, code and description without regard to case, so "sop-0003"
// finds SOP-0003. No text matches every ticket, and a status that no ticket has gives an empty
// list, not an error.
Reply FakeServiceSupport::list(const Request& request)
{
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    const QString status = request.queryValue(QStringLiteral("status")).value_or(QStringLiteral("all"));
    JsonValue tickets = JsonValue::emptyArray();
    for (const auto& ticket : m_tickets) {
        const bool found = q.isEmpty() || ticket.title.contains(q, Qt::CaseInsensitive)
            || ticket.code.contains(q, Qt::CaseInsensitive) || ticket.description.contains(q, Qt::CaseInsensitive);
        if (found && (status == QLatin1String("all") || ticket.status == status))
            tickets.push(toJson(ticket, false));
    }
    return Reply::json(200, JsonValue(JsonValue::Object{{"tickets", tickets}}));
}

// Each ticket falls into exactly one counter, and a status not named here counts as open. The
// recent list holds every ticket in the order they were added.
Reply FakeServiceSupport::overview(const Request&)
{
    int64_t open = 0, waiting = 0, resolved = 0;
    JsonValue recent = JsonValue::emptyArray();
    for (const auto& ticket : m_tickets) {
        if (ticket.status == QLatin1String("resolved") || ticket.status == QLatin1String("closed"))
            ++resolved;
        else if (ticket.status == QLatin1String("waiting_customer"))
            ++waiting;
        else
            ++open;
        recent.push(toJson(ticket, false));
    }
    JsonValue counters(JsonValue::Object{{"open", JsonValue(open)},
                                         {"waitingCustomer", JsonValue(waiting)},
                                         {"resolvedRecent", JsonValue(resolved)}});
    return Reply::json(200, JsonValue(JsonValue::Object{{"counters", counters}, {"recentTickets", recent}}));
}

// Title, description and priority must be in the body, as they are read without a check. The
// client's request id is stored but not compared, so sending the same request twice makes two
// tickets, which doubleTickets then reports.
Reply FakeServiceSupport::create(const Request& request)
{
    if (auto refused = before(QStringLiteral("create")))
        return *refused;
    const JsonValue body = request.json();
    Ticket& ticket = add(body.find("title")->toQString());
    ticket.description = body.find("description")->toQString();
    ticket.priority = body.find("userPriority")->toQString();
    ticket.attachments = ids(body.find("attachmentIds"));
    // What the customer wrote opens the conversation, with the files she
    // uploaded for it.
    ticket.messages.push_back({QStringLiteral("m-%1").arg(m_next++), ticket.description, QString(),
                               QStringLiteral("customer"), ticket.attachments});
    const JsonValue* metadata = body.find("metadata");
    if (metadata && metadata->find("zeltoClientRequestId"))
        ticket.clientRequestID = metadata->find("zeltoClientRequestId")->toQString();
    return after(QStringLiteral("create"),
                 Reply::json(201, JsonValue(JsonValue::Object{{"ticket", toJson(ticket, true)}})));
}

Reply FakeServiceSupport::underTicket(const Request& request)
{
    static const QRegularExpression shape(QStringLiteral("^/api/support/tickets/([A-Za-z0-9_-]+)(/message)?$"));
    const auto match = shape.match(request.path);
    if (!match.hasMatch())
        return error(404);
    const bool message = !match.captured(2).isEmpty();
    // Reads have no kind and so meet no faults. The kind follows the path for other methods, and
    // it is checked before the ticket is looked up, so a planned refusal comes ahead of a 404.
    const QString kind = request.method == "GET" ? QString() : message ? QStringLiteral("reply") : QStringLiteral("status");
    if (!kind.isEmpty())
        if (auto refused = before(kind))
            return *refused;
    Ticket* ticket = find(match.captured(1));
    if (!ticket)
        return error(404);
    if (request.method == "GET" && !message)
        return Reply::json(200, JsonValue(JsonValue::Object{{"ticket", toJson(*ticket, true)}}));
    const JsonValue body = request.json();
    if (request.method == "POST" && message) {
        const QString clientID = body.find("clientId")->toQString();
        bool seen = false;
        for (const auto& kept : ticket->messages)
            seen = seen || kept.clientID == clientID;
        // A client id already in this ticket adds no message but gets the same answer, so a reply
        // sent again after its answer was lost is kept once.
        if (!seen)
            ticket->messages.push_back({QStringLiteral("m-%1").arg(m_next++), body.find("body")->toQString(), clientID,
                                        QStringLiteral("customer"), ids(body.find("attachmentIds"))});
        return after(kind, Reply::json(200, JsonValue(JsonValue::Object{{"messageCreated", JsonValue(true)}})));
    }
    if (request.method == "PATCH" && !message) {
        ticket->status = body.find("status")->toQString();
        return after(kind, Reply::json(200, JsonValue(JsonValue::Object{{"updated", JsonValue(true)}})));
    }
    return error(405);
}

// Takes exactly one file in one part and answers 400 to any other shape. The answer is a list with
// one asset, whose id is a number, while a message's attachments give it as text.
Reply FakeServiceSupport::upload(const Request& request)
{
    if (auto refused = before(QStringLiteral("upload")))
        return *refused;
    const auto type = request.header("Content-Type").value_or(QByteArray());
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!type.startsWith(prefix))
        return error(400);
    const QByteArray boundary = type.mid(prefix.size());
    const QByteArray head = "--" + boundary + "\r\n";
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    const qsizetype headerEnd = request.body.indexOf("\r\n\r\n");
    if (!request.body.startsWith(head) || !request.body.endsWith(tail) || headerEnd < 0)
        return error(400);
    const QByteArray headers = request.body.mid(head.size(), headerEnd - head.size());
    // The disposition comes first, then the content type, and no further header; the field must be
    // named "files".
    static const QRegularExpression disposition(
        QStringLiteral("^Content-Disposition: form-data; name=\"files\"; filename=\"([^\"\\r\\n]*)\"\\r\\nContent-Type: (.+)$"));
    const auto match = disposition.match(QString::fromUtf8(headers));
    if (!match.hasMatch())
        return error(400);
    Upload upload;
    upload.id = 1000 + int64_t(m_uploads.size()) + 1;
    upload.fileName = match.captured(1);
    upload.contentType = match.captured(2).toUtf8();
    // What lies between the blank line and the closing boundary. With the blank line at 90, a body
    // of 113 bytes and a tail of 9, the file has 113 - 90 - 4 - 9 = 10 bytes; an empty file gives
    // 0.
    upload.data = request.body.mid(headerEnd + 4, request.body.size() - headerEnd - 4 - tail.size());
    m_uploads.push_back(upload);
    JsonValue asset(JsonValue::Object{{"id", JsonValue(upload.id)}, {"name", JsonValue(upload.fileName)}});
    return after(QStringLiteral("upload"), Reply::json(200, JsonValue(JsonValue::Array{asset})));
}

Reply FakeServiceSupport::remove(const Request& request)
{
    if (auto refused = before(QStringLiteral("remove")))
        return *refused;
    // Text that is not a number reads as 0, which no upload has because ids start at 1001, so it
    // ends in the 404 below.
    const int64_t id = request.path.mid(QStringLiteral("/api/support/upload/").size()).toLongLong();
    const auto removed = std::erase_if(m_uploads, [id](const Upload& upload) { return upload.id == id; });
    if (!removed)
        return error(404);
    return after(QStringLiteral("remove"), Reply::json(200, JsonValue(JsonValue::Object{{"deleted", JsonValue(true)}})));
}
