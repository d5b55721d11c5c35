/*
 * Drives the kiosk devices model against the in-memory desk and checks what it allows, sends and
 * reports. The fixture's flags stand for the session still being current and for writes being
 * allowed; the model reads them through callbacks, so a test can flip them in the middle of a
 * command. Each task is run to its end before the state is examined. The tests cover who may
 * manage devices, when pairing, copying and revoking are enabled, and how lost, late and failed
 * answers leave the state.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "connected/orders/kiosk/DeviceDesk.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskDevicesModel.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/FakeClock.h"
#include "support/WaitFor.h"

namespace {

using Model = ZeltoConnectedKioskDevicesModel;
using Action = ZeltoConnectedKioskDeviceAction;

using DeviceDesk::context;
using DeviceDesk::kScope;

class DevicesModelTest : public ::testing::Test {
protected:
    FakeClock clock;
    DeviceDesk::Desk desk;
    bool current = true;
    bool writable = true;
    int intents = 0;

    // The callbacks capture the fixture and not copies of its fields, so changes to the flags or
    // the desk reach a model already built. The count of intents shows how often a new pairing
    // command was made.
    std::unique_ptr<Model> model(const ZeltoConnectedContext& c = context(), ZeltoConnectedScope scope = kScope)
    {
        return std::make_unique<Model>(
            scope, c, [this] { return current; }, [this] { return writable; },
            [this] {
                ++intents;
                return ZeltoConnectedKioskPairingIntent::generate();
            },
            [this](Action action, ZeltoConnectedScope s) { return desk.send(std::move(action), std::move(s)); });
    }

    // Blocks the test until the task is done. The wrapper coroutine sets the flag after the
    // awaited task, and waitFor keeps checking it.
    static void run(QCoro::Task<> task)
    {
        bool done = false;
        // The coroutine reads its captures from the closure, which must outlive it.
        auto body = [&]() -> QCoro::Task<> {
            co_await task;
            done = true;
        };
        auto waiting = body();
        waitFor([&] { return done; });
    }
};

TEST_F(DevicesModelTest, NothingForWhoCannotManage)
{
    auto noModule = context();
    noModule.activeModules = {"pos-lite"};
    auto noAccess = context();
    noAccess.hasPOSAccess = false;
    auto otherBranchScope = kScope;
    otherBranchScope.branchID = "branch-2";
    auto noRegister = kScope;
    noRegister.registerID.reset();
    struct Case {
        const char* name;
        ZeltoConnectedContext context;
        ZeltoConnectedScope scope;
    };
    const Case cases[] = {
        {"an unknown role", context("contador"), kScope},
        {"no pos module", noModule, kScope},
        {"no register access", noAccess, kScope},
        {"another branch", context(), otherBranchScope},
        {"no register", context(), noRegister},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The desk is shared by the rows, so earlier bodies are cleared; an empty list afterwards
        // proves that neither call sent anything.
        desk.bodies.clear();
        auto m = model(c.context, c.scope);
        run(m->refresh());
        run(m->createPairing(clock.now()));
        EXPECT_FALSE(m->canManage());
        EXPECT_FALSE(m->canPair(clock.now()));
        EXPECT_TRUE(desk.bodies.empty());
        EXPECT_EQ(m->state(), Model::State());
    }
}

TEST_F(DevicesModelTest, EnablingRules)
{
    auto m = model(context("supervisor"));
    run(m->refresh());
    ASSERT_TRUE(m->state().listVerified);
    // Copied out of the snapshot, so it outlives the model that listed it. Each row's fresh desk
    // lists the same device again.
    const auto device = m->state().snapshot->devices.at(0);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool pair, copy, revoke;
    };
    const QDateTime now = clock.now();
    // The three flags are the expected answers for pairing, copying and revoking. Filling the
    // third slot must be followed by a refresh, since the model learns the capacity from the list.
    const Case cases[] = {
        {"a verified list with a free slot", [] {}, true, false, true},
        {"no write allowed", [&] { writable = false; }, false, false, false},
        {"no slot free", [&] { desk.used = 3; run(m->refresh()); }, false, false, true},
        {"no slot, a lost pairing", [&] {
             // The desk applies the pairing but the answer is lost. Pairing stays enabled although
             // the list then shows 3 of 3 slots used, because asking again repeats a command
             // already sent.
             desk.dropAfterApplying = true;
             run(m->createPairing(now));
             desk.used = 3;
             run(m->refresh());
         }, true, false, true},
        {"a valid code a second before expiry", [&] { run(m->createPairing(now)); m->copyCode(now, [](const QString&) { return true; }); }, false, true, true},
        {"another session", [&] { current = false; }, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new desk to the same object keeps the model's callback pointing at it, and
        // drops leftover faults, pairings and slot counts from the row before.
        desk = DeviceDesk::Desk();
        current = true;
        writable = true;
        m = model(context("supervisor"));
        run(m->refresh());
        c.arrange();
        // The pairing the fake confirms expires at 18:10; the clock says 18:00.
        EXPECT_EQ(m->canPair(now), c.pair);
        EXPECT_EQ(m->canCopy(now), c.copy);
        EXPECT_EQ(m->canRevoke(device), c.revoke);
    }
    // At the expiry itself the code is spent.
    desk = DeviceDesk::Desk();
    current = true;
    m = model(context("supervisor"));
    run(m->refresh());
    run(m->createPairing(now));
    // The desk's expiry of 18:10 is the boundary. One second earlier the code can be copied and
    // blocks a new pairing; at 18:10:00 both answers flip.
    const QDateTime at = m->state().pairing->expiresAt;
    EXPECT_TRUE(m->canCopy(at.addSecs(-1)));
    EXPECT_FALSE(m->canPair(at.addSecs(-1)));
    EXPECT_FALSE(m->canCopy(at));
    EXPECT_TRUE(m->canPair(at));
    run(m->createPairing(at));
    // Pairings are keyed by command id, so two entries mean that the second request carried a new
    // id and did not repeat the expired one.
    EXPECT_EQ(desk.pairings.size(), 2u) << "a new code after the old one expired";
}

TEST_F(DevicesModelTest, ALostPairingAnswerIsAskedAgainWithTheSameCommand)
{
    auto m = model();
    run(m->refresh());
    desk.dropAfterApplying = true;
    run(m->createPairing(clock.now()));
    EXPECT_TRUE(m->needsPairingRecovery());
    EXPECT_EQ(m->state().failure, QString::fromUtf8(Model::kPairingUnconfirmed));
    EXPECT_FALSE(m->state().pairing);
    run(m->createPairing(clock.now()));
    ASSERT_TRUE(m->state().pairing);
    EXPECT_FALSE(m->needsPairingRecovery());
    // One intent for two requests: the retry reused the pending one.
    EXPECT_EQ(intents, 1);
    EXPECT_EQ(desk.pairings.size(), 1u) << "the fake holds one pairing";
    // Index 0 is the list request from the refresh, index 1 the pairing whose answer was lost, and
    // index 2 the retry.
    EXPECT_EQ(desk.bodies.at(1), desk.bodies.at(2)) << "the same command id and code went out again";
    EXPECT_EQ(m->state().pairing->code, desk.pairings.begin()->second);

    QString copied;
    m->copyCode(clock.now(), [&](const QString& text) {
        copied = text;
        return true;
    });
    EXPECT_EQ(copied, m->state().pairing->code);
    EXPECT_EQ(copied.size(), 12) << "ungrouped";
    EXPECT_EQ(m->state().notice, QString::fromUtf8(Model::kCopied));
    // The callback's result decides the message: a false return sets the failure and clears the
    // notice left by the copy before.
    m->copyCode(clock.now(), [](const QString&) { return false; });
    EXPECT_EQ(m->state().failure, QString::fromUtf8(Model::kCopyFailed));
    EXPECT_FALSE(m->state().notice);
}

TEST_F(DevicesModelTest, ARegisterSwitchDropsTheReplySilently)
{
    auto m = model();
    run(m->refresh());
    // The hook runs inside send, so the session is current when the command leaves and no longer
    // current when the reply arrives.
    desk.beforeReply = [this] { current = false; };
    run(m->createPairing(clock.now()));
    EXPECT_FALSE(m->state().busy);
    EXPECT_FALSE(m->state().failure);
    EXPECT_FALSE(m->state().pairing);
    EXPECT_TRUE(m->state().pendingPairing) << "the intent stays pending";

    current = true;
    // The first hook was used up by the pairing, so it is set again for the refresh.
    desk.beforeReply = [this] { current = false; };
    run(m->refresh());
    // The first refresh had verified the list, so false here shows that starting or dropping a
    // refresh withdraws that mark.
    EXPECT_FALSE(m->state().listVerified);
    EXPECT_FALSE(m->state().failure);
}

TEST_F(DevicesModelTest, ListFailuresKeepTheLastList)
{
    auto m = model();
    run(m->refresh());
    const auto listed = m->state().snapshot;
    struct Case {
        const char* name;
        std::optional<int64_t> status;
        const char* failure;
    };
    const Case cases[] = {
        {"403", 403, Model::kForbidden},
        {"500", 500, Model::kListFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The desk clears the status after one command, so each row arms it again.
        desk.failStatus = c.status;
        run(m->refresh());
        EXPECT_EQ(m->state().failure, QString::fromUtf8(c.failure));
        EXPECT_EQ(m->state().snapshot, listed);
        EXPECT_FALSE(m->state().listVerified);
        // The device is still in the kept list, but revoking needs a verified one.
        EXPECT_FALSE(m->canRevoke(listed->devices.at(0)));
    }
}

TEST_F(DevicesModelTest, RevocationByRole)
{
    auto m = model(context("ventas"));
    run(m->refresh());
    // The default user has id 42, which authorised dev-1; dev-2 was authorised by 7. The map keeps
    // its keys sorted, so they are listed in that order.
    const auto mine = m->state().snapshot->devices.at(0);
    const auto theirs = m->state().snapshot->devices.at(1);
    EXPECT_TRUE(m->mayRevoke(mine));
    EXPECT_FALSE(m->mayRevoke(theirs));
    run(m->revoke(theirs));
    // The one body is the list request; the refused revocation never reached the desk.
    EXPECT_EQ(desk.bodies.size(), 1u) << "a sales operator cannot revoke another's device";

    // The desk throws before changing the device, so the retry is the one that revokes it and the
    // used count falls once, from 2 to 1.
    desk.failStatus = 500;
    run(m->revoke(mine));
    EXPECT_EQ(m->state().failure, QString::fromUtf8(Model::kRevocationUnconfirmed));
    run(m->revoke(mine));
    EXPECT_EQ(m->state().notice, QString::fromUtf8(Model::kRevoked));
    EXPECT_EQ(m->state().snapshot->devices.at(0).status, ZeltoConnectedKioskDevice::Status::revoked);
    EXPECT_EQ(m->state().snapshot->capacity.used, 1);
    // The copy taken earlier still says active, so the answer has to come from comparing it with
    // the current list.
    EXPECT_FALSE(m->canRevoke(mine)) << "the listed device changed";
}

}  // namespace
