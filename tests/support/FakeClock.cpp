#include "support/FakeClock.h"

#include <algorithm>

#include <coroutine>

struct FakeClock::Sleeper {
    std::chrono::nanoseconds deadline{};
    bool fired = false;
    std::coroutine_handle<> handle;
};

namespace {

// Resumed directly from advance(), so a test sees the effect of the wake-up
// as soon as advance() returns, without spinning an event loop.
struct SleepAwaiter {
    std::shared_ptr<void> keepAlive;
    std::coroutine_handle<>* slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { *slot = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

FakeClock::FakeClock(QDateTime start) : m_wall(std::move(start)) {}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
    return m_wall;
}

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds duration)
{
    auto sleeper = std::make_shared<Sleeper>();
    sleeper->deadline = m_monotonic + std::max(duration, std::chrono::milliseconds(0));
    m_sleepers.push_back(sleeper);
    // A named awaiter: GCC 12 releases a temporary's shared_ptr twice when
    // it is built inside the co_await expression.
    SleepAwaiter awaiter{sleeper, &sleeper->handle};
    co_await awaiter;
}

void FakeClock::advance(std::chrono::milliseconds duration)
{
    const auto target = m_monotonic + duration;
    // Wake sleepers one at a time in deadline order, so a task that sleeps
    // again while we advance is woken too when its new deadline is due.
    for (;;) {
        std::shared_ptr<Sleeper> next;
        std::erase_if(m_sleepers, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : m_sleepers) {
            auto sleeper = weak.lock();
            if (!sleeper->fired && sleeper->deadline <= target && (!next || sleeper->deadline < next->deadline))
                next = sleeper;
        }
        if (!next)
            break;
        const auto step = next->deadline - m_monotonic;
        if (step.count() > 0) {
            m_monotonic = next->deadline;
            m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
        }
        next->fired = true;
        std::erase_if(m_sleepers, [&](const auto& weak) { return weak.lock() == next; });
        next->handle.resume();
    }
    const auto rest = target - m_monotonic;
    m_monotonic = target;
    m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count());
}

int FakeClock::pendingSleeps() const
{
    return int(std::count_if(m_sleepers.begin(), m_sleepers.end(), [](const auto& weak) { return !weak.expired(); }));
}

std::optional<std::chrono::milliseconds> FakeClock::nextDeadline() const
{
    std::optional<std::chrono::milliseconds> best;
    for (const auto& weak : m_sleepers) {
        const auto sleeper = weak.lock();
        if (!sleeper)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(sleeper->deadline - m_monotonic);
        if (!best || left < *best)
            best = left;
    }
    return best;
}

std::optional<std::chrono::milliseconds> FakeClock::newestDeadline() const
{
    for (auto weak = m_sleepers.rbegin(); weak != m_sleepers.rend(); ++weak)
        if (const auto sleeper = weak->lock(); sleeper && !sleeper->fired)
            return std::chrono::duration_cast<std::chrono::milliseconds>(sleeper->deadline - m_monotonic);
    return std::nullopt;
}
