/*
 * Drives the customer credit model against a fake service and a payment journal kept in a file,
 * and compares the model's state, the journal rows and the requests the service saw. A payment is
 * checked, claimed in the journal, sent, and then settled by its answer or by a look-up; what
 * stays in doubt is closed later with recover and, when the service does not know the payment,
 * with resend. The helpers return an empty string for success and the error's text otherwise.
 * Service faults are armed after loading, so that they meet the payment and not the load.
 */
#include <csignal>

#include <QProcess>

#include <gtest/gtest.h>

#include "connected/credit/CreditModelFixture.h"
#include "support/TestChild.h"

namespace {

using Case = ZeltoConnectedCustomerCreditError::Case;

class CustomerCreditModelTest : public CreditModelTest {
public:
    // The fault is set from the transport's hook just before a write, so the load goes through
    // normally and the payment is what meets the refused connection.
    void refuseConnections()
    {
        transport->beforeWrite = [this] { service.setConnectionFault(FakeService::ConnectionFault::refused); };
    }
    // A 201 whose receipt is of 1 cent: a receipt, but not of this payment.
    static Reply anotherAmount()
    {
        // The figures agree with each other: 1 cent standalone makes up the amount, and 59999 is
        // the 60000 owed less that cent. What gives it away is the comparison with the 35000 that
        // was asked for.
        return Reply::text(201, R"({"data":{"receipt":{"documentId":"abono-x","createdAt":"2026-01-15T10:25:00Z",)"
                                R"("customerDocumentId":"cust-1","branchDocumentId":"branch-1","amountCents":1,)"
                                R"("method":"cash","appliedOrders":[],"standaloneAmountCents":1,)"
                                R"("customerBalanceCents":59999}})");
    }
};

TEST_F(CustomerCreditModelTest, ALoadShowsTheStatementTheShiftAndThisOperatorsJournal)
{
    auto model = loaded();
    const Model::State& state = model->state();
    // An assertion that stops the test, because the next line dereferences the optional statement.
    ASSERT_TRUE(state.statement);
    EXPECT_EQ(state.statement->summary.totalDebtCents, 60000);
    EXPECT_EQ(state.shiftID, "shift-1");
    EXPECT_TRUE(state.storageReady);
    EXPECT_TRUE(state.canPay());
    EXPECT_EQ(state.failure, std::nullopt);
    EXPECT_FALSE(state.busy);
}

TEST_F(CustomerCreditModelTest, ACashPaymentIsAppliedOnceWithItsChange)
{
    auto model = loaded();
    EXPECT_EQ(pay(*model), "");
    const Model::State& state = model->state();
    EXPECT_EQ(state.message, "Abono aplicado en Quembino.");
    // Change is the cash received less the amount: 40000 - 35000 = 5000.
    EXPECT_EQ(state.changeCents, 5000);
    EXPECT_EQ(state.pending, std::nullopt);
    ASSERT_EQ(state.receipts.size(), 1u);
    EXPECT_EQ(state.receipts[0].amountCents, 35000);
    // 60000 owed less the 35000 paid leaves 25000, which the model shows without a refresh from
    // the test.
    EXPECT_EQ(state.statement->summary.totalDebtCents, 25000) << "the statement read again";
    EXPECT_EQ(state.shiftID, "shift-1");
    EXPECT_EQ(credit->applied("cust-1"), 1);
    EXPECT_EQ(rows().receipts, state.receipts);
    // The body is the journalled intent, byte for byte.
    ASSERT_EQ(payments().size(), 1);
    EXPECT_EQ(payments()[0].body, credit->applied()[0].body);
}

TEST_F(CustomerCreditModelTest, EveryRefusalBeforeSendingLeavesEverythingAsItWas)
{
    struct Refusal {
        const char* name;
        int64_t amount;
        std::optional<int64_t> received;
        Method method;
        QString reference;
        bool confirmed;
    };
    // Each row breaks one rule by the smallest step where it has a limit: 60001 against a debt of
    // 60000, 99 received for 100, and one cent past 10^12.
    const std::vector<Refusal> refusals = {
        {"not confirmed", 100, 100, Method::cash, "", false},
        {"a cent above the debt", 60001, 60001, Method::cash, "", true},
        {"cash without the cash received", 100, std::nullopt, Method::cash, "", true},
        {"cash received below the amount", 100, 99, Method::cash, "", true},
        {"cash received above 10^12", 100, 1'000'000'000'001, Method::cash, "", true},
        {"a transfer reference of two", 100, std::nullopt, Method::transfer, "ab", true},
        {"nothing", 0, 0, Method::cash, "", true},
    };
    auto model = loaded();
    // A copy and not a reference, since a reference would follow the model and the comparison
    // below would hold whatever changed.
    const Model::State before = model->state();
    // One model serves all the rows. That works because a refusal must leave the state equal to
    // the copy, so no row can influence the next.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pay(*model, r.amount, r.received, r.method, r.reference, r.confirmed), message(Case::input));
        EXPECT_EQ(model->state(), before);
        // An empty journal shows that the input is checked before the payment is claimed; a row
        // left here would block the customer with a payment that was not sent.
        EXPECT_EQ(rows(), Journal::Snapshot{});
    }
    EXPECT_TRUE(payments().isEmpty());
}

TEST_F(CustomerCreditModelTest, WithoutAnOpenShiftOrAPayingRoleThereIsNoPayment)
{
    // Set before loading, because the load is what reads the shift into the state.
    shift = R"({"data":null})";
    auto model = loaded();
    EXPECT_EQ(model->state().shiftID, std::nullopt);
    EXPECT_FALSE(model->state().canPay());
    EXPECT_EQ(pay(*model), message(Case::input));
    EXPECT_TRUE(payments().isEmpty());
}

TEST_F(CustomerCreditModelTest, ADebtThatMovedSinceItWasShownIsStale)
{
    auto model = loaded();
    // One more cent paid takes the order's remainder from 20000 to 19999. The payment of 35000
    // still fits the debt, so the refusal comes from the change itself and not from the limit.
    credit->customer("cust-1").orders[1].paidCents = 1;
    EXPECT_EQ(pay(*model), message(Case::stale));
    // Unlike an input refusal, a stale one does alter the state: the cashier has to see the new
    // figures before deciding again.
    EXPECT_EQ(model->state().statement->orders[1].remainingCents, 19999) << "the fresh statement is shown";
    EXPECT_EQ(rows(), Journal::Snapshot{});
    EXPECT_TRUE(payments().isEmpty());
}

TEST_F(CustomerCreditModelTest, AShiftThatChangedSinceItWasShownRefusesThePayment)
{
    auto model = loaded();
    // Replaced after the load, so the model still shows shift-1 while the service answers with
    // shift-2. The shift is therefore read again when paying.
    shift = openShift("shift-2");
    EXPECT_EQ(pay(*model), message(Case::notAuthorized));
    EXPECT_EQ(rows(), Journal::Snapshot{});
}

// One row of the fault table: how to arm the fault, and what the payment and its journal row must
// look like afterwards.
struct ModelFault {
    const char* name;
    // Takes the test as an argument so that the table's lambdas need no capture; it runs once the
    // model is loaded.
    std::function<void(CustomerCreditModelTest&)> arm;
    // What the payment ends with; "" when confirmed.
    QString outcome;
    // The journal row stays pending.
    bool pending;
};

// One fault at a time on a cash payment of $350.00 (received $400.00): the
// payment ends confirmed (once at the service), released (never applied,
// the customer free again), or pending with a look-up, and then a resend
// of the same bytes, that confirms it once.
TEST_F(CustomerCreditModelTest, EveryFaultEndsConfirmedReleasedOrPendingWithAWayOut)
{
    const QString unconfirmed = message(Case::unconfirmed);
    // What decides the ending is whether the outcome is known. A 409 or a refused connection means
    // nothing was applied, so the row is released. A 500, a silence or a receipt that does not
    // match leaves doubt, so the row stays. Where the payment was applied and its answer lost or
    // garbled, the look-up that pay makes by itself finds it and the outcome is a plain success.
    const std::vector<ModelFault> faults = {
        {"dropped before it applies", [](auto& t) { t.credit->beforePayment = Reply::drop(); }, unconfirmed, true},
        {"applied, then dropped", [](auto& t) { t.credit->afterPayment = Reply::drop(); }, "", false},
        {"a 409, nothing applied", [](auto& t) { t.credit->beforePayment = Reply::json(409, JsonValue::emptyObject()); },
         ZeltoConnectedError::status(409).description(), false},
        {"a 500, nothing applied", [](auto& t) { t.credit->beforePayment = Reply::json(500, JsonValue::emptyObject()); },
         unconfirmed, true},
        {"a 201 of another amount", [](auto& t) { t.credit->beforePayment = anotherAmount(); }, unconfirmed, true},
        {"applied, then a malformed 201", [](auto& t) { t.credit->afterPayment = Reply::text(201, "{\"data\":"); }, "",
         false},
        {"silent until the time-out", [](auto& t) { t.credit->beforePayment = Reply::hold(); }, unconfirmed, true},
        {"the connection refused", [](auto& t) { t.refuseConnections(); }, "not sent", false},
    };
    for (const ModelFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // Each round starts from an empty journal and, below, a customer with the full debt;
        // receipts or rows of the round before would spoil the comparisons.
        QFile::remove(journal().path());
        credit->put("cust-1", customer());
        // The service's record grows over the whole table, so each round counts the difference
        // from here.
        const int appliedBefore = int(credit->applied().size());
        auto model = loaded();
        fault.arm(*this);
        EXPECT_EQ(pay(*model), fault.outcome);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_FALSE(model->state().busy);
        const Journal::Snapshot left = rows();
        EXPECT_EQ(left.pending.has_value(), fault.pending);
        // The state and the journal must tell the same story, since after a restart the journal is
        // what remains.
        EXPECT_EQ(model->state().pending, left.pending);
        const int applied = int(credit->applied().size()) - appliedBefore;
        if (!fault.pending) {
            EXPECT_EQ(applied, fault.outcome.isEmpty() ? 1 : 0);
            if (!fault.outcome.isEmpty()) {
                // Released: never applied, and the customer takes a payment again.
                EXPECT_TRUE(model->state().canPay());
                EXPECT_EQ(pay(*model), "");
            }
            continue;
        }
        EXPECT_EQ(applied, 0);
        EXPECT_FALSE(model->state().canPay());
        EXPECT_EQ(pay(*model), message(Case::input)) << "a second payment waits for the first";
        // Taken after the refused second payment: that one sent nothing, so the last body is still
        // that of the first sending.
        const QByteArray first = payments().back().body;
        // The look-up comes before the resend: its finding nothing is what marks the payment as
        // resendable, and the row is kept because the first sending might still arrive.
        EXPECT_EQ(recover(*model), message(Case::notFound));
        EXPECT_TRUE(model->state().resendable);
        EXPECT_EQ(rows().pending, left.pending) << "the row stays";
        EXPECT_EQ(resend(*model), "");
        EXPECT_EQ(payments().back().body, first) << "sent again byte for byte";
        EXPECT_EQ(rows().pending, std::nullopt);
        EXPECT_EQ(model->state().message, "Abono aplicado en Quembino.");
        // The change survives the detour because the journal row keeps the cash received beside
        // the intent.
        EXPECT_EQ(model->state().changeCents, 5000);
        EXPECT_EQ(int(credit->applied().size()) - appliedBefore, 1);
    }
}

TEST_F(CustomerCreditModelTest, APaymentAppliedButNotFoundAtOnceIsConfirmedByTheLookUp)
{
    auto model = loaded();
    credit->afterPayment = Reply::drop();
    // Spoils the look-up that pay makes after losing the answer; without it the payment would end
    // confirmed at once. It holds for one look-up, so the recovery below gets a true answer.
    credit->nextLookup = Reply::json(500, JsonValue::emptyObject());
    EXPECT_EQ(pay(*model), message(Case::unconfirmed));
    EXPECT_TRUE(rows().pending);
    const int sends = int(payments().size());
    EXPECT_EQ(recover(*model), "");
    EXPECT_EQ(payments().size(), sends) << "settled by the look-up, not sent again";
    EXPECT_EQ(rows().pending, std::nullopt);
    EXPECT_EQ(credit->applied("cust-1"), 1);
    EXPECT_EQ(recover(*model), message(Case::notFound)) << "nothing is pending any more";
}

TEST_F(CustomerCreditModelTest, AResendThatMeetsTheSamePaymentGetsTheSameReceipt)
{
    auto model = loaded();
    credit->afterPayment = Reply::drop();
    credit->nextLookup = Reply::text(200, R"({"data":null})");
    // The look-up, run before the service shows it, finds nothing.
    EXPECT_EQ(pay(*model), message(Case::unconfirmed));
    // Set again because the first empty answer was used up by the look-up inside pay.
    credit->nextLookup = Reply::text(200, R"({"data":null})");
    EXPECT_EQ(recover(*model), message(Case::notFound));
    EXPECT_EQ(resend(*model), "");
    EXPECT_EQ(credit->applied("cust-1"), 1) << "one payment per key at the service";
    ASSERT_EQ(model->state().receipts.size(), 1u);
    // The resend carries the same key, so the service hands back the receipt of the payment it had
    // already applied.
    EXPECT_EQ(model->state().receipts[0].documentId, credit->applied()[0].receipt.find("documentId")->toQString());
}

TEST_F(CustomerCreditModelTest, AnotherRegistersUnresolvedPaymentIsShownAndSettledHere)
{
    // Cashier A, on register reg-2 of this computer, left a payment whose
    // answer was lost; the service applied it.
    const ZeltoConnectedOwner other = owner("reg-2");
    const Journal::Pending left{ZeltoConnectedCustomerCreditIntent::make(20000, Method::cash, "", "key-other-1"), 20000};
    // Claimed before the load, which is where the model finds rows of other owners.
    journal().claim(left, "cust-1", other);
    credit->payElsewhere("cust-1", left.input.encoded());

    auto model = loaded();
    // Kept apart from the model's own pending payment, yet it blocks paying in the same way: the
    // debt shown may be about to change.
    EXPECT_EQ(model->state().otherPending, left);
    EXPECT_FALSE(model->state().canPay());
    EXPECT_EQ(recover(*model), "");
    EXPECT_EQ(model->state().otherPending, std::nullopt);
    EXPECT_TRUE(model->state().canPay());
    // 60000 less the 20000 paid from the other register.
    EXPECT_EQ(model->state().statement->summary.totalDebtCents, 40000);
    EXPECT_TRUE(model->state().receipts.empty()) << "the receipt is A's";
    EXPECT_EQ(rows(other).receipts.size(), 1u);
    EXPECT_TRUE(payments().isEmpty()) << "never sent from here";
    EXPECT_EQ(credit->applied("cust-1"), 1);
}

TEST_F(CustomerCreditModelTest, AnotherRegistersPaymentTheServiceDoesNotKnowStaysBlockingWithoutAResend)
{
    const Journal::Pending left{ZeltoConnectedCustomerCreditIntent::make(20000, Method::cash, "", "key-other-1"), 20000};
    journal().claim(left, "cust-1", owner("reg-2"));
    auto model = loaded();
    EXPECT_EQ(recover(*model), message(Case::notFound));
    // For a payment of its own the same answer would allow a resend. This row belongs to another
    // register, which may still send it, so here it can be looked up but not sent.
    EXPECT_FALSE(model->state().resendable);
    EXPECT_EQ(resend(*model), message(Case::input));
    EXPECT_EQ(model->state().otherPending, left);
    EXPECT_TRUE(payments().isEmpty());
}

// Runs in a process of its own, started by the test below with the journal's path as its argument.
ZELTO_TEST_CHILD(claimThenDie)
{
    // A register that claimed its payment and died before sending it.
    ZeltoConnectedCustomerCreditJournal(arguments.at(0))
        .claim({ZeltoConnectedCustomerCreditIntent::make(15000, ZeltoConnectedCustomerCreditMethod::cash, "",
                                                         "key-killed-1"),
                15000},
               "cust-1", CreditModelTest::registerOwner());
    // Said after the claim, so when the parent reads the word the row is already written and the
    // kill cannot come too early.
    TestChild::sayThenWait("claimed");
    return 0;
}

TEST_F(CustomerCreditModelTest, APaymentClaimedByAProcessKilledBeforeSendingIsResentOnce)
{
    QProcess child;
    TestChild::start(child, "claimThenDie", {journal().path()});
    ASSERT_TRUE(child.waitForReadyRead(20000));
    EXPECT_EQ(child.readLine().trimmed(), "claimed");
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for its end makes
    // sure the model loads with that process gone.
    child.waitForFinished();

    auto model = loaded();
    // The child claimed as this register's owner, so the row appears as the model's own payment
    // and can be resent.
    ASSERT_TRUE(model->state().pending);
    EXPECT_EQ(recover(*model), message(Case::notFound));
    EXPECT_EQ(resend(*model), "");
    EXPECT_EQ(credit->applied("cust-1"), 1);
    EXPECT_EQ(credit->applied()[0].amountCents, 15000);
    // 15000 received for 15000, both read from the row the dead process left.
    EXPECT_EQ(model->state().changeCents, 0);
}

TEST_F(CustomerCreditModelTest, AnInvalidCustomerIdSendsNothing)
{
    // The space makes this no valid id. It is refused before any request, for the refresh and for
    // the recovery alike.
    auto model = makeModel("cust 1");
    answered(model->refresh());
    EXPECT_EQ(model->state().failure, message(Case::statement));
    EXPECT_EQ(recover(*model), message(Case::statement));
    EXPECT_EQ(traffic(), 0);
}

TEST_F(CustomerCreditModelTest, ARecoveryWhileBusyIsRefused)
{
    auto model = loaded();
    credit->beforePayment = Reply::hold();
    // Starts the payment without waiting for it; calling the result later gives the outcome.
    auto paying = begin(model->pay(35000, 40000, Method::cash, {}, true));
    // Waits until the service holds the request, so the calls below surely meet a payment under
    // way.
    ASSERT_TRUE(service.waitForRequests(QStringLiteral("/api/crm/customers/cust-1/credit-payments"), 1));
    EXPECT_TRUE(model->state().busy);
    EXPECT_EQ(recover(*model), message(Case::pending));
    answered(model->refresh());
    EXPECT_TRUE(model->state().busy) << "a refresh while busy does nothing";
    // Ends the hold with a 500, which settles nothing, so the payment finishes as unconfirmed and
    // the model is free again.
    service.answerHeld(service.heldIndex(QStringLiteral("/api/crm/customers/cust-1/credit-payments")),
                       Reply::json(500, JsonValue::emptyObject()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->state().busy; }, 20000));
    EXPECT_EQ(paying(), message(Case::unconfirmed));
}

}  // namespace
