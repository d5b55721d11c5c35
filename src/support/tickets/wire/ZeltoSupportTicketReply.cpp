/*
 * Holds the reply being written to one ticket and carries it through sending. Each change builds a
 * whole new State and hands it to replace(), which emits changed(). send() stores the reply, posts
 * it, then either starts an empty reply under a new id or sorts the failure into rejected and
 * uncertain. An uncertain reply keeps its text and id, so that sending it again repeats the same
 * request.
 */
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

#include <QPointer>
#include <QUuid>

#include "domain/ZeltoError.h"
#include "support/tickets/wire/ZeltoSupportWriteState.h"

namespace {

QString newReplyID()
{
    // Without braces the id has the bare 8-4-4-4-12 form that replyBody() demands.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}


}  // namespace

ZeltoSupportTicketReply::ZeltoSupportTicketReply(ZeltoSupportTicketsClient client, QString ticketID,
                                                 std::optional<ZeltoSupportPendingWrites> pending,
                                                 std::optional<Kept> kept, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_ticketID(std::move(ticketID)), m_pending(std::move(pending))
{
    m_state.reply = kept.value_or(Kept{QString(), {}, newReplyID(), false});
    if (!m_pending)
        return;
    try {
        // A stored record wins over the kept copy and starts out locked, because its earlier send
        // was never confirmed here.
        if (auto stored = m_pending->reply(m_ticketID))
            m_state.reply = {stored->text, stored->attachments, stored->replyID, true};
    } catch (const ZeltoError& error) {
        // If the store cannot be read, an unconfirmed reply may still exist, so the text is locked
        // here too.
        m_state.reply.uncertain = true;
        m_state.failure = error.description();
    }
}

bool ZeltoSupportTicketReply::canReply() const
{
    // Measured after trimming, as replyBody() does, so both apply the same length limit.
    const QString trimmed = m_state.reply.text.trimmed();
    if (trimmed.size() > ZeltoSupportTicketsClient::kLargestReply)
        return false;
    return !trimmed.isEmpty() || !m_state.reply.attachments.empty();
}

void ZeltoSupportTicketReply::replace(State state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void ZeltoSupportTicketReply::setText(const QString& text)
{
    if (m_state.busy || m_state.reply.uncertain || m_state.reply.text == text)
        return;
    State next = m_state;
    next.reply.text = text;
    replace(std::move(next));
}

void ZeltoSupportTicketReply::setAttachments(std::vector<ZeltoSupportAttachment> attachments)
{
    if (m_state.reply.uncertain)
        return;
    State next = m_state;
    next.reply.attachments = std::move(attachments);
    replace(std::move(next));
}

bool ZeltoSupportTicketReply::begin()
{
    if (m_state.busy)
        return false;
    State next = m_state;
    next.busy = true;
    replace(std::move(next));
    return true;
}

void ZeltoSupportTicketReply::end(std::optional<QString> failure)
{
    State next = m_state;
    next.busy = false;
    // Another request that succeeds does not clear the message of an uncertain reply, which still
    // waits to be resent.
    if (failure || !next.reply.uncertain)
        next.failure = std::move(failure);
    replace(std::move(next));
}

QCoro::Task<bool> ZeltoSupportTicketReply::send()
{
    // An uncertain reply may pass: sending it again under its old id is how it gets confirmed.
    if (m_state.busy || !canReply())
        co_return false;
    const Kept sending = m_state.reply;
    // Stored before posting, so that a crash in between still leaves the id to resend with. If
    // storing fails, nothing is sent.
    if (m_pending) {
        try {
            m_pending->keepReply({m_ticketID, sending.text, sending.attachments, sending.replyID});
        } catch (const ZeltoError& error) {
            State next = m_state;
            next.failure = error.description();
            replace(std::move(next));
            co_return false;
        }
    }
    State working = m_state;
    working.busy = true;
    replace(std::move(working));
    // The conversation may be closed when the answer comes; the kept reply
    // is then given back when the ticket opens again.
    const QPointer<ZeltoSupportTicketReply> self(this);
    // Local copies, because this object and its members may be gone before the request ends.
    const ZeltoSupportTicketsClient client = m_client;
    const QString ticketID = m_ticketID;
    std::exception_ptr failure;
    try {
        co_await client.reply(sending.text, sending.attachments, sending.replyID, ticketID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    State next = m_state;
    if (!failure) {
        if (m_pending) {
            try {
                m_pending->dropReply(m_ticketID);
            } catch (const ZeltoError&) {
                // Kept, it is resent with its id after a restart: the service
                // takes that id once.
            }
        }
        next.reply = {QString(), {}, newReplyID(), false};
        next.failure.reset();
        // busy stays set: the conversation reads the ticket again first.
        replace(std::move(next));
        co_return true;
    }
    const bool definite = ZeltoSupportWriteState::definiteRejection(failure);
    // Once uncertain, a reply stays so even if the resend is rejected, since the first attempt may
    // have been taken. A 503 followed by a 404 therefore keeps both the lock and the stored
    // record.
    next.reply.uncertain = next.reply.uncertain || !definite;
    if (!next.reply.uncertain && m_pending) {
        try {
            m_pending->dropReply(m_ticketID);
        } catch (const ZeltoError&) {
        }
    }
    next.busy = false;
    next.failure = ZeltoSupportWriteState::description(failure);
    replace(std::move(next));
    co_return false;
}
