/*
 * Checks that values handed to ZeltoDeferredRelease are destroyed on another thread in the order
 * they were handed over, and that settle returns only after the last one. Each numbered value
 * reports its own destruction to a record guarded by a mutex, which the test then reads.
 */
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ZeltoDeferredRelease.h"

namespace {

// Notes, when destroyed, its number and the thread that destroyed it.
struct Released {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
};

class Noted {
public:
    Noted(Released& into, int number) : m_into(&into), m_number(number) {}
    // Empties the source, so a moved-from object reports nothing and each number is noted once,
    // however often it is moved.
    Noted(Noted&& other) noexcept : m_into(std::exchange(other.m_into, nullptr)), m_number(other.m_number) {}
    Noted(const Noted&) = delete;
    ~Noted()
    {
        if (!m_into)
            return;
        const std::lock_guard lock(m_into->mutex);
        m_into->order.push_back(m_number);
        m_into->threads.push_back(std::this_thread::get_id());
    }

private:
    Released* m_into;
    int m_number;
};

TEST(ZeltoDeferredRelease, ValuesAreDestroyedOffTheCallersThreadInTheOrderHandedAndSettleWaitsForThem)
{
    Released released;
    for (int number = 0; number < 50; ++number)
        ZeltoDeferredRelease::release(Noted(released, number));
    // Must come before released goes out of scope, because the values write into it when
    // destroyed.
    ZeltoDeferredRelease::settle();

    const std::lock_guard lock(released.mutex);
    ASSERT_EQ(released.order.size(), 50u);
    for (int number = 0; number < 50; ++number) {
        EXPECT_EQ(released.order[size_t(number)], number);
        EXPECT_NE(released.threads[size_t(number)], std::this_thread::get_id());
    }
}

}  // namespace
