/*
 * Makes each kind of cash write meet each way its request can fail, and checks that the write is
 * never applied twice and never left without a way out. `kWrites` gives the test parameter and
 * `kMeetings` is looped over inside the test. Each round prepares the fake service, starts the
 * write, lets the fault act, and compares how often the service applied it. If an entry is left
 * pending, the round then settles it by `reconcile` when the service applied the write, or by
 * `releaseUnapplied` when it did not.
 */
#include "connected/cash/CashModelFixture.h"

#include <QTest>

#include "connected/session/ZeltoConnectedHTTP.h"

namespace {

using Fault = FakeServiceCash::Fault;

// One cash write as the screens would make it, from the state it needs.
struct Write {
    // Also the key into the fake service's `faults` and `applied`, and the suffix of the test's
    // name. It must therefore match the fake's own name for the write, be unique, and hold only
    // characters that gtest accepts in a name.
    const char* kind;
    // Brings the service and the operator to where the write can be made.
    std::function<void(CashModelTest&)> arrange;
    // Called only after `arrange`, because most writes need the id of the shift that `arrange`
    // opened.
    std::function<QCoro::Task<>(CashModelTest&)> make;
};

// How the write's request meets the service.
struct Meeting {
    const char* name;
    // Empty when the service is to answer normally, or when the request never reaches it because
    // the handshake is cut.
    std::optional<FakeServiceCash::Script> script;
    // The TLS handshake of the write's connection is cut: nothing left.
    bool cutHandshake = false;
    // Whether the service applied it.
    bool applied = false;
};

// Leaves a shift that user-1 closed with 10'000 counted and 10'000 expected, then signs in user-2
// as supervisor to revise it. The fields are set directly in the fake, so no close request is
// counted in `applied`.
QString closedShift(CashModelTest& t)
{
    const QString id = t.cash->openShift(10'000);
    FakeServiceCash::Session& shift = *t.cash->session(id);
    shift.status = "closed";
    shift.counted = 10'000;
    shift.expected = 10'000;
    shift.closedAt = t.serviceClock.now();
    shift.closedBy = "user-1";
    t.signInAs("user-2", "supervisor");
    return id;
}

// `reviseClose` works on a history read from the service, so that read has to finish first. The
// revision is taken by value because it is used after the first suspension, when a caller's
// temporary would be gone.
QCoro::Task<> revise(CashModelTest& t, ZeltoConnectedCashRevision revision)
{
    auto reading = t.model->closedHistory("2026-03-02");
    const std::optional<ZeltoConnectedCashHistory> history = co_await reading;
    auto revising = t.model->reviseClose(*history, revision, "Motivo de la revisión");
    co_await revising;
}

// The lambdas capture nothing and reach the fixture through their argument, so this table can be
// built before any test exists.
const std::vector<Write> kWrites = {
    {"open", [](CashModelTest&) {}, [](CashModelTest& t) { return t.model->open(10'000, "Fondo"); }},
    {"movements", [](CashModelTest& t) { t.cash->openShift(10'000); },
     [](CashModelTest& t) {
         return t.model->recordMovement(t.cash->current()->id, {ZeltoConnectedCashMovement::Kind::withdraw, 500, "Cambio", "R-1"});
     }},
    {"denominations", [](CashModelTest& t) { t.cash->openShift(10'000); },
     [](CashModelTest& t) { return t.model->saveDenominations(t.cash->current()->id, {{500, 2}, {100, 0}}); }},
    {"close", [](CashModelTest& t) { t.cash->openShift(10'000); },
     [](CashModelTest& t) { return t.model->close(t.cash->current()->id, 10'000, "", std::nullopt, std::nullopt); }},
    {"decision",
     [](CashModelTest& t) {
         // The pending close was requested by user-1, and user-2 then signs in as supervisor, so
         // the decision is made by someone other than the requester.
         const QString id = t.cash->openShift(10'000);
         t.cash->session(id)->approvalStatus = "pending";
         t.cash->session(id)->pendingClose = JsonValue(JsonValue::Object{
             {"counted_cash_cents", 0}, {"expected_cash_cents", 10'000}, {"requested_by_user_id", "user-1"}});
         t.signInAs("user-2", "supervisor");
     },
     [](CashModelTest& t) { return t.model->decide(t.cash->current()->id, true, "Revisado", std::nullopt); }},
    {"reopen", [](CashModelTest& t) { closedShift(t); },
     [](CashModelTest& t) { return revise(t, ZeltoConnectedCashRevision::reopen()); }},
    {"invalidate", [](CashModelTest& t) { closedShift(t); },
     [](CashModelTest& t) { return revise(t, ZeltoConnectedCashRevision::invalidate()); }},
    {"adjust", [](CashModelTest& t) { closedShift(t); },
     [](CashModelTest& t) { return revise(t, ZeltoConnectedCashRevision::adjust(9'500, 10'000)); }},
};

// `applied` is what the service did, not what the client could learn. A dropped, malformed,
// mismatching or missing answer can follow a write that took effect, and those are the cases where
// sending it again would apply it twice.
const std::vector<Meeting> kMeetings = {
    {"answered", std::nullopt, false, true},
    {"dropped before it was applied", FakeServiceCash::Script{Fault::dropBeforeApplying, 0, {}}, false, false},
    {"applied, then dropped", FakeServiceCash::Script{Fault::applyThenDrop, 0, {}}, false, true},
    {"503 with a body", FakeServiceCash::Script{Fault::statusWithBody, 503, "UNAVAILABLE"}, false, false},
    {"422 without a body", FakeServiceCash::Script{Fault::statusWithoutBody, 422, {}}, false, false},
    {"applied, answered with no JSON", FakeServiceCash::Script{Fault::malformed, 0, {}}, false, true},
    {"applied, answered for another record", FakeServiceCash::Script{Fault::mismatching, 0, {}}, false, true},
    {"applied, never answered", FakeServiceCash::Script{Fault::held, 0, {}}, false, true},
    {"TLS handshake cut", std::nullopt, true, false},
};

class CashFaultsTest : public CashModelTest, public testing::WithParamInterface<Write> {
protected:
    // Runs once, the next time the model asks for its journal.
    std::function<void()> beforeClaim;

    std::unique_ptr<Model> makeFaultModel()
    {
        return std::make_unique<Model>(
            *transport, *account->scope(),
            [this] {
                // The hook is emptied before it is called, so later requests for the journal, such
                // as those of the recovery, do not set the fault again.
                if (beforeClaim)
                    std::exchange(beforeClaim, nullptr)();
                return journal();
            },
            clock);
    }
};

// Whatever happens to it, a write is applied at most once and its entry
// ends settled, or pending with the recovery message and a way out.
TEST_P(CashFaultsTest, EveryFaultEndsSettledOrWithAWayOut)
{
    const Write& write = GetParam();
    int file = 0;
    for (const Meeting& meeting : kMeetings) {
        SCOPED_TRACE(std::string(write.kind) + ", " + meeting.name);
        // A new file for each meeting, so an entry from one round can't block the next. It is set
        // before the model is built, since the model opens its journal through `journal()`.
        journalFile = QStringLiteral("turnos-%1.sqlite3").arg(++file);
        cash->sessions.clear();
        cash->applied.clear();
        cash->closeAfterReads = true;
        signInAs("user-1", "cajero");
        // Built after signing in, because it takes the account's scope at construction.
        model = makeFaultModel();
        write.arrange(*this);
        refresh();
        if (meeting.script)
            cash->faults[write.kind] = *meeting.script;
        // Set after `refresh`, so neither the reads nor the journal use of the refresh trigger it.
        // The handshake fault then starts when the write turns to the journal.
        if (meeting.cutHandshake)
            beforeClaim = [this] { service.setConnectionFault(FakeService::ConnectionFault::closedInHandshake); };

        // Taken before the write starts, so the wait below reacts to this write's request and not
        // to one held in an earlier round.
        const int held = service.heldCount();
        ConnectedTest::Started<void> made(write.make(*this));
        if (meeting.script && meeting.script->fault == Fault::held) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held; }, 20000));
            // Moves the fake clock one millisecond past each deadline in turn, so the timeouts
            // expire without real waiting. The loop ends when the write is done or no deadline
            // remains.
            while (!made.done() && transportClock.nextDeadline())
                transportClock.advance(*transportClock.nextDeadline() + std::chrono::milliseconds(1));
        }
        const QString failed = describe([&] { made.result(); });
        // Lifted only once the write has ended, and before the recovery below needs the service
        // again.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_EQ(cash->applied[write.kind], meeting.applied ? 1 : 0) << failed.toStdString();

        const std::optional<Journal::Entry> left = pending();
        EXPECT_EQ(model->recoveryMessage().has_value(), left.has_value());
        // A settled entry ends the round. The write itself may still have failed, for instance by
        // a clear refusal, and that is why `failed` is not checked here.
        if (!left)
            continue;
        // A caller whose write stays pending must have been told of a failure.
        EXPECT_FALSE(failed.isEmpty());
        refresh();
        EXPECT_TRUE(model->canSettle());
        if (meeting.applied) {
            EXPECT_EQ(run(model->reconcile(std::nullopt, left->id)), "");
        } else {
            // Releasing says that the service never applied the write, so it is tried only after
            // the model's tolerance has passed. An applied write is reconciled above without this
            // wait.
            pass(ZeltoConnectedCashModel::kToleranceSeconds);
            EXPECT_EQ(run(model->releaseUnapplied(left->id)), "");
        }
        EXPECT_FALSE(pending());
        EXPECT_FALSE(model->recoveryMessage());
        // Counted again after the recovery: neither way out may send the write a second time.
        EXPECT_EQ(cash->applied[write.kind], meeting.applied ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWrite, CashFaultsTest, testing::ValuesIn(kWrites),
                         [](const testing::TestParamInfo<Write>& info) { return std::string(info.param.kind); });

}  // namespace
