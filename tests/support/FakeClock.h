#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/ZeltoClock.h"

// A clock that moves only when the test says so. Sleeping tasks resume, in
// deadline order and directly inside advance(), when it passes their
// deadline. Like the real clock, a sleep of a task its owner dropped still
// wakes (QCoro does not cancel on destruction): code guards with generations.
class FakeClock final : public ZeltoClock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc()));
    ~FakeClock() override;

    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override { return m_monotonic; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void setNow(const QDateTime& now) { m_wall = now; }
    // Moves both clocks forward and resumes every sleeper that is due.
    void advance(std::chrono::milliseconds duration);
    // Sleeps not yet resumed.
    int pendingSleeps() const;
    // The shortest time left among pending sleeps (nothing when none).
    std::optional<std::chrono::milliseconds> nextDeadline() const;
    // The time left on the pending sleep begun last (nothing when none): a
    // request's time-out, when that request was the last thing to start.
    std::optional<std::chrono::milliseconds> newestDeadline() const;

private:
    struct Sleeper;
    QDateTime m_wall;
    std::chrono::nanoseconds m_monotonic{std::chrono::hours(1000)};
    // Weak: a sleep whose coroutine frame is gone simply disappears.
    std::vector<std::weak_ptr<Sleeper>> m_sleepers;
};
