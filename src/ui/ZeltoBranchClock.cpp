/*
 * Shows the time of an injected clock in a chosen zone and locale, formatted by ICU and redrawn at
 * each minute while the label is on screen. Setting the zone or the clock redraws at once; showing
 * the label also starts a coroutine that sleeps to the next minute, redraws and repeats. A
 * generation number ties each such loop to one showing: raising it makes the older loop end when
 * it wakes. The clock is borrowed, not owned, and must outlive its use here.
 */
#include "ui/ZeltoBranchClock.h"

#include <map>
#include <memory>
#include <string>

#include <QMutex>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include "platform/ZeltoClock.h"
#include "ui/ZeltoTypography.h"

namespace {

constexpr const char* kDefaultLocale = "es_MX";
// Weekday, day, month, year, hour in the locale's cycle ("j" picks 12 or 24
// hours and the day-period marker with it), minute.
constexpr char16_t kSkeleton[] = u"EEEddMMMyjjmm";

// A unique_ptr calls its closer only for a handle that is not null, so a failed open needs no
// cleanup of its own.
struct PatternGeneratorCloser {
    void operator()(UDateTimePatternGenerator* generator) const { udatpg_close(generator); }
};
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// The locale's best pattern for the skeleton. Its generator loads much of the
// locale's calendar data, so it is asked once per locale and process; the
// lock lets the start-up look it up on a worker before the first clock.
std::optional<std::u16string> bestPattern(const QByteArray& locale)
{
    static QMutex mutex;
    static std::map<QByteArray, std::u16string> found;
    // Held during the load too, so a second caller waits and finds the pattern instead of loading
    // it again. A failure is not stored, and the next call tries anew.
    const QMutexLocker lock(&mutex);
    if (const auto known = found.find(locale); known != found.end())
        return known->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, PatternGeneratorCloser> generator(
        udatpg_open(locale.constData(), &status));
    if (U_FAILURE(status))
        return std::nullopt;
    UChar pattern[128];
    // The -1 tells ICU that the skeleton ends at its null character. A pattern too long for the
    // buffer sets a failure status, so no cut pattern is ever stored.
    const int32_t length = udatpg_getBestPattern(generator.get(), reinterpret_cast<const UChar*>(kSkeleton), -1,
                                                 pattern, int32_t(std::size(pattern)), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return found.emplace(locale, std::u16string(reinterpret_cast<const char16_t*>(pattern), size_t(length)))
        .first->second;
}

}  // namespace

ZeltoBranchClock::ZeltoBranchClock(ZeltoClock& clock, std::optional<QString> timeZoneID,
                                   std::optional<QString> localeID, QWidget* parent)
    : QLabel(parent), m_clock(&clock)
{
    setObjectName(QString::fromLatin1(kObjectName));
    QFont font = ZeltoTypography::zelto(ZeltoTextStyle::caption);
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setZone(std::move(timeZoneID), std::move(localeID));
}

void ZeltoBranchClock::setClock(ZeltoClock& clock)
{
    m_clock = &clock;
    refresh();
    // Raising the generation retires the loop still waiting on the former clock. A hidden label
    // starts none here; showEvent will do it.
    if (isVisible())
        tick(this, *m_clock, ++m_generation);
}

void ZeltoBranchClock::setZone(std::optional<QString> timeZoneID, std::optional<QString> localeID)
{
    m_zone = resolvedZone(timeZoneID);
    m_localeID = localeID.value_or(QString::fromLatin1(kDefaultLocale));
    setToolTip(QStringLiteral("Hora local · %1").arg(QString::fromUtf8(m_zone.id())));
    refresh();
}

void ZeltoBranchClock::prepare()
{
    // The text is thrown away: formatting once is what fills the pattern cache for the default
    // locale.
    formatted(QDateTime::currentDateTimeUtc(), resolvedZone(std::nullopt), QString::fromLatin1(kDefaultLocale));
}

QTimeZone ZeltoBranchClock::resolvedZone(const std::optional<QString>& timeZoneID)
{
    // An absent, empty or unknown name falls through to the default zone.
    if (timeZoneID && !timeZoneID->isEmpty()) {
        QTimeZone named(timeZoneID->toUtf8());
        if (named.isValid())
            return named;
    }
    QTimeZone mexico{QByteArray(ZeltoTimeZone::kDefaultBranchZone)};
    return mexico.isValid() ? mexico : ZeltoTimeZone::local();
}

QString ZeltoBranchClock::formatted(const QDateTime& date, const QTimeZone& zone, const QString& localeID)
{
    const QByteArray locale = localeID.toUtf8();
    const std::optional<std::u16string> pattern = bestPattern(locale);
    if (!pattern)
        return date.toTimeZone(zone).toString(Qt::ISODate);
    UErrorCode status = U_ZERO_ERROR;
    const QString zoneID = QString::fromUtf8(zone.id());
    // UDAT_PATTERN in place of both styles makes ICU use the pattern passed in. ICU also applies
    // the zone, so the date is handed over unconverted, as milliseconds since the epoch.
    std::unique_ptr<UDateFormat, DateFormatCloser> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), reinterpret_cast<const UChar*>(zoneID.utf16()),
                  int32_t(zoneID.size()), reinterpret_cast<const UChar*>(pattern->data()), int32_t(pattern->size()),
                  &status));
    if (U_FAILURE(status))
        return date.toTimeZone(zone).toString(Qt::ISODate);
    UChar text[256];
    const int32_t written = udat_format(format.get(), UDate(date.toMSecsSinceEpoch()), text, int32_t(std::size(text)),
                                        nullptr, &status);
    if (U_FAILURE(status))
        return date.toTimeZone(zone).toString(Qt::ISODate);
    return QString(reinterpret_cast<const QChar*>(text), written);
}

void ZeltoBranchClock::refresh()
{
    const QString text = formatted(m_clock->now(), m_zone, m_localeID);
    setText(text);
    setAccessibleName(QStringLiteral("Hora local, %1").arg(text));
}

void ZeltoBranchClock::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // The text may be old after a time off screen, and the loop's first redraw can be almost a
    // minute away.
    refresh();
    tick(this, *m_clock, ++m_generation);
}

void ZeltoBranchClock::hideEvent(QHideEvent* event)
{
    ++m_generation;
    QLabel::hideEvent(event);
}

// Static and given a QPointer because the label can be destroyed while this sleeps; after waking,
// nothing of it is touched before the check. The callers drop the returned task, and the loop runs
// on until that check ends it.
QCoro::Task<> ZeltoBranchClock::tick(QPointer<ZeltoBranchClock> self, ZeltoClock& clock, uint64_t generation)
{
    for (;;) {
        // To the start of the next minute of wall time.
        const qint64 now = clock.now().toMSecsSinceEpoch();
        // At 42.5 seconds past the minute this leaves 17,500 ms; exactly on the minute it leaves
        // the full 60,000, never zero, so the loop cannot spin. Measuring anew each round keeps
        // late wake-ups from adding up.
        const qint64 left = 60'000 - (now % 60'000);
        auto pause = clock.sleep(std::chrono::milliseconds(left));
        co_await pause;
        if (!self || self->m_generation != generation)
            co_return;
        self->refresh();
    }
}
