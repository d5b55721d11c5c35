#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "support/tickets/wire/ZeltoSupportPendingWrites.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

// The reply being written to one ticket, sent so that a lost answer is
// resent with the same client id rather than posted twice. The reply is
// kept on disk before it is sent; an unconfirmed one stays locked, and is
// given back when the conversation opens again, after a restart too.
class ZeltoSupportTicketReply final : public QObject {
    Q_OBJECT
public:
    // What survives the conversation while the tickets screen lives.
    struct Kept {
        QString text;
        std::vector<ZeltoSupportAttachment> attachments;
        QString replyID;
        bool uncertain = false;

        bool operator==(const Kept&) const = default;
    };
    struct State {
        Kept reply;
        bool busy = false;
        std::optional<QString> failure;
    };

    ZeltoSupportTicketReply(ZeltoSupportTicketsClient client, QString ticketID,
                            std::optional<ZeltoSupportPendingWrites> pending, std::optional<Kept> kept,
                            QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const QString& ticketID() const { return m_ticketID; }
    // A trimmed text of at most 5,000 UTF-16 units, not empty unless a file
    // goes with it.
    bool canReply() const;

    // Ignored while busy or unconfirmed.
    void setText(const QString& text);
    void setAttachments(std::vector<ZeltoSupportAttachment> attachments);
    // The conversation's other requests share the busy flag.
    bool begin();
    void end(std::optional<QString> failure);

    // True when the service confirmed the reply.
    QCoro::Task<bool> send();

Q_SIGNALS:
    void changed();

private:
    void replace(State state);

    ZeltoSupportTicketsClient m_client;
    QString m_ticketID;
    std::optional<ZeltoSupportPendingWrites> m_pending;
    State m_state;
};
