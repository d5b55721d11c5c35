/*
 * Drives the approvals inbox: it reads a list, repeats the read quietly while something shown is
 * pending, and carries out decisions and cancellations. State changes pass through update(), which
 * signals only real differences. Each restart() raises a generation number, and a running loop
 * ends once it finds its own number outdated. The coroutines hold the model through a QPointer and
 * test it again after waiting, because they can outlive it.
 */
#include "connected/orders/ZeltoConnectedServeDiscountInboxModel.h"

#include <algorithm>
#include <utility>

#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoClock.h"

using ServeDiscountInboxModel = ZeltoConnectedServeDiscountInboxModel;
using Approval = ZeltoConnectedServeDiscountApproval;

// The prefix keeps the two actions on one approval apart, as in "decision-A1" and "cancel-A1".
QString ServeDiscountInboxModel::Action::identity() const
{
    return (kind == Kind::decision ? QStringLiteral("decision-") : QStringLiteral("cancel-")) + approval.documentId;
}

ServeDiscountInboxModel::ZeltoConnectedServeDiscountInboxModel(std::shared_ptr<Client> client, const ZeltoConnectedRegisterEvents* events,
                                             ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_events(events), m_clock(clock)
{
    // The current revision counts as seen, so only later changes cause a reload. Without an event
    // source the model relies on its own reloads.
    if (m_events) {
        m_seenApprovalRevision = m_events->state().approvalRevision;
        connect(m_events.data(), &ZeltoConnectedRegisterEvents::changed, this, &ServeDiscountInboxModel::followEvents);
    }
}

ServeDiscountInboxModel::~ZeltoConnectedServeDiscountInboxModel() = default;

// The change works on a copy that replaces the state afterwards, so listeners see it complete. A
// nested update() inside the change would be overwritten.
template <typename Change>
void ServeDiscountInboxModel::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

std::vector<Approval> ServeDiscountInboxModel::approvals() const
{
    // After a switch of scope the inbox still holds the other list; nothing is shown until the
    // matching one arrives.
    if (!m_state.inbox || m_state.inbox->meta.scope != m_state.scope)
        return {};
    return m_state.inbox->data;
}

// Surrounding blanks do not count: " ok " has length 2 and is refused.
bool ServeDiscountInboxModel::validComment() const
{
    const qsizetype length = m_state.comment.trimmed().size();
    return length >= 3 && length <= 500;
}

// Follows the conditions of the client's decide(), so that an action it would forbid is not
// offered.
bool ServeDiscountInboxModel::offersReview(const Approval& approval) const
{
    return approval.effectiveStatus(m_clock.now()) == Approval::Status::pending && m_state.scope == List::pending
        && m_state.canApprove && !m_client->isRequester(approval);
}

// The requester need not be tested: the client refuses a "mine" list containing anyone else's
// approval.
bool ServeDiscountInboxModel::offersCancel(const Approval& approval) const
{
    return approval.effectiveStatus(m_clock.now()) == Approval::Status::pending && m_state.scope == List::mine;
}

void ServeDiscountInboxModel::start()
{
    // Lets the next load, and only that one, choose the list to open on.
    m_opening = true;
    restart();
}

// The raised generation retires the loop already running, so no two keep reloading side by side.
void ServeDiscountInboxModel::restart()
{
    run(QPointer<ServeDiscountInboxModel>(this), query(), ++m_generation);
}

void ServeDiscountInboxModel::setScope(List scope)
{
    // The scope stays put during a write, and the pending list is open only to those who can
    // approve.
    if (m_state.writing || scope == m_state.scope || (scope == List::pending && !m_state.canApprove))
        return;
    update([&](State& state) { state.scope = scope; });
    restart();
}

void ServeDiscountInboxModel::reload()
{
    update([](State& state) { ++state.reload; });
    restart();
}

void ServeDiscountInboxModel::review(const Approval& approval)
{
    if (m_state.writing || !offersReview(approval))
        return;
    update([&](State& state) {
        // Cleared so that a reason typed for one approval is not sent with another.
        state.comment.clear();
        state.action = Action{Action::Kind::decision, approval};
    });
}

void ServeDiscountInboxModel::askCancel(const Approval& approval)
{
    if (m_state.writing || !offersCancel(approval))
        return;
    update([&](State& state) { state.action = Action{Action::Kind::cancel, approval}; });
}

void ServeDiscountInboxModel::dismissAction()
{
    // During a write the action belongs to perform(), which clears it at the end.
    if (m_state.writing)
        return;
    update([](State& state) { state.action.reset(); });
}

void ServeDiscountInboxModel::setComment(const QString& comment)
{
    update([&](State& state) { state.comment = comment; });
}

void ServeDiscountInboxModel::decide(Decision decision)
{
    if (!m_state.inbox || !m_state.action || m_state.action->kind != Action::Kind::decision || !validComment())
        return;
    // The list and the reason as they are now: the client judges the
    // decision against the list it was offered from.
    const Client::Inbox inbox = *m_state.inbox;
    const QString comment = m_state.comment;
    const Approval approval = m_state.action->approval;
    // The copied pointer keeps the client alive for the write even if the model is destroyed
    // meanwhile.
    std::shared_ptr<Client> client = m_client;
    perform(QPointer<ServeDiscountInboxModel>(this), [client, approval, inbox, decision, comment]() {
        return client->decide(approval, inbox, decision, comment);
    });
}

void ServeDiscountInboxModel::confirmCancel()
{
    if (!m_state.action || m_state.action->kind != Action::Kind::cancel)
        return;
    const Approval approval = m_state.action->approval;
    std::shared_ptr<Client> client = m_client;
    perform(QPointer<ServeDiscountInboxModel>(this), [client, approval]() { return client->cancel(approval); });
}

// Runs one write at a time; a second one started meanwhile is dropped. Failures are caught and
// kept as text for the state.
QCoro::Task<> ServeDiscountInboxModel::perform(QPointer<ServeDiscountInboxModel> self, std::function<QCoro::Task<>()> work)
{
    if (!self || self->m_state.writing)
        co_return;
    self->update([](State& state) {
        state.writing = true;
        state.writeError.reset();
    });
    std::optional<QString> failure;
    try {
        auto writing = work();
        co_await writing;
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
    }
    // The write finishes even when the sheet went away; there is nothing
    // left to show it on then.
    if (!self)
        co_return;
    self->update([&](State& state) {
        state.writing = false;
        if (failure)
            state.writeError = failure;
        // The action closes after a failure too, leaving the error as what remains to show.
        state.action.reset();
        ++state.reload;
    });
    // The list is read again even after a failure, because a write can fail on its reply after the
    // service has already acted.
    self->restart();
}

// Returns true when the result, or its error, was stored and the caller may go on; false when the
// model is gone, a newer generation took over or a restart was made. A failed read keeps the
// previous list.
QCoro::Task<bool> ServeDiscountInboxModel::load(QPointer<ServeDiscountInboxModel> self, Query query, int64_t generation, bool quiet)
{
    if (!quiet)
        self->update([](State& state) { state.loading = true; });
    self->update([](State& state) { state.readError.reset(); });
    std::shared_ptr<Client> client = self->m_client;
    // The flag is cleared whatever the scope, so later loads never move the operator to another
    // list.
    const bool opening = std::exchange(self->m_opening, false) && query.scope == List::mine;
    std::optional<Client::Inbox> read;
    std::optional<QString> failure;
    try {
        auto reading = client->inbox(query.scope);
        read = co_await reading;
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
    }
    // A supervisor opening the inbox comes to decide: it opens on "Por
    // autorizar" when a request of another operator waits there. Without
    // that list it opens on their own requests, as anyone's.
    bool waiting = false;
    if (opening && read && read->meta.canApprove && self && self->m_generation == generation) {
        try {
            auto pending = client->inbox(List::pending);
            Client::Inbox decidable = co_await pending;
            if (!self)
                co_return false;
            const QDateTime now = self->m_clock.now();
            waiting = std::any_of(decidable.data.begin(), decidable.data.end(), [&](const Approval& approval) {
                // One's own pending requests do not count, as the client forbids deciding them.
                return approval.effectiveStatus(now) == Approval::Status::pending && !client->isRequester(approval);
            });
            if (waiting)
                read = std::move(decidable);
        } catch (const std::exception&) {
        }
    }
    // Drops a late answer: if the scope changed while generation 4 was reading, generation 5 owns
    // the state now.
    if (!self || self->m_generation != generation)
        co_return false;
    bool fellBack = false;
    // Scope and list change in one update, so listeners never see one without the other.
    self->update([&](State& state) {
        if (waiting)
            state.scope = List::pending;
        if (read) {
            state.canApprove = read->meta.canApprove;
            state.inbox = std::move(read);
            // The right to approve was withdrawn while the pending list was shown: go back to the
            // own requests and read those instead.
            fellBack = state.scope == List::pending && !state.canApprove;
            if (fellBack)
                state.scope = List::mine;
        } else {
            state.readError = failure;
        }
        state.loading = false;
    });
    if (fellBack) {
        self->restart();
        co_return false;
    }
    co_return true;
}

// Loads once visibly, then repeats quietly until no pending approval is shown; the next restart()
// begins a new loop.
QCoro::Task<> ServeDiscountInboxModel::run(QPointer<ServeDiscountInboxModel> self, Query query, int64_t generation)
{
    if (!self)
        co_return;
    auto loading = load(self, query, generation, false);
    if (!co_await loading)
        co_return;
    for (;;) {
        // Expiry counts here: a request that ran out while on screen no longer keeps the loop
        // going.
        const QDateTime now = self->m_clock.now();
        const std::vector<Approval> shown = self->approvals();
        if (std::none_of(shown.begin(), shown.end(),
                         [&](const Approval& approval) { return approval.effectiveStatus(now) == Approval::Status::pending; }))
            co_return;
        ZeltoClock& clock = self->m_clock;
        auto sleeping = clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kQuietReload));
        co_await sleeping;
        // Both may have changed during the sleep; the pointer is tested first because the
        // generation is read through it.
        if (!self || self->m_generation != generation)
            co_return;
        // An open action sheet or a running write is never disturbed.
        if (self->m_state.action || self->m_state.writing)
            continue;
        // The list shown: the one the inbox opened on, when it moved there.
        auto quiet = load(self, self->query(), generation, true);
        if (!co_await quiet)
            co_return;
    }
}

void ServeDiscountInboxModel::followEvents()
{
    if (!m_events)
        return;
    const int64_t revision = m_events->state().approvalRevision;
    // The signal also comes for other changes of the register's state; only a new approval
    // revision matters here.
    if (revision == m_seenApprovalRevision)
        return;
    m_seenApprovalRevision = revision;
    // A running write reloads when it ends.
    if (!m_state.writing)
        reload();
}
