/*
 * Drives one new ticket from draft to confirmed ticket, replacing the whole State and emitting
 * changed() at every step. submit() writes the draft to disk, sends it, and ends in one of three
 * ways: complete() on success, an editable draft on a definite refusal, or a locked one when the
 * outcome is unknown. A locked draft leaves that state through recover(), which either finds the
 * ticket or sets missing, and missing is what allows unlock(). The busy flag keeps these
 * operations from overlapping.
 */
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"

#include <QPointer>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/tickets/wire/ZeltoSupportWriteState.h"


ZeltoSupportTicketCreation::ZeltoSupportTicketCreation(ZeltoSupportTicketsClient client,
                                                       std::optional<ZeltoSupportPendingWrites> pending, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_pending(std::move(pending))
{
    if (!m_pending)
        return;
    try {
        if (auto kept = m_pending->creation()) {
            // Sent once, never settled: only a search may unlock it.
            m_state.draft = kept->draft;
            m_state.attachments = kept->attachments;
            m_state.uncertain = true;
        }
    } catch (const ZeltoError& error) {
        // An unreadable file may hide a send that was never settled, so this case locks too, with
        // a fresh draft in place of the kept one.
        m_state.uncertain = true;
        m_state.failure = error.description();
    }
}

// Same limits as ZeltoSupportTicketDraft::payload(), which throws when they are broken. Lengths
// count UTF-16 units, so an emoji outside the basic plane takes two of the 140.
bool ZeltoSupportTicketCreation::canSubmit() const
{
    const auto title = m_state.draft.title.trimmed().size();
    const auto description = m_state.draft.description.trimmed().size();
    return title >= 1 && title <= 140 && description >= 1 && description <= 4000;
}

void ZeltoSupportTicketCreation::replace(State state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void ZeltoSupportTicketCreation::edit(const ZeltoSupportTicketDraft& draft)
{
    if (m_state.busy || m_state.uncertain)
        return;
    State next = m_state;
    // The identity stays the draft's, whatever the form sends.
    const QString clientID = next.draft.clientID;
    next.draft = draft;
    next.draft.clientID = clientID;
    replace(std::move(next));
}

void ZeltoSupportTicketCreation::setAttachments(std::vector<ZeltoSupportAttachment> attachments)
{
    if (m_state.uncertain)
        return;
    State next = m_state;
    next.attachments = std::move(attachments);
    replace(std::move(next));
}

// Returns true only when it took the busy flag; the caller must then call end(), or submit(),
// recover() and edit() stay blocked.
bool ZeltoSupportTicketCreation::begin()
{
    if (m_state.busy || m_state.uncertain)
        return false;
    State next = m_state;
    next.busy = true;
    next.failure.reset();
    replace(std::move(next));
    return true;
}

void ZeltoSupportTicketCreation::end(std::optional<QString> failure)
{
    State next = m_state;
    next.busy = false;
    next.failure = std::move(failure);
    replace(std::move(next));
}

// Leaves uncertain as it is, so a locked draft stays locked. Clearing missing means unlock() needs
// a new search first.
void ZeltoSupportTicketCreation::reopen()
{
    if (m_state.busy)
        return;
    State next = m_state;
    next.failure.reset();
    next.missing = false;
    replace(std::move(next));
}

void ZeltoSupportTicketCreation::complete(const ZeltoSupportTicket& ticket)
{
    if (m_pending) {
        try {
            m_pending->dropCreation();
        } catch (const ZeltoError&) {
            // The kept draft is found again at the next start and settled by
            // its search, which finds this ticket: nothing is sent twice.
        }
    }
    // A default State brings a new draft with a new client id, so the next ticket cannot be
    // mistaken for this one. Listeners of created() already see the empty form.
    State next;
    replace(std::move(next));
    Q_EMIT created(ticket);
}

QCoro::Task<> ZeltoSupportTicketCreation::submit()
{
    if (m_state.busy || m_state.uncertain || !canSubmit())
        co_return;
    // Copies, so that the file and the request carry the same values even if m_state changes
    // during the wait.
    const ZeltoSupportTicketDraft draft = m_state.draft;
    const auto attachments = m_state.attachments;
    if (m_pending) {
        try {
            // This must succeed before anything is sent. When it fails, nothing has left the
            // computer, so the draft stays editable and only the failure is shown.
            m_pending->keepCreation({draft, attachments});
        } catch (const ZeltoError& error) {
            State next = m_state;
            next.failure = error.description();
            replace(std::move(next));
            co_return;
        }
    }
    State working = m_state;
    working.busy = true;
    working.failure.reset();
    replace(std::move(working));
    // The screen that owns this creation may be gone when the answer comes;
    // the kept draft then settles it at the next opening.
    const QPointer<ZeltoSupportTicketCreation> self(this);
    // The coroutine holds its own client, since m_client disappears with this object if the screen
    // closes during the wait.
    const ZeltoSupportTicketsClient client = m_client;
    std::exception_ptr failure;
    try {
        const ZeltoSupportTicket ticket = co_await client.create(draft, attachments);
        if (self)
            complete(ticket);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Only a certain refusal removes the kept draft and leaves the form open. After a lost
    // connection, for instance, an outcome that is not definite keeps the file and sets uncertain.
    const bool definite = ZeltoSupportWriteState::definiteRejection(failure);
    if (definite && m_pending) {
        try {
            m_pending->dropCreation();
        } catch (const ZeltoError&) {
        }
    }
    State next = m_state;
    next.busy = false;
    next.uncertain = !definite;
    next.failure = ZeltoSupportWriteState::description(failure);
    replace(std::move(next));
}

QCoro::Task<> ZeltoSupportTicketCreation::recover()
{
    // Does not require uncertain, only that nothing else is running. The lock itself is left
    // untouched until a result arrives.
    if (m_state.busy)
        co_return;
    State working = m_state;
    working.busy = true;
    working.failure.reset();
    working.missing = false;
    replace(std::move(working));
    const QPointer<ZeltoSupportTicketCreation> self(this);
    const ZeltoSupportTicketsClient client = m_client;
    std::exception_ptr failure;
    std::optional<ZeltoSupportTicket> found;
    try {
        found = co_await client.findCreation(m_state.draft);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (found) {
        complete(*found);
        co_return;
    }
    State next = m_state;
    next.busy = false;
    // A failed search proves nothing, so missing stays false and unlock() remains closed; the user
    // can only search again.
    if (failure) {
        next.failure = ZeltoSupportWriteState::description(failure);
    } else {
        next.missing = true;
        next.failure = QStringLiteral(
            "No aparece un ticket confirmado con este envío. Revisa Mis tickets si el servicio se está actualizando.");
    }
    replace(std::move(next));
}

void ZeltoSupportTicketCreation::unlock()
{
    if (m_state.busy || !m_state.missing)
        return;
    // The search proved the ticket absent; the draft keeps its client id, so
    // a creation that still lands later is found again by the next search.
    if (m_pending) {
        try {
            m_pending->dropCreation();
        } catch (const ZeltoError&) {
        }
    }
    State next = m_state;
    next.uncertain = false;
    next.missing = false;
    next.failure.reset();
    replace(std::move(next));
}
