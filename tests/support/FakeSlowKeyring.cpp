/*
 * Plays a keyring of one item, whatever service and account it is asked for. The three operations
 * become calls handed to take(), which either queues them or applies them and replies on the
 * calling thread. answerHeld() later drains the queue on the thread of its own caller. One mutex
 * guards the item, the flags and the queue, and replies run with it released.
 */
#include "support/FakeSlowKeyring.h"

void FakeSlowKeyring::read(const QString&, const QString&, Reply reply)
{
    take({Kind::read, {}, std::move(reply)});
}

void FakeSlowKeyring::write(const QString&, const QString&, const QByteArray& secret, Reply reply)
{
    take({Kind::write, secret, std::move(reply)});
}

void FakeSlowKeyring::remove(const QString&, const QString&, Reply reply)
{
    take({Kind::remove, {}, std::move(reply)});
}

void FakeSlowKeyring::take(Call call)
{
    std::pair<Result, QByteArray> answer;
    {
        QMutexLocker locker(&m_mutex);
        if (call.kind == Kind::read ? m_holdReads : m_holdChanges) {
            m_held.push_back(std::move(call));
            return;
        }
        answer = apply(call);
    }
    // The mutex is not recursive, so a reply that calls the keyring again would deadlock if it ran
    // under the lock.
    call.reply(answer.first, answer.second);
}

// The caller must hold m_mutex.
std::pair<ZeltoConnectedKeyring::Result, QByteArray> FakeSlowKeyring::apply(const Call& call)
{
    switch (call.kind) {
    case Kind::read:
        return m_stored ? std::pair(Result::done, *m_stored) : std::pair(Result::notFound, QByteArray());
    case Kind::write:
        m_stored = call.secret;
        return {Result::done, {}};
    case Kind::remove: {
        const bool existed = m_stored.has_value();
        m_stored.reset();
        return {existed ? Result::done : Result::notFound, {}};
    }
    }
    return {Result::failed, {}};
}

void FakeSlowKeyring::hold(bool reads, bool changes)
{
    QMutexLocker locker(&m_mutex);
    m_holdReads = reads;
    m_holdChanges = changes;
}

int FakeSlowKeyring::held() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_held.size());
}

void FakeSlowKeyring::answerHeld()
{
    std::deque<std::pair<Reply, std::pair<Result, QByteArray>>> answers;
    {
        QMutexLocker locker(&m_mutex);
        m_holdReads = m_holdChanges = false;
        // The whole queue is applied before the first reply runs, so a held write followed by a
        // held read makes that read answer the new bytes.
        for (const Call& call : m_held)
            answers.emplace_back(call.reply, apply(call));
        m_held.clear();
    }
    for (auto& [reply, answer] : answers)
        reply(answer.first, answer.second);
}

std::optional<QByteArray> FakeSlowKeyring::stored() const
{
    QMutexLocker locker(&m_mutex);
    return m_stored;
}

void FakeSlowKeyring::setStored(const std::optional<QByteArray>& bytes)
{
    QMutexLocker locker(&m_mutex);
    m_stored = bytes;
}
