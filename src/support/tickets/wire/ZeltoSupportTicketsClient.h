#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "support/tickets/wire/ZeltoSupportTicket.h"
#include "support/tickets/wire/ZeltoSupportTicketDraft.h"
#include "support/tickets/wire/ZeltoSupportTicketsRequest.h"

// The only way the support screens reach the service's tickets. Every
// reply is checked before it is handed on; nothing is retried and nothing
// is kept between calls, so the client may be copied freely.
class ZeltoSupportTicketsClient {
public:
    // Sends one request exactly once and gives back the reply, whatever its
    // status; the workspaces bind it to the account's support request.
    using Transport = std::function<QCoro::Task<ZeltoConnectedResponse>(ZeltoSupportTicketsRequest, ZeltoCancelToken)>;

    static constexpr qsizetype kLargestFile = 8'388'608;
    static constexpr qsizetype kLargestReply = 5000;

    explicit ZeltoSupportTicketsClient(Transport transport) : m_transport(std::move(transport)) {}

    QCoro::Task<ZeltoSupportOverview> overview(ZeltoCancelToken cancel = {}) const;
    // In the service's order, one unpaged reply.
    QCoro::Task<std::vector<ZeltoSupportTicket>> tickets(QString query, std::optional<ZeltoSupportStatus> status,
                                                         ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoSupportTicket> ticket(QString id, ZeltoCancelToken cancel = {}) const;
    // The ticket, once the service echoed the draft's client id.
    QCoro::Task<ZeltoSupportTicket> create(ZeltoSupportTicketDraft draft, std::vector<ZeltoSupportAttachment> attachments) const;
    // The ticket this draft created, found by its client id among the
    // tickets of exactly its title; nothing when none carries it.
    QCoro::Task<std::optional<ZeltoSupportTicket>> findCreation(ZeltoSupportTicketDraft draft) const;
    // Uploads one local file of 1 byte to 8 MB.
    QCoro::Task<ZeltoSupportAttachment> attach(QUrl file) const;
    QCoro::Task<> remove(ZeltoSupportAttachment attachment) const;
    QCoro::Task<> reply(QString text, std::vector<ZeltoSupportAttachment> attachments, QString clientID,
                        QString ticketID) const;
    // Open, resolved or closed only.
    QCoro::Task<> setStatus(ZeltoSupportStatus status, QString ticketID) const;

    // The body and content type of one file's upload, as attach() sends it.
    struct Upload {
        QByteArray body;
        QString contentType;
    };
    static Upload upload(const QByteArray& data, const QString& fileName, const QString& boundary);
    // The file name as the form carries it: letters, marks, digits, space,
    // ".", "_" and "-", at most 140 of them, else "adjunto".
    static QString formFileName(const QString& name);
    // The reply body; throws ZeltoError for an empty or overlong text
    // without attachments, or a client id that is no UUID.
    static QByteArray replyBody(const QString& text, const std::vector<ZeltoSupportAttachment>& attachments,
                                const QString& clientID);

private:
    QCoro::Task<QByteArray> fetch(ZeltoSupportTicketsRequest request, ZeltoCancelToken cancel = {}) const;

    Transport m_transport;
};
