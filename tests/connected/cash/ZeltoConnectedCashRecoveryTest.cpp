/*
 * Drives the cash model against a fake service that can lose a reply after applying a write or
 * lose the request before applying it. Each test opens a shift, refreshes the model, makes a write
 * fail and then follows one way out: settling from the audit trail, giving the write up, or
 * finding that it was never sent. While a write is pending the model blocks further cash work, so
 * the tests check both the message and what the shift allows. The service's count of applied
 * writes shows that nothing was done twice.
 */
#include "connected/cash/CashModelFixture.h"

#include "connected/session/ZeltoConnectedError.h"

namespace {

using Case = ZeltoConnectedCashError::Case;
using Fault = FakeServiceCash::Fault;

const QString kOwn = "Hay una operación pendiente de comprobar en la auditoría de Quembino.";
const QString kOthers = "Hay una operación de caja de otro operador pendiente de comprobar en la auditoría de Quembino.";

class CashRecoveryTest : public CashModelTest {
protected:
    // A deposit of `cents` on the open shift, its reply lost as `fault` says.
    QString deposit(int64_t cents, std::optional<Fault> fault = std::nullopt)
    {
        // The fault has to be spent by the request it hits: a later deposit called without one is
        // expected to succeed, and nothing here clears the entry.
        if (fault)
            cash->faults["movements"] = {*fault, 0, {}};
        return run(model->recordMovement(cash->current()->id, {Movement::Kind::deposit, cents, "", ""}));
    }
    ZeltoConnectedCashAudit audit()
    {
        ZeltoConnectedCashAudit read;
        // The lambda's captures live in a temporary that lasts until the end of this statement.
        // Calling it inside outcome's argument keeps them valid while the coroutine runs; keeping
        // the task for later would leave them dangling.
        const QString failed = outcome([&]() -> QCoro::Task<> {
            auto reading = model->reconciliationAudit();
            read = co_await reading;
        }());
        EXPECT_EQ(failed, "");
        return read;
    }
};

TEST_F(CashRecoveryTest, AnAppliedWriteIsSettledFromTheAuditTrail)
{
    cash->openShift(10'000);
    refresh();
    EXPECT_EQ(deposit(500, Fault::applyThenDrop), cashMessage(Case::uncertain));
    EXPECT_EQ(model->recoveryMessage(), kOwn);
    EXPECT_TRUE(model->canSettle());
    EXPECT_FALSE(state().canClose);
    // Blocked: nothing more is written until it is settled.
    EXPECT_EQ(deposit(700), "Hay una solicitud de caja pendiente. Revisa la auditoría antes de volver a operar.");
    // Still one: the blocked deposit of 700 never got as far as the service.
    EXPECT_EQ(cash->applied["movements"], 1);

    const ZeltoConnectedCashAudit found = audit();
    ASSERT_EQ(found.events.size(), 1u);
    EXPECT_EQ(found.pendingID, pending()->id);
    EXPECT_FALSE(found.releasable);
    EXPECT_EQ(run(model->reconcile(std::nullopt, found.pendingID)), "");
    EXPECT_EQ(model->notice(), "Operación confirmada en la auditoría de Quembino.");
    EXPECT_FALSE(model->recoveryMessage());
    EXPECT_TRUE(state().canClose);
    EXPECT_EQ(cash->applied["movements"], 1);
    // Nothing left: a second settlement does nothing.
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), "");
    EXPECT_FALSE(model->notice());
}

TEST_F(CashRecoveryTest, WholeSecondDatesAndAClockAhead)
{
    cash->openShift(10'000);
    cash->wholeSeconds = true;
    // Whole seconds can only move the event's date back, and the clock ahead moves the claim
    // forward, so the event looks older than the write that caused it. It must still be accepted
    // as evidence.
    clock.setNow(clock.now().addMSecs(2'400));
    refresh();
    // The service dates the deposit 2.4 s before this computer's claim.
    EXPECT_EQ(deposit(500, Fault::applyThenDrop), cashMessage(Case::uncertain));
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), "");
    EXPECT_FALSE(pending());
}

TEST_F(CashRecoveryTest, AConfirmedTwinNeverProvesTheUnappliedWrite)
{
    cash->openShift(10'000);
    refresh();
    EXPECT_EQ(deposit(500), "");
    // The two deposits are equal and 60 s apart, so figures and time alone would let the first
    // one's event prove the second. That event already belongs to the confirmed write, which is
    // why the audit offers nothing.
    pass(60);
    EXPECT_EQ(deposit(500, Fault::dropBeforeApplying), cashMessage(Case::uncertain));
    EXPECT_TRUE(audit().events.empty());
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), cashMessage(Case::unavailableEvidence));
    EXPECT_TRUE(pending());
}

TEST_F(CashRecoveryTest, AWriteThatNeverArrivedIsGivenUp)
{
    cash->openShift(10'000);
    refresh();
    EXPECT_EQ(deposit(500), "");
    EXPECT_EQ(deposit(500, Fault::dropBeforeApplying), cashMessage(Case::uncertain));
    const QUuid id = pending()->id;

    // Not before 300 s.
    pass(299);
    EXPECT_FALSE(audit().releasable);
    EXPECT_EQ(run(model->releaseUnapplied(id)), cashMessage(Case::unavailableEvidence));
    // Now exactly 300 s have passed, so age no longer holds the release back and the next refusals
    // come from the events themselves.
    pass(1);
    // An event of those figures that the journal cannot account for.
    cash->current()->events.push_back(cash->current()->events.back());
    // The copy needs an id of its own: the journal knows the original's, and a reply that repeats
    // an id is refused whole.
    cash->current()->events.back().set("documentId", "ev-copy");
    EXPECT_FALSE(audit().releasable);
    cash->current()->events.pop_back();
    // A full page may hide the write's event.
    cash->extraEvents = 200 - int(cash->current()->events.size());
    EXPECT_FALSE(audit().releasable);
    cash->extraEvents = 199 - int(cash->current()->events.size());
    EXPECT_TRUE(audit().releasable);

    EXPECT_EQ(run(model->releaseUnapplied(id)), "");
    EXPECT_FALSE(pending());
    EXPECT_EQ(journal().record(id, owner())->state, Journal::State::rejected);
    EXPECT_TRUE(state().canClose);
    // Done again, it is applied once.
    EXPECT_EQ(deposit(500), "");
    // One for the first deposit and one for the repeat; the write given up was never applied.
    EXPECT_EQ(cash->applied["movements"], 2);
}

TEST_F(CashRecoveryTest, AnotherOperatorsWriteBlocksTheNextCashier)
{
    cash->openShift(10'000);
    refresh();
    EXPECT_EQ(deposit(500, Fault::applyThenDrop), cashMessage(Case::uncertain));

    signInAs("user-2", "cajero");
    refresh();
    EXPECT_EQ(model->recoveryMessage(), kOthers);
    EXPECT_FALSE(state().canClose);
    EXPECT_FALSE(model->canSettle());
    // Called although canSettle is false, since the refusal must come from the model and not just
    // from a disabled control.
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), cashMessage(Case::unavailableEvidence));

    signInAs("user-3", "supervisor");
    refresh();
    EXPECT_EQ(model->recoveryMessage(), kOthers);
    EXPECT_TRUE(model->canSettle());
    EXPECT_EQ(audit().events.size(), 1u);
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), "");
    EXPECT_FALSE(model->recoveryMessage());
    EXPECT_TRUE(state().canClose);
    EXPECT_EQ(cash->applied["movements"], 1);
}

TEST_F(CashRecoveryTest, ANeverSentWriteGoesBackToNotSent)
{
    cash->openShift(10'000);
    refresh();
    // The shift is read on a connection that then closes, and nothing
    // listens any more when the write would open the next one.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const FakeService::Request& request) {
        const QByteArray body = cash->currentReply(request).body;
        // The body is taken first, then new connections are refused. Connection: close matters as
        // much: on a connection kept open the write could still get through, and its outcome would
        // be uncertain.
        service.setConnectionFault(FakeService::ConnectionFault::refused);
        return FakeService::Reply::raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    const QString failed = deposit(500);
    service.setConnectionFault(FakeService::ConnectionFault::none);
    EXPECT_NE(failed, cashMessage(Case::uncertain));
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_FALSE(pending());
    EXPECT_EQ(cash->applied["movements"], 0);
    // Puts the ordinary reply back; the handler above would refuse connections again at the next
    // read of the shift.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                      [this](const FakeService::Request& request) { return cash->currentReply(request); });
    EXPECT_EQ(deposit(500), "");
}

TEST_F(CashRecoveryTest, APendingCloseSettledByItsEventShowsTheClose)
{
    const QString id = cash->openShift(10'000);
    refresh();
    cash->faults["close"] = {Fault::applyThenDrop, 0, {}};
    EXPECT_EQ(run(model->close(id, 10'000, "", std::nullopt, std::nullopt)), cashMessage(Case::uncertain));
    EXPECT_EQ(run(model->reconcile(std::nullopt, std::nullopt)), "");
    // Must stop the test on failure, because closure is dereferenced next.
    ASSERT_EQ(state().kind, Kind::closed);
    EXPECT_EQ(state().closure->countedCents, 10'000);
    EXPECT_EQ(model->latestClosure()->sessionID, id);
}

}  // namespace
