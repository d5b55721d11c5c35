/*
 * Reads the service's support answers from JSON into structs and derives the few texts and links
 * the screens show from them. Each readJson() overload pairs JSON keys with fields, and the nested
 * structs have overloads of their own, from the overview down to a message's attachments. Request
 * type and module stay as text on the ticket and are matched to the draft's enums only when a
 * title is asked for.
 */
#include "support/tickets/wire/ZeltoSupportTicket.h"

#include "support/tickets/wire/ZeltoSupportTicketDraft.h"

std::optional<QUrl> ZeltoSupportTicket::Message::Attachment::safeURL() const
{
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it into
    // something the service did not send.
    const QUrl parsed(url, QUrl::StrictMode);
    // All conditions must hold together: a plain http address, one without a host, or one with a
    // "user@" part before the host gives nullopt.
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || parsed.host().isEmpty() || !parsed.userName().isEmpty() || !parsed.password().isEmpty())
        return std::nullopt;
    return parsed;
}

QString ZeltoSupportTicket::Message::sender() const
{
    // A name that is present wins, whatever the sender type.
    if (senderName)
        return *senderName;
    // Any type other than exactly "customer" is shown as support, including types this program
    // does not know.
    return senderType == QLatin1String("customer") ? QStringLiteral("Cliente") : QStringLiteral("Soporte de Quembino");
}

std::optional<QString> ZeltoSupportTicket::moduleTitle() const
{
    if (!affectedModule)
        return std::nullopt;
    // The service may name a module the draft's enum lacks; the caller then gets no title, while
    // affectedModule keeps the raw text.
    const auto module = fromRaw<ZeltoSupportTicketDraft::Module>(affectedModule->toStdString());
    if (!module)
        return std::nullopt;
    // The leading :: is needed because the member field title would otherwise hide the free
    // function.
    return ::title(*module);
}

std::optional<QString> ZeltoSupportTicket::requestTitle() const
{
    if (!requestType)
        return std::nullopt;
    // Works as in moduleTitle(): an absent or unknown type both end as nullopt, so callers cannot
    // tell them apart from the result.
    const auto type = fromRaw<ZeltoSupportTicketDraft::RequestType>(requestType->toStdString());
    if (!type)
        return std::nullopt;
    return ::title(*type);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"documentId", value.documentId},
                           {"code", value.code},
                           {"title", value.title},
                           {"status", value.status},
                           {"userPriority", value.userPriority},
                           {"requestType", value.requestType},
                           {"affectedModule", value.affectedModule},
                           {"createdAt", value.createdAt},
                           {"updatedAt", value.updatedAt},
                           {"description", value.description},
                           {"metadata", value.metadata},
                           {"messages", value.messages},
                           {"lastReplyPreview", value.lastReplyPreview}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Metadata& value)
{
    // This id is the one ZeltoSupportTicketDraft::payload() writes under the same metadata key, so
    // the two spellings must stay equal.
    ZeltoJsonRead::object(json, path, {{"zeltoClientRequestId", value.zeltoClientRequestId}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Message& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"documentId", value.documentId},
                           {"body", value.body},
                           {"senderType", value.senderType},
                           {"createdAt", value.createdAt},
                           {"senderName", value.senderName},
                           {"attachments", value.attachments}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Message::Attachment& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"name", value.name}, {"url", value.url}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportOverview& value)
{
    ZeltoJsonRead::object(json, path, {{"counters", value.counters}, {"recentTickets", value.recentTickets}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportOverview::Counters& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"open", value.open},
                           {"waitingCustomer", value.waitingCustomer},
                           {"resolvedRecent", value.resolvedRecent}});
}

// The id here is a number, unlike the text id of a message's attachment, because payload() sends
// upload ids as an array of integers.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportAttachment& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"name", value.name}});
}
