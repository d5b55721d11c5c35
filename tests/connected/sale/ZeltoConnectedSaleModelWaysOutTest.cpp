#include "SaleModelFixture.h"

#include "connected/sale/ZeltoConnectedTerminalCharge.h"

// Every sale left unresolved has a way out a person at the register can
// take: resent, found in the branch's sales list, or given up once a read
// proves it absent long after its last send. Each row is one fault the
// service or the register meets, run through the real account over TLS;
// the service's own record of what it made is the judge.

namespace {

using namespace std::chrono_literals;

const QString kUnverified =
    "Zelto aún no pudo confirmar la venta. Recupera la operación original antes de registrar otro cobro.";
const QString kReason = "Se devolvió el efectivo al cliente";

class ZeltoConnectedSaleWaysOutTest : public SaleModelTest {
public:
    // Table rows reach the service and the transport's clock.
    using AccountTest::service;
    using AccountTest::transportClock;

    // One coffee (or `quantity`) quoted and charged in cash, or by card on
    // the register's terminal; what the charge failed with, "" when it
    // completed.
    QString sell(Model& model, int64_t quantity = 1, bool card = false)
    {
        if (QString added = attempt([&] { model.add(product("cafe", 1, 1000), quantity); }); !added.isEmpty())
            return added;
        if (QString quoting = outcome(model.quote()); !quoting.isEmpty())
            return quoting;
        const int64_t total = model.review()->quote.totalCents;
        if (card)
            return outcome(model.submit(model.review()->id,
                                        {ZeltoConnectedCheckoutMethod::card,
                                         {{ZeltoConnectedCheckoutTender::card, total, {}, {}, {}}},
                                         {}},
                                        kClip));
        return outcome(model.charge(model.review()->id, 5000));
    }

    // The register's unresolved sale, whoever recorded it.
    std::optional<Journal::Entry> pending() const
    {
        const auto found = journal().registerPending(owner());
        return found ? std::optional(found->entry) : std::nullopt;
    }

    // How many orders the service made of the purchase in `entry` after its
    // first `since` orders.
    int made(const Journal::Entry& entry, int since) const
    {
        const QByteArray bought = FakeServiceSales::purchase(entry.body());
        return int(std::count_if(sales->applied().begin() + since, sales->applied().end(),
                                 [&](const auto& order) { return FakeServiceSales::purchase(order.body) == bought; }));
    }

    // Another window signed in on reg-1 as `user` with `role`: a fresh
    // account on the same saved session store.
    void signInAs(const QString& user, const QString& role)
    {
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", authClock);
        account = std::make_unique<ZeltoConnectedAccount>(AccountTest::store, ZeltoConnectedHTTP::send, std::move(auth),
                                                          [] { return QStringLiteral("device-1"); });
        transport.emplace(*account);
        JsonValue context = FakeServiceAccount::makeContext(user, "tenant-1", "tdoc-1", "branch-1");
        JsonValue* person = const_cast<JsonValue*>(context.find("user"));
        person->set("role", role);
        person->set("name", user == "user-2" ? QString("Beto") : QString("Ana"));
        fake.userId = user;
        fake.context = context;
        saveSession(destination("reg-1", user));
        ConnectedTest::await(account->restore());
        ASSERT_TRUE(account->scope()) << failure().toStdString();
    }
};

// The ways out of one unresolved sale, as a cashier takes them: search,
// and, when the sale is nowhere, search again ten minutes after the last
// send and give it up.
TEST_F(ZeltoConnectedSaleWaysOutTest, EveryUnresolvedSaleEndsFoundOrGivenUp)
{
    fake.rotateRefreshToken = false;
    struct Case {
        const char* name;
        // The service and register before the sale.
        std::function<void(ZeltoConnectedSaleWaysOutTest&)> arm;
        // What the charge ends with and where it leaves the sale.
        QString failure;
        Journal::State left;
        // What the cashier meets before searching; "" for nothing.
        std::function<QString(ZeltoConnectedSaleWaysOutTest&, Model&)> between;
        // The search finds the sale's order.
        bool found;
        // Paid by card on the register's terminal.
        bool card = false;
    };
    const auto resendFails = [](ZeltoConnectedSaleWaysOutTest&, Model& model) { return outcome(model.reconcile()); };
    const std::vector<Case> cases = {
        {"the answer names an earlier sale of the same cart",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             auto earlier = t.makeModel();
             ASSERT_EQ(t.sell(*earlier), "");
             earlier->done();
             t.sales->beforeCreate = created("ord-1", "F-1");
         },
         kUnverified, Journal::State::awaitingOrder, nullptr, false},
        // Everything in that order matches this sale but the key it was
        // made under; nothing of this sale was applied.
        {"the answer names another register's order of the same cart",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             const QString here = t.row;
             t.row = here + " (otra caja)";
             auto other = t.makeModel();
             ASSERT_EQ(t.sell(*other), "");
             other->done();
             t.row = here;
             t.sales->beforeCreate = created("ord-1", "F-1");
         },
         kUnverified, Journal::State::orderLinked, resendFails, false},
        {"the answer names another register's order",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             // Sold at another register: its journal never saw this order.
             const QString here = t.row;
             t.row = here + " (otra caja)";
             auto other = t.makeModel();
             ASSERT_EQ(t.sell(*other, 2), "");
             other->done();
             t.row = here;
             t.sales->beforeCreate = created("ord-1", "F-1");
         },
         kUnverified, Journal::State::orderLinked, resendFails, false},
        {"the first answer lost, every resend refused with TAX_QUOTE_CHANGED",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             t.sales->beforeCreate = FakeService::Reply::drop();
             t.sales->eachBeforeCreate = [&t] {
                 return t.orderRequests() > 1 ? std::optional(conflict("TAX_QUOTE_CHANGED")) : std::nullopt;
             };
         },
         kUnverified, Journal::State::awaitingOrder, resendFails, false},
        {"an unknown 409 on every send",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             t.sales->eachBeforeCreate = [] { return std::optional(conflict("ORDER_ENGINE_PAUSED")); };
         },
         kUnverified, Journal::State::awaitingOrder, resendFails, false},
        {"the order made, its answer lost, then the shift closed",
         [](ZeltoConnectedSaleWaysOutTest& t) { t.sales->afterCreate = FakeService::Reply::drop(); }, kUnverified,
         Journal::State::awaitingOrder,
         [](ZeltoConnectedSaleWaysOutTest& t, Model& model) {
             t.shiftOpen = [](int) { return false; };
             return outcome(model.reconcile());
         },
         true},
        // Every resend lost too: only the search finds the order, which
        // still owes the card, so the sale goes on to its charge.
        {"a card sale's order made, every answer lost",
         [](ZeltoConnectedSaleWaysOutTest& t) {
             t.sales->eachAfterCreate = [] { return std::optional(FakeService::Reply::drop()); };
         },
         kUnverified, Journal::State::awaitingOrder, resendFails, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        SetUp();
        shiftOpen = [](int) { return true; };
        c.arm(*this);
        auto model = makeModel();
        const int before = int(sales->applied().size());
        EXPECT_EQ(sell(*model, 1, c.card), c.failure);
        const auto stuck = pending();
        ASSERT_TRUE(stuck);
        EXPECT_EQ(stuck->state, c.left);
        EXPECT_EQ(model->state().kind(), State::Case::recovery);
        ASSERT_TRUE(model->pendingSale());
        EXPECT_TRUE(model->pendingSale()->canSearch);
        EXPECT_FALSE(model->pendingSale()->canAbandon);
        if (c.between) {
            EXPECT_NE(c.between(*this, *model), "") << "the cashier's resend settles nothing here";
            EXPECT_EQ(pending()->id, stuck->id);
        }

        EXPECT_EQ(outcome(model->searchPending()), "");
        if (c.found && c.card) {
            EXPECT_EQ(journal().record(stuck->id, owner())->serverOrderID(), sales->applied().back().documentID);
            ASSERT_TRUE(model->terminalStatus());
            EXPECT_EQ(model->terminalStatus()->phase, ZeltoConnectedCheckoutTerminalPhase::readyToSend);
            EXPECT_TRUE(model->terminalStatus()->canRetry);
            EXPECT_EQ(sales->charges(), (std::map<QString, int>{})) << "nothing charged before the cashier sends it";
            EXPECT_EQ(outcome(model->performTerminal(Model::TerminalAction::send)), "");
            sales->settleCharges();
            EXPECT_EQ(outcome(model->performTerminal(Model::TerminalAction::check)), "");
            EXPECT_EQ(sales->charges(), (std::map<QString, int>{{sales->applied().back().folio, 1}}));
        }
        if (c.found) {
            ASSERT_EQ(model->state().kind(), State::Case::receipt);
            EXPECT_EQ(model->state().receiptDisplay()->folio, sales->applied().back().folio);
            EXPECT_EQ(made(*stuck, before), 1);
            EXPECT_EQ(journal().record(stuck->id, owner())->state, Journal::State::completed);
            continue;
        }
        // Nothing yet, but a request may still be on its way.
        ASSERT_TRUE(model->pendingSale());
        EXPECT_FALSE(model->pendingSale()->canAbandon);
        EXPECT_TRUE(model->pendingSale()->finding->startsWith("Quembino aún no tiene esta venta."))
            << model->pendingSale()->finding->toStdString();
        EXPECT_NE(attempt([&] { model->abandonPending(kReason); }), "");
        clock.advance(10min);
        EXPECT_EQ(outcome(model->searchPending()), "");
        ASSERT_TRUE(model->pendingSale());
        EXPECT_TRUE(model->pendingSale()->canAbandon);
        EXPECT_EQ(model->pendingSale()->finding,
                  "Quembino no tiene esta venta. Puedes anular el cobro pendiente y devolver $11.60 al cliente.");
        EXPECT_EQ(attempt([&] { model->abandonPending("  "); }), "Escribe el motivo para anular el cobro pendiente.");
        EXPECT_EQ(attempt([&] { model->abandonPending(kReason); }), "");
        EXPECT_EQ(model->state().kind(), State::Case::editing);
        EXPECT_EQ(model->pendingSale(), std::nullopt);
        const auto given = journal().record(stuck->id, owner());
        EXPECT_EQ(given->state, Journal::State::rejected);
        ASSERT_TRUE(given->abandonment());
        EXPECT_EQ(given->abandonment()->userId, "user-1");
        EXPECT_EQ(given->abandonment()->reason, kReason);
        EXPECT_EQ(given->abandonment()->at, double(clock.now().toMSecsSinceEpoch()) / 1000.0);
        EXPECT_EQ(made(*stuck, before), 0) << "no order of this purchase at the service";
        EXPECT_EQ(int(sales->applied().size()), before);
        // The register sells again, the same lines under a new sale.
        sales->beforeCreate.reset();
        sales->eachBeforeCreate = nullptr;
        ASSERT_EQ(outcome(model->quote()), "");
        EXPECT_EQ(outcome(model->charge(model->review()->id, 5000)), "");
        EXPECT_EQ(model->state().kind(), State::Case::receipt);
    }
}

// A create that provably never left (the connection refused, the host
// unknown, the TLS handshake refused) puts the sale back to unsent: no
// order, the connection's own sentence, and the cashier sends it again.
TEST_F(ZeltoConnectedSaleWaysOutTest, ASaleThatNeverLeftGoesBackToUnsent)
{
    using Fault = FakeService::ConnectionFault;
    const QString unavailable = "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.";
    const QString untrusted = ZeltoConnectedError::untrustedService().description();
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedSaleWaysOutTest&)> fail;
        std::function<void(ZeltoConnectedSaleWaysOutTest&)> heal;
        // What the cashier reads: a connection that could not be made, or
        // a service whose identity could not be verified.
        QString said;
    };
    const std::vector<Case> cases = {
        {"connection refused", [](auto& t) { t.service.setConnectionFault(Fault::refused); },
         [](auto& t) { t.service.setConnectionFault(Fault::none); }, unavailable},
        {"host not found",
         [](auto& t) {
             ZeltoConnectedHTTP::useForTesting(QUrl("https://servicio-ausente.invalid"), t.service.clientConfiguration(),
                                               &t.transportClock);
         },
         [](auto& t) {
             ZeltoConnectedHTTP::useForTesting(t.service.origin(), t.service.clientConfiguration(), &t.transportClock);
         },
         unavailable},
        {"TLS handshake refused", [](auto& t) { t.service.setConnectionFault(Fault::untrustedCertificate); },
         [](auto& t) { t.service.setConnectionFault(Fault::none); }, untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        SetUp();
        auto model = makeModel();
        ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
        quoted(*model);
        // The charge reads the shift twice; the create is the next request.
        const int createAfter = shiftReads + 2;
        shiftOpen = [&, this](int reads) {
            if (reads == createAfter)
                c.fail(*this);
            return true;
        };
        EXPECT_EQ(outcome(model->charge(model->review()->id, 5000)), c.said);
        shiftOpen = [](int) { return true; };
        const auto unsent = pending();
        ASSERT_TRUE(unsent);
        EXPECT_EQ(unsent->state, Journal::State::prepared);
        EXPECT_EQ(orderRequests(), 0);
        EXPECT_TRUE(sales->applied().empty());
        EXPECT_EQ(model->state().kind(), State::Case::recovery);
        EXPECT_TRUE(model->canDiscardUnsent());

        c.heal(*this);
        EXPECT_EQ(outcome(model->reconcile()), "");
        ASSERT_EQ(model->state().kind(), State::Case::receipt);
        EXPECT_EQ(made(*unsent, 0), 1);
        EXPECT_EQ(sales->applied().front().body, unsent->body()) << "the stored bytes, unchanged";
    }
}

// A card the terminal did not charge has a way on: the order stays at the
// service owing the card part, named to the cashier, and the register sells
// again. A charge the provider never named needs ten minutes and a read of
// the order's payments that finds none; one that did charge is never left
// owing.
TEST_F(ZeltoConnectedSaleWaysOutTest, ACardThatWasNotChargedLeavesItsOrderOwing)
{
    using Phase = ZeltoConnectedCheckoutTerminalPhase;
    using Action = Model::TerminalAction;
    const QString owing = "El pedido F-1 quedó en Quembino con $11.60 por cobrar. Cóbralo desde la sección de ventas.";
    const QString kCheckFirst = " Antes de cobrarlo, revisa en la terminal y en el banco que la tarjeta no se haya cobrado.";
    const QString early = "El cobro se envió a la terminal hace menos de 10 minutos. Podrás dejar el pedido con saldo "
                          "pendiente a partir de las 12:10 si Quembino no registra el pago.";
    struct Case {
        const char* name;
        std::function<void(FakeServiceSales&)> arm;
        // What the cashier does on the terminal panel before leaving it.
        std::function<void(Model&)> before;
        Phase phase;
        // Refused before ten minutes, with this sentence.
        QString tooEarly;
        // The card was in fact charged: never left owing.
        bool charged;
    };
    const std::vector<Case> cases = {
        {"declined, and the provider confirmed no charge",
         [](auto& s) { s.declineNextCharge = true; },
         [](Model& m) { EXPECT_EQ(outcome(m.performTerminal(Action::check)), ""); }, Phase::verifiedNoCharge, "", false},
        {"declined, the charge's answer lost",
         [](auto& s) {
             s.declineNextCharge = true;
             s.chargeFault = FakeService::Reply::drop();
         },
         nullptr, Phase::uncertain, early, false},
        {"charged, the charge's answer lost, the payment on the order",
         [](auto& s) { s.chargeFault = FakeService::Reply::drop(); }, nullptr, Phase::uncertain, early, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        SetUp();
        c.arm(*sales);
        auto model = makeModel();
        sell(*model, 1, true);
        if (c.before)
            c.before(*model);
        ASSERT_TRUE(model->terminalStatus());
        EXPECT_EQ(model->terminalStatus()->phase, c.phase);
        ASSERT_TRUE(model->pendingSale());
        EXPECT_EQ(model->pendingSale()->canLeaveUnpaid, c.tooEarly.isEmpty()) << "offered only once it may be taken";
        EXPECT_EQ(model->pendingSale()->unpaidCents, 1160);
        const auto stuck = pending();
        if (!c.tooEarly.isEmpty()) {
            EXPECT_EQ(outcome(model->leaveUnpaid("Tarjeta rechazada")), c.tooEarly);
            EXPECT_EQ(pending(), stuck);
            clock.advance(10min);
            ASSERT_TRUE(model->pendingSale());
            EXPECT_TRUE(model->pendingSale()->canLeaveUnpaid);
        }
        if (c.charged) {
            sales->settleCharges();
            EXPECT_EQ(outcome(model->leaveUnpaid("Tarjeta rechazada")),
                      "Quembino ya registró el pago con tarjeta de este pedido. Consulta el cobro en la terminal.");
            EXPECT_EQ(pending(), stuck);
            EXPECT_EQ(outcome(model->performTerminal(Action::check)), "");
            EXPECT_EQ(model->state().kind(), State::Case::receipt);
            continue;
        }
        EXPECT_EQ(outcome(model->leaveUnpaid("  ")), "Escribe el motivo para dejar el pedido con saldo pendiente.");
        QString said;
        EXPECT_EQ(describe([&] { said = ConnectedTest::await(model->leaveUnpaid("Tarjeta rechazada")); }), "");
        EXPECT_EQ(said, c.tooEarly.isEmpty() ? owing : owing + kCheckFirst);
        EXPECT_EQ(pending(), std::nullopt);
        EXPECT_EQ(model->state().kind(), State::Case::editing);
        EXPECT_TRUE(model->lines().empty()) << "the goods went with the customer";
        const auto left = journal().record(stuck->id, owner());
        ASSERT_TRUE(left->abandonment());
        EXPECT_TRUE(left->abandonment()->orderKept);
        EXPECT_EQ(left->abandonment()->linkedOrderID, sales->applied().front().documentID);
        EXPECT_EQ(left->abandonment()->reason, "Tarjeta rechazada");
        EXPECT_EQ(sales->applied().size(), 1u);
        EXPECT_EQ(sales->charges().at("F-1"), 1) << "nothing charged again";
    }
}

// A card charge that left and was never answered, the program killed and
// started again: nobody may call the card uncharged. For the ten minutes in
// which the terminal may still answer, the register says why it waits,
// until when, and what can be done meanwhile; the way out then appears by
// itself, and only the provider's word ever reads "not charged".
TEST_F(ZeltoConnectedSaleWaysOutTest, AChargeInDoubtWaitsInWordsAndIsNeverCalledUncharged)
{
    using Card = ZeltoConnectedPendingSale::Card;
    using Phase = ZeltoConnectedCheckoutTerminalPhase;
    const QString waiting =
        "No se pudo confirmar el cobro con tarjeta y la terminal aún puede registrarlo. Para no cobrar dos veces, podrás "
        "dejar el pedido con saldo pendiente a partir de las 12:10 si Quembino no registra el pago.";
    sales->chargeFault = FakeService::Reply::drop();
    {
        auto killed = makeModel();
        sell(*killed, 1, true);
    }
    auto model = makeModel();
    ASSERT_TRUE(model->terminalStatus());
    ASSERT_TRUE(model->pendingSale());
    EXPECT_EQ(model->pendingSale()->card, Card::unconfirmed);
    EXPECT_FALSE(model->pendingSale()->canLeaveUnpaid);
    EXPECT_EQ(model->pendingSale()->waiting, waiting);
    EXPECT_EQ(model->pendingSale()->leaveUnpaidFrom, clock.now().addSecs(600));

    // "Consultar confirmación": the payment is nowhere, the charge needs review.
    EXPECT_EQ(outcome(model->performTerminal(Model::TerminalAction::check)), "");
    EXPECT_EQ(model->terminalStatus()->phase, Phase::needsReview);
    EXPECT_EQ(model->pendingSale()->waiting, waiting) << "the wait and its end are said on every panel";

    QSignalSpy told(model.get(), &Model::pendingSaleChanged);
    clock.advance(std::chrono::minutes(9));
    EXPECT_EQ(told.count(), 0);
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(told.count(), 1) << "nobody presses anything for the way out to show";
    EXPECT_TRUE(model->pendingSale()->canLeaveUnpaid);
    EXPECT_EQ(model->pendingSale()->waiting, std::nullopt);
    EXPECT_EQ(model->pendingSale()->card, Card::unconfirmed);

    QString said;
    EXPECT_EQ(describe([&] { said = ConnectedTest::await(model->leaveUnpaid("No hubo respuesta")); }), "");
    EXPECT_EQ(said, "El pedido F-1 quedó en Quembino con $11.60 por cobrar. Cóbralo desde la sección de ventas. Antes de "
                    "cobrarlo, revisa en la terminal y en el banco que la tarjeta no se haya cobrado.");
    EXPECT_EQ(pending(), std::nullopt);
}

// A terminal whose provider never answers blocks nobody: the charge stays
// under way and its cancellation is never confirmed, so once the terminal's
// wait is over the register offers, by itself, to leave the charge in doubt
// with its order owing the card part. The record of the charge stays in the
// journal, and an answer that comes later pays that order at the service,
// never a second one. A payment the service shows by then ends nothing.
TEST_F(ZeltoConnectedSaleWaysOutTest, AChargeTheProviderNeverAnswersIsLeftInDoubtOnceTheWaitIsOver)
{
    using Action = Model::TerminalAction;
    using Card = ZeltoConnectedPendingSale::Card;
    // Sent at 12:00:00, the offer comes at 12:01:30: the first whole minute
    // from then is named, never one before it.
    const QString waiting = "La terminal aún no responde. Si no responde, podrás dejar el pedido con saldo pendiente a "
                            "partir de las 12:02.";
    const QString early = "La terminal aún puede responder. Podrás dejar el pedido con saldo pendiente a partir de las 12:02.";
    const QString inDoubt =
        "El pedido F-1 quedó en Quembino con $11.60 por cobrar. Cóbralo desde la sección de ventas. Antes de cobrarlo, "
        "revisa en la terminal y en el banco que la tarjeta no se haya cobrado. Si la terminal lo cobra después, el pago "
        "quedará en ese pedido.";
    struct Case {
        const char* name;
        // The provider's answer reaches the order just before the cashier
        // leaves the charge.
        bool answersLast;
    };
    for (const Case& c : {Case{"the provider silent throughout", false}, Case{"the payment on the order at the last", true}}) {
        SCOPED_TRACE(c.name);
        row = c.name;
        SetUp();
        sales->providerSilent = true;
        auto model = makeModel();
        EXPECT_EQ(sell(*model, 1, true), "");
        ASSERT_TRUE(model->terminalStatus());
        EXPECT_EQ(model->terminalStatus()->phase, ZeltoConnectedCheckoutTerminalPhase::pending);
        // Asking to cancel needs the provider's answer, which never comes.
        EXPECT_EQ(outcome(model->performTerminal(Action::cancel)), "");
        EXPECT_EQ(outcome(model->performTerminal(Action::check)), "");
        EXPECT_FALSE(model->terminalStatus()->canCancel);
        EXPECT_FALSE(model->terminalStatus()->canRetry);
        EXPECT_EQ(sales->recoveries, (QStringList{"cancel", "check"}));
        ASSERT_TRUE(model->pendingSale());
        EXPECT_EQ(model->pendingSale()->card, Card::unconfirmed);
        EXPECT_FALSE(model->pendingSale()->canLeaveUnpaid);
        EXPECT_EQ(model->pendingSale()->waiting, waiting);
        const auto stuck = pending();
        EXPECT_EQ(outcome(model->leaveUnpaid("La terminal no respondió")), early);
        EXPECT_EQ(pending(), stuck);

        QSignalSpy told(model.get(), &Model::pendingSaleChanged);
        clock.advance(std::chrono::seconds(89));
        EXPECT_EQ(told.count(), 0);
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(told.count(), 1) << "nobody presses anything for the way out to show";
        EXPECT_TRUE(model->pendingSale()->canLeaveUnpaid);
        EXPECT_EQ(model->pendingSale()->waiting, std::nullopt);
        EXPECT_EQ(model->pendingSale()->unpaidCents, 1160);

        if (c.answersLast) {
            sales->providerSilent = false;
            sales->settleCharges();
            EXPECT_EQ(outcome(model->leaveUnpaid("La terminal no respondió")),
                      "Quembino ya registró el pago con tarjeta de este pedido. Consulta el cobro en la terminal.");
            EXPECT_EQ(pending(), stuck);
            EXPECT_EQ(outcome(model->performTerminal(Action::check)), "");
            EXPECT_EQ(model->state().kind(), State::Case::receipt);
            continue;
        }
        QString said;
        EXPECT_EQ(describe([&] { said = ConnectedTest::await(model->leaveUnpaid("La terminal no respondió")); }), "");
        EXPECT_EQ(said, inDoubt);
        EXPECT_EQ(pending(), std::nullopt);
        EXPECT_EQ(model->state().kind(), State::Case::editing);
        const auto left = journal().record(stuck->id, owner());
        ASSERT_TRUE(left->abandonment());
        EXPECT_TRUE(left->abandonment()->chargeInDoubt);
        EXPECT_TRUE(left->abandonment()->orderKept);
        EXPECT_EQ(left->abandonment()->linkedOrderID, sales->applied().front().documentID);
        EXPECT_EQ(left->terminal(), stuck->terminal()) << "the charge's record, its intent id with it, kept for its answer";

        // The answer comes after all: it pays the order left owing, once.
        sales->providerSilent = false;
        sales->settleCharges();
        EXPECT_EQ(sales->taken(), (std::map<QString, int>{{"F-1", 1}}));
        // The register sold again meanwhile, in cash.
        EXPECT_EQ(sell(*model), "");
        EXPECT_EQ(sales->charges(), (std::map<QString, int>{{"F-1", 1}})) << "nothing charged again";
        EXPECT_EQ(sales->applied().size(), 2u);
    }
}

// A card charge sent, the program killed before it heard back: the register
// started again asks the service for that charge before it says anything of
// the terminal ("Consultando el cobro…" meanwhile, no way out offered), then
// says what it learnt: the sale the service recorded meanwhile, the terminal
// still waiting, or, with the service silent, only that silence until a
// read answers.
TEST_F(ZeltoConnectedSaleWaysOutTest, ARestartedRegisterAsksForItsChargeBeforeSpeakingOfIt)
{
    using Fault = FakeService::ConnectionFault;
    const QString silent = QString::fromUtf8(ZeltoConnectedTerminalCharge::kServiceSilent);
    const QString waiting = "La terminal aún no responde. Si no responde, podrás dejar el pedido con saldo pendiente a "
                            "partir de las 12:02.";
    struct Case {
        const char* name;
        bool paidMeanwhile;
        bool serviceSilent;
    };
    for (const Case& c : {Case{"the payment recorded meanwhile", true, false},
                          Case{"the terminal still waiting", false, false}, Case{"the service silent", false, true}}) {
        SCOPED_TRACE(c.name);
        row = c.name;
        SetUp();
        {
            auto killed = makeModel();
            ASSERT_EQ(sell(*killed, 1, true), "");
        }
        if (c.paidMeanwhile)
            sales->settleCharges();
        if (c.serviceSilent)
            service.setConnectionFault(Fault::refused);
        const qsizetype asked = sales->recoveries.size();
        auto model = openModel();
        model->restore();
        EXPECT_TRUE(model->busy()) << "asked at once, by itself";
        ASSERT_TRUE(model->pendingSale());
        EXPECT_TRUE(model->pendingSale()->checkingCharge);
        EXPECT_EQ(model->pendingSale()->waiting, std::nullopt);
        EXPECT_FALSE(model->pendingSale()->canLeaveUnpaid);
        ASSERT_TRUE(model->terminalStatus());
        EXPECT_EQ(model->terminalStatus()->message, "Consultando el cobro…");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 60000));
        EXPECT_EQ(sales->charges().at("F-1"), 1) << "nothing charged again";
        if (c.paidMeanwhile) {
            EXPECT_EQ(model->state().kind(), State::Case::receipt);
            EXPECT_EQ(model->state().receiptDisplay()->folio, "F-1");
            EXPECT_EQ(model->pendingSale(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(model->pendingSale());
        EXPECT_FALSE(model->pendingSale()->checkingCharge);
        if (c.serviceSilent) {
            EXPECT_EQ(model->pendingSale()->chargeUnread, silent);
            EXPECT_EQ(model->pendingSale()->waiting, std::nullopt);
            EXPECT_EQ(model->terminalStatus()->message, silent);
            service.setConnectionFault(Fault::none);
            EXPECT_EQ(outcome(model->performTerminal(Model::TerminalAction::poll)), "");
        } else {
            EXPECT_EQ(sales->recoveries.size(), asked + 1) << "the provider is asked about the charge";
        }
        EXPECT_EQ(model->pendingSale()->chargeUnread, std::nullopt);
        EXPECT_EQ(model->pendingSale()->waiting, waiting);
    }
}

// A sale another cashier left unresolved is shown to whoever it blocks,
// with whose it is; any of them may look it up, only its recorder or a
// supervisor may give it up.
TEST_F(ZeltoConnectedSaleWaysOutTest, AnotherOperatorsSaleIsShownWithItsWaysOut)
{
    fake.rotateRefreshToken = false;
    sales->beforeCreate = FakeService::Reply::drop();
    {
        auto first = makeModel();
        EXPECT_EQ(sell(*first), kUnverified);
    }
    const auto stuck = pending();
    ASSERT_TRUE(stuck);

    signInAs("user-2", "cajero");
    auto model = makeModel();
    EXPECT_EQ(model->state(),
              State::recovery("Ana tiene una venta por $11.60 sin confirmar, registrada el 02/03/26 12:00. Búscala en "
                              "Quembino para continuar."));
    ASSERT_TRUE(model->pendingSale());
    EXPECT_FALSE(model->pendingSale()->own);
    EXPECT_EQ(model->pendingSale()->recordedBy, "Ana");
    EXPECT_EQ(model->pendingSale()->totalCents, 1160);
    EXPECT_TRUE(model->pendingSale()->canSearch);
    EXPECT_EQ(outcome(model->reconcile()), kUnverified) << "only its recorder resends it";

    clock.advance(10min);
    EXPECT_EQ(outcome(model->searchPending()), "");
    EXPECT_EQ(model->pendingSale()->finding, "Quembino no tiene esta venta. Solo Ana o un supervisor puede anular el cobro.");
    EXPECT_FALSE(model->pendingSale()->canAbandon);
    EXPECT_EQ(attempt([&] { model->abandonPending(kReason); }),
              "Solo quien registró la venta o un supervisor puede anular el cobro pendiente.");
    EXPECT_EQ(pending(), stuck);

    model.reset();
    signInAs("user-2", "supervisor");
    model = makeModel();
    EXPECT_EQ(outcome(model->searchPending()), "");
    EXPECT_TRUE(model->pendingSale()->canAbandon);
    EXPECT_EQ(attempt([&] { model->abandonPending(kReason); }), "");
    EXPECT_EQ(pending(), std::nullopt);
    const auto given = journal().record(stuck->id, owner());
    EXPECT_EQ(given->abandonment()->userId, "user-2");
    EXPECT_EQ(given->abandonment()->name, QString("Beto"));
    EXPECT_EQ(model->state().kind(), State::Case::editing);
    EXPECT_TRUE(sales->applied().empty());
}

// Another cashier's finished sale that was never ended on their screen is
// ended by whoever it blocks.
TEST_F(ZeltoConnectedSaleWaysOutTest, AnotherOperatorsFinishedSaleIsEndedToSellAgain)
{
    fake.rotateRefreshToken = false;
    {
        auto first = makeModel();
        ASSERT_EQ(sell(*first), "");
    }
    signInAs("user-2", "cajero");
    auto model = makeModel();
    EXPECT_EQ(model->state(), State::recovery("Ana registró la venta F-1 por $11.60 y no la terminó en su pantalla. "
                                              "Termínala para vender en esta caja."));
    ASSERT_TRUE(model->pendingSale());
    EXPECT_TRUE(model->pendingSale()->canEnd);
    EXPECT_FALSE(model->pendingSale()->canSearch);
    EXPECT_EQ(attempt([&] { model->endPendingSale(); }), "");
    EXPECT_EQ(model->state().kind(), State::Case::editing);
    EXPECT_EQ(journal().completedRecord("ord-1", owner())->state, Journal::State::acknowledged);
}

// A computer whose date is before 1970 cannot record a sale; it says so.
TEST_F(ZeltoConnectedSaleWaysOutTest, AClockBefore1970IsNamed)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
    quoted(*model);
    clock.setNow(QDateTime(QDate(1969, 12, 31), QTime(23, 0), QTimeZone::utc()));
    EXPECT_EQ(outcome(model->charge(model->review()->id, 5000)),
              "La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del sistema antes de cobrar.");
    EXPECT_EQ(pending(), std::nullopt);
    EXPECT_EQ(orderRequests(), 0);
}

}  // namespace
