/*
 * Takes a sale from the journal through its first send and the cashier's recovery, then checks the
 * stored state, the text returned and the orders the fake service holds. A sale has to be prepared
 * first, since the first attempt picks up the pending entry. The faults differ in timing:
 * beforeCreate answers before an order exists, afterCreate loses the answer once it does, and
 * readBackFault spoils the later reading of that order. Where the fault strikes decides whether
 * the entry ends up rejected, awaiting its order or linked to it, and so what recovery still has
 * to do.
 */
#include "SaleStepsFixture.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"

// A journalled sale driven to its receipt through the real account: what
// the service's answers do to the journal entry, and what the cashier reads.

namespace {

namespace Finish = ZeltoConnectedSaleFinish;
using TerminalChargeAction = ZeltoConnectedTerminalCharge::Action;

// The general text for a definitive refusal whose code has no sentence of its own, such as
// SERVE_CATALOG_CHANGED or KIOSK_CLAIM_MISMATCH, or that carries no code.
const QString kRejected = "Quembino rechazó la solicitud. Revisa el turno y la cotización antes de volver a intentar.";
const QString kStock = "Quembino rechazó la venta por existencias insuficientes. Actualiza el catálogo.";
const QString kQuoteChanged = "Los importes de Quembino cambiaron. Vuelve a consultar y confirma el total actualizado.";
const QString kKiosk = "El pedido cambió. Vuelve a consultar su folio antes de continuar.";
const QString kDiscount = "El descuento ya no está autorizado. Revisa la precuenta de Vivid.";
// Shown only when the first send was stopped on this side; the same stop on a resend reads as
// unverified, because the earlier send may have arrived.
const QString kNotSent = "La sesión o caja cambió antes del envío. Vuelve a verificar el turno.";

// Wraps the two ways into the finish, so a test reads as a sequence of attempts. Both return the
// error text, empty on success.
class SaleFinishTest : public SaleStepsTest {
protected:
    // The sale's first attempt, as the submission makes it.
    QString firstAttempt(std::optional<Finish::Outcome>* outcome = nullptr)
    {
        // Dereferences the pending entry unchecked, so a sale must have been prepared, and not yet
        // acknowledged, before this is called.
        return run(Finish::finish(context(), *journal.pending(owner()), false, TerminalChargeAction::check), outcome);
    }
    QString recovery(std::optional<Finish::Outcome>* outcome = nullptr)
    {
        // Passes only the scope, no entry: finding the sale to recover is part of what is tested,
        // including the case where there is none.
        return run(Finish::reconcile(context(), owner().scope()), outcome);
    }
};

// Keeps the body as raw text so that a row can send any error shape, or none.
FakeService::Reply refusal(int status, const char* body)
{
    return FakeService::Reply::text(status, body);
}

// Checks the two decisions on their own, without a sale. A code at the top level comes first and
// null there falls through to the nested one, but a number there ends the search with no code.
TEST_F(SaleFinishTest, ErrorCodesAndDefinitiveRefusals)
{
    EXPECT_EQ(Finish::errorCode(R"({"code":"TAX_QUOTE_CHANGED"})"), "TAX_QUOTE_CHANGED");
    EXPECT_EQ(Finish::errorCode(R"({"error":{"code":"TAX_QUOTE_CHANGED"}})"), "TAX_QUOTE_CHANGED");
    EXPECT_EQ(Finish::errorCode(R"({"code":null,"error":{"code":"KIOSK_ORDER_CHANGED"}})"), "KIOSK_ORDER_CHANGED");
    EXPECT_EQ(Finish::errorCode(R"({"code":409,"error":{"code":"KIOSK_ORDER_CHANGED"}})"), std::nullopt);
    EXPECT_EQ(Finish::errorCode(R"({"error":"x"})"), std::nullopt);
    EXPECT_EQ(Finish::errorCode("<html>"), std::nullopt);
    // Valid JSON that is not an object has no code either, even when the word appears in it.
    EXPECT_EQ(Finish::errorCode(R"(["code"])"), std::nullopt);

    // A 409 settles nothing by itself: it needs a recognised code. A 422 is definitive even with
    // no code.
    EXPECT_TRUE(Finish::isDefinitiveRejection(409, QString("TAX_QUOTE_CHANGED")));
    EXPECT_TRUE(Finish::isDefinitiveRejection(409, QString("KIOSK_CLAIM_MISMATCH")));
    EXPECT_FALSE(Finish::isDefinitiveRejection(409, QString("DISCOUNT_LIMIT_EXCEEDED")));
    EXPECT_FALSE(Finish::isDefinitiveRejection(409, std::nullopt));
    EXPECT_TRUE(Finish::isDefinitiveRejection(422, std::nullopt));
    // With these statuses even a recognised code proves nothing about the order, so the sale must
    // stay open.
    for (int status : {404, 408, 429, 500, 503})
        EXPECT_FALSE(Finish::isDefinitiveRejection(status, QString("TAX_QUOTE_CHANGED"))) << status;
}

// Each refusal on the first send and on the cashier's resend: only a
// definitive refusal of the first send settles the sale as rejected; any
// other answer leaves it waiting for its order.
TEST_F(SaleFinishTest, RefusalsOfTheFirstSendAndOfAResend)
{
    struct Case {
        int status;
        const char* body;
        bool resend;
        Journal::State state;
        QString text;
    };
    const auto rejected = Journal::State::rejected;
    const auto awaiting = Journal::State::awaitingOrder;
    // Status and code together decide the state, and the code then picks the text.
    // DISCOUNT_LIMIT_EXCEEDED shows the difference: with 409 the sale keeps waiting, with 422 it
    // is rejected with the discount sentence. The same STOCK_INSUFFICIENT body rejects a first
    // send but not a resend, since the first send may already have made the order.
    const Case cases[] = {
        {409, R"({"error":{"code":"STOCK_INSUFFICIENT"}})", false, rejected, kStock},
        {409, R"({"error":{"code":"STOCK_INSUFFICIENT"}})", true, awaiting, kUnverified},
        {409, R"({"code":"TAX_QUOTE_CHANGED"})", false, rejected, kQuoteChanged},
        {409, R"({"error":{"code":"SERVE_ACCOUNT_CHANGED"}})", false, rejected, kQuoteChanged},
        {409, R"({"error":{"code":"SERVE_OPEN_SESSION_REQUIRED"}})", false, rejected, kShiftRequired},
        {409, R"({"error":{"code":"KIOSK_PRODUCT_SCOPE"}})", false, rejected, kKiosk},
        {409, R"({"error":{"code":"SERVE_CATALOG_CHANGED"}})", false, rejected, kRejected},
        {409, R"({"error":{"code":"KIOSK_CLAIM_MISMATCH"}})", false, rejected, kRejected},
        {409, R"({"error":{"code":"DISCOUNT_APPROVAL_INVALID"}})", false, rejected, kDiscount},
        {409, R"({"error":{"code":"DISCOUNT_LIMIT_EXCEEDED"}})", false, awaiting, kUnverified},
        {422, R"({"error":{"code":"DISCOUNT_LIMIT_EXCEEDED"}})", false, rejected, kDiscount},
        {409, R"({"error":{"code":"SOMETHING_ELSE"}})", false, awaiting, kUnverified},
        {409, "{}", false, awaiting, kUnverified},
        {422, "{}", false, rejected, kRejected},
        {422, "{}", true, awaiting, kUnverified},
        {400, R"({"error":{"message":"bad"}})", false, rejected, kRejected},
        {401, "{}", false, rejected, kRejected},
        {403, R"({"error":{"code":"TAX_QUOTE_CHANGED"}})", false, rejected, kQuoteChanged},
        {404, "{}", false, awaiting, kUnverified},
        {408, "{}", false, awaiting, kUnverified},
        {429, "{}", false, awaiting, kUnverified},
        {500, R"({"error":{"code":"TAX_QUOTE_CHANGED"}})", false, awaiting, kUnverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body << (c.resend ? " on a resend" : " on the first send"));
        // A journal of its own for each row, numbered by the row's place in the table (ventas-0,
        // ventas-1 and so on). Rows that end awaiting their order would otherwise leave a pending
        // sale for the next one to pick up.
        journal = Journal(folder.filePath(QStringLiteral("ventas-%1.sqlite3").arg(&c - cases)));
        prepareCash();
        if (c.resend) {
            // The dropped first send brings the entry to awaitingOrder; only then is the refusal
            // set, so that it meets the resend.
            sales->beforeCreate = Reply::drop();
            EXPECT_EQ(firstAttempt(), kUnverified);
            sales->beforeCreate = refusal(c.status, c.body);
            EXPECT_EQ(recovery(), c.text);
        } else {
            sales->beforeCreate = refusal(c.status, c.body);
            EXPECT_EQ(firstAttempt(), c.text);
        }
        EXPECT_EQ(stored().state, c.state);
        // Holds for all rows because beforeCreate answers in place of making the order.
        EXPECT_TRUE(sales->orders().empty());
    }
}

// The account refuses before anything leaves: the first send goes back to
// prepared, to be sent again as a first attempt; a resend stays uncertain.
TEST_F(SaleFinishTest, ARefusalBeforeSending)
{
    prepareCash();
    // While this is set the account turns the send down itself, so nothing can have reached the
    // service and going back to prepared is sound.
    account->setPOSWriting(true);
    EXPECT_EQ(firstAttempt(), kNotSent);
    EXPECT_EQ(stored().state, Journal::State::prepared);
    account->setPOSWriting(false);

    // Works as a first attempt only because the entry returned to prepared above. This time the
    // request does leave, and its fate is unknown.
    sales->beforeCreate = Reply::drop();
    EXPECT_EQ(firstAttempt(), kUnverified);
    EXPECT_EQ(stored().state, Journal::State::awaitingOrder);
    // The same local refusal must not return the entry to prepared now: that would forget a send
    // whose answer was lost.
    account->setPOSWriting(true);
    EXPECT_EQ(recovery(), kUnverified);
    EXPECT_EQ(stored().state, Journal::State::awaitingOrder);
    account->setPOSWriting(false);

    // The drop answered one request only, so this resend goes through and leaves a single order.
    EXPECT_EQ(recovery(), "");
    EXPECT_EQ(stored().state, Journal::State::completed);
    EXPECT_EQ(sales->orders().size(), 1u);
}

// A lost answer, then the cashier's recovery: the identical bytes resent
// after the cash and shift checks, the order the first send made linked,
// read back and recorded; a completed sale is handed back without a request.
TEST_F(SaleFinishTest, ALostAnswerIsRecoveredWithTheSameBytes)
{
    // Kept to compare its body with what the service received in the end.
    const Journal::Entry entry = prepareCash();
    // The order is made and only its answer is lost, so the resend meets an order that already
    // exists.
    sales->afterCreate = Reply::drop();
    EXPECT_EQ(firstAttempt(), kUnverified);
    EXPECT_EQ(cashChecks, 0) << "the submission checked cash before it recorded the sale";

    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(recovery(&outcome), "");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed());
    EXPECT_EQ(outcome->entry, stored());
    EXPECT_EQ(outcome->entry.receipt()->folio, "F-1");
    EXPECT_EQ(outcome->entry.receipt()->paidCents, 1160);
    // One check of each kind, both made by the recovery, and the shift asked about is the one the
    // sale was made in.
    EXPECT_EQ(cashChecks, 1);
    EXPECT_EQ(shiftChecks, (std::vector<std::optional<QString>>{QString("shift-1")}));
    // Two sends, one order: the resend is matched to the first because its bytes are the same.
    ASSERT_EQ(sales->orders().size(), 1u);
    EXPECT_EQ(sales->orders().begin()->second.body, entry.body());

    // Taken after completion, so that any request made while handing the finished sale back would
    // show.
    const int before = traffic();
    EXPECT_EQ(recovery(&outcome), "");
    EXPECT_EQ(outcome->entry, stored());
    EXPECT_EQ(traffic(), before);
    // Acknowledging takes the finished sale out of recovery's reach; until then it can be handed
    // back again and again.
    journal.acknowledge(stored());
    EXPECT_EQ(recovery(), kUnverified) << "nothing is left to recover";
}

TEST_F(SaleFinishTest, ARecoveryAfterTheShiftClosedSendsNothing)
{
    prepareCash();
    sales->beforeCreate = Reply::drop();
    EXPECT_EQ(firstAttempt(), kUnverified);
    // Closed after the first send, so the sale is already uncertain. The shift check comes before
    // the resend, and the entry keeps waiting instead of being rejected.
    shiftClosed = true;
    const int before = traffic();
    EXPECT_EQ(recovery(), kShiftRequired);
    EXPECT_EQ(traffic(), before);
    EXPECT_EQ(stored().state, Journal::State::awaitingOrder);
}

// The order exists but cannot be confirmed: the entry keeps its link, and
// the next recovery reads the order back without sending anything.
TEST_F(SaleFinishTest, AnUnverifiedReadBackKeepsTheLink)
{
    prepareCash();
    sales->readBackFault = Reply::json(500, JsonValue::emptyObject());
    EXPECT_EQ(firstAttempt(), kUnverified);
    // Linking is stored before the read back is verified, so a failure there cannot lose the
    // order's id.
    EXPECT_EQ(stored().state, Journal::State::orderLinked);
    EXPECT_EQ(stored().serverOrderID(), "ord-1");
    // A 200 is not enough: an order with only its id cannot be checked against the sale, so the
    // entry stays linked.
    sales->readBackFault = Reply::text(200, R"({"data":{"documentId":"ord-1"}})");
    EXPECT_EQ(recovery(), kUnverified);
    // The faulty answer is used up, and the link alone is enough to finish.
    EXPECT_EQ(recovery(), "");
    EXPECT_EQ(stored().state, Journal::State::completed);
    EXPECT_EQ(sales->orders().size(), 1u);
    EXPECT_EQ(shiftChecks, std::vector<std::optional<QString>>()) << "a linked order needs no shift to be read back";
}

// Stored data that do not belong together stop the finish before anything
// is sent.
TEST_F(SaleFinishTest, AStoredQuoteOfAnotherCartSendsNothing)
{
    // Stores a quote whose hash is 64 times the letter d, which does not belong to the prepared
    // cart.
    prepareCash(quoteReply(QString(64, 'd')));
    const int before = traffic();
    EXPECT_EQ(firstAttempt(), "Quembino devolvió una cotización o un comprobante que Zelto no pudo verificar.");
    EXPECT_EQ(traffic(), before);
    // Nothing left, so the entry is neither rejected nor uncertain.
    EXPECT_EQ(stored().state, Journal::State::prepared);
}

}  // namespace
