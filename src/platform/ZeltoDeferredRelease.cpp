/*
 * Destroys values on one detached thread in the order they were handed over. hand() queues and
 * counts a value, run() frees it and counts it released, and settle() waits on those counts; one
 * mutex guards the queue and both counts.
 */
#include "platform/ZeltoDeferredRelease.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable handed;
    std::condition_variable released;
    std::deque<ZeltoDeferredRelease::Owned> queue;
    uint64_t handedCount = 0;
    uint64_t releasedCount = 0;

    Worker()
    {
        // Detached, and the worker never destroyed: at exit the process may
        // still be freeing a value, which nothing waits for.
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return !queue.empty(); });
            ZeltoDeferredRelease::Owned value = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            // Freed with the mutex released, so a long destruction does not block hand(). It is
            // counted only afterwards, so settle() cannot return while the value is still being
            // destroyed.
            value.reset();
            lock.lock();
            ++releasedCount;
            released.notify_all();
        }
    }
};

Worker& worker()
{
    static Worker* const instance = new Worker;
    return *instance;
}

}  // namespace

namespace ZeltoDeferredRelease {

void hand(Owned value)
{
    Worker& to = worker();
    {
        const std::lock_guard lock(to.mutex);
        to.queue.push_back(std::move(value));
        ++to.handedCount;
    }
    to.handed.notify_one();
}

void settle()
{
    Worker& of = worker();
    std::unique_lock lock(of.mutex);
    // Fixed on entry, so later values do not prolong the wait: with 5 handed and 3 released it
    // waits for two more, even if a sixth arrives.
    const uint64_t target = of.handedCount;
    of.released.wait(lock, [&] { return of.releasedCount >= target; });
}

}  // namespace ZeltoDeferredRelease
