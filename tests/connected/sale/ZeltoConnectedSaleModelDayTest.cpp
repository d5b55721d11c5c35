#include <QFile>
#include <QProcess>

#include "SaleModelChild.h"
#include "SaleModelFixture.h"
#include "support/TestChild.h"

// A register's day through the sale model: every tender the checkout
// offers, a quick product, an approved discount and an order held by one
// model and charged by the next on the same files; then a lost answer
// recovered by the cashier and a sale charged on the card terminal. The
// service must end up with exactly one order per sale, made from the bytes
// the journal stored for it.


// A second instance of the program on the same register and files: it
// restores the saved session, opens its own sale model on the working
// order it finds and charges it in cash. Arguments: the folder, the
// service's origin and the certificate it trusts.
ZELTO_TEST_CHILD(sellTheWorkingOrder)
{
    const SaleModelChild child(arguments.at(0), arguments.at(0), QUrl(arguments.at(1)), arguments.at(2).toLatin1(),
                               QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
    ZeltoConnectedSaleModel* model = child.model();
    if (!model)
        return 2;
    const QString failure = describe([&] {
        ConnectedTest::await(model->quote());
        ConnectedTest::await(model->charge(model->review()->id, 5000));
    });
    return failure.isEmpty() && model->state().kind() == ZeltoConnectedSaleState::Case::receipt ? 0 : 1;
}

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Method = ZeltoConnectedCheckoutMethod;
using Tender = ZeltoConnectedCheckoutTender;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using Action = ZeltoConnectedSaleModel::TerminalAction;

const QString kApprovals = QStringLiteral("/api/mobile/pos/discount-approvals");
const QString kDayUnverified =
    "Zelto aún no pudo confirmar la venta. Recupera la operación original antes de registrar otro cobro.";
const QString kMissingReference = "El proveedor aún no tiene una referencia verificable. El cobro requiere revisión.";

ZeltoConnectedCheckoutPart partSaleModelDay(Tender tender, int64_t cents, std::optional<int64_t> received = std::nullopt,
                                std::optional<QString> reference = std::nullopt,
                                std::optional<int64_t> attachment = std::nullopt)
{
    return {tender, cents, received, std::move(reference), attachment};
}

class ZeltoConnectedSaleModelDayTest : public SaleModelTest {
public:
    // The cashier is user 42, whose discounts need an approval.
    void signIn() override
    {
        openAs("42");
        service.clearLog();
        client = discountClient(me(), clock);
    }
    void SetUp() override
    {
        SaleModelTest::SetUp();
        sales->availability.set("userId", JsonValue("42"));
        operations.answer("GET", "/api/mobile/pos/transfer/settings",
                          FakeService::Reply::text(200, R"({"settings":{"enabled":true,"bank_name":"Banco Norte",)"
                                                        R"("account_holder":"Café Zelto","clabe":"012180001234567891","instructions":""}})"));
        // Limit 1,000.00, 200.00 of it used.
        operations.answer("GET", "/api/crm/customers/cus-1",
                          FakeService::Reply::text(
                              200, R"({"data":{"documentId":"cus-1","name":"Ana","credit_limit":100000,"credit_balance":20000}})"));
        approvals({});
    }

    static ZeltoConnectedOwner me() { return {destination("reg-1", "42"), "device-1"}; }

    // The approvals the service lists for the cashier.
    void approvals(std::vector<Approval> data)
    {
        JsonValue list = JsonValue::emptyArray();
        for (const auto& item : data)
            list.push(toJson(item));
        JsonValue meta(JsonValue::Object{{"scope", "mine"}, {"branchDocumentId", "branch-1"}, {"canApprove", false}});
        meta.append("policy", parseJson(R"({"enabled":true,"maxDiscountBasisPoints":1000,)"
                                        R"("roleAutoApprovalBasisPoints":{"cajero":0}})"));
        meta.append("userRole", "cajero");
        operations.answer("GET", kApprovals,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(list)},
                                                                                    {"meta", std::move(meta)}})));
    }
    // 500 off a gross of 5,000, asked by user 42.
    static Approval approval(Approval::Status status)
    {
        return {"apr-1", status, "Cliente frecuente", std::nullopt, 5000, 500, 1000, QString(64, u'c'),
                "2026-03-03T00:00:00Z", std::nullopt, {42, "Ana"}, {"branch-1"}};
    }

    std::unique_ptr<Model> dayModel()
    {
        return makeModel(true, [this](Model::Dependencies& dependencies) { dependencies.discountClient = client; });
    }

    // A transfer proof on disk.
    QUrl proof() const
    {
        const QString file = folder.filePath("comprobante.png");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
        return QUrl::fromLocalFile(file);
    }

    // The journal's stored request of the owner's sale of `draft`, and the
    // order the service made of it.
    void expectOneOrderOfStoredBytes(const QUuid& draft)
    {
        const auto entry = journal().record(draft, me());
        ASSERT_TRUE(entry);
        const auto order = sales->orders().find(entry->idempotencyKey());
        ASSERT_NE(order, sales->orders().end());
        EXPECT_EQ(order->second.body, entry->body());
    }

    std::shared_ptr<ZeltoConnectedServeDiscountClient> client;
};

TEST_F(ZeltoConnectedSaleModelDayTest, AConnectedDay)
{
    struct Sale {
        const char* name;
        // Fills the working order; may ask the service for what the sale needs.
        std::function<void(ZeltoConnectedSaleModelDayTest&, Model&)> order;
        std::optional<QString> customerID;
        // The tender for the quoted total; none for the cash shortcut.
        std::function<std::optional<ZeltoConnectedCheckoutInput>(ZeltoConnectedSaleModelDayTest&, Model&, int64_t total)> tender;
        Method method;
        // What stays to be paid later: credit and payment on delivery.
        bool owing;
    };
    const auto cafe = [](ZeltoConnectedSaleModelDayTest&, Model& model) { model.add(product("cafe", 1, 1000), 2); };
    const Sale day[] = {
        {"cash", cafe, {}, [](auto&, Model&, int64_t) { return std::nullopt; }, Method::cash, false},
        {"mixed cash and card", cafe, {},
         [](auto&, Model&, int64_t total) {
             return ZeltoConnectedCheckoutInput{
                 Method::mixed, {partSaleModelDay(Tender::cash, 1000, 1500), partSaleModelDay(Tender::card, total - 1000, {}, "AUT-7731")}, {}};
         },
         Method::mixed, false},
        {"transfer with its proof", cafe, {},
         [](ZeltoConnectedSaleModelDayTest& t, Model& model, int64_t total) {
             const int64_t media = ConnectedTest::await(model.uploadAttachment(ZeltoConnectedTransferAttachment(t.proof())));
             return ZeltoConnectedCheckoutInput{Method::transfer, {partSaleModelDay(Tender::transfer, total, {}, "SPEI-99", media)}, {}};
         },
         Method::transfer, false},
        {"card by typed reference", cafe, {},
         [](auto&, Model&, int64_t total) {
             return ZeltoConnectedCheckoutInput{Method::card, {partSaleModelDay(Tender::card, total, {}, "AUT-1")}, {}};
         },
         Method::card, false},
        {"on the customer's credit", cafe, QString("cus-1"),
         [](auto&, Model&, int64_t total) {
             return ZeltoConnectedCheckoutInput{Method::credit, {partSaleModelDay(Tender::credit, total)}, QString("cus-1")};
         },
         Method::credit, true},
        {"cash on delivery", cafe, {},
         [](auto&, Model&, int64_t) { return ZeltoConnectedCheckoutInput{Method::cod, {}, {}}; }, Method::cod, true},
        {"a quick product",
         [](ZeltoConnectedSaleModelDayTest&, Model& model) { model.addQuickProduct("Pastel del día", "", 4500, 1, 2000); },
         {}, [](auto&, Model&, int64_t) { return std::nullopt; }, Method::cash, false},
        {"an approved discount",
         [](ZeltoConnectedSaleModelDayTest& t, Model& model) {
             model.add(product("cafe", 7, 2500), 2);
             model.applyDiscount(ZeltoConnectedOrderDiscount::fixed(500), "Cliente frecuente");
             t.operations.answer("POST", kApprovals,
                                 FakeService::Reply::json(200, JsonValue(JsonValue::Object{
                                                                   {"approval", toJson(approval(Approval::Status::pending))}})));
             ConnectedTest::await(model.requestDiscount());
             t.approvals({approval(Approval::Status::approved)});
         },
         {}, [](auto&, Model&, int64_t) { return std::nullopt; }, Method::cash, false},
    };

    std::vector<QUuid> sold;
    QUuid held;
    {
        auto model = dayModel();
        std::optional<ZeltoConnectedCheckoutOptions> options;
        ASSERT_EQ(describe([&] { options = ConnectedTest::await(model->paymentOptions()); }), "");
        EXPECT_TRUE(options->creditEnabled && options->codEnabled && options->transferEnabled && options->cardEnabled);
        EXPECT_EQ(options->preferredTerminalKey, kClip.key);
        // An order put on hold first, for the next model to finish.
        ASSERT_EQ(attempt([&] { model->add(product("te", 2, 900), 3); }), "");
        held = model->draftID();
        ASSERT_EQ(attempt([&] { model->pause(); }), "");

        for (const Sale& sale : day) {
            SCOPED_TRACE(sale.name);
            ASSERT_EQ(attempt([&] { sale.order(*this, *model); }), "");
            ASSERT_EQ(outcome(model->quote(sale.customerID)), "");
            ASSERT_EQ(model->state().kind(), State::Case::quoted);
            const int64_t total = model->review()->quote.totalCents;
            const QString quoteID = model->review()->id;
            const QUuid draft = model->draftID();
            std::optional<ZeltoConnectedCheckoutInput> input;
            ASSERT_EQ(describe([&] { input = sale.tender(*this, *model, total); }), "");
            EXPECT_EQ(input ? outcome(model->submit(quoteID, *input)) : outcome(model->charge(quoteID, total + 500)), "");

            ASSERT_EQ(model->state().kind(), State::Case::receipt);
            const auto& receipt = *model->state().receiptDisplay();
            EXPECT_EQ(receipt.totalCents, total);
            EXPECT_EQ(receipt.method, sale.method);
            EXPECT_EQ(receipt.remainingCents, sale.owing ? total : 0);
            EXPECT_EQ(receipt.changeCents, input ? (sale.method == Method::mixed ? 500 : 0) : 500);
            // A sale paid in two tenders lists both.
            using Payment = ZeltoConnectedSaleReceiptDisplay::Payment;
            const std::vector<Payment> tenders = sale.method == Method::mixed
                                                     ? std::vector<Payment>{{"Efectivo", 1000}, {"Tarjeta", total - 1000}}
                                                     : std::vector<Payment>{};
            EXPECT_EQ(receipt.payments, tenders);
            EXPECT_FALSE(model->busy());
            sold.push_back(draft);

            model->done();
            EXPECT_EQ(model->state(), State::editing());
            EXPECT_TRUE(model->drafts().active.lines.empty());
            EXPECT_NE(model->draftID(), draft);
        }
    }

    // The next model on the same files finds the held order and sells it.
    auto model = dayModel();
    ASSERT_EQ(model->heldDrafts().size(), 1u);
    ASSERT_EQ(attempt([&] { model->resume(held); }), "");
    ASSERT_EQ(outcome(model->quote()), "");
    EXPECT_EQ(outcome(model->charge(model->review()->id, 5000)), "");
    ASSERT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(model->state().receiptDisplay()->totalCents, 3132);
    sold.push_back(held);

    EXPECT_EQ(sales->orders().size(), sold.size());
    EXPECT_EQ(orderRequests(), int(sold.size())) << "each sale was sent once";
    for (const QUuid& draft : sold)
        expectOneOrderOfStoredBytes(draft);
}

// The create reply is lost: the sale waits in the journal, and the
// cashier's recovery sends the very same bytes, which the service answers
// with the order it already made.
TEST_F(ZeltoConnectedSaleModelDayTest, ALostAnswerIsRecoveredWithTheStoredBytes)
{
    auto model = dayModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000), 2); }), "");
    quoted(*model);
    const QUuid draft = model->draftID();
    sales->afterCreate = FakeService::Reply::drop();
    EXPECT_EQ(outcome(model->charge(model->review()->id, 3000)), kDayUnverified);
    EXPECT_EQ(journal().record(draft, me())->state, Journal::State::awaitingOrder);
    EXPECT_EQ(model->state(), State::recovery("Zelto usará la misma solicitud si el turno original sigue abierto."));
    EXPECT_FALSE(model->canDiscardUnsent()) << "the request left";
    EXPECT_FALSE(model->busy());

    EXPECT_EQ(outcome(model->reconcile()), "");
    ASSERT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(model->state().receiptDisplay()->totalCents, 2320);
    EXPECT_EQ(model->state().receiptDisplay()->changeCents, 680);
    std::vector<QByteArray> sent;
    for (const auto& request : service.requests())
        if (request.method == "POST" && request.path == QLatin1String("/api/mobile/pos/orders"))
            sent.push_back(request.body);
    const QByteArray stored = journal().record(draft, me())->body();
    EXPECT_EQ(sent, (std::vector<QByteArray>{stored, stored}));
    expectOneOrderOfStoredBytes(draft);
    EXPECT_EQ(sales->orders().size(), 1u);

    // Once the receipt is acknowledged nothing is left to recover.
    model->done();
    EXPECT_EQ(outcome(model->reconcile()), kDayUnverified);
    EXPECT_EQ(model->state(), State::editing());
    EXPECT_FALSE(model->busy());
}

// A card sale on the register's terminal: the order made with the charge
// identified, the panel's polls until the payment settles, then the receipt.
TEST_F(ZeltoConnectedSaleModelDayTest, ATerminalChargeIdentifiedThenCompleted)
{
    auto model = dayModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
    quoted(*model);
    const ZeltoConnectedCheckoutInput card{Method::card, {partSaleModelDay(Tender::card, 1160)}, {}};
    EXPECT_EQ(outcome(model->submit(model->review()->id, card, kClip)), "");
    EXPECT_EQ(model->state().kind(), State::Case::recovery);
    ASSERT_TRUE(model->terminalStatus());
    EXPECT_EQ(model->terminalStatus()->phase, Phase::pending);
    // A charge the terminal has is a wait, said as one.
    const QString waiting = "Esperando el pago en la terminal. La venta se completa en cuanto Quembino registre el cobro.";
    EXPECT_EQ(model->terminalStatus()->message, waiting);
    EXPECT_TRUE(model->terminalStatus()->canCheck);
    EXPECT_TRUE(model->terminalStatus()->canCancel);
    EXPECT_FALSE(model->terminalStatus()->canRetry);
    EXPECT_EQ(sales->charges(), (std::map<QString, int>{{"F-1", 1}}));

    EXPECT_EQ(outcome(model->performTerminal(Action::poll)), "");
    EXPECT_EQ(model->state().kind(), State::Case::recovery);
    EXPECT_EQ(model->terminalStatus()->message, waiting);
    sales->settleCharges();
    EXPECT_EQ(outcome(model->performTerminal(Action::poll)), "");
    ASSERT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(model->state().receiptDisplay()->paidCents, 1160);
    EXPECT_EQ(model->terminalStatus(), std::nullopt);
    EXPECT_EQ(sales->charges(), (std::map<QString, int>{{"F-1", 1}}));
    EXPECT_EQ(sales->orders().size(), 1u);
    EXPECT_FALSE(model->busy());
}

// The charge left but its answer was lost, so the attempt has no intent id:
// a check that finds no payment asks for review and keeps the check button;
// once the payment shows on the order, the next check completes the sale.
TEST_F(ZeltoConnectedSaleModelDayTest, AChargeWithoutItsIntentIDStaysCheckable)
{
    auto model = dayModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
    quoted(*model);
    sales->chargeFault = FakeService::Reply::drop();
    const ZeltoConnectedCheckoutInput card{Method::card, {partSaleModelDay(Tender::card, 1160)}, {}};
    EXPECT_NE(outcome(model->submit(model->review()->id, card, kClip)), "");
    ASSERT_TRUE(model->terminalStatus());
    EXPECT_EQ(model->terminalStatus()->phase, Phase::uncertain);

    EXPECT_EQ(outcome(model->performTerminal(Action::check)), "");
    ASSERT_TRUE(model->terminalStatus());
    EXPECT_EQ(model->terminalStatus()->phase, Phase::needsReview);
    EXPECT_EQ(model->terminalStatus()->message, kMissingReference);
    EXPECT_TRUE(model->terminalStatus()->canCheck);
    EXPECT_FALSE(model->terminalStatus()->canRetry) << "a new charge needs the provider's confirmed no-charge";
    EXPECT_EQ(model->state(), State::recovery(kMissingReference));

    sales->settleCharges();
    EXPECT_EQ(outcome(model->performTerminal(Action::check)), "");
    EXPECT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(sales->charges(), (std::map<QString, int>{{"F-1", 1}}));
}

// Two instances on one register sell the same working order at once: the
// second finds the first one's sale unresolved and sends nothing, and the
// service holds one order, which both then show.
TEST_F(ZeltoConnectedSaleModelDayTest, TwoInstancesOnOneRegisterMakeOneOrder)
{
    fake.rotateRefreshToken = false;
    auto model = dayModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000), 2); }), "");
    quoted(*model);
    service.clearLog();

    // The other instance's order is made and its answer held.
    sales->afterCreate = FakeService::Reply::hold();
    QProcess other;
    TestChild::start(other, "sellTheWorkingOrder",
                     {folder.path(), service.origin().toString(), QString::fromLatin1(service.certificate().certificate.toPem())});
    const QString orders = QStringLiteral("/api/mobile/pos/orders");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(orders) >= 0 || other.state() == QProcess::NotRunning; }, 60000));
    ASSERT_GE(service.heldIndex(orders), 0) << other.readAllStandardError().toStdString();

    const ZeltoConnectedCheckoutInput cash{Method::cash, {partSaleModelDay(Tender::cash, 2320, 3000)}, {}};
    EXPECT_EQ(outcome(model->submit(model->review()->id, cash)),
              ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description());
    EXPECT_EQ(model->state().kind(), State::Case::recovery);

    ASSERT_EQ(sales->orders().size(), 1u);
    const auto& made = sales->orders().begin()->second;
    service.answerHeld(service.heldIndex(orders),
                       FakeService::Reply::text(201, QByteArray(R"({"data":{"documentId":")") + made.documentID.toUtf8()
                                                         + R"(","order_number":")" + made.folio.toUtf8() + R"("}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    EXPECT_EQ(orderRequests(), 1);
    EXPECT_EQ(sales->orders().size(), 1u);
    expectOneOrderOfStoredBytes(model->draftID());
    model->restore();
    ASSERT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(model->state().receiptDisplay()->folio, made.folio);
}

// While a sale is being sent the recovery and the terminal buttons wait
// their turn: refused, nothing changed.
TEST_F(ZeltoConnectedSaleModelDayTest, OneOperationAtATime)
{
    auto model = dayModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
    quoted(*model);
    sales->beforeCreate = FakeService::Reply::hold();
    const auto sending = begin(model->charge(model->review()->id, 2000));
    const QString orders = QStringLiteral("/api/mobile/pos/orders");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(orders) >= 0; }, 30000));
    ASSERT_TRUE(model->busy());
    const QString busy = ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::busy).description();
    EXPECT_EQ(outcome(model->reconcile()), busy);
    for (const Action action : {Action::check, Action::poll, Action::cancel, Action::send})
        EXPECT_EQ(outcome(model->performTerminal(action)), busy);
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->state().kind(), State::Case::charging);

    service.answerHeld(service.heldIndex(orders), FakeService::Reply::json(503, JsonValue::emptyObject()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 30000));
    EXPECT_EQ(sending(), kDayUnverified);
    EXPECT_EQ(model->state().kind(), State::Case::recovery);
    EXPECT_EQ(outcome(model->reconcile()), "");
    EXPECT_EQ(model->state().kind(), State::Case::receipt);
    EXPECT_EQ(sales->orders().size(), 1u);
}

}  // namespace
