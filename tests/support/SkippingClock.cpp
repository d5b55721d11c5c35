#include "support/SkippingClock.h"

#include <algorithm>

namespace {

// How soon a wait a skip took past its end is over: long enough to cost
// nothing while the program waits for minutes, short against any step of a
// test.
constexpr std::chrono::milliseconds kSlice{50};

}  // namespace

QDateTime SkippingClock::now() const
{
    return ZeltoClock::system().now().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_skipped).count());
}

std::chrono::nanoseconds SkippingClock::monotonic() const
{
    return ZeltoClock::system().monotonic() + m_skipped;
}

QCoro::Task<> SkippingClock::sleep(std::chrono::milliseconds duration)
{
    const auto wait = std::make_shared<Wait>(Wait{now().addMSecs(duration.count())});
    std::erase_if(m_waits, [](const auto& weak) { return weak.expired(); });
    m_waits.push_back(wait);
    const auto deadline = monotonic() + duration;
    while (monotonic() < deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - monotonic());
        auto slice = ZeltoClock::system().sleep(std::min(left, kSlice));
        co_await slice;
    }
}

void SkippingClock::skip(std::chrono::milliseconds duration)
{
    m_skipped += duration;
}

std::vector<QDateTime> SkippingClock::waitsEndingAt() const
{
    std::vector<QDateTime> ends;
    for (const auto& weak : m_waits)
        if (const auto wait = weak.lock())
            ends.push_back(wait->endsAt);
    return ends;
}
