/*
 * Keeps secrets in a map behind a mutex and answers through the reply before the call returns.
 * Each method touches the map in an inner scope and replies after the lock is gone, so a reply may
 * call the keyring again without a deadlock.
 */
#include "support/MemoryKeyring.h"

void MemoryKeyring::read(const QString& service, const QString& account, Reply reply)
{
    std::optional<QByteArray> found;
    {
        const QMutexLocker locker(&m_mutex);
        const auto secret = m_secrets.find({service, account});
        if (secret != m_secrets.end())
            found = secret->second;
    }
    if (found)
        reply(Result::done, *found);
    else
        reply(Result::notFound, {});
}

void MemoryKeyring::write(const QString& service, const QString& account, const QByteArray& secret, Reply reply)
{
    {
        const QMutexLocker locker(&m_mutex);
        m_secrets[{service, account}] = secret;
    }
    reply(Result::done, {});
}

void MemoryKeyring::remove(const QString& service, const QString& account, Reply reply)
{
    bool existed = false;
    {
        const QMutexLocker locker(&m_mutex);
        // The count erased is 1 or 0, which tells done from notFound.
        existed = m_secrets.erase({service, account}) > 0;
    }
    reply(existed ? Result::done : Result::notFound, {});
}
