/*
 * Occupies the global pool with tasks that block on a semaphore, then frees them and waits for
 * them to end.
 */
#include "support/BusyFillThreads.h"

#include <utility>

#include <QThreadPool>

BusyFillThreads::BusyFillThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    m_threads = pool->maxThreadCount();
    for (int thread = 0; thread < m_threads; ++thread)
        pool->start([this] {
            m_started.release();
            if (!m_release.tryAcquire(1, 20000))
                m_waitedOut = true;
        });
    m_started.acquire(m_threads);
}

BusyFillThreads::~BusyFillThreads()
{
    release();
}

bool BusyFillThreads::released()
{
    release();
    return !m_waitedOut;
}

void BusyFillThreads::release()
{
    if (m_threads == 0)
        return;
    // Zeroed as it is read, so a second call does nothing.
    m_release.release(std::exchange(m_threads, 0));
    // The tasks use this object's members, so they must end before it is destroyed.
    QThreadPool::globalInstance()->waitForDone();
}
