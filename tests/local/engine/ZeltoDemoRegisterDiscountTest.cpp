/*
 * Checks discounts at two levels: the rule that weighs an order against a policy and a role, on
 * orders built by hand, and a register that applies the outcome to edits, requests, decisions and
 * charges. The register tests start with two coffees, an enabled policy and an operator in the
 * sales role. They then discount, ask for approval, change to a role that may decide, and return
 * to sales for the charge, since the role in force at each step determines the answer.
 */
#include "local/engine/LocalTestSupport.h"

using namespace LocalTest;
using Outcome = ZeltoDemoDiscountRules::Outcome;

namespace {

// These messages are compared word for word with what the register reports.
const QString kNotNeeded = QStringLiteral("La orden seleccionada no requiere una autorización de demostración.");
const QString kNeedsApproval = QStringLiteral("Solicita una autorización vigente para el descuento.");
const QString kOverMaximum = QStringLiteral("El descuento supera el máximo permitido (50%).");
const QString kChangedRequest = QStringLiteral("La solicitud cambió, se resolvió o venció.");

// Only the switch is set, so the limits met in these tests, 5 % for sales, 10 % for accounting and
// 50 % for everyone, are the policy's defaults.
ZeltoDemoDiscountPolicy enabledPolicy()
{
    ZeltoDemoDiscountPolicy policy;
    policy.enabled = true;
    return policy;
}

// One unit without tax, so the list price is the whole amount measured: a list price of 10,000
// with an override of 9,000 is 10 % off.
ZeltoOrder orderWith(int64_t listPrice, std::optional<int64_t> overridePrice, ZeltoDiscount discount)
{
    ZeltoOrder order;
    order.id = QUuid::createUuid();
    order.number = 1;
    order.lines = {ZeltoOrderLine{product("a", "A", listPrice, std::nullopt, 0), 1, overridePrice}};
    order.discount = discount;
    return order;
}

TEST(ZeltoDemoDiscountRulesTest, RolesAgainstDiscountSizes)
{
    using R = ZeltoDemoOperatorRole;
    struct Case {
        const char* name;
        int64_t percentBasisPoints;
        Outcome admin, supervisor, accounting, sales, staff;
    };
    const Outcome ok = Outcome::allowed;
    const Outcome ask = Outcome::approvalRequired;
    const Outcome no = Outcome::blocked;
    // Each limit is tried exactly and one basis point above: 500 still passes for sales and 501
    // asks. Staff must ask from the first basis point, and above 5,000 even an administrator is
    // blocked, with no approval to ask for.
    const Case cases[] = {
        {"no discount", 0, ok, ok, ok, ok, ok},
        {"0.01 %", 1, ok, ok, ok, ok, ask},
        {"5 % (sales limit)", 500, ok, ok, ok, ok, ask},
        {"5.01 %", 501, ok, ok, ok, ask, ask},
        {"10 % (accounting limit)", 1'000, ok, ok, ok, ask, ask},
        {"10.01 %", 1'001, ok, ok, ask, ask, ask},
        {"50 % (maximum)", 5'000, ok, ok, ask, ask, ask},
        {"50.01 %", 5'001, no, no, no, no, no},
        {"100 %", 10'000, no, no, no, no, no},
    };
    const ZeltoDemoDiscountPolicy policy = enabledPolicy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At a price of 1,000,000 one basis point is exactly 100 cents, so rounding cannot blur
        // the limits.
        const ZeltoOrder order = orderWith(1'000'000, std::nullopt, ZeltoDiscount::percentage(c.percentBasisPoints));
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, order, R::admin), c.admin);
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, order, R::supervisor), c.supervisor);
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, order, R::accounting), c.accounting);
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, order, R::sales), c.sales);
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, order, R::staff), c.staff);
    }
}

TEST(ZeltoDemoDiscountRulesTest, MeasuresOverridesAndRoundsHalfUp)
{
    using R = ZeltoDemoOperatorRole;
    ZeltoDemoDiscountPolicy policy = enabledPolicy();
    struct Case {
        const char* name;
        ZeltoOrder order;
        R role;
        Outcome outcome;
    };
    // The list value is 10,000 + 2 × 5,000 = 20,000. The override takes off 1,000 and the fixed
    // discount another 1,000, leaving 18,000, which is 10 % off. Either one alone would be 5 % and
    // pass for sales, so the case shows that they are added together.
    ZeltoOrder worked = orderWith(10'000, 9'000, ZeltoDiscount::fixed(1'000));
    worked.lines.push_back(ZeltoOrderLine{product("b", "B", 5'000, std::nullopt, 0), 2, std::nullopt});
    // One cent off 20,000 is 0.5 basis points, rounds to 1 and makes staff ask; one cent off
    // 30,000 is 0.33 and rounds to 0. A price raised above the list counts as no discount, and a
    // list value of zero is allowed, there being nothing to divide by.
    const Case cases[] = {
        // G 20 000, T 18 000: 1 000 basis points.
        {"override and fixed discount, sales", worked, R::sales, Outcome::approvalRequired},
        {"override and fixed discount, accounting", worked, R::accounting, Outcome::allowed},
        {"override above the list price", orderWith(10'000, 12'000, ZeltoDiscount::none()), R::staff, Outcome::allowed},
        {"half a basis point rounds up", orderWith(20'000, 19'999, ZeltoDiscount::none()), R::staff,
         Outcome::approvalRequired},
        {"a third rounds down", orderWith(30'000, 29'999, ZeltoDiscount::none()), R::staff, Outcome::allowed},
        {"nothing to measure", orderWith(0, std::nullopt, ZeltoDiscount::fixed(0)), R::staff, Outcome::allowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, c.order, c.role), c.outcome);
    }
    // With the policy off, even 100 % passes for the role with the tightest limit.
    policy.enabled = false;
    EXPECT_EQ(ZeltoDemoDiscountRules::evaluate(policy, orderWith(100, std::nullopt, ZeltoDiscount::percentage(10'000)),
                                               R::staff),
              Outcome::allowed);
}

class ZeltoDemoRegisterDiscountTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store;

    void SetUp() override
    {
        ZeltoDemoState state = business();
        // The preferences are optional and must hold a value before the policy is put in. This
        // happens ahead of openDemo, which saves the state the register starts from.
        state.localOperationPreferences = ZeltoLocalOperationPreferences();
        state.localOperationPreferences->demoDiscountPolicy = enabledPolicy();
        store = openDemo(state);
        store->add(QStringLiteral("cafe"), 2);
        store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    }

    // Throws when the register refuses the discount, so tests that expect a refusal wrap it in
    // failureOf.
    void discount(int64_t basisPoints)
    {
        store->editOrder({}, ZeltoDiscount::percentage(basisPoints), std::nullopt, std::nullopt);
    }
    // Pays the current order in cash to the cent and returns the refusal, or kNoFailure. The order
    // is copied first, so the total and the order charged belong together.
    QString charge()
    {
        return failureOf([&] {
            const ZeltoOrder order = store->state().order;
            store->complete(order, cash(ZeltoTotals(order).totalCents()));
        });
    }
    // Needs at least one request: back() on an empty list is undefined.
    QUuid lastApproval() const { return store->demoDiscountApprovals().back().id; }
};

// Only a discount given is refused above the maximum: a lower price is one;
// fewer units under the same fixed discount are not, and go through, their
// discount left for the order to mark and the charge to refuse.
TEST_F(ZeltoDemoRegisterDiscountTest, OnlyADiscountGivenIsRefusedAboveTheMaximum)
{
    const int64_t coffee = store->state().order.lines.front().product.priceCents;
    // One coffee off two is 4,900 of 9,800, exactly 50 %, and so still accepted.
    store->editOrder({}, ZeltoDiscount::fixed(coffee), std::nullopt, std::nullopt);
    // Halving the price leaves 2 × 2,450 − 4,900 = 0, a discount of 100 %. The edit is refused as
    // a whole, so no override may remain.
    EXPECT_EQ(failureOf([&] { store->editLine(QStringLiteral("cafe"), 2, coffee / 2); }), kOverMaximum);
    EXPECT_EQ(store->state().order.lines.front().priceOverrideCents, std::nullopt);
    // With one coffee left the fixed 4,900 is again 100 %, yet this edit passes, and only the
    // outcome and the charge report it.
    store->editLine(QStringLiteral("cafe"), 1, std::nullopt);
    EXPECT_EQ(store->state().order.lines.front().quantity, 1);
    EXPECT_EQ(store->demoDiscountOutcome(), Outcome::blocked);
    EXPECT_EQ(charge(), kOverMaximum);
}

TEST_F(ZeltoDemoRegisterDiscountTest, ApprovalIsAskedForDecidedAndRequiredAtTheCharge)
{
    EXPECT_EQ(failureOf([&] { discount(6'000); }), kOverMaximum);
    // 10 % lies above the sales limit of 5 % and below the maximum, so it can be approved.
    discount(1'000);
    EXPECT_EQ(store->demoDiscountOutcome(), Outcome::approvalRequired);
    EXPECT_EQ(charge(), kNeedsApproval);

    EXPECT_EQ(failureOf([&] { store->requestDemoDiscount(QStringLiteral("ok"), std::nullopt); }),
              QStringLiteral("Captura un motivo válido para solicitar el descuento."));
    store->requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt);
    // Asking again for the same order while a request is pending adds none: the count stays at 1.
    store->requestDemoDiscount(QStringLiteral("Otra vez"), std::nullopt);
    ASSERT_EQ(store->demoDiscountApprovals().size(), 1u);
    EXPECT_EQ(store->demoDiscountApprovals()[0].folio, store->state().order.folio());
    EXPECT_EQ(store->demoDiscountApprovals()[0].requester, ZeltoDemoOperatorRole::sales);

    EXPECT_EQ(failureOf([&] { store->decideDemoDiscount(lastApproval(), true, QStringLiteral("Autorizado")); }),
              QStringLiteral("La decisión requiere un supervisor o administrador."));
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    EXPECT_EQ(failureOf([&] { store->decideDemoDiscount(lastApproval(), true, QStringLiteral("ok")); }),
              QStringLiteral("Captura el motivo de la decisión."));
    store->decideDemoDiscount(lastApproval(), true, QStringLiteral("Autorizado"));
    // A request is decided once. The refused reversal must leave the approval standing, because
    // the charge below depends on it.
    EXPECT_EQ(failureOf([&] { store->decideDemoDiscount(lastApproval(), false, QStringLiteral("Cambio")); }),
              kChangedRequest);
    // A supervisor may give 10 % without approval, so only a charge in the sales role shows that
    // the approval counts.
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    EXPECT_EQ(charge(), kNoFailure);
    // The approval is not used up by the charge.
    EXPECT_EQ(store->demoDiscountApprovals()[0].status, ZeltoDemoDiscountApproval::Status::approved);
}

TEST_F(ZeltoDemoRegisterDiscountTest, ApprovalBindsToTheExactOrderAndExpires)
{
    discount(1'000);
    store->requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt);
    // Kept by id, since lastApproval() would follow any newer request.
    const QUuid first = lastApproval();

    // Another quantity is another order: the old request no longer applies.
    store->editLine(QStringLiteral("cafe"), 3, std::nullopt);
    // An administrator may decide, so the refusal that follows is due to the changed order and not
    // to the role.
    store->changeDemoOperator(ZeltoDemoOperatorRole::admin);
    EXPECT_EQ(failureOf([&] { store->decideDemoDiscount(first, true, QStringLiteral("Autorizado")); }), kChangedRequest);
    // Back at two coffees the order matches the request again, which can then be decided below.
    store->editLine(QStringLiteral("cafe"), 2, std::nullopt);

    // A held order is still searched for decisions.
    store->holdOrder();
    store->decideDemoDiscount(first, true, QStringLiteral("Autorizado"));
    store->restoreOrder(store->state().heldOrders[0].id);
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);

    // Exactly fifteen minutes is already too late: the approval no longer covers the charge.
    clock.advance(std::chrono::minutes(15));
    EXPECT_EQ(charge(), kNeedsApproval);
    // An expired request does not block a new one, unlike the pending request in the test before.
    store->requestDemoDiscount(QStringLiteral("De nuevo"), std::nullopt);
    EXPECT_EQ(store->demoDiscountApprovals().size(), 2u);
}

TEST_F(ZeltoDemoRegisterDiscountTest, FreeLocalOwnerGivesAnyDiscountWithoutApprovals)
{
    ZeltoDemoState state = business(true);
    std::unique_ptr<ZeltoDemoRegister> free = openFree(state);
    free->add(QStringLiteral("cafe"), 1);
    // 100 % is a discount that the enabled demonstration policy refuses even to an administrator.
    free->editOrder({}, ZeltoDiscount::percentage(10'000), std::nullopt, std::nullopt);
    EXPECT_EQ(free->demoDiscountOutcome(), Outcome::allowed);
    EXPECT_EQ(failureOf([&] { free->requestDemoDiscount(QStringLiteral("Motivo"), std::nullopt); }), kNotNeeded);
    // The id belongs to no request, yet the message is about the role, so the role is checked
    // first.
    EXPECT_EQ(failureOf([&] { free->decideDemoDiscount(QUuid::createUuid(), true, QStringLiteral("Motivo")); }),
              QStringLiteral("La decisión requiere un supervisor o administrador."));
    const ZeltoOrder order = free->state().order;
    // At 100 % off the total is zero, and a cash payment of 0 settles it.
    EXPECT_EQ(failureOf([&] { free->complete(order, cash(0)); }), kNoFailure);
}

}  // namespace
