/*
 * Drives the order model against a fake service and checks three places after each step: the state
 * the screen would show, the journal's row and the payments the service applied. Most tests load a
 * model, change the shift, the order or the role, then pay or cancel. Results are compared as
 * text, where an empty string means success and a refusal is the message of its error case. A
 * payment looks at the order and the shift again before it is sent, so tests can change either
 * behind a loaded model's back.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"

namespace {

using Case = ZeltoConnectedOrderError::Case;

// Nothing has been paid yet, so the balance equals the order's total of 100000 cents. Paying is
// offered here with the shift open and the journal ready.
TEST_F(OrderModelTest, ALoadReadsTheOrderItsReceiptsTheShiftAndTheJournal)
{
    auto model = loaded();
    const auto& state = model->state();
    ASSERT_TRUE(state.detail);
    EXPECT_EQ(state.detail->folio(), order.folio);
    EXPECT_EQ(state.detail->remainingCents, 100000);
    EXPECT_TRUE(state.receipts.empty());
    EXPECT_EQ(state.activeShiftID, "shift-1");
    EXPECT_TRUE(state.storageReady);
    EXPECT_TRUE(state.canPay());
    EXPECT_TRUE(state.canCancel());
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.failure, std::nullopt);
}

TEST_F(OrderModelTest, AReadOnlyModelNeverReadsTheShiftNorTheJournal)
{
    auto model = loaded(true);
    const auto& state = model->state();
    ASSERT_TRUE(state.detail);
    EXPECT_FALSE(state.canRegisterPayment);
    EXPECT_FALSE(state.canAuthorizeCancellation);
    EXPECT_FALSE(state.storageReady);
    EXPECT_EQ(state.activeShiftID, std::nullopt);
    EXPECT_FALSE(state.canPay());
    // Hiding the result would not be enough: the shift must not be requested at all, and the
    // journal's file must not come into being.
    EXPECT_EQ(service.count("/api/mobile/pos/sessions/current"), 0);
    EXPECT_FALSE(QFile::exists(journal().path()));
    // The amount is valid, so the refusal can come only from the missing permission.
    EXPECT_EQ(pay(*model, 100), message(Case::notAuthorized));
}

TEST_F(OrderModelTest, AShiftOfAnotherRegisterOrBranchIsNoShiftHere)
{
    struct Row {
        const char* name;
        QByteArray shift;
        std::optional<QString> active;
    };
    // A shift counts only when it is open, names this branch and this register, and its register
    // belongs to this branch too. Each refused row fails on one of these, and a null shift is
    // simply none.
    const Row rows[] = {
        {"open here", openShift(), "shift-1"},
        {"another register",
         R"({"data":{"documentId":"s","session_status":"open","branch":{"documentId":"branch-1"},)"
         R"("register":{"documentId":"reg-2","branch":{"documentId":"branch-1"}}}})",
         std::nullopt},
        {"no branch named",
         R"({"data":{"documentId":"s","session_status":"open","register":{"documentId":"reg-1"}}})", std::nullopt},
        {"the register of another branch",
         R"({"data":{"documentId":"s","session_status":"open","branch":{"documentId":"branch-1"},)"
         R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-2"}}}})",
         std::nullopt},
        {"closed", R"({"data":{"documentId":"s","session_status":"closed","branch":{"documentId":"branch-1"},)"
                   R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})",
         std::nullopt},
        {"none", R"({"data":null})", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The service answers with this value, so it is set before the load, and each row gets a
        // new model that has no shift left over from the row before.
        shift = r.shift;
        auto model = loaded();
        EXPECT_EQ(model->state().activeShiftID, r.active);
        EXPECT_EQ(model->state().canPay(), r.active.has_value());
    }
}

TEST_F(OrderModelTest, AFailedHistoryReadStillShowsTheOrder)
{
    // Replaces only the answer for the order's payments, so the order itself is still read
    // normally.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                      Reply::json(500, JsonValue::emptyObject()));
    auto model = makeModel();
    // The refresh reports false because one part failed, yet the order is shown. The error goes
    // into its own field, and the general failure stays empty.
    EXPECT_FALSE(ConnectedTest::await(model->refresh()));
    EXPECT_TRUE(model->state().detail);
    EXPECT_TRUE(model->state().receipts.empty());
    ASSERT_TRUE(model->state().historyFailure);
    EXPECT_TRUE(model->state().historyFailure->startsWith("No se pudo consultar el registro de pagos: "));
    EXPECT_EQ(model->state().failure, std::nullopt);
}

// Each refusal of `pay`, in the order it is checked: its message, the
// journal and the service untouched, nothing of the state changed.
TEST_F(OrderModelTest, PayRefusesBeforeAnythingChanges)
{
    const QString reference100(100, 'r');
    struct Row {
        const char* name;
        int64_t amount;
        Method method;
        std::optional<int64_t> received;
        QString reference;
        std::optional<int64_t> attachment;
        bool confirmed;
    };
    // Each row breaks one rule by the smallest step where there is a limit: 42049 received for
    // 42050, a reference of 101 characters where 100 pass, 2^53 as attachment id where 2^53 - 1
    // passes, and 100001 against a balance of 100000.
    const Row rows[] = {
        {"not confirmed", 100, Method::cash, std::nullopt, {}, std::nullopt, false},
        {"an amount of 0", 0, Method::cash, std::nullopt, {}, std::nullopt, true},
        {"an amount past 10^12", 1'000'000'000'001, Method::cash, std::nullopt, {}, std::nullopt, true},
        {"cash received below the amount", 42050, Method::cash, 42049, {}, std::nullopt, true},
        {"cash received past 10^12", 100, Method::cash, 1'000'000'000'001, {}, std::nullopt, true},
        {"card received below 0", 100, Method::card, -1, "REF-1", std::nullopt, true},
        {"an attachment with cash", 100, Method::cash, std::nullopt, {}, 5, true},
        {"an attachment with card", 100, Method::card, std::nullopt, "REF-1", 5, true},
        {"an attachment id of 0", 100, Method::transfer, std::nullopt, "SPEI-1", 0, true},
        {"an attachment id past 2^53 - 1", 100, Method::transfer, std::nullopt, "SPEI-1", 9'007'199'254'740'992, true},
        {"a card reference of 2", 100, Method::card, std::nullopt, "ab", std::nullopt, true},
        {"a card reference of 101", 100, Method::card, std::nullopt, reference100 + "r", std::nullopt, true},
        {"a transfer reference of 65", 100, Method::transfer, std::nullopt, QString(65, 't'), std::nullopt, true},
        {"a reference with a tab", 100, Method::card, std::nullopt, "REF\t1", std::nullopt, true},
        {"more than the balance", 100001, Method::cash, std::nullopt, {}, std::nullopt, true},
    };
    auto model = loaded();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A copy, not a reference: the comparison after the call needs the state as it was before
        // it.
        const auto before = model->state();
        // Made anew in each row, so its count starts at 0 and belongs to this attempt alone.
        QSignalSpy changes(model.get(), &Model::changed);
        const int requests = traffic();
        // The rows share one message, so only the trace with the row's name tells which rule
        // failed.
        EXPECT_EQ(pay(*model, r.amount, r.method, r.received, r.reference, r.attachment, r.confirmed),
                  message(Case::invalidPayment));
        EXPECT_EQ(row(), std::nullopt);
        EXPECT_TRUE(paymentRequests().isEmpty());
        // The balance row is let off these three checks, since its amount is wrong only in
        // relation to the order and not by itself. The journal and the payment requests must be
        // untouched for it as well.
        if (QString(r.name) != "more than the balance") {
            EXPECT_EQ(model->state(), before);
            EXPECT_EQ(changes.count(), 0);
            EXPECT_EQ(traffic(), requests);
        }
    }
    EXPECT_EQ(appliedPayments(), 0);
}

TEST_F(OrderModelTest, TheLimitsOfAPaymentPass)
{
    struct Row {
        const char* name;
        int64_t amount;
        Method method;
        std::optional<int64_t> received;
        QString reference;
        std::optional<int64_t> attachment;
        std::optional<QString> sent;
        std::optional<int64_t> change;
    };
    // Cash sends no reference even when one is typed, and its change is 0 when no amount received
    // is given; 50000 received for 42050 gives 7950. Card and transfer have no change at all,
    // which differs from 0. The trimmed "abc" is the shortest card reference that passes, as two
    // characters are refused.
    const Row rows[] = {
        {"1 cent", 1, Method::cash, std::nullopt, "ignored", std::nullopt, std::nullopt, 0},
        {"cash, received the amount", 100, Method::cash, 100, {}, std::nullopt, std::nullopt, 0},
        {"cash with change", 42050, Method::cash, 50000, {}, std::nullopt, std::nullopt, 7950},
        {"a card reference trimmed", 100, Method::card, std::nullopt, "  abc  ", std::nullopt, "abc", std::nullopt},
        {"a card reference of 100", 100, Method::card, std::nullopt, QString(100, 'r'), std::nullopt, QString(100, 'r'),
         std::nullopt},
        {"a transfer with the largest attachment id", 100, Method::transfer, std::nullopt, "SPEI-1",
         9'007'199'254'740'991, "SPEI-1", std::nullopt},
    };
    // The rows pay the same order one after another. Together they come to 42451 cents, below its
    // 100000, so no row fails for lack of balance.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto model = loaded();
        const int before = appliedPayments();
        EXPECT_EQ(pay(*model, r.amount, r.method, r.received, r.reference, r.attachment), "");
        // Stops the test here on a mismatch, because the next line takes the last payment request
        // and needs one to exist.
        ASSERT_EQ(appliedPayments(), before + 1);
        const JsonValue body = parseJson(paymentRequests().back().body);
        const JsonValue* reference = body.find("reference");
        // Tells a missing key from an empty text: without a reference the key must be left out of
        // the body.
        EXPECT_EQ(reference ? std::optional(reference->toQString()) : std::nullopt, r.sent);
        EXPECT_EQ(model->state().message, "Abono confirmado en Quembino.");
        EXPECT_EQ(model->state().changeCents, r.change);
        EXPECT_EQ(model->state().pending, std::nullopt);
        EXPECT_EQ(row(), std::nullopt);
        // The new receipt is the last one and carries the transaction id that was sent, which ties
        // what the screen shows to this very request.
        EXPECT_EQ(model->state().receipts.back().payment.transactionId, body.find("transactionID")->toQString());
    }
}

TEST_F(OrderModelTest, ARequestCarriesKeysOfTheEntryAndIsSentOnce)
{
    auto model = loaded();
    ASSERT_EQ(pay(*model, 30000), "");
    ASSERT_EQ(paymentRequests().size(), 1);
    const JsonValue body = parseJson(paymentRequests().front().body);
    const QString key = body.find("idempotencyKey")->toQString();
    const QString transaction = body.find("transactionID")->toQString();
    // A prefix of 18 characters plus a UUID of 36 makes 54, and the transaction's prefix of 10
    // plus the same 36 makes 46.
    EXPECT_EQ(key.size(), 54);
    EXPECT_EQ(transaction.size(), 46);
    EXPECT_TRUE(key.startsWith("zelto-orden-abono-"));
    // Past their prefixes both keys hold the same UUID, so either one leads back to the same
    // payment.
    EXPECT_EQ(key.mid(18), transaction.mid(10));
    EXPECT_TRUE(transaction.startsWith("POS-ABONO-"));
    EXPECT_EQ(key.mid(18), key.mid(18).toLower());
    EXPECT_EQ(model->state().detail->remainingCents, 70000);
}

TEST_F(OrderModelTest, ADoublePressRecordsOnePayment)
{
    auto model = loaded();
    // Starts the payment without waiting for its end, so the second press arrives while the first
    // is still under way.
    ConnectedTest::Started<void> first(model->pay(30000, Method::cash, std::nullopt, {}, std::nullopt, true));
    EXPECT_EQ(pay(*model, 30000), message(Case::pending));
    // The first payment has to finish before the counts below mean anything.
    first.result();
    EXPECT_EQ(appliedPayments(), 1);
    EXPECT_EQ(paymentRequests().size(), 1);
}

TEST_F(OrderModelTest, RefreshDuringAWriteChangesNothing)
{
    auto model = loaded();
    ConnectedTest::Started<void> paying(model->pay(30000, Method::cash, std::nullopt, {}, std::nullopt, true));
    // The model is busy as soon as the payment has started, which also takes the offer to pay off
    // the screen.
    EXPECT_TRUE(model->state().busy);
    EXPECT_FALSE(model->state().canPay());
    const auto during = model->state();
    // A refresh is turned down while a write runs. Otherwise its answers could replace the state
    // the payment is working on.
    EXPECT_FALSE(ConnectedTest::await(model->refresh()));
    EXPECT_EQ(model->state(), during);
    paying.result();
    EXPECT_FALSE(model->state().busy);
}

TEST_F(OrderModelTest, ChangesMadeElsewhereStopTheWrite)
{
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
        Case refusal;
    };
    // The first row pays through a second model with a journal file of its own, as another
    // register would, so the clash can show only in the service's balance. In the second row a
    // shift is open again, but it is not the one the model loaded, and that alone must stop the
    // payment.
    const Row rows[] = {
        {"a payment recorded at another register",
         [this] {
             auto other = std::make_unique<Model>(order.documentID, scope(), *transport,
                                                  Journal(folder.filePath("otra/operaciones-pedido.sqlite3")), false);
             ConnectedTest::await(other->refresh());
             ASSERT_EQ(pay(*other, 1000), "");
         },
         Case::staleOrder},
        {"the shift closed and opened again", [this] { shift = openShift("shift-2"); }, Case::shiftChanged},
        {"the shift closed", [this] { shift = R"({"data":null})"; }, Case::shiftRequired},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Shift and order are renewed for each row, since the rows before have changed the shift
        // or paid part of the order.
        shift = openShift();
        order = sales->makeOpenOrder(100000);
        auto model = loaded();
        r.meanwhile();
        // Counted after the change, because the first row's change is itself an applied payment.
        const int applied = appliedPayments();
        // 500 cents fit the old balance as well as the new one, so the refusal is about the change
        // and not about the amount.
        EXPECT_EQ(pay(*model, 500), message(r.refusal));
        EXPECT_EQ(appliedPayments(), applied);
        // A payment stopped here leaves no claim behind, so the order is not held up by a write
        // that was never sent.
        EXPECT_EQ(row(), std::nullopt);
        EXPECT_EQ(model->state().pending, std::nullopt);
        EXPECT_FALSE(model->state().busy);
        if (r.refusal == Case::staleOrder) {
            // The other register paid 1000 of 100000, and the refused attempt has already brought
            // in the new balance.
            EXPECT_EQ(model->state().detail->remainingCents, 99000) << "the screen shows the fresh balance";
        }
    }
}

TEST_F(OrderModelTest, RolesDecideWhoPaysAndWhoCancels)
{
    struct Row {
        const char* role;
        bool pays;
        bool cancels;
    };
    // The first role has spaces around it and a capital letter, and is still recognised as one
    // that pays.
    const Row rows[] = {{"  Contador ", true, false}, {"Supervisor", true, true}, {"almacén", false, false}, {"ventas", true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.role);
        ConnectedTest::await(account->signOut());
        // Set between signing out and opening again, so the model loaded next works under the new
        // role.
        setRole(r.role);
        open();
        auto model = loaded();
        EXPECT_EQ(model->state().canRegisterPayment, r.pays);
        EXPECT_EQ(model->state().canAuthorizeCancellation, r.cancels);
        EXPECT_EQ(model->state().canPay(), r.pays);
        EXPECT_EQ(model->state().canCancel(), r.cancels);
        // Tried with every role. Where it is refused the order stays open, so the payment below
        // can be tried on it; where it succeeds there is nothing left to pay.
        EXPECT_EQ(cancel(*model), r.cancels ? QString() : message(Case::notAuthorized));
        if (!r.cancels) {
            EXPECT_EQ(pay(*model, 100), r.pays ? QString() : message(Case::notAuthorized));
        }
        EXPECT_EQ(row(), std::nullopt);
        // The cancelled order cannot serve the next role, so a new one takes its place.
        if (r.cancels)
            order = sales->makeOpenOrder(100000);
    }
}

}  // namespace
