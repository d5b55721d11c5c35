#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "support/tickets/wire/ZeltoSupportTicket.h"
#include "support/tickets/wire/ZeltoSupportTicketDraft.h"

// The support writes of one user, company and branch whose answer has not
// been settled: the new ticket and the replies that were about to be sent.
// Each is written to disk before its request leaves, so that a quit or a
// crash after sending keeps its client id: the same draft is then looked up
// or the same reply resent, never made a second time. One file per
// identity, replaced atomically; a write leaves it when the service
// confirmed it or certainly refused it.
class ZeltoSupportPendingWrites {
public:
    struct Creation {
        ZeltoSupportTicketDraft draft;
        std::vector<ZeltoSupportAttachment> attachments;

        bool operator==(const Creation&) const = default;
    };
    struct Reply {
        QString ticketID;
        QString text;
        std::vector<ZeltoSupportAttachment> attachments;
        QString replyID;

        bool operator==(const Reply&) const = default;
    };

    // The file of this identity in `folder`.
    ZeltoSupportPendingWrites(const QString& folder, const QString& userID, const QString& companyID,
                              const QString& branchID);
    // The same in the program's "Conectado/Soporte" data folder.
    static ZeltoSupportPendingWrites forIdentity(const QString& userID, const QString& companyID, const QString& branchID);

    // Throw ZeltoError::storage when the file cannot be read or written.
    std::optional<Creation> creation() const;
    void keepCreation(const Creation& creation);
    void dropCreation();
    std::optional<Reply> reply(const QString& ticketID) const;
    void keepReply(const Reply& reply);
    void dropReply(const QString& ticketID);

    const QString& path() const { return m_path; }

private:
    struct Kept {
        std::optional<Creation> creation;
        std::vector<Reply> replies;
    };
    Kept load() const;
    void store(const Kept& kept);

    QString m_path;
};
