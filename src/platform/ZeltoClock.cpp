#include "platform/ZeltoClock.h"

#include <cmath>
#include <ctime>

#include <coroutine>
#include <memory>

#include <QTimer>

namespace {

// A wait on a single-shot Qt timer of this thread, as QCoro's own timer wait
// does it, whose library the program would otherwise load at its start for
// this alone. The timer lives and goes with the waiting coroutine's frame.
class TimerWait {
public:
    explicit TimerWait(std::chrono::milliseconds duration) : m_duration(duration), m_timer(std::make_unique<QTimer>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_timer->setSingleShot(true);
        QTimer* const timer = m_timer.get();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, waiting] {
            // Once: the coroutine may end, and this timer with it, as it resumes.
            QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
            waiting.resume();
        });
        m_timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_duration;
    std::unique_ptr<QTimer> m_timer;
};

// 2001-01-01T00:00:00Z in Unix seconds: the reference point of stored dates.
constexpr int64_t kReferenceUnixSeconds = 978307200;

class SystemClock final : public ZeltoClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::chrono::nanoseconds monotonic() const override
    {
        timespec time {};
        clock_gettime(CLOCK_BOOTTIME, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        co_await TimerWait(duration);
    }
};

}  // namespace

ZeltoClock& ZeltoClock::system()
{
    static SystemClock clock;
    return clock;
}

ZeltoDate ZeltoDate::fromDateTime(const QDateTime& dateTime)
{
    const int64_t unixMilliseconds = dateTime.toMSecsSinceEpoch();
    return ZeltoDate{double(unixMilliseconds - kReferenceUnixSeconds * 1000) / 1000.0};
}

QDateTime ZeltoDate::toDateTime() const
{
    // Well inside what an int64_t holds, reference point added: nothing
    // past it is converted.
    constexpr double kFarthestMilliseconds = 9.0e18;
    const double milliseconds = std::round(secondsSinceReference * 1000.0);
    if (!(std::abs(milliseconds) <= kFarthestMilliseconds))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(int64_t(milliseconds) + kReferenceUnixSeconds * 1000, QTimeZone::utc());
}

bool ZeltoDate::isCalendarDate() const
{
    // 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z in Unix seconds.
    constexpr double kFirstUnixSeconds = -62'135'596'800.0;
    constexpr double kPastLastUnixSeconds = 253'402'300'800.0;
    const double unixSeconds = secondsSinceReference + double(kReferenceUnixSeconds);
    return unixSeconds >= kFirstUnixSeconds && unixSeconds < kPastLastUnixSeconds;
}

namespace ZeltoTimeZone {

QTimeZone branch(const QString& ianaName)
{
    QTimeZone zone(ianaName.toUtf8());
    if (zone.isValid())
        return zone;
    return QTimeZone(QByteArray(kDefaultBranchZone));
}

QDate businessDay(const QDateTime& moment, const QTimeZone& zone)
{
    return moment.toTimeZone(zone).date();
}

QDateTime startOfDay(QDate day, const QTimeZone& zone)
{
    return day.startOfDay(zone);
}

QTimeZone local()
{
    return QTimeZone::systemTimeZone();
}

}  // namespace ZeltoTimeZone
