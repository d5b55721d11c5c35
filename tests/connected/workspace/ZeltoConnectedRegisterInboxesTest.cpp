/*
 * Drives a register workspace through its two inboxes over in-memory services and counts the reads
 * each one causes. The first test opens the approvals list from the order panel and pushes live
 * events at it; the second changes the scene phase, the section and the clock and watches the
 * delivery listing. Time moves by hand: the workspace's clock drives the polling, the transport's
 * clock ends a held write. Reads finish on the event loop, so a count means something only once
 * the models are idle or the loop has turned.
 */
#include <QPlainTextEdit>

#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceApprovals.h"
#include "support/FakeServiceDelivery.h"

// The register's two inboxes as the cashier reaches them: the discount
// approvals from the order panel's "Autorizaciones", following the live
// channel, and the delivery orders from the counter actions, read while the
// register is on screen.

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;

class RegisterInboxesTest : public RegisterCheckoutTest {
protected:
    void SetUp() override
    {
        RegisterCheckoutTest::SetUp();
        // The operator ("user-1") made no request of their own.
        approvals = std::make_unique<FakeServiceApprovals>(operations, 0);
        // Tied to branch-1, the branch the live events in the first test name, and the one row the
        // pending scope is expected to show.
        approvals->put(toJson(Approval{"apr-5", Approval::Status::pending, "Cliente frecuente", std::nullopt, 5000, 625, 1250,
                                       QString(64, u'c'), "2026-03-14T19:00:00Z", std::nullopt, {7, "Beto"}, {"branch-1"}}));
        delivery = std::make_unique<FakeServiceDelivery>(operations);
    }
    // Null both when the workspace has no inbox and when it has a hidden one, so a non-null result
    // means the inbox is on screen.
    ZeltoConnectedServeDiscountInbox* approvalsInbox() const
    {
        auto* inbox = workspace->findChild<ZeltoConnectedServeDiscountInbox*>();
        return inbox && inbox->isVisible() ? inbox : nullptr;
    }
    // Reads of the delivery listing until now, once the workspace is idle.
    int listings()
    {
        // One turn of the event loop lets a read that an advanced clock has just set off reach the
        // fake; without it a check for "no new read" could pass too early.
        QTest::qWait(0);
        return delivery->listings();
    }

    // Pointers, because both are built in SetUp once the base's own has run.
    std::unique_ptr<FakeServiceApprovals> approvals;
    std::unique_ptr<FakeServiceDelivery> delivery;
};

TEST_F(RegisterInboxesTest, TheApprovalsOpenFromTheOrderPanelAndFollowTheLiveChannel)
{
    FakeRealtime realtime;
    ZeltoConnectedRegisterWorkspace* open = listening(realtime);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(until([&] { return open->state().initialRegisterSettled; }));
    named<QPushButton>("zelto-connected-sale-functions")->click();
    auto* entry = named<QPushButton>("zelto-connected-sale-approvals");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isVisible());
    EXPECT_TRUE(entry->isEnabled()) << "in every sale state";
    entry->click();
    ZeltoConnectedServeDiscountInbox* inbox = approvalsInbox();
    ASSERT_NE(inbox, nullptr);
    // Neither reading nor writing: the decision below does both in turn, and the test may go on
    // only when both are over.
    const auto idle = [&] { return !inbox->model().state().loading && !inbox->model().state().writing; };
    ASSERT_TRUE(until(idle));
    inbox->findChild<QPushButton*>("zelto-connected-discount-scope-pending")->click();
    ASSERT_TRUE(until(idle));
    ASSERT_EQ(inbox->model().approvals().size(), 1u);

    // A change reported on the live channel reads the list again.
    const int before = approvals->reads();
    realtime.send("pos:discount-approval", "private-branch-1",
                  parseJson(std::string_view(R"({"approval":{"branch":{"documentId":"branch-1"}}})")));
    ASSERT_TRUE(until([&] { return approvals->reads() == before + 1 && idle(); }));

    // Not while a decision is being written: that one reads it anyway.
    inbox->findChild<QPushButton*>("zelto-connected-discount-review-apr-5")->click();
    auto* sheet = inbox->findChild<QDialog*>("zelto-connected-discount-action");
    sheet->findChild<QPlainTextEdit*>("zelto-connected-discount-comment")->setPlainText("Cliente frecuente");
    // The held write gets no answer, which keeps the model in its writing state while events
    // arrive.
    approvals->failNextWrite(FakeServiceApprovals::Fault::hold);
    sheet->findChild<QPushButton*>("zelto-connected-discount-approve")->click();
    ASSERT_TRUE(until([&] { return service.heldCount() > 0; }));
    const int whileWriting = approvals->reads();
    realtime.send("pos:discount-approval", "private-branch-1",
                  parseJson(std::string_view(R"({"approval":{"branch":{"documentId":"branch-1"}}})")));
    // A marker on another channel: once its effect shows in supportRevision, the approval event
    // sent before it has had its turn, so an unchanged count means it was passed over, not that it
    // is still on its way.
    realtime.send("support:changed", "private-user-1", parseJson(std::string_view("{}")));
    ASSERT_TRUE(until([&] { return open->events().state().supportRevision > 0; }));
    EXPECT_EQ(approvals->reads(), whileWriting);
    EXPECT_TRUE(inbox->model().state().writing);
    // Ends the held write without an answer; the list is then read once, from whileWriting to
    // whileWriting + 1, and not once more for the event that came meanwhile.
    transportClock.advance(31s);
    ASSERT_TRUE(until([&] { return idle() && approvals->reads() == whileWriting + 1; }));
    EXPECT_EQ(approvals->applied(), QStringList({"approved apr-5"}));
}

TEST_F(RegisterInboxesTest, TheDeliveryOrdersAreReadWhileTheRegisterIsShown)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    delivery->put(FakeServiceDelivery::order("o-2", "pending"));
    delivery->put(FakeServiceDelivery::order("o-3", "accepting"));
    ZeltoConnectedRegisterWorkspace& open = settled();
    open.setScenePhase(Qt::ApplicationActive);
    // Register and active: at once, then every 15 s.
    ASSERT_TRUE(until([&] { return !open.delivery().busy() && delivery->listings() >= 1; }));
    auto* entry = named<QPushButton>("zelto-connected-delivery-open");
    ASSERT_TRUE(until([&] { return entry->isVisible(); }));
    // Three orders are listed but the button says 2: o-3, already "accepting", is not counted.
    EXPECT_EQ(entry->text(), QStringLiteral("Pedidos en línea (2)"));
    int reads = listings();
    // 14 s leaves the 15 s period one second short; the next second completes it.
    workspaceClock.advance(14s);
    EXPECT_EQ(listings(), reads);
    workspaceClock.advance(1s);
    ASSERT_TRUE(until([&] { return delivery->listings() == reads + 1 && !open.delivery().busy(); }));
    reads = listings();

    // Inactive: one read, then none.
    open.setScenePhase(Qt::ApplicationInactive);
    ASSERT_TRUE(until([&] { return delivery->listings() == reads + 1 && !open.delivery().busy(); }));
    // Long enough for three periods, had the polling gone on.
    workspaceClock.advance(45s);
    EXPECT_EQ(listings(), reads + 1);

    // Phase changes leave one polling, whatever their number.
    open.setScenePhase(Qt::ApplicationActive);
    open.setScenePhase(Qt::ApplicationInactive);
    open.setScenePhase(Qt::ApplicationActive);
    ASSERT_TRUE(until([&] { return !open.delivery().busy(); }));
    reads = listings();
    workspaceClock.advance(15s);
    ASSERT_TRUE(until([&] { return delivery->listings() >= reads + 1 && !open.delivery().busy(); }));
    // The wait above accepts more than one read, so a second polling left over gets 20 ms to show
    // itself before the exact count.
    QTest::qWait(20);
    EXPECT_EQ(listings(), reads + 1);
    reads = listings();

    // Another section: nothing, and the inbox open over the register closes.
    entry->click();
    // Turns null when the inbox is destroyed, which is how its closing is seen below.
    QPointer<ZeltoConnectedDeliveryInbox> inbox = workspace->findChild<ZeltoConnectedDeliveryInbox*>();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(until([&] { return !open.delivery().busy(); }));
    reads = listings();
    open.setSection(ZeltoSection::sales);
    EXPECT_TRUE(until([&] { return !inbox; }));
    workspaceClock.advance(45s);
    EXPECT_EQ(listings(), reads);

    // Back on the register: at once; a branch no longer taking delivery
    // orders stops the polling.
    open.setSection(ZeltoSection::register_);
    ASSERT_TRUE(until([&] { return delivery->listings() == reads + 1 && !open.delivery().busy(); }));
    delivery->setEnabled(false);
    workspaceClock.advance(15s);
    // One read for the return to the register and one poll, which is the read that learns the
    // branch is disabled: reads + 2.
    ASSERT_TRUE(until([&] { return delivery->listings() == reads + 2 && !open.delivery().busy(); }));
    EXPECT_FALSE(open.delivery().state().enabled);
    EXPECT_FALSE(entry->isVisible());
    workspaceClock.advance(60s);
    EXPECT_EQ(listings(), reads + 2);
}

}  // namespace
