/*
 * Runs one table of texts through ZeltoCashWireValue::date and compares each result with a UTC
 * time, or with nullopt where the text must be refused. All accepted rows fall within the same
 * second, 18:05:09 on 14 March 2025, so they differ only in fraction and notation.
 */
#include <gtest/gtest.h>

#include "connected/session/ZeltoCashWireValue.h"

namespace {

QDateTime utc(int hour, int minute, int second, int milliseconds = 0)
{
    return QDateTime(QDate(2025, 3, 14), QTime(hour, minute, second, milliseconds), Qt::UTC);
}

TEST(ZeltoCashWireValueTest, ServiceTimestampsAreReadAsUtc)
{
    struct Case {
        const char* name;
        const char* text;
        // Empty when the text must be refused.
        std::optional<QDateTime> date;
    };
    // Offsets are subtracted to reach UTC: 23:35:09 at +0530 is 18:05:09. Digits past milliseconds
    // are cut, not rounded, so .123999 gives 123. The +14:01 row also works out to 18:05:09, which
    // leaves the size of its offset as the reason for refusal.
    const Case cases[] = {
        {"UTC", "2025-03-14T18:05:09Z", utc(18, 5, 9)},
        {"no zone counts as UTC", "2025-03-14T18:05:09", utc(18, 5, 9)},
        {"milliseconds", "2025-03-14T18:05:09.250Z", utc(18, 5, 9, 250)},
        {"a tenth", "2025-03-14T18:05:09.5", utc(18, 5, 9, 500)},
        {"beyond milliseconds", "2025-03-14T18:05:09.123999Z", utc(18, 5, 9, 123)},
        {"an offset with a colon", "2025-03-14T12:05:09-06:00", utc(18, 5, 9)},
        {"an offset without one", "2025-03-14T23:35:09.250+0530", utc(18, 5, 9, 250)},
        {"a zero offset", "2025-03-14T18:05:09-00:00", utc(18, 5, 9)},
        {"the largest offset", "2025-03-15T08:05:09+14:00", utc(18, 5, 9)},
        {"one closing line break", "2025-03-14T18:05:09Z\n", utc(18, 5, 9)},
        {"two closing line breaks", "2025-03-14T18:05:09Z\n\n", std::nullopt},
        {"an offset past any zone", "2025-03-15T08:06:09+14:01", std::nullopt},
        {"offset minutes past 59", "2025-03-14T18:05:09+05:60", std::nullopt},
        {"a short offset", "2025-03-14T18:05:09+053", std::nullopt},
        {"a date alone", "2025-03-14", std::nullopt},
        {"a space for the T", "2025-03-14 18:05:09Z", std::nullopt},
        {"a lower-case zone", "2025-03-14T18:05:09z", std::nullopt},
        {"a point without digits", "2025-03-14T18:05:09.Z", std::nullopt},
        {"a single-digit hour", "2025-03-14T8:05:09Z", std::nullopt},
        {"hour 24", "2025-03-14T24:00:00Z", std::nullopt},
        {"a leap second", "2025-03-14T23:59:60Z", std::nullopt},
        {"February 29 of a common year", "2025-02-29T18:05:09Z", std::nullopt},
        {"year 0", "0000-03-14T18:05:09Z", std::nullopt},
        {"a non-ASCII digit", "2025-03-14T18:05:0\u0669Z", std::nullopt},
        {"text after the zone", "2025-03-14T18:05:09Z ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded as UTF-8 so that the Arabic-Indic digit arrives as one character, a digit to
        // Unicode but not to ASCII.
        const std::optional<QDateTime> date = ZeltoCashWireValue::date(QString::fromUtf8(c.text));
        EXPECT_EQ(date, c.date);
        if (date) {
            // QDateTime equality compares instants, so a local time for the same moment would pass
            // the check above; this one pins the result to UTC.
            EXPECT_EQ(date->timeSpec(), Qt::UTC);
        }
    }
}

}  // namespace
