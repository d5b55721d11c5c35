/*
 * Checks when the guide may appear over the register and what its menu entry does. The fixture
 * stands in for the menu: the host publishes an action into menuAction, which is non-empty while
 * the guide is offered and empty once it is withdrawn. Tests then change the workspace state, or
 * run the stored action and follow the sheet it opens. The checkout test reads guideCanPresent
 * alone, through a whole sale.
 */
#include <gtest/gtest.h>

#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/guide/ZeltoGuideHost.h"

namespace {

// The guide over the connected register: offered only while the cashier
// could be interrupted.
class ConnectedGuideTest : public RegisterSaleTest {
protected:
    void SetUp() override
    {
        RegisterSaleTest::SetUp();
        ZeltoGuideHost::setMenuPublisher([this](ZeltoGuideHost::Action action) { menuAction = std::move(action); });
    }
    void TearDown() override
    {
        // The base closes down first, while the publisher can still write to menuAction. The
        // publisher is set on the class rather than on an object, so the lambda holding this must
        // be replaced before the fixture is destroyed.
        RegisterSaleTest::TearDown();
        ZeltoGuideHost::setMenuPublisher({});
    }
    ZeltoGuideHost::Action menuAction;
};

TEST_F(ConnectedGuideTest, OffersTheGuideOnlyWhileTheRegisterIsFree)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    EXPECT_TRUE(open.guideCanPresent());
    EXPECT_TRUE(bool(menuAction));
    EXPECT_EQ(open.guide().sheet(), nullptr);

    open.setCounterSheet(ZeltoConnectedCounterSheet::of(ZeltoConnectedCounterSheet::Case::serve));
    EXPECT_FALSE(open.guideCanPresent());
    EXPECT_FALSE(bool(menuAction));
    open.setCounterSheet(std::nullopt);
    // Withdrawal is checked at once, but the offer may come back later, so it is waited for.
    ASSERT_TRUE(until([&] { return open.guideCanPresent(); }));
    EXPECT_TRUE(bool(menuAction));
}

TEST_F(ConnectedGuideTest, MenuOpensTheLibraryAndTheJumpSelectsTheSection)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    ASSERT_TRUE(bool(menuAction));
    menuAction();
    ZeltoGuideSheet* sheet = open.guide().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->screen(), ZeltoGuideScreen::library);
    auto* row = sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-lesson-cash.approve-close"));
    ASSERT_NE(row, nullptr);
    row->click();
    sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-go-to-section"))->click();
    ASSERT_TRUE(until([&] { return open.section() == ZeltoSection::cash; }));
    // The jump must also close the sheet, or it would cover the section it selected.
    EXPECT_EQ(open.guide().sheet(), nullptr);
}

TEST_F(ConnectedGuideTest, NoRegisterHostsNoGuide)
{
    open(true);
    EXPECT_EQ(workspace->registerWorkspace(), nullptr);
    EXPECT_TRUE(workspace->findChildren<ZeltoGuideHost*>().isEmpty());
    EXPECT_FALSE(bool(menuAction));
}

// A sale under way keeps the guide away until the register is editing again.
class ConnectedGuideSaleTest : public RegisterCheckoutTest {};

TEST_F(ConnectedGuideSaleTest, ASaleUnderWayKeepsTheGuideAway)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    EXPECT_TRUE(open.guideCanPresent());
    typeCash(open);
    EXPECT_FALSE(open.guideCanPresent()) << "quoted";
    inSheet<QPushButton>("zelto-connected-sale-submit")->click();
    expectReceipt();
    EXPECT_FALSE(open.guideCanPresent()) << "receipt";
    newSale(open);
    EXPECT_TRUE(open.guideCanPresent());
}

}  // namespace
