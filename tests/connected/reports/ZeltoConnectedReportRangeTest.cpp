/*
 * Checks the values a connected report request is built from: a span of calendar days, a trimmed
 * search, numbered page parameters and the labels of payment methods. The range cases turn
 * instants into day texts through a time zone and a fixed clock, so their results do not depend on
 * the day the tests run. The filter cases begin from day texts written out by hand, so a fault in
 * the range factory does not disturb them. Refused ranges and searches are compared by their
 * sentence, refused page parameters by the type thrown.
 */
#include <gtest/gtest.h>

#include "connected/reports/ZeltoConnectedReportFilters.h"
#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "support/FakeClock.h"

namespace {

const QTimeZone kMexicoCity("America/Mexico_City");
// Reversed, too long and future ranges share this one sentence. Its 366 counts both end days: 1
// January to 31 December 2024 is 366 days and passes, while 1 January 2024 to 1 January 2025 is
// 367 and is refused.
const QString kRefused = QStringLiteral("Selecciona un intervalo de hasta 366 días, sin fechas futuras.");

// The parts are wall-clock time in Mexico City, so at(2026, 3, 14, 23, 30) is the instant 05:30
// UTC on the 15th.
QDateTime at(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kMexicoCity);
}

TEST(ZeltoConnectedReportRangeTest, CountsCalendarDaysOfTheBranch)
{
    // Today in Mexico City is 14 March 2026, 23:30; in UTC it is already the 15th.
    FakeClock clock(at(2026, 3, 14, 23, 30));
    struct Case {
        const char* name;
        QDateTime from;
        QDateTime to;
        // No value means that the range must be refused.
        std::optional<ZeltoConnectedReportRange> range;
    };
    const Case cases[] = {
        {"same day", at(2026, 3, 2, 8), at(2026, 3, 2, 20), ZeltoConnectedReportRange{"2026-03-02", "2026-03-02"}},
        {"to earlier than from on the same day", at(2026, 3, 2, 20), at(2026, 3, 2, 8),
         ZeltoConnectedReportRange{"2026-03-02", "2026-03-02"}},
        {"a leap year, 1 January to 31 December", at(2024, 1, 1, 0), at(2024, 12, 31, 23, 59),
         ZeltoConnectedReportRange{"2024-01-01", "2024-12-31"}},
        {"2024 to 2025, 366 days apart", at(2024, 1, 1, 12), at(2025, 1, 1, 12), std::nullopt},
        {"2025 to 2026, 365 days apart", at(2025, 1, 1, 12), at(2026, 1, 1, 12),
         ZeltoConnectedReportRange{"2025-01-01", "2026-01-01"}},
        {"up to today, just before midnight", at(2026, 3, 1, 0), at(2026, 3, 14, 23, 59),
         ZeltoConnectedReportRange{"2026-03-01", "2026-03-14"}},
        {"tomorrow, just after midnight", at(2026, 3, 1, 0), at(2026, 3, 15, 0, 1), std::nullopt},
        {"reversed days", at(2026, 3, 3, 0), at(2026, 3, 2, 23), std::nullopt},
        {"days of the branch, not of UTC", QDateTime(QDate(2026, 3, 3), QTime(3, 0), QTimeZone::utc()),
         QDateTime(QDate(2026, 3, 3), QTime(3, 0), QTimeZone::utc()),
         ZeltoConnectedReportRange{"2026-03-02", "2026-03-02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.range) {
            EXPECT_EQ(ZeltoConnectedReportRange::make(c.from, c.to, kMexicoCity, clock.now()), *c.range);
        } else {
            // EXPECT_THROW would not show the sentence, so the error is caught by hand;
            // ADD_FAILURE keeps a range that was wrongly accepted from passing in silence.
            try {
                ZeltoConnectedReportRange::make(c.from, c.to, kMexicoCity, clock.now());
                ADD_FAILURE() << "accepted";
            } catch (const ZeltoError& error) {
                EXPECT_EQ(error.description(), kRefused);
            }
        }
    }
}

TEST(ZeltoConnectedReportFiltersTest, SearchOfAtMost200UnitsAfterTrimming)
{
    const ZeltoConnectedReportRange range{"2026-03-01", "2026-03-14"};
    const QString accepted = QString(200, u'a');
    // Blanks are cut before the length is measured: this text has 205 units as typed and 200 once
    // trimmed.
    EXPECT_EQ(ZeltoConnectedReportFilters::make(range, "  \n" + accepted + " \t", ZeltoConnectedReportStatus::all,
                                                ZeltoConnectedReportTender::all)
                  .query,
              accepted);
    try {
        // The emoji lies outside the basic plane and takes two UTF-16 units, so 199 + 2 = 201 is
        // refused although a reader sees 200 characters.
        ZeltoConnectedReportFilters::make(range, QString(199, u'a') + QStringLiteral("😀"), ZeltoConnectedReportStatus::all,
                                          ZeltoConnectedReportTender::all);
        ADD_FAILURE() << "a search of 201 UTF-16 units was accepted";
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Reduce la búsqueda a 200 caracteres."));
    }
}

TEST(ZeltoConnectedReportFiltersTest, PageParametersInTheirOrder)
{
    const ZeltoConnectedReportFilters all = ZeltoConnectedReportFilters::make(
        {"2026-03-01", "2026-03-14"}, QString(), ZeltoConnectedReportStatus::all, ZeltoConnectedReportTender::all);
    // The `all` choices and an empty search are sent as keys with empty values, not left out; asOf
    // is absent unless one is given.
    const ZeltoConnectedQuery first{{"fromDay", "2026-03-01"}, {"toDay", "2026-03-14"}, {"report", "1"},
                                    {"page", "1"},            {"pageSize", "100"},     {"q", ""},
                                    {"status", ""},           {"paymentMethod", ""}};
    EXPECT_EQ(all.parameters(1, std::nullopt), first);
    const ZeltoConnectedReportFilters some = ZeltoConnectedReportFilters::make(
        {"2026-03-01", "2026-03-14"}, "A-1", ZeltoConnectedReportStatus::codPending, ZeltoConnectedReportTender::debit);
    const ZeltoConnectedQuery second{{"fromDay", "2026-03-01"}, {"toDay", "2026-03-14"}, {"report", "1"},
                                     {"page", "2"},            {"pageSize", "100"},     {"q", "A-1"},
                                     {"status", "cod_pending"}, {"paymentMethod", "debit_card"},
                                     {"asOf", "2026-03-14T18:00:00.000Z"}};
    EXPECT_EQ(some.parameters(2, QStringLiteral("2026-03-14T18:00:00.000Z")), second);
    struct Case {
        const char* name;
        int64_t page;
        std::optional<QString> asOf;
    };
    // Pages run from 1 to 500, so 0 and 501 are the nearest refused ones. A bare day is refused
    // for asOf on page 2, where the full instant above was accepted.
    for (const Case& c : {Case{"page 0", 0, std::nullopt}, Case{"page 501", 501, std::nullopt},
                          Case{"a day for asOf", 2, QStringLiteral("2026-03-14")}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(all.parameters(c.page, c.asOf), ZeltoConnectedError);
    }
    EXPECT_NO_THROW(all.parameters(500, std::nullopt));
}

TEST(ZeltoConnectedReportTenderTest, PaymentMethodsAsPeopleReadThem)
{
    struct Case {
        const char* method;
        const char* shown;
    };
    for (const Case c : {Case{"card", "Tarjeta débito"}, Case{"debit", "Tarjeta débito"},
                         Case{"debit_card", "Tarjeta débito"}, Case{"credit", "Tarjeta crédito"},
                         Case{"store_credit", "Crédito emitido"}, Case{"cash", "Efectivo"}, Case{"", "Todos"},
                         Case{"Vale Despensa", "Vale Despensa"}, Case{"CASH", "CASH"}}) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(ZeltoConnectedReportTenders::label(QString::fromUtf8(c.method)), QString::fromUtf8(c.shown));
    }
}

}  // namespace
