#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local/freelocal/ZeltoFreeBusinessLock.h"
#include "support/TestChild.h"

// Takes the lock of the business in arguments[0]: 0 when it could, 2 when
// another program holds it.
ZELTO_TEST_CHILD(tryHoldFreeBusiness)
{
    return ZeltoFreeBusinessLock::tryHold(arguments.at(0)) ? 0 : 2;
}

namespace {

TEST(ZeltoFreeBusinessLock, OneProgramHoldsTheBusinessAndItsOwnViewsShareTheLock)
{
    QTemporaryDir folder;
    const QString business = folder.filePath(QStringLiteral("Gratis Local"));
    std::shared_ptr<const ZeltoLockFile> first = ZeltoFreeBusinessLock::tryHold(business);
    ASSERT_NE(first, nullptr);
    // A view taking over from one not yet let go holds the same lock.
    std::shared_ptr<const ZeltoLockFile> second = ZeltoFreeBusinessLock::tryHold(business);
    EXPECT_EQ(second, first);
    EXPECT_EQ(TestChild::run(QStringLiteral("tryHoldFreeBusiness"), {business}), 2);

    first.reset();
    EXPECT_EQ(TestChild::run(QStringLiteral("tryHoldFreeBusiness"), {business}), 2);
    second.reset();
    EXPECT_EQ(TestChild::run(QStringLiteral("tryHoldFreeBusiness"), {business}), 0);
}

}  // namespace
