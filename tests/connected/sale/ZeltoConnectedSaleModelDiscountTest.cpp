#include "SaleModelFixture.h"
#include "support/WaitFor.h"

// An order discount, its approval asked of the service and the approval the
// sale carries: bound to exactly the priced lines, checked again at charge.

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Status = Approval::Status;

const QString kPath = QStringLiteral("/api/mobile/pos/discount-approvals");
const char* const kStrict = R"({"enabled":true,"maxDiscountBasisPoints":1000,"roleAutoApprovalBasisPoints":{"cajero":0}})";

// 500 off a gross of 5,000, asked by user 42, valid until the 3rd.
Approval approval(Status status = Status::pending, const char* expires = "2026-03-03T00:00:00Z")
{
    return {"apr-1", status, "Cliente frecuente", std::nullopt, 5000, 500, 1000, QString(64, u'c'),
            expires, std::nullopt, {42, "Ana"}, {"branch-1"}};
}

class ZeltoConnectedSaleModelDiscountTest : public SaleModelTest {
public:
    void signIn() override
    {
        openAs("42");
        service.clearLog();
        client = discountClient({destination("reg-1", "42"), "device-1"}, clock);
    }
    void mine(std::vector<Approval> data)
    {
        JsonValue list = JsonValue::emptyArray();
        for (const auto& item : data)
            list.push(toJson(item));
        JsonValue meta(JsonValue::Object{{"scope", "mine"}, {"branchDocumentId", "branch-1"}, {"canApprove", false}});
        meta.append("policy", parseJson(kStrict));
        meta.append("userRole", "cajero");
        operations.answer("GET", kPath,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(list)}, {"meta", std::move(meta)}})));
    }
    void created(const std::optional<Approval>& made)
    {
        operations.answer("POST", kPath,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", made ? toJson(*made) : JsonValue()}})));
    }
    std::unique_ptr<Model> discountModel()
    {
        return makeModel(true, [this](Model::Dependencies& dependencies) { dependencies.discountClient = client; });
    }

    std::shared_ptr<ZeltoConnectedServeDiscountClient> client;
};

TEST_F(ZeltoConnectedSaleModelDiscountTest, AnApprovalBindsThePricedOrder)
{
    auto model = discountModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 7, 2500), 2); }), "");
    ASSERT_EQ(attempt([&] { model->applyDiscount(ZeltoConnectedOrderDiscount::fixed(500), "ok"); }), "");
    // A reason of two characters is stored but not enough to ask.
    EXPECT_EQ(outcome(model->requestDiscount()), "Escribe un motivo de 3 a 500 caracteres para solicitar la autorización.");
    ASSERT_EQ(attempt([&] { model->applyDiscount(ZeltoConnectedOrderDiscount::fixed(500), "Cliente frecuente"); }), "");

    created(approval());
    QString answer;
    ASSERT_EQ(describe([&] { answer = ConnectedTest::await(model->requestDiscount()); }), "");
    EXPECT_EQ(answer, "Pendiente");
    EXPECT_EQ(model->discountStatus(), "Pendiente");
    EXPECT_FALSE(model->busy());

    // The note does not touch what is sold: the approval stays.
    ASSERT_EQ(attempt([&] { model->saveNote("Para llevar"); }), "");
    EXPECT_TRUE(model->drafts().active.approval);

    // Approved, it is the approval the quote binds to the sale.
    mine({approval(Status::approved)});
    quoted(*model);
    EXPECT_EQ(model->review()->saleDiscountApprovalID, "apr-1");

    // Expired before the charge: the sale stops before anything is recorded.
    mine({approval(Status::approved, "2026-03-02T17:00:00Z")});
    ZeltoConnectedCheckoutInput input{ZeltoConnectedCheckoutMethod::cash,
                                      {{ZeltoConnectedCheckoutTender::cash, model->review()->quote.totalCents, {}, {}, {}}},
                                      {}};
    const QUuid draft = model->draftID();
    EXPECT_EQ(outcome(model->submit(model->review()->id, input)),
              "Este descuento requiere autorización. Consulta Funciones de venta.");
    EXPECT_EQ(journal().record(draft, {destination("reg-1", "42"), "device-1"}), std::nullopt);
    EXPECT_EQ(model->state(), State::editing());

    // Any change of what is sold drops the approval.
    ASSERT_EQ(attempt([&] { model->setQuantity("cafe", 3); }), "");
    EXPECT_EQ(model->drafts().active.approval, std::nullopt);
    EXPECT_EQ(model->discountStatus(), std::nullopt);

    // A discount within the role's own limit needs none.
    created(std::nullopt);
    ASSERT_EQ(describe([&] { answer = ConnectedTest::await(model->requestDiscount()); }), "");
    EXPECT_EQ(answer, "El descuento está dentro del límite de tu rol.");
}

// The organisation's limits are known when a discount is applied, not at
// "Cobrar": above the maximum it is refused naming it; above the operator's
// own limit it is marked on the order, naming the limit, with the request
// made from there; the order is charged only once its approval came.
TEST_F(ZeltoConnectedSaleModelDiscountTest, TheLimitsAreToldWhenTheDiscountIsApplied)
{
    using Discount = ZeltoConnectedOrderDiscount;
    auto model = discountModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 7, 2500), 2); }), "");
    mine({});

    // 10.02 % of $50.00 against a maximum of 10%.
    EXPECT_EQ(outcome(model->applyDiscountJudged(Discount::fixed(501), "Cliente frecuente")),
              "El descuento supera el máximo permitido por la organización (10%).");
    EXPECT_EQ(model->discount(), std::nullopt);
    EXPECT_EQ(model->discountMark(), std::nullopt);
    // A lower price is a discount as well.
    EXPECT_EQ(attempt([&] { model->editLine("cafe", 2, 2249, std::nullopt, std::nullopt); }),
              "El descuento supera el máximo permitido por la organización (10%).");
    EXPECT_EQ(model->drafts().active.lines.at(0).unitPriceOverride, std::nullopt);

    // Exactly the maximum, above the cashier's own 0%.
    EXPECT_EQ(outcome(model->applyDiscountJudged(Discount::fixed(500), "Cliente frecuente")), "");
    EXPECT_EQ(model->discountMark(),
              (ZeltoConnectedDiscountMark{"El descuento de 10% supera tu límite de 0%. Solicita autorización para cobrar.",
                                          true, false}));

    created(approval());
    EXPECT_EQ(outcome(model->requestDiscount()), "");
    const ZeltoConnectedDiscountMark pending{
        "El descuento de 10% supera tu límite de 0%. Estado de la autorización: Pendiente.", false, true};
    EXPECT_EQ(model->discountMark(), pending);
    // Started again, the register reads the rules for the order it restores.
    mine({approval()});
    auto restarted = discountModel();
    EXPECT_TRUE(waitFor([&] { return restarted->discountMark() == pending; }));
    restarted.reset();

    // Decided elsewhere: read again, the order holds the approval as it now stands.
    for (const auto& [status, mark] : std::vector<std::pair<Status, std::optional<ZeltoConnectedDiscountMark>>>{
             {Status::cancelled,
              ZeltoConnectedDiscountMark{"El descuento de 10% supera tu límite de 0%. Estado de la autorización: "
                                         "Cancelado. Solicita otra para cobrar.",
                                         true, false}},
             {Status::approved,
              ZeltoConnectedDiscountMark{"El descuento de 10% supera tu límite de 0%. Autorizada: puedes cobrar.", false,
                                         false, true}}}) {
        SCOPED_TRACE(Approval::rawValue(status).toStdString());
        mine({approval(status)});
        EXPECT_EQ(outcome(model->readDiscountRules()), "");
        EXPECT_EQ(model->discountStatus(), Approval::title(status));
        EXPECT_EQ(model->discountMark(), mark);
        EXPECT_EQ(discountModel()->drafts().active.approval->status, status) << "kept with the order";
    }
    quoted(*model);
    EXPECT_EQ(model->review()->saleDiscountApprovalID, "apr-1");

    // Fewer units under the same fixed discount is no discount given: the
    // change goes through, and the order marks what it now passes.
    EXPECT_EQ(attempt([&] { model->setQuantity("cafe", 1); }), "");
    EXPECT_EQ(model->discountMark(),
              (ZeltoConnectedDiscountMark{"El descuento de 20% supera el máximo permitido por la organización (10%). "
                                          "Cámbialo para cobrar.",
                                          false, false}));
}

// Without the live channel the order follows its request by itself: read
// every five seconds while it waits, the decision on the order at the next
// read (who approved it charges it; a refusal says the supervisor's
// comment), and no more reads once it is decided or the model is gone.
TEST_F(ZeltoConnectedSaleModelDiscountTest, AWaitingRequestIsReadUntilItsDecisionShowsOnTheOrder)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        Status decided;
        std::optional<QString> comment;
        ZeltoConnectedDiscountMark mark;
    };
    const Case cases[] = {
        {"approved with a comment", Status::approved, QStringLiteral("Cliente de siempre"),
         {"El descuento de 10% supera tu límite de 0%. Autorizada: puedes cobrar. Comentario: Cliente de siempre.",
          false, false, true}},
        {"rejected with a comment", Status::rejected, QStringLiteral("  Fuera de política "),
         {"El descuento de 10% supera tu límite de 0%. Estado de la autorización: Rechazado. Comentario: Fuera de "
          "política. Solicita otra para cobrar.",
          true, false, false}},
        {"approved with a comment of its own full stop", Status::approved, QStringLiteral("Va."),
         {"El descuento de 10% supera tu límite de 0%. Autorizada: puedes cobrar. Comentario: Va.", false, false, true}},
        {"cancelled at the inbox", Status::cancelled, std::nullopt,
         {"El descuento de 10% supera tu límite de 0%. Estado de la autorización: Cancelado. Solicita otra para "
          "cobrar.",
          true, false, false}},
    };
    // A register whose order's discount was just asked for, still pending.
    const auto waiting = [this] {
        auto model = discountModel();
        EXPECT_EQ(attempt([&] { model->clearOrder(); }), "");
        EXPECT_EQ(attempt([&] { model->add(product("cafe", 7, 2500), 2); }), "");
        mine({});
        EXPECT_EQ(outcome(model->applyDiscountJudged(ZeltoConnectedOrderDiscount::fixed(500), "Cliente frecuente")), "");
        created(approval());
        EXPECT_EQ(outcome(model->requestDiscount()), "");
        mine({approval()});
        return model;
    };
    // The poll asleep again until its next read (a read's own time-out
    // sleeps too, and ends with it).
    const auto asleep = [this] {
        return waitFor([this] { return clock.newestDeadline() == std::chrono::milliseconds(ZeltoConnectedSaleModel::kApprovalPoll); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = waiting();
        ASSERT_TRUE(asleep());
        const int before = service.count(kPath);

        // Still waiting: read at the interval, not before.
        clock.advance(ZeltoConnectedSaleModel::kApprovalPoll - 100ms);
        QTest::qWait(20);
        EXPECT_EQ(service.count(kPath), before);
        clock.advance(100ms);
        ASSERT_TRUE(waitFor([&] { return service.count(kPath) == before + 1; }));
        ASSERT_TRUE(asleep());
        EXPECT_TRUE(model->discountMark()->canRefresh);

        // Decided elsewhere: on the order at the next read.
        Approval decided = approval(c.decided);
        decided.decisionComment = c.comment;
        mine({decided});
        clock.advance(ZeltoConnectedSaleModel::kApprovalPoll);
        ASSERT_TRUE(waitFor([&] { return model->discountMark() == c.mark; }))
            << model->discountMark().value_or(ZeltoConnectedDiscountMark{}).text.toStdString();

        // Nothing is read once it is decided.
        const int decidedReads = service.count(kPath);
        for (int i = 0; i < 6; ++i)
            clock.advance(ZeltoConnectedSaleModel::kApprovalPoll);
        QTest::qWait(20);
        EXPECT_EQ(service.count(kPath), decidedReads);
    }

    // Nor once the register's model is gone.
    waiting().reset();
    ASSERT_TRUE(asleep());
    const int gone = service.count(kPath);
    clock.advance(ZeltoConnectedSaleModel::kApprovalPoll * 3);
    QTest::qWait(20);
    EXPECT_EQ(service.count(kPath), gone);
}

}  // namespace
