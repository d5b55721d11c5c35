#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QDateTime>

#include "platform/ZeltoClock.h"

// The system's clock, which a test may move forward at once: its wall time
// and monotonic clock are the system's plus every skip so far, and a wait
// ends on the real clock or as soon as a skip takes it past its end. A
// program run on it takes a wait of minutes in the moment the test skips it.
class SkippingClock final : public ZeltoClock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    // Moves both clocks forward; the waits it takes past their end are over
    // within a slice of the real clock.
    void skip(std::chrono::milliseconds duration);
    // When, on this clock's wall time, each wait not yet over was asked to end.
    std::vector<QDateTime> waitsEndingAt() const;

private:
    struct Wait {
        QDateTime endsAt;
    };
    std::chrono::nanoseconds m_skipped{0};
    // Weak: a wait whose coroutine frame is gone simply disappears.
    std::vector<std::weak_ptr<Wait>> m_waits;
};
