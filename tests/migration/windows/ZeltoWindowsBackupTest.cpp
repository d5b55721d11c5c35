/*
 * Writes a business to a Windows backup file, reads it back through ZeltoWindowsBackup::convert
 * and requires the result to equal what WindowsBackupWriter::imported predicts for the same
 * business. A small business goes through both kinds of file, a large one through the migration
 * kind. The source is validated first, so a later mismatch points at the writing or the reading
 * and not at an invalid source.
 */
#include <gtest/gtest.h>

#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/windows/WindowsTestSupport.h"
#include "support/LargeBusiness.h"

using namespace WindowsTest;

namespace {

class ZeltoWindowsBackupTest : public Fixture {};

TEST_F(ZeltoWindowsBackupTest, ABusinessWrittenByTheWindowsEditionComesBackWhole)
{
    const ZeltoDemoState business = source();
    // Guards the sample itself: with no sales or closed shifts in it, the comparisons below would
    // pass without proving anything about them.
    ASSERT_EQ(business.sales.size(), 4u);
    ASSERT_EQ(business.closedShifts.size(), 1u);
    ASSERT_NO_THROW(ZeltoFreeWorkspace::validate(business));
    const ZeltoDemoState expected = WindowsBackupWriter::imported(business);
    for (const WindowsBackupWriter::Kind kind : {WindowsBackupWriter::Kind::backup, WindowsBackupWriter::Kind::migration}) {
        SCOPED_TRACE(int(kind));
        const ZeltoDemoState imported = ZeltoWindowsBackup::convert(WindowsBackupWriter::file(business, kind));
        EXPECT_EQ(imported.revision, 0);
        EXPECT_FALSE(imported.freeInstallationID);
        // The parts are compared one by one before the whole state at the end, so a failure names
        // the part that differs.
        EXPECT_EQ(imported.catalog, expected.catalog);
        EXPECT_EQ(imported.customers, expected.customers);
        EXPECT_EQ(imported.order, expected.order);
        EXPECT_EQ(imported.heldOrders, expected.heldOrders);
        // This has to be an ASSERT, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(imported.sales.size(), expected.sales.size());
        for (size_t i = 0; i < imported.sales.size(); ++i)
            EXPECT_EQ(imported.sales[i], expected.sales[i]) << i;
        EXPECT_EQ(imported.activeShift, expected.activeShift);
        EXPECT_EQ(imported.closedShifts, expected.closedShifts);
        EXPECT_EQ(imported.inventoryMovements, expected.inventoryMovements);
        EXPECT_EQ(imported.localCategories, expected.localCategories);
        EXPECT_EQ(imported.localOperationPreferences, expected.localOperationPreferences);
        EXPECT_EQ(imported, expected);
    }
}

}  // namespace

namespace {

TEST_F(ZeltoWindowsBackupTest, TheTenThousandSaleBusinessComesBackWhole)
{
    const ZeltoDemoState business = WindowsBackupWriter::largeBusiness(clock);
    ASSERT_NO_THROW(ZeltoFreeWorkspace::validate(business));
    const ZeltoDemoState imported =
        ZeltoWindowsBackup::convert(WindowsBackupWriter::file(business, WindowsBackupWriter::Kind::migration));
    const ZeltoDemoState expected = WindowsBackupWriter::imported(business);
    ASSERT_EQ(imported.sales.size(), size_t(kLargeBusinessSales));
    EXPECT_EQ(imported.catalog, expected.catalog);
    EXPECT_EQ(imported.closedShifts, expected.closedShifts);
    EXPECT_EQ(imported.sales.back(), expected.sales.back());
    EXPECT_EQ(imported, expected);
}

}  // namespace
