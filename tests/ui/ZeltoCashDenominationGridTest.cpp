/*
 * Types into the rows of the cash counting grid as a cashier would and reads back each row's
 * subtotal, the counted total and the list of denominations. Denominations and totals are in
 * cents, and a row's subtotal is its denomination times its count. One row that cannot be read
 * withholds the total and the list, while the other rows keep their subtotals.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "domain/ZeltoMoney.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoCashDenominationGrid.h"

using namespace ScreenTest;

namespace {

QString field(int64_t denomination)
{
    return QStringLiteral("zelto-connected-denomination-") + QString::number(denomination);
}

// The denomination must be one the grid has a row for, since the label found is used at once.
QString subtotal(const ZeltoCashDenominationGrid& grid, int64_t denomination)
{
    return named<QLabel>(grid, QStringLiteral("zelto-connected-denomination-subtotal-") + QString::number(denomination))
        ->text();
}

// Each sheet names the rows with its own prefix, and typed rows give their
// subtotal and the count's total, or no total while one row does not read.
TEST(ZeltoCashDenominationGrid, TypedRowsGiveTheirSubtotalsAndTheTotalOnlyWhileEveryRowReads)
{
    struct Case {
        const char* name;
        QString typed;           // into the $500.00 row
        QString subtotal;        // of that row
        std::optional<int64_t> counted;
    };
    // The extra 1,000 in each total is the 50-cent row, where every case types 20. Two $500.00
    // notes give 2 × 50,000 = 100,000, so 101,000 are counted. The million case reaches
    // 50,000,000,000, which needs 64 bits.
    const Case cases[] = {
        {"two notes", QStringLiteral("2"), ZeltoMoney::formatted(100'000), 100'000 + 1'000},
        {"leading zeros", QStringLiteral("0000003"), ZeltoMoney::formatted(150'000), 150'000 + 1'000},
        {"a million, the most a row counts", QStringLiteral("1000000"), ZeltoMoney::formatted(50'000'000'000),
         50'000'000'000 + 1'000},
        {"over a million shows no subtotal", QStringLiteral("1000001"), QStringLiteral("—"), std::nullopt},
        {"a sign", QStringLiteral("-1"), QStringLiteral("—"), std::nullopt},
        {"an empty row", QString(), QStringLiteral("—"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoCashDenominationGrid grid(QStringLiteral("zelto-connected-denomination-"));
        grid.show();
        QSignalSpy changed(&grid, &ZeltoCashDenominationGrid::changed);
        type(named<QLineEdit>(grid, field(50)), QStringLiteral("20"));
        type(named<QLineEdit>(grid, field(50'000)), c.typed);
        EXPECT_EQ(subtotal(grid, 50'000), c.subtotal);
        // An unreadable $500.00 row must not disturb its neighbours: this one keeps 20 × 50, and
        // the untouched 100,000 row reads as zero, not as unreadable.
        EXPECT_EQ(subtotal(grid, 50), ZeltoMoney::formatted(1'000));
        EXPECT_EQ(subtotal(grid, 100'000), ZeltoMoney::formatted(0));
        EXPECT_EQ(grid.countedCents(), c.counted);
        EXPECT_EQ(grid.denominations().has_value(), c.counted.has_value());
        EXPECT_GT(changed.count(), 0);
    }
}

// A saved count fills the rows it names and empties the others, as if typed.
TEST(ZeltoCashDenominationGrid, ASavedCountReplacesWhatWasTyped)
{
    ZeltoCashDenominationGrid grid(QStringLiteral("cash-denomination-"));
    grid.show();
    type(named<QLineEdit>(grid, QStringLiteral("cash-denomination-1000")), QStringLiteral("7"));
    grid.setDenominations({{20'000, 3}, {100, 5}});
    EXPECT_EQ(named<QLineEdit>(grid, QStringLiteral("cash-denomination-20000"))->text(), QStringLiteral("3"));
    EXPECT_EQ(named<QLineEdit>(grid, QStringLiteral("cash-denomination-1000"))->text(), QStringLiteral("0"));
    // 3 × 20,000 + 5 × 100 = 60,500. Had the 7 typed into the 1,000 row survived, the total would
    // be 7,000 higher.
    EXPECT_EQ(grid.countedCents(), 60'500);
    const std::optional<std::vector<ZeltoCashDenomination>> rows = grid.denominations();
    ASSERT_TRUE(rows);
    // The list carries rows with a count of zero too, in the grid's order: 100,000 comes first and
    // 20,000 third.
    ASSERT_EQ(rows->size(), 11u);
    EXPECT_EQ(rows->front(), (ZeltoCashDenomination{100'000, 0}));
    EXPECT_EQ((*rows)[2], (ZeltoCashDenomination{20'000, 3}));
}

}  // namespace
