#include "SaleStepsFixture.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"

// A sale of 11.60 pesos, 1.60 in cash with the order and 10.00 charged on
// the register's Clip terminal through the service, driven by the panel's
// buttons against the fake service. The terminal record in the journal is
// the attempt's only state, and the fake counts every charge it made.

namespace {

namespace Finish = ZeltoConnectedSaleFinish;
using TerminalChargeAction = ZeltoConnectedTerminalCharge::Action;
using Phase = ZeltoConnectedCheckoutTerminalPhase;

const QString kPending = "Quembino todavía no confirma el pago de esta orden. Consulta el intento original.";
const QString kTerminalChargeMissingReference = "El proveedor aún no tiene una referencia verificable. El cobro requiere revisión.";
const QString kTerminalData = "Quembino devolvió datos de la terminal que Zelto no pudo verificar.";

class TerminalChargeTest : public SaleStepsTest {
protected:
    // The submission of the card sale: the order made, then the charge sent.
    QString submit(std::optional<Finish::Outcome>* outcome = nullptr)
    {
        prepareCard();
        return run(Finish::finish(context(), *journal.pending(owner()), false, TerminalChargeAction::send), outcome);
    }
    QString press(TerminalChargeAction action, std::optional<Finish::Outcome>* outcome = nullptr)
    {
        std::optional<std::optional<Finish::Outcome>> result;
        const QString failure = run(Finish::performTerminal(context(), owner().scope(), action), &result);
        if (outcome)
            *outcome = result ? *result : std::nullopt;
        return failure;
    }
    Journal::Terminal record() const { return *stored().terminal(); }
    std::map<QString, int> charges(int count) const { return {{"F-1", count}}; }
};

TEST_F(TerminalChargeTest, AChargeIdentifiedThenCompleted)
{
    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(submit(&outcome), "");
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->completed());
    EXPECT_EQ(outcome->phase, std::nullopt) << "the panel shows the record: identified, pending";
    EXPECT_EQ(outcome->entry, stored());
    EXPECT_EQ(record(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, QString("F-1"), true,
                                           QString("pinpad-F-1-00000001"), false, false}));
    EXPECT_EQ(shown, (decltype(shown){{Phase::pending, "Esperando la respuesta de Clip."}}));
    EXPECT_EQ(sales->charges(), charges(1));
    EXPECT_EQ(shiftChecks, (std::vector<std::optional<QString>>{QString("shift-1")}));
    EXPECT_EQ(cashChecks, 2) << "cash checked before and after the shift";

    // The poll finds nothing yet, then the payment once it settled.
    EXPECT_EQ(press(TerminalChargeAction::poll, &outcome), "");
    EXPECT_FALSE(outcome->completed());
    sales->settleCharges();
    EXPECT_EQ(press(TerminalChargeAction::poll, &outcome), "");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed());
    EXPECT_EQ(stored().state, Journal::State::completed);
    EXPECT_EQ(stored().receipt()->paidCents, 1160);
    EXPECT_EQ(stored().receipt()->remainingCents, 0);
    EXPECT_EQ(sales->charges(), charges(1));
    EXPECT_EQ(sales->orders().size(), 1u);
}

// The charge left and its answer never came: the attempt stays claimed and
// unidentified, nothing is sent again, and a later check completes the sale
// once its payment shows on the order.
TEST_F(TerminalChargeTest, ATimedOutChargeIsUncertainUntilItsPaymentShows)
{
    sales->chargeFault = Reply::hold();
    EXPECT_EQ(submit(), kPending);
    EXPECT_EQ(record(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, QString("F-1"), true, {}, false, false}));

    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(press(TerminalChargeAction::check, &outcome), "");
    EXPECT_EQ(outcome->phase, Phase::needsReview);
    EXPECT_EQ(outcome->message, kTerminalChargeMissingReference);
    EXPECT_EQ(press(TerminalChargeAction::send), kPending);
    EXPECT_EQ(sales->charges(), charges(1));
    EXPECT_EQ(sales->recoveries, QStringList()) << "nothing names the attempt to ask about";

    sales->settleCharges();
    EXPECT_EQ(press(TerminalChargeAction::check, &outcome), "");
    EXPECT_TRUE(outcome->completed());
    EXPECT_EQ(sales->charges(), charges(1));
}

// The answer named no intent: the same, and a new charge still needs the
// provider's word that nothing was charged.
TEST_F(TerminalChargeTest, AnAnswerWithoutAnIntentID)
{
    sales->chargeFault = Reply::json(200, parseJson(R"({"status":"pending"})"));
    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(submit(&outcome), "");
    EXPECT_FALSE(outcome->completed());
    EXPECT_EQ(record().providerIntentID, std::nullopt);
    EXPECT_TRUE(record().sendClaimed);

    for (TerminalChargeAction action : {TerminalChargeAction::check, TerminalChargeAction::cancel}) {
        EXPECT_EQ(press(action, &outcome), "");
        EXPECT_EQ(outcome->phase, Phase::needsReview);
        EXPECT_EQ(outcome->message, kTerminalChargeMissingReference);
    }
    EXPECT_EQ(press(TerminalChargeAction::send), kPending);
    EXPECT_EQ(sales->charges(), charges(1));
    EXPECT_EQ(record().sendClaimed, true) << "nothing is released";

    sales->settleCharges();
    EXPECT_EQ(press(TerminalChargeAction::poll, &outcome), "");
    EXPECT_TRUE(outcome->completed());
}

// Declined at the terminal: the provider's "not charged" allows a second
// attempt for the same order, which clears the first one's intent.
TEST_F(TerminalChargeTest, NotChargedAllowsARetry)
{
    sales->declineNextCharge = true;
    EXPECT_EQ(submit(), "");
    EXPECT_EQ(press(TerminalChargeAction::send), kPending) << "the first attempt is not known to have failed";
    EXPECT_EQ(sales->charges(), charges(1));

    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(press(TerminalChargeAction::check, &outcome), "");
    EXPECT_EQ(outcome->phase, std::nullopt);
    EXPECT_TRUE(record().confirmedNoCharge);
    EXPECT_EQ(sales->recoveries, QStringList{"check"});

    EXPECT_EQ(press(TerminalChargeAction::send, &outcome), "");
    EXPECT_EQ(sales->charges(), charges(2));
    EXPECT_EQ(record(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, QString("F-1"), true,
                                           QString("pinpad-F-1-00000002"), false, false}));
    sales->settleCharges();
    EXPECT_EQ(press(TerminalChargeAction::check, &outcome), "");
    EXPECT_TRUE(outcome->completed());
    EXPECT_EQ(sales->recoveries, QStringList{"check"}) << "the payment on the order settles it before any question";
}

TEST_F(TerminalChargeTest, ASecondCancelOnlyChecks)
{
    EXPECT_EQ(submit(), "");
    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(press(TerminalChargeAction::cancel, &outcome), "");
    EXPECT_EQ(outcome->phase, Phase::pending);
    EXPECT_EQ(outcome->message, "Cancelación solicitada en la terminal.");
    EXPECT_TRUE(record().cancelRequested);
    EXPECT_EQ(press(TerminalChargeAction::cancel, &outcome), "");
    EXPECT_EQ(sales->recoveries, (QStringList{"cancel", "check"}));
    EXPECT_TRUE(record().confirmedNoCharge);
    EXPECT_EQ(sales->charges(), charges(1));
}

TEST_F(TerminalChargeTest, TwoCardPaymentsOnTheOrderAreNotPickedFrom)
{
    EXPECT_EQ(submit(), "");
    const JsonValue row = parseJson(R"({"payment":{"documentId":"pay-1","transactionId":"TX-F-1","amount":1000,)"
                                    R"("method":"credit_card","status":"completed","purpose":"checkout"},)"
                                    R"("order":{"documentId":"ord-1","total":1160},"branch":{"documentId":"branch-1"},)"
                                    R"("tenant":{"tenantId":"tenant-1"}})");
    JsonValue second = row;
    const_cast<JsonValue*>(second.find("payment"))->set("documentId", QString("pay-2"));
    operations.answer("GET", "/api/mobile/pos/orders/ord-1/credit-payments",
                      Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{row, second})}})));
    const Journal::Entry before = stored();
    EXPECT_EQ(press(TerminalChargeAction::poll), kTerminalData);
    EXPECT_EQ(stored(), before);
}

// A poll before anything was charged asks nothing and changes nothing.
TEST_F(TerminalChargeTest, APollBeforeTheChargeAsksNothing)
{
    prepareCard();
    std::optional<Finish::Outcome> outcome;
    EXPECT_EQ(run(Finish::finish(context(), *journal.pending(owner()), false, TerminalChargeAction::poll), &outcome), "");
    EXPECT_EQ(stored().serverOrderID(), "ord-1");
    EXPECT_FALSE(record().sendClaimed);
    const int before = traffic();
    EXPECT_EQ(press(TerminalChargeAction::poll, &outcome), "");
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(traffic(), before);
    EXPECT_EQ(press(TerminalChargeAction::cancel, &outcome), "") << "nothing to cancel yet";
    EXPECT_EQ(sales->charges(), (std::map<QString, int>{}));
}

}  // namespace
