#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

#include "domain/ZeltoJsonRecord.h"
#include "support/tickets/wire/ZeltoSupportStatus.h"

// One support ticket as the service returns it. Dates stay the service's
// text.
struct ZeltoSupportTicket {
    struct Metadata {
        // The only link between a ticket and the draft that created it.
        std::optional<QString> zeltoClientRequestId;

        bool operator==(const Metadata&) const = default;
    };

    struct Message {
        struct Attachment {
            QString id;
            QString name;
            QString url;

            // The address the conversation may open: https with a host and
            // no credentials; nothing for anything else.
            std::optional<QUrl> safeURL() const;

            bool operator==(const Attachment&) const = default;
        };

        QString documentId;
        QString body;
        QString senderType;
        QString createdAt;
        std::optional<QString> senderName;
        std::optional<std::vector<Attachment>> attachments;

        const QString& id() const { return documentId; }
        QString sender() const;

        bool operator==(const Message&) const = default;
    };

    QString documentId;
    QString code;
    QString title;
    ZeltoSupportStatus status = ZeltoSupportStatus::open;
    ZeltoSupportPriority userPriority = ZeltoSupportPriority::medium;
    std::optional<QString> requestType;
    std::optional<QString> affectedModule;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> description;
    std::optional<Metadata> metadata;
    std::optional<std::vector<Message>> messages;
    std::optional<QString> lastReplyPreview;

    const QString& id() const { return documentId; }
    std::optional<QString> moduleTitle() const;
    std::optional<QString> requestTitle() const;

    bool operator==(const ZeltoSupportTicket&) const = default;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Metadata& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Message& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicket::Message::Attachment& value);

// The counters and the latest tickets of the account.
struct ZeltoSupportOverview {
    struct Counters {
        int64_t open = 0;
        int64_t waitingCustomer = 0;
        int64_t resolvedRecent = 0;

        bool operator==(const Counters&) const = default;
    };

    Counters counters;
    std::vector<ZeltoSupportTicket> recentTickets;

    bool operator==(const ZeltoSupportOverview&) const = default;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportOverview& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportOverview::Counters& value);

// A file uploaded from this computer, not yet sent with a ticket or reply.
struct ZeltoSupportAttachment {
    // The service's upload id, 1 to 2^53 - 1.
    int64_t id = 0;
    // The file's own name as it was on disk.
    QString name;

    bool operator==(const ZeltoSupportAttachment&) const = default;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportAttachment& value);
