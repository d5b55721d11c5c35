/*
 * Drives the clock label with a fake time source, so that zones, locales and minute changes are
 * checked without waiting. One test builds a view per zone and locale at a fixed instant and reads
 * its text, help and spoken name. The other advances the fake clock and watches when the text
 * changes and how many sleeps are pending.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "ui/ZeltoBranchClock.h"

namespace {

using namespace std::chrono_literals;

// 18:00:30 UTC is 12:00:30 in Mexico City, 19:00:30 in Madrid and 03:00:30 on Sunday in Tokyo, so
// the Tokyo case changes the date as well. The 30 seconds leave half a minute to the next redraw.
const QDateTime kSaturdayEvening(QDate(2026, 3, 14), QTime(18, 0, 30), QTimeZone::utc());

TEST(ZeltoBranchClock, ShowsTheBranchZoneOrMexicoCityWhateverThisComputerUses)
{
    struct Case {
        const char* name;
        std::optional<QString> zone;
        std::optional<QString> locale;
        QString text;
        QString help;
    };
    const Case cases[] = {
        {"no identifiers", std::nullopt, std::nullopt, QStringLiteral("sáb, 14 de mar de 2026, 12:00"),
         QStringLiteral("Hora local · America/Mexico_City")},
        {"a zone nine hours ahead", QStringLiteral("Asia/Tokyo"), std::nullopt,
         QStringLiteral("dom, 15 de mar de 2026, 03:00"), QStringLiteral("Hora local · Asia/Tokyo")},
        {"an unknown zone", QStringLiteral("Marte/Olimpo"), std::nullopt,
         QStringLiteral("sáb, 14 de mar de 2026, 12:00"), QStringLiteral("Hora local · America/Mexico_City")},
        {"an empty zone", QString(), std::nullopt, QStringLiteral("sáb, 14 de mar de 2026, 12:00"),
         QStringLiteral("Hora local · America/Mexico_City")},
        {"a 24-hour locale", QStringLiteral("Europe/Madrid"), QStringLiteral("es_ES"),
         QStringLiteral("sáb, 14 mar 2026, 19:00"), QStringLiteral("Hora local · Europe/Madrid")},
        {"a 12-hour locale", std::nullopt, QStringLiteral("en_US"), QStringLiteral("Sat, Mar 14, 2026, 12:00\u202fPM"),
         QStringLiteral("Hora local · America/Mexico_City")},
        {"the default locale after others", std::nullopt, std::nullopt, QStringLiteral("sáb, 14 de mar de 2026, 12:00"),
         QStringLiteral("Hora local · America/Mexico_City")},
    };
    // The clock is never advanced here, so the cases can share it and differ by zone and locale
    // alone.
    FakeClock clock(kSaturdayEvening);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoBranchClock view(clock, c.zone, c.locale);
        EXPECT_EQ(view.objectName(), QStringLiteral("zelto-connected-clock"));
        EXPECT_EQ(view.text(), c.text);
        EXPECT_EQ(view.toolTip(), c.help);
        EXPECT_EQ(view.accessibleName(), QStringLiteral("Hora local, ") + c.text);
    }
}

TEST(ZeltoBranchClock, RedrawsExactlyAtEachMinuteBoundaryOnlyWhileShown)
{
    FakeClock clock(kSaturdayEvening);
    ZeltoBranchClock view(clock);
    view.show();
    const QString first = view.text();
    // The view starts 30 seconds into its minute: 29,999 ms must leave the text alone, and 1 ms
    // more reaches 12:01:00.
    clock.advance(29'999ms);
    EXPECT_EQ(view.text(), first);
    clock.advance(1ms);
    EXPECT_EQ(view.text(), QStringLiteral("sáb, 14 de mar de 2026, 12:01"));
    EXPECT_EQ(clock.pendingSleeps(), 1);

    // A whole minute passes while hidden, to 12:02:00, yet the text must stay at 12:01.
    view.hide();
    clock.advance(60s);
    EXPECT_EQ(view.text(), QStringLiteral("sáb, 14 de mar de 2026, 12:01"));
    // Shown again: the current time at once, and one timeline only.
    view.show();
    EXPECT_EQ(view.text(), QStringLiteral("sáb, 14 de mar de 2026, 12:02"));
    clock.advance(60s);
    EXPECT_EQ(view.text(), QStringLiteral("sáb, 14 de mar de 2026, 12:03"));
    // A second pending sleep would mean that the timeline from before hiding still ran beside the
    // new one.
    EXPECT_EQ(clock.pendingSleeps(), 1);
}

}  // namespace
