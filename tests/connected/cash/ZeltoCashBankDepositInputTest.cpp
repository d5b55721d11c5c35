/*
 * Checks the bank deposit declared with a cash close, first as plain data and then through the
 * widget that edits it. An input is built from a moment and the branch's time zone, takes a
 * switch, an amount text, a day and two free texts, and value() turns them into the deposit to
 * send or into nothing. The widget test drives the same value through clicks and typing and reads
 * it back with input(), so both levels must agree on when a deposit exists.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

#include "connected/cash/ZeltoCashBankDepositFields.h"
#include "connected/cash/ZeltoCashBankDepositInput.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;

namespace {

// A deposit starts on the branch's today, not the computer's: near midnight
// the two differ, and the close is filed under the branch's day.
TEST(ZeltoCashBankDepositInput, ANewDepositStartsOnTheBranchsToday)
{
    struct Case {
        const char* name;
        QDateTime now;
        QByteArray zone;
        QString key;
    };
    // Mexico City is six hours behind UTC, so 05:30 on 3 March is 23:30 on 2 March there. Tijuana
    // is eight behind in winter: 07:59 on 1 January is still 23:59 on 31 December. Cancún is five
    // behind, which puts 05:00 exactly at midnight, already the new day.
    const Case cases[] = {
        {"past midnight in UTC, still evening in Mexico City",
         QDateTime(QDate(2026, 3, 3), QTime(5, 30), QTimeZone::utc()), "America/Mexico_City", "2026-03-02"},
        {"the same moment in a branch in UTC", QDateTime(QDate(2026, 3, 3), QTime(5, 30), QTimeZone::utc()), "UTC",
         "2026-03-03"},
        {"the last minute of the year in Tijuana", QDateTime(QDate(2027, 1, 1), QTime(7, 59), QTimeZone::utc()),
         "America/Tijuana", "2026-12-31"},
        {"the first minute of a day in Cancún", QDateTime(QDate(2026, 6, 1), QTime(5, 0), QTimeZone::utc()),
         "America/Cancun", "2026-06-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoCashBankDepositInput input = ZeltoCashBankDepositInput::starting(c.now, QTimeZone(c.zone));
        // The date is read through value(), which gives nothing while the input is off or its
        // amount does not read, so both are set first.
        input.enabled = true;
        input.amount = QStringLiteral("1");
        ASSERT_TRUE(input.value());
        EXPECT_EQ(input.value()->date, c.key);
    }
}

TEST(ZeltoCashBankDepositInput, TheValueIsSentOnlyWhileOnAndReadable)
{
    struct Case {
        const char* name;
        bool enabled;
        QString amount;
        std::optional<ZeltoConnectedCashBankDeposit> value;
        bool valid;
    };
    const Case cases[] = {
        {"off, with an amount typed", false, QStringLiteral("100"), std::nullopt, false},
        {"an amount that does not read", true, QStringLiteral("1,000"), std::nullopt, false},
        {"zero reads but is no deposit", true, QStringLiteral("0"),
         ZeltoConnectedCashBankDeposit{0, QStringLiteral("2026-03-02"), QStringLiteral("ref 9"), QStringLiteral("sobre")},
         false},
        {"a deposit, its texts trimmed", true, QStringLiteral(" 12.5 "),
         ZeltoConnectedCashBankDeposit{1'250, QStringLiteral("2026-03-02"), QStringLiteral("ref 9"),
                                       QStringLiteral("sobre")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoCashBankDepositInput input{c.enabled, c.amount, QDate(2026, 3, 2), QStringLiteral(" ref 9\n"),
                                        QStringLiteral(" sobre ")};
        EXPECT_EQ(input.value(), c.value);
        // valid() is asked only when there is a value; zero shows why the two differ, since it
        // reads as 0 cents and is still refused.
        EXPECT_EQ(input.value() && input.value()->valid(), c.valid);
    }
}

// Turning the deposit off hides its fields and keeps them; on again, they
// are back as typed, and the picked day is the one sent.
TEST(ZeltoCashBankDepositFields, OffHidesTheFieldsAndKeepsThem)
{
    ZeltoCashBankDepositFields fields(
        ZeltoCashBankDepositInput::starting(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()),
                                            QTimeZone("America/Mexico_City")));
    fields.show();
    auto* toggle = fields.findChild<QCheckBox*>(QStringLiteral("zelto-connected-cash-bank-deposit"));
    auto* amount = accessible<QLineEdit>(fields, QStringLiteral("Importe del depósito"));
    ASSERT_NE(amount, nullptr);
    EXPECT_FALSE(amount->isVisibleTo(&fields));
    toggle->click();
    EXPECT_TRUE(amount->isVisibleTo(&fields));
    type(amount, QStringLiteral("300"));
    // An earlier day than the starting 2 March, so the check on the date can't pass on the
    // default.
    fields.findChild<QDateEdit*>()->setDate(QDate(2026, 2, 28));
    ASSERT_TRUE(fields.input().value());
    EXPECT_EQ(fields.input().value()->amountCents, 30'000);
    EXPECT_EQ(fields.input().value()->date, QStringLiteral("2026-02-28"));
    toggle->click();
    EXPECT_FALSE(amount->isVisibleTo(&fields));
    EXPECT_EQ(fields.input().value(), std::nullopt);
    toggle->click();
    EXPECT_EQ(amount->text(), QStringLiteral("300"));
    ASSERT_TRUE(fields.input().value());
    EXPECT_EQ(fields.input().value()->amountCents, 30'000);
}

}  // namespace
