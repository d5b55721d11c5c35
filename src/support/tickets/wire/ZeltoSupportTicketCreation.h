#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "support/tickets/wire/ZeltoSupportPendingWrites.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

// The creation of one new ticket: the draft and its uploads, sent so that
// a lost answer never makes a second ticket. The draft is kept on disk
// before it is sent; a send whose outcome is unknown locks it until a
// search on the service settles it, and a restart finds it locked again.
class ZeltoSupportTicketCreation final : public QObject {
    Q_OBJECT
public:
    struct State {
        ZeltoSupportTicketDraft draft;
        std::vector<ZeltoSupportAttachment> attachments;
        // A send ended without knowing whether the ticket exists.
        bool uncertain = false;
        bool busy = false;
        std::optional<QString> failure;
        // The last search found no ticket of this draft.
        bool missing = false;
    };

    // `pending` absent keeps nothing on disk (no identity to name it).
    ZeltoSupportTicketCreation(ZeltoSupportTicketsClient client, std::optional<ZeltoSupportPendingWrites> pending,
                               QObject* parent = nullptr);

    const State& state() const { return m_state; }
    // A trimmed title of 1 to 140 UTF-16 units and a description of 1 to
    // 4,000.
    bool canSubmit() const;

    // Ignored while busy or locked.
    void edit(const ZeltoSupportTicketDraft& draft);
    void setAttachments(std::vector<ZeltoSupportAttachment> attachments);
    // The attachments editor's own requests share the busy flag.
    bool begin();
    void end(std::optional<QString> failure);
    // A sheet shown again starts without the last message and search.
    void reopen();

    QCoro::Task<> submit();
    // "Consultar en Quembino".
    QCoro::Task<> recover();
    // "Continuar con el borrador", only after a search found nothing.
    void unlock();

Q_SIGNALS:
    void changed();
    // The service confirmed this ticket, made from the draft now replaced.
    void created(const ZeltoSupportTicket& ticket);

private:
    void complete(const ZeltoSupportTicket& ticket);
    void replace(State state);

    ZeltoSupportTicketsClient m_client;
    std::optional<ZeltoSupportPendingWrites> m_pending;
    State m_state;
};
