/*
 * Drives the register into refusals from tables and compares the message, the state, the file and
 * the change signal around the failing call. A test builds Refusal rows from small reusable steps
 * and hands them to expectRefusals, which opens a new store for each row. Steps that pass a value
 * from preparation to call, such as a sale or an opened product, share it through a shared_ptr,
 * because copying a lambda into a std::function would otherwise separate their copies. The
 * fixture's clock is shared by the rows of a test and expectRefusals does not reset it, so a step
 * that moves it affects the rows after it.
 */
#include <limits>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoQuoteRules.h"

using namespace LocalTest;
using Role = ZeltoDemoOperatorRole;
using Status = ZeltoDemoQuote::Status;

// Every refusal of the store's operations, one table per operation: the
// smallest state that reaches it, the exact sentence, and nothing changed in
// memory or in the file afterwards.
namespace {

using Step = std::function<void(ZeltoDemoRegister&)>;

// One table row, filled by position: the fields must stay in this order, and the last two have
// defaults so that a row can leave them out.
struct Refusal {
    const char* name;
    // Runs on the open store before the snapshot is taken, so its own changes are not held against
    // the call. It may be empty, written {} in the rows, when the sample business already
    // suffices.
    Step prepare;
    // The operation that must fail. Values it needs from the state are computed inside it, since
    // the store does not exist yet when the row is built.
    Step call;
    QString message;
    // Changes the stored business before the register opens on it.
    std::function<void(ZeltoDemoState&)> shape = {};
    // Chooses the free local register instead of the demonstration: it is passed to business() and
    // also selects openFree over openDemo, so state and register match.
    bool freeLocal = false;
};

constexpr double kRefusalDay = 86'400;

// Makes texts one character over a limit, such as 181 for a name or 501 for a reason.
QString repeated(QChar c, int times)
{
    return QString(times, c);
}

// Turns the policy on and leaves its other values at their defaults. The cases below depend on
// those defaults: 5 % for the sales role and a maximum of 50 %. Changing them would change which
// rows are refused and the number in the sentence.
ZeltoDemoDiscountPolicy enabledPolicyRefusal()
{
    ZeltoDemoDiscountPolicy policy;
    policy.enabled = true;
    return policy;
}

// Edits a copy of the current settings and saves it back, so one changed field leaves the others
// as they were.
void withPreferences(ZeltoDemoRegister& store, const std::function<void(ZeltoLocalOperationPreferences&)>& edit)
{
    ZeltoLocalOperationPreferences preferences = store.localSettings();
    edit(preferences);
    store.saveLocalSettings(preferences);
}

// Passes a copy, so the argument does not refer into the state that complete changes while it
// runs.
void charge(ZeltoDemoRegister& store, const ZeltoPayment& payment)
{
    const ZeltoOrder order = store.state().order;
    store.complete(order, payment);
}

// Pays the exact total in cash, so the order needs lines and an open shift or the sale itself is
// refused. Returns the sale for steps that cancel it later.
ZeltoSale sellCurrent(ZeltoDemoRegister& store)
{
    const ZeltoOrder order = store.state().order;
    return store.complete(order, cash(ZeltoTotals(order).totalCents()));
}

// The result refers into the store's catalog, so a caller that needs the product as it was must
// copy it, as openThen does. An unknown id throws, which makes a mistyped id visible instead of
// handing back an empty product.
const ZeltoProduct& catalogItem(const ZeltoDemoRegister& store, const char* id)
{
    for (const ZeltoProduct& product : store.state().catalog)
        if (product.id == QLatin1String(id))
            return product;
    throw std::logic_error("no such product");
}

class ZeltoDemoRegisterRefusalTest : public Fixture {
protected:
    // Counts on across rows and across several expectRefusals calls in one test, so no two rows of
    // a test share a file name.
    int m_files = 0;

    ZeltoDate today() const { return ZeltoDate::now(clock); }
    ZeltoDate inDays(double days) const { return ZeltoDate{today().secondsSinceReference + days * kRefusalDay}; }

    // The order of the steps matters: shape edits the plain state before a register exists,
    // prepare works through the open register, and the snapshot and the signal spy come after
    // both. What is compared afterwards is therefore the effect of the call alone.
    void expectRefusals(const std::vector<Refusal>& cases)
    {
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.name);
            ZeltoDemoState state = business(c.freeLocal);
            // Used for states that the operations would refuse to create or could reach only with
            // many steps, such as a negative stock or an order with 200 lines.
            if (c.shape)
                c.shape(state);
            const QString file = QStringLiteral("refusal-%1.sqlite3").arg(++m_files);
            std::unique_ptr<ZeltoDemoRegister> store = c.freeLocal ? openFree(state, file) : openDemo(state, file);
            if (c.prepare)
                c.prepare(*store);
            // A full copy, not a reference, or the comparison below would set the state against
            // itself.
            const ZeltoDemoState before = store->state();
            // Attached after the preparation, whose successful operations may emit the signal too;
            // the expected count is 0 for the refused call.
            QSignalSpy changed(store.get(), &ZeltoDemoRegister::stateChanged);
            EXPECT_EQ(failureOf([&] { c.call(*store); }), c.message);
            EXPECT_EQ(store->state(), before);
            // Reads the stored business back, which catches an operation that writes first and
            // refuses later even if the state in memory was left alone.
            EXPECT_EQ(store->repository().load(), before);
            EXPECT_EQ(changed.count(), 0);
        }
    }

    // Quotes three coffees, valid for a week.
    Step quoteCoffee()
    {
        // Computes the dates when the step runs, not when it is built. The clock may have moved in
        // between, and a date fixed earlier could already have expired.
        return [this](ZeltoDemoRegister& store) {
            store.setDemoQuoteMode(true);
            store.add(QStringLiteral("cafe"), 3);
            store.saveDemoQuote(inDays(7), today());
        };
    }
    // Needs at least one quote in the store, so the row's preparation must save one first.
    static QUuid firstQuote(const ZeltoDemoRegister& store) { return store.demoQuotes().front().id; }
};

TEST_F(ZeltoDemoRegisterRefusalTest, OrderBuilding)
{
    // One sentence covers a price, a quantity or a tax out of range, both for quick products and
    // for edited lines.
    const QString orderRules = QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto.");
    // bolsa has no tracked stock and serves where the stock rule must not interfere; pan has 5
    // units. For the stock floor, -999 999 999 less 2 is -1 000 000 001, one below the lowest
    // allowed. For the order total, a price of 1 000 000 000 000 is still accepted by itself, but
    // two units double it past the limit, so the sentence is about the total and not the price.
    expectRefusals({
        {"add: no units", {}, [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 0); },
         QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.")},
        {"add: 10 000 units", {}, [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 10'000); },
         QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.")},
        {"add: not in the catalog", {}, [](ZeltoDemoRegister& s) { s.add(QStringLiteral("nada"), 1); },
         QStringLiteral("El producto ya no está en el catálogo.")},
        {"add: line above 9 999", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 1); },
         [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 9'999); },
         QStringLiteral("La orden admite hasta 9 999 unidades por producto.")},
        {"add: more than the stock", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 5); },
         [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 1); },
         QStringLiteral("Hay 5 unidades disponibles de Pan dulce.")},
        {"add: a negative stock reads 0", {}, [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 1); },
         QStringLiteral("Hay 0 unidades disponibles de Pan dulce."),
         [](ZeltoDemoState& state) { state.catalog[1].stock = -4; }},
        {"add: stock below the lowest allowed",
         [](ZeltoDemoRegister& s) { withPreferences(s, [](auto& p) { p.allowOutOfStock = true; }); },
         [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 2); },
         QStringLiteral("La venta supera el límite de existencias permitido."),
         [](ZeltoDemoState& state) { state.catalog[1].stock = -999'999'999; }},
        {"add: more than 200 lines", {},
         [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 1); },
         QStringLiteral("La orden admite hasta 200 productos distintos."),
         [](ZeltoDemoState& state) {
             for (int index = 0; index < 200; ++index) {
                 // Kept in a variable because constData points into it; the bytes must outlive the
                 // call that builds the product.
                 const QByteArray id = "extra-" + QByteArray::number(index);
                 state.order.lines.push_back(ZeltoOrderLine{product(id.constData(), "Extra", 100, std::nullopt), 1, {}});
             }
         }},
        {"quick product: blank name", {},
         [](ZeltoDemoRegister& s) { s.addQuickProduct(QStringLiteral(" \n "), 100, 1); },
         QStringLiteral("Escribe el nombre del producto.")},
        {"quick product: 181 characters", {},
         [](ZeltoDemoRegister& s) { s.addQuickProduct(repeated(u'a', 181), 100, 1); },
         QStringLiteral("Escribe el nombre del producto.")},
        {"quick product: price above the limit", {},
         [](ZeltoDemoRegister& s) { s.addQuickProduct(QStringLiteral("Caja"), 1'000'000'000'001, 1); }, orderRules},
        {"quick product: no units", {},
         [](ZeltoDemoRegister& s) { s.addQuickProduct(QStringLiteral("Caja"), 100, 0); }, orderRules},
        {"quick product: order total above the limit", {},
         [](ZeltoDemoRegister& s) { s.addQuickProduct(QStringLiteral("Caja"), 1'000'000'000'000, 2); },
         QStringLiteral("El total de la orden supera el límite permitido.")},
        {"edit line: not in the order", {},
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("cafe"), 2, std::nullopt); },
         QStringLiteral("El producto ya no está en la orden.")},
        {"edit line: 10 000 units", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 1); },
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("bolsa"), 10'000, std::nullopt); }, orderRules},
        {"edit line: raised above the stock", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 5); },
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("pan"), 6, std::nullopt); },
         QStringLiteral("Hay 5 unidades disponibles de Pan dulce.")},
        {"edit line: price above the limit", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 1); },
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("bolsa"), 1, 1'000'000'000'001); }, orderRules},
        {"hold: empty order", {}, [](ZeltoDemoRegister& s) { s.holdOrder(); },
         QStringLiteral("Agrega un producto antes de pausar la orden.")},
        {"restore: not held", {}, [](ZeltoDemoRegister& s) { s.restoreOrder(QUuid::createUuid()); },
         QStringLiteral("Esta orden ya no está en espera.")},
        {"customer: no longer stored", {},
         [](ZeltoDemoRegister& s) {
             ZeltoCustomer gone;
             // The name is filled in as well, so the refusal comes from the unknown id and not
             // from a blank customer.
             gone.id = QStringLiteral("customer-gone");
             gone.name = QStringLiteral("Nadie");
             s.selectCustomer(gone);
         },
         QStringLiteral("El cliente seleccionado ya no está disponible.")},
        {"edit order: discount over the policy's maximum",
         [](ZeltoDemoRegister& s) {
             // The policy has to be on before the discount is edited. The call then asks for 6
             // 000, which is 60 %, against a maximum of 50 %.
             withPreferences(s, [](auto& p) { p.demoDiscountPolicy = enabledPolicyRefusal(); });
             s.add(QStringLiteral("cafe"), 1);
         },
         [](ZeltoDemoRegister& s) { s.editOrder({}, ZeltoDiscount::percentage(6'000), std::nullopt, std::nullopt); },
         QStringLiteral("El descuento supera el máximo permitido (50%).")},
        {"edit line: a lower price over the policy's maximum",
         [](ZeltoDemoRegister& s) {
             // A lowered price is measured like a discount. Against a price of 4 900, the one
             // SaleCancellation gives its stored coffee, 2 000 is a cut of 2 900, about 59 % and
             // so over the 50 %.
             withPreferences(s, [](auto& p) { p.demoDiscountPolicy = enabledPolicyRefusal(); });
             s.add(QStringLiteral("cafe"), 1);
         },
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("cafe"), 1, 2'000); },
         QStringLiteral("El descuento supera el máximo permitido (50%).")},
        {"edit order: notes too long", {},
         [](ZeltoDemoRegister& s) { s.editOrder(repeated(u'n', 2'001), ZeltoDiscount::none(), std::nullopt, std::nullopt); },
         QStringLiteral("Revisa la fecha y la longitud de las notas y del motivo del descuento.")},
        {"edit order: reason too long", {},
         [](ZeltoDemoRegister& s) { s.editOrder({}, ZeltoDiscount::none(), std::nullopt, repeated(u'r', 501)); },
         QStringLiteral("Revisa la fecha y la longitud de las notas y del motivo del descuento.")},
        {"edit order: fixed discount above the limit", {},
         [](ZeltoDemoRegister& s) {
             // One cent over 1 000 000 000 000, the same amount limit that quick product prices
             // have.
             s.editOrder({}, ZeltoDiscount::fixed(1'000'000'000'001), std::nullopt, std::nullopt);
         },
         QStringLiteral("Revisa el importe del descuento.")},
        {"edit order: percentage above 100", {},
         [](ZeltoDemoRegister& s) { s.editOrder({}, ZeltoDiscount::percentage(10'001), std::nullopt, std::nullopt); },
         QStringLiteral("El descuento debe estar entre 0 y 100%.")},
    });
}

TEST_F(ZeltoDemoRegisterRefusalTest, DiscountApprovals)
{
    // Sales may give 5 % alone; 8 % needs an approval.
    const Step askable = [](ZeltoDemoRegister& s) {
        // Settings and line are put in place before the role changes to sales; the discount is
        // then entered under that role, which is the one whose allowance is exceeded.
        withPreferences(s, [](auto& p) { p.demoDiscountPolicy = enabledPolicyRefusal(); });
        s.add(QStringLiteral("cafe"), 2);
        s.changeDemoOperator(Role::sales);
        // 800 is 8 %: above what sales may give alone and below the 50 % maximum. The edit itself
        // succeeds; the missing approval shows up when the order is charged.
        s.editOrder({}, ZeltoDiscount::percentage(800), std::nullopt, std::nullopt);
    };
    // Captures askable by value, so the step still works after being copied into a table row. It
    // leaves the sales role active, so rows that decide must switch to a supervisor unless the
    // role is what they test.
    const Step requested = [askable](ZeltoDemoRegister& s) {
        askable(s);
        s.requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt);
    };
    // The same sentence answers three situations: the free local business, an order without a
    // discount to approve, and a quote id that does not exist.
    const QString notNeeded = QStringLiteral("La orden seleccionada no requiere una autorización de demostración.");
    // Reasons are trimmed before they are measured: \" ab \" counts as 2 characters and is
    // refused. The first row passes {} for shape so that it can reach the last field and select
    // the free local register.
    expectRefusals({
        {"request: free local business", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("cafe"), 1); },
         [](ZeltoDemoRegister& s) { s.requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt); },
         notNeeded, {}, true},
        {"request: nothing to approve", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("cafe"), 1); },
         [](ZeltoDemoRegister& s) { s.requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt); },
         notNeeded},
        {"request: no such quote", askable,
         [](ZeltoDemoRegister& s) { s.requestDemoDiscount(QStringLiteral("Cliente frecuente"), QUuid::createUuid()); },
         notNeeded},
        {"request: reason of 2", askable,
         [](ZeltoDemoRegister& s) { s.requestDemoDiscount(QStringLiteral(" ab "), std::nullopt); },
         QStringLiteral("Captura un motivo válido para solicitar el descuento.")},
        {"request: reason of 501", askable,
         [](ZeltoDemoRegister& s) { s.requestDemoDiscount(repeated(u'm', 501), std::nullopt); },
         QStringLiteral("Captura un motivo válido para solicitar el descuento.")},
        {"decide: a role that cannot supervise", requested,
         [](ZeltoDemoRegister& s) {
             // The request exists and the reason is long enough, so the sales role left by the
             // preparation is the remaining cause for the refusal.
             s.decideDemoDiscount(s.demoDiscountApprovals().front().id, true, QStringLiteral("Autorizado"));
         },
         QStringLiteral("La decisión requiere un supervisor o administrador.")},
        {"decide: reason of 2",
         [requested](ZeltoDemoRegister& s) {
             requested(s);
             // Gets past the role check, so the two-letter reason is what stops the decision.
             s.changeDemoOperator(Role::supervisor);
         },
         [](ZeltoDemoRegister& s) { s.decideDemoDiscount(s.demoDiscountApprovals().front().id, true, QStringLiteral("ok")); },
         QStringLiteral("Captura el motivo de la decisión.")},
        {"decide: no such request",
         [requested](ZeltoDemoRegister& s) {
             requested(s);
             // With the right role and a valid reason, the random id is the cause left to refuse.
             s.changeDemoOperator(Role::supervisor);
         },
         [](ZeltoDemoRegister& s) { s.decideDemoDiscount(QUuid::createUuid(), true, QStringLiteral("Autorizado")); },
         QStringLiteral("La solicitud cambió, se resolvió o venció.")},
        {"decide: the order changed since",
         [requested](ZeltoDemoRegister& s) {
             requested(s);
             // The request was made for the order as it stood. One more line makes it a different
             // order, so the request can no longer be decided, although it is still found at the
             // front of the list.
             s.add(QStringLiteral("bolsa"), 1);
             s.changeDemoOperator(Role::supervisor);
         },
         [](ZeltoDemoRegister& s) {
             s.decideDemoDiscount(s.demoDiscountApprovals().front().id, true, QStringLiteral("Autorizado"));
         },
         QStringLiteral("La solicitud cambió, se resolvió o venció.")},
        {"charge: approval missing", askable,
         [](ZeltoDemoRegister& s) { charge(s, cash(ZeltoTotals(s.state().order).totalCents())); },
         QStringLiteral("Solicita una autorización vigente para el descuento.")},
        {"charge: over the maximum", [](ZeltoDemoRegister& s) { s.changeDemoOperator(Role::sales); },
         [](ZeltoDemoRegister& s) { charge(s, cash(ZeltoTotals(s.state().order).totalCents())); },
         QStringLiteral("El descuento supera el máximo permitido (50%)."),
         [](ZeltoDemoState& state) {
             // Stored while the policy was off; the policy was switched on since.
             state.order.lines = {ZeltoOrderLine{state.catalog[0], 1, std::nullopt}};
             // Written into the state directly, because editOrder would refuse 60 % once the
             // policy is on. Charging has to check the discount again for orders stored like this.
             state.order.discount = ZeltoDiscount::percentage(6'000);
             ZeltoLocalOperationPreferences preferences;
             preferences.demoDiscountPolicy = enabledPolicyRefusal();
             // Saved together with the order, so the register opens with the policy already on and
             // the oversized discount already in place.
             state.localOperationPreferences = preferences;
         }},
    });
}

TEST_F(ZeltoDemoRegisterRefusalTest, SaleCompletion)
{
    // Works out the total when the call runs, so the payment matches the order and the refusal
    // comes from the condition the row has set up.
    const auto cashTotal = [](ZeltoDemoRegister& s) { charge(s, cash(ZeltoTotals(s.state().order).totalCents())); };
    // Two units of the 5 in stock: enough for a normal sale, and enough for a later exit of 4 to
    // leave the order short.
    const Step withBread = [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 2); };
    // The sale of the order that the call then charges again.
    struct Sold {
        // The order as it was when charged. The rows charge this copy again, as the store's
        // current order may be another one by then.
        ZeltoOrder order;
        // Kept with the order because a repeated charge is compared with the first payment as
        // well.
        ZeltoPayment payment;
    };
    // Shared by the preparing step and the calling step. Rows run one after another and each
    // sellBread overwrites it, so it holds the sale of the row in progress.
    auto sold = std::make_shared<Sold>();
    const Step sellBread = [sold](ZeltoDemoRegister& s) {
        s.add(QStringLiteral("pan"), 2);
        // Copied before complete runs, so it keeps the id and the lines that the finished sale was
        // made from.
        sold->order = s.state().order;
        sold->payment = cash(ZeltoTotals(sold->order).totalCents());
        s.complete(sold->order, sold->payment);
    };
    // A quote converted into an order (three coffees).
    const Step converted = [this](ZeltoDemoRegister& s) {
        // quoteCoffee() returns a step, and the second pair of brackets runs it on this store.
        quoteCoffee()(s);
        s.convertDemoQuote(firstQuote(s), today());
    };
    // The first three rows charge an order that already has a sale. Whether the sale was cancelled
    // or still stands decides the sentence, and a differing payment or order counts as another
    // charge. In the row without lines the payment of 0 equals the total, so the empty order is
    // the cause, not the amount.
    expectRefusals({
        {"the sale was cancelled",
         [sellBread](ZeltoDemoRegister& s) {
             sellBread(s);
             // The sale stays on record after being cancelled, which is how charging its order
             // again can be told apart from a first charge.
             s.cancelSale(s.state().sales.front().id, QStringLiteral("Devolución"));
         },
         [sold](ZeltoDemoRegister& s) { s.complete(sold->order, sold->payment); },
         QStringLiteral("La orden se canceló. Prepara otra orden para cobrar.")},
        {"charged before with another payment", sellBread,
         [sold](ZeltoDemoRegister& s) { s.complete(sold->order, card(ZeltoTotals(sold->order).totalCents())); },
         QStringLiteral("Esta orden ya se registró con otro cobro.")},
        {"charged before, same payment, another order value", sellBread,
         [sold](ZeltoDemoRegister& s) {
             ZeltoOrder changed = sold->order;
             // The id and the payment stay the same and just the note differs, which shows that
             // the order's content is compared too.
             changed.notes = QStringLiteral("otra nota");
             s.complete(changed, sold->payment);
         },
         QStringLiteral("Esta orden ya se registró con otro cobro.")},
        {"method switched off",
         [withBread](ZeltoDemoRegister& s) {
             // The line goes in first and cash is switched off afterwards, so the order itself is
             // in order and the payment method is what fails.
             withBread(s);
             withPreferences(s, [](auto& p) { p.cashEnabled = false; });
         },
         cashTotal, QStringLiteral("Una de las formas de cobro seleccionadas está deshabilitada.")},
        {"the quote's order was cancelled",
         [converted](ZeltoDemoRegister& s) {
             converted(s);
             s.cancelDemoQuoteOrder(firstQuote(s), QStringLiteral("Cliente desistió"));
         },
         [](ZeltoDemoRegister& s) {
             // A cancelled conversion still yields its order, so the optional can be read here;
             // the refusal comes from complete.
             const ZeltoOrder order = *ZeltoDemoQuoteRules::convertedOrder(s.demoQuotes().front());
             s.complete(order, cash(ZeltoTotals(order).totalCents()));
         },
         QStringLiteral("El pedido se canceló. Prepara otra orden para cobrar.")},
        {"not the current order", withBread,
         [](ZeltoDemoRegister& s) {
             ZeltoOrder other = s.state().order;
             // Lines and total equal the current order's. The new id alone makes it an order the
             // store does not have.
             other.id = QUuid::createUuid();
             s.complete(other, cash(ZeltoTotals(other).totalCents()));
         },
         QStringLiteral("La orden cambió. Revisa el total antes de cobrar.")},
        {"still a quote",
         [](ZeltoDemoRegister& s) {
             // The mode is set while the order is still empty, since it cannot change once there
             // are lines.
             s.setDemoQuoteMode(true);
             s.add(QStringLiteral("cafe"), 1);
         },
         cashTotal, QStringLiteral("Guarda la cotización y conviértela en pedido antes de cobrar.")},
        {"no open shift",
         [withBread](ZeltoDemoRegister& s) {
             withBread(s);
             // 50 000 is the cash the shift expects, so it closes without a note. The order with
             // its lines survives the closing and can still be offered for payment.
             s.closeShift(50'000, {}, std::nullopt, std::nullopt);
         },
         cashTotal, QStringLiteral("Abre un turno para registrar el cobro.")},
        {"no lines", {}, [](ZeltoDemoRegister& s) { charge(s, cash(0)); },
         QStringLiteral("Agrega un producto antes de cobrar.")},
        {"payment short of the total", withBread,
         [](ZeltoDemoRegister& s) { charge(s, cash(ZeltoTotals(s.state().order).totalCents() - 1)); },
         QStringLiteral("Los importes deben sumar exactamente el total de la orden.")},
        {"stock sold meanwhile",
         [withBread](ZeltoDemoRegister& s) {
             withBread(s);
             // An inventory exit does not look at the open order: 5 - 4 leaves 1 while the order
             // still holds 2, so the stock has to be checked again at payment. The single unit
             // also tests the singular form of the sentence.
             s.moveInventory(movement("pan", ZeltoInventoryDirection::outgoing, 4));
         },
         cashTotal, QStringLiteral("Hay 1 unidad disponible de Pan dulce.")},
    });
    // The computer's clock set before 1970, in both local registers.
    const QString wrongClock = QStringLiteral(
        "La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del sistema antes de cobrar.");
    // The clock moves after the lines are in, to the last second before 1970 in UTC, so payment is
    // the first operation that sees the wrong date in the first row.
    const Step clockBefore1970 = [this, withBread](ZeltoDemoRegister& s) {
        withBread(s);
        clock.setNow(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::utc()));
    };
    // Kept as a table of its own after the other rows, because the clock stays wrong once moved
    // and would disturb them. The second row's store opens with the clock already in 1969.
    expectRefusals({
        {"the demonstration's clock before 1970", clockBefore1970, cashTotal, wrongClock},
        {"the free local clock before 1970", clockBefore1970, cashTotal, wrongClock, {}, true},
    });
    // The first second of 1970 and after are a clock that can date a sale.
    clock.setNow(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), QTimeZone::utc()));
    // Opened directly and not through expectRefusals, which expects its calls to fail; this sale
    // must succeed. It reuses the same payment step as the refused rows, so the clock is the
    // difference.
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true), QStringLiteral("clock-1970.sqlite3"));
    withBread(*store);
    EXPECT_EQ(failureOf([&] { cashTotal(*store); }), kNoFailure);
    // Checks that the sale was recorded, not just that no error came back.
    EXPECT_EQ(store->state().sales.size(), 1u);
}

TEST_F(ZeltoDemoRegisterRefusalTest, SaleCancellation)
{
    // The preparation or the shaping step writes the id and the call reads it later, so all of
    // them capture the same pointer.
    auto saleID = std::make_shared<QUuid>();
    const Step sellCoffee = [saleID](ZeltoDemoRegister& s) {
        s.add(QStringLiteral("cafe"), 1);
        *saleID = sellCurrent(s).id;
    };
    // Reads the id when it runs. While the table is being built, the id still belongs to no sale.
    const Step cancel = [saleID](ZeltoDemoRegister& s) { s.cancelSale(*saleID, QStringLiteral("Devolución")); };
    // A stored sale whose debits do not match its lines, or name a product
    // the catalog no longer has.
    const auto storedSale = [this, saleID](std::map<QString, int64_t> debits, ZeltoProduct sold) {
        // Copies debits and product into the returned function, which runs long after the
        // arguments are gone, and writes the sale into the state before the register opens.
        return [this, saleID, debits, sold](ZeltoDemoState& state) {
            ZeltoSale sale;
            sale.id = QUuid::createUuid();
            *saleID = sale.id;
            // Takes the next number and moves the counter on, so an order started later cannot
            // receive the number of this sale.
            sale.order = ZeltoOrder::started(state.nextOrderNumber++, clock);
            sale.order.lines = {ZeltoOrderLine{sold, 1, std::nullopt}};
            // Totals and payment are derived from the order itself, so the sale agrees with its
            // lines and the debits remain the one thing a row varies.
            sale.totals = ZeltoTotals(sale.order);
            sale.payment = cash(sale.totals.totalCents());
            // Relies on the sample business having an open shift; without one there would be
            // nothing to read here.
            sale.shiftID = state.activeShift->id;
            sale.createdAt = ZeltoDate::now(clock);
            sale.stockDebits = debits;
            state.sales = {sale};
        };
    };
    // In the first stored sale the line has 1 coffee but the debits say 5, so returning them would
    // not match what was sold. In the second, debit and line agree on 1, but the catalog has no
    // retirado to give the unit back to.
    expectRefusals({
        {"a role below supervisor",
         [sellCoffee](ZeltoDemoRegister& s) {
             sellCoffee(s);
             // The sale is made before the role changes, so the refusal concerns the cancellation
             // and not the sale.
             s.changeDemoOperator(Role::sales);
         },
         cancel, QStringLiteral("La cancelación requiere supervisión o administración.")},
        {"no such sale", {}, [](ZeltoDemoRegister& s) { s.cancelSale(QUuid::createUuid(), QStringLiteral("Devolución")); },
         QStringLiteral("No se encontró la venta.")},
        {"reason of 2", sellCoffee, [saleID](ZeltoDemoRegister& s) { s.cancelSale(*saleID, QStringLiteral(" ab ")); },
         QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres.")},
        {"reason of 501", sellCoffee, [saleID](ZeltoDemoRegister& s) { s.cancelSale(*saleID, repeated(u'x', 501)); },
         QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres.")},
        {"debits that differ from the order", {}, cancel,
         QStringLiteral("Las existencias registradas difieren de la orden original."),
         storedSale({{QStringLiteral("cafe"), 5}}, product("cafe", "Café", 4'900, 10))},
        {"a debited product gone from the catalog", {}, cancel,
         QStringLiteral("No se encontró un producto de la orden. Revisa su existencia."),
         storedSale({{QStringLiteral("retirado"), 1}}, product("retirado", "Retirado", 100, 3))},
        {"stock back above the limit",
         [sellCoffee](ZeltoDemoRegister& s) {
             sellCoffee(s);
             // The sale leaves 10 - 1 = 9, and 999 999 991 more bring the stock to exactly 1 000
             // 000 000. Returning the sold unit would make 1 000 000 001, one above the limit.
             s.moveInventory(movement("cafe", ZeltoInventoryDirection::incoming, 1'000'000'000 - 9));
         },
         cancel, QStringLiteral("La devolución supera el límite permitido de existencias.")},
    });
}

TEST_F(ZeltoDemoRegisterRefusalTest, CashShifts)
{
    // The sample business starts with an open shift expecting 50 000. Counting that amount leaves
    // no difference, so the shift closes without a note.
    const Step closed = [](ZeltoDemoRegister& s) { s.closeShift(50'000, {}, std::nullopt, std::nullopt); };
    // Covers closings without denominations and without a shift id. The note is captured by value,
    // as the step outlives the expression that built it.
    const auto close = [](int64_t counted, QString notes) {
        return [counted, notes](ZeltoDemoRegister& s) { s.closeShift(counted, notes, std::nullopt, std::nullopt); };
    };
    // The shift starts with 50 000 in the drawer, so taking out 50 001 is one cent too much. A
    // withdrawal needs a reason of 3 characters, and \"ok\" has 2. Counting 53 000 gives a
    // difference of 3 000, for which the trimmed note \" ab \" is too short. An empty list of
    // denominations is invalid, unlike std::nullopt, which means that none were given.
    expectRefusals({
        {"open: negative fund", closed, [](ZeltoDemoRegister& s) { s.openShift(-1); },
         QStringLiteral("Revisa el fondo inicial.")},
        {"open: fund above the limit", closed, [](ZeltoDemoRegister& s) { s.openShift(1'000'000'000'001); },
         QStringLiteral("Revisa el fondo inicial.")},
        {"open: a shift is open", {}, [](ZeltoDemoRegister& s) { s.openShift(0); },
         QStringLiteral("Ya hay un turno abierto.")},
        {"move: nothing", {},
         [](ZeltoDemoRegister& s) { s.moveCash(ZeltoCashMovement::Kind::income, 0, QStringLiteral("Cambio")); },
         QStringLiteral("Revisa el importe y el motivo del movimiento.")},
        {"move: above the limit", {},
         [](ZeltoDemoRegister& s) {
             // One cent above the largest amount, with a valid reason, so the amount is the cause.
             s.moveCash(ZeltoCashMovement::Kind::income, 1'000'000'000'001, QStringLiteral("Cambio"));
         },
         QStringLiteral("Revisa el importe y el motivo del movimiento.")},
        {"move: reason of 501", {},
         [](ZeltoDemoRegister& s) { s.moveCash(ZeltoCashMovement::Kind::income, 100, repeated(u'r', 501)); },
         QStringLiteral("Revisa el importe y el motivo del movimiento.")},
        {"move: withdrawal without a reason", {},
         [](ZeltoDemoRegister& s) { s.moveCash(ZeltoCashMovement::Kind::expense, 100, QStringLiteral("ok")); },
         QStringLiteral("Indica un motivo de al menos 3 caracteres para el retiro.")},
        {"move: no open shift", closed,
         [](ZeltoDemoRegister& s) { s.moveCash(ZeltoCashMovement::Kind::income, 100, QStringLiteral("Cambio")); },
         QStringLiteral("Abre un turno para mover efectivo.")},
        {"move: more than the drawer holds", {},
         [](ZeltoDemoRegister& s) { s.moveCash(ZeltoCashMovement::Kind::expense, 50'001, QStringLiteral("Pago")); },
         QStringLiteral("La salida supera el efectivo esperado en caja.")},
        {"close: negative count", {}, close(-1, {}), QStringLiteral("Revisa el efectivo contado.")},
        {"close: count above the limit", {}, close(1'000'000'000'001, {}), QStringLiteral("Revisa el efectivo contado.")},
        {"close: invalid denominations", {},
         [](ZeltoDemoRegister& s) { s.closeShift(0, {}, std::vector<ZeltoCashDenomination>{}, std::nullopt); },
         QStringLiteral("Revisa las denominaciones del conteo.")},
        {"close: denominations that differ", {},
         [](ZeltoDemoRegister& s) {
             // The pairs add up to 50 000 x 1 + 100 x 1 = 50 100, which is 100 more than the 50
             // 000 given as counted.
             s.closeShift(50'000, {}, std::vector<ZeltoCashDenomination>{{50'000, 1}, {100, 1}}, std::nullopt);
         },
         QStringLiteral("El conteo por denominaciones difiere del efectivo contado.")},
        {"close: no open shift", closed, close(0, {}), QStringLiteral("El turno ya está cerrado.")},
        {"close: another shift", {},
         [](ZeltoDemoRegister& s) { s.closeShift(50'000, {}, std::nullopt, QUuid::createUuid()); },
         QStringLiteral("El turno cambió. Vuelve a abrir el cierre de caja.")},
        {"close: note of 501", {}, close(50'000, repeated(u'n', 501)),
         QStringLiteral("La nota admite hasta 500 caracteres.")},
        {"close: a difference of 3 000 without a note", {}, close(53'000, QStringLiteral(" ab ")),
         QStringLiteral("La diferencia de caja requiere una nota de al menos 3 caracteres.")},
    });
}

TEST_F(ZeltoDemoRegisterRefusalTest, InventoryAndCustomers)
{
    const auto asRole = [](Role role) { return [role](ZeltoDemoRegister& s) { s.changeDemoOperator(role); }; };
    // Makes a valid edit, so under a role below supervisor the role is what gets refused.
    const Step editBread = [](ZeltoDemoRegister& s) {
        ZeltoInventoryProductInput input = inputFor(catalogItem(s, "pan"));
        input.name = QStringLiteral("Pan de dulce");
        // The second argument is the product as the editor had it on opening. Here it is read at
        // the moment of saving, so it cannot be out of date.
        s.saveInventoryProduct(input, catalogItem(s, "pan"));
    };
    // A copy of the product as the editor first saw it. It must not be a reference into the
    // catalog, or it would follow the changes made meanwhile and the conflicts would vanish.
    auto opened = std::make_shared<ZeltoProduct>();
    // The editor opened on the bread; the call saves a change to it later.
    const auto openThen = [opened](Step meanwhile) {
        // Takes the copy first and then runs the other change, in that order; the other way round
        // the editor would already know about the change.
        return [opened, meanwhile](ZeltoDemoRegister& s) {
            *opened = catalogItem(s, "pan");
            meanwhile(s);
        };
    };
    // Builds the input from the old copy and changes one thing in it, then hands over that same
    // copy as the starting point. The store can compare it with the current product and notice
    // what changed in between.
    const auto saveOpened = [opened](std::function<void(ZeltoInventoryProductInput&)> edit) {
        return [opened, edit](ZeltoDemoRegister& s) {
            ZeltoInventoryProductInput input = inputFor(*opened);
            edit(input);
            s.saveInventoryProduct(input, *opened);
        };
    };
    // One input object for both calls, so they carry the same id. A second call to movement()
    // would not guarantee that.
    const auto movementWithID = std::make_shared<ZeltoInventoryMovementInput>(
        movement("cafe", ZeltoInventoryDirection::incoming, 2));
    // Rows that test a role use otherwise valid input, so the role is the cause. Editing and
    // moving stock need a supervisor, while bulk tax and deletion are refused even to a supervisor
    // and need an administrator.
    expectRefusals({
        {"save product: a role below supervisor", asRole(Role::sales), editBread,
         QStringLiteral("La edición del inventario requiere supervisión o administración.")},
        {"save product: gone from the catalog",
         openThen([](ZeltoDemoRegister& s) { s.deleteInventoryProduct(QStringLiteral("pan")); }),
         saveOpened([](auto&) {}), QStringLiteral("El producto ya no está en el catálogo.")},
        {"save product: SKU of another", {},
         [](ZeltoDemoRegister& s) {
             ZeltoInventoryProductInput input = inputFor(catalogItem(s, "pan"));
             // The mixed-case text still counts as already taken, although a plain comparison of
             // letters would treat another casing as different.
             input.sku = QStringLiteral("sku-CAFE");
             s.saveInventoryProduct(input, catalogItem(s, "pan"));
         },
         QStringLiteral("Ya existe un producto con ese SKU o código.")},
        {"save product: kind changed meanwhile",
         openThen([](ZeltoDemoRegister& s) {
             ZeltoInventoryProductInput service = inputFor(catalogItem(s, "pan"));
             service.kind = ZeltoInventoryProductKind::service;
             // A service has no stock, so tracking is turned off and the stock set to 0; otherwise
             // this first save could be refused and the conflict would not be reached.
             service.tracksStock = false;
             service.stock = 0;
             s.saveInventoryProduct(service, catalogItem(s, "pan"));
         }),
         saveOpened([](auto& input) { input.name = QStringLiteral("Pan de dulce"); }),
         QStringLiteral("El tipo cambió mientras editabas. Vuelve a abrir el producto.")},
        {"save product: stock changed meanwhile",
         openThen([](ZeltoDemoRegister& s) {
             s.add(QStringLiteral("pan"), 1);
             // The sale brings pan from 5 to 4. The editor still starts from 5 and asks for 9,
             // which would silently undo the sale if it were accepted.
             sellCurrent(s);
         }),
         saveOpened([](auto& input) { input.stock = 9; }),
         QStringLiteral("La existencia cambió mientras editabas. Vuelve a abrir el producto antes de ajustarla.")},
        {"save product: tax changed meanwhile",
         openThen([](ZeltoDemoRegister& s) {
             // Sets an included tax of 8 % behind the editor's back; the editor then tries to save
             // 0 on top of it.
             s.assignInventoryTax(ZeltoLocalTaxTreatment::included(800), {QStringLiteral("pan")});
         }),
         saveOpened([](auto& input) { input.taxBasisPoints = 0; }),
         QStringLiteral("El tratamiento fiscal cambió mientras editabas. Vuelve a abrir el artículo.")},
        {"bulk tax: a role below administrator", asRole(Role::supervisor),
         [](ZeltoDemoRegister& s) { s.assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), {QStringLiteral("pan")}); },
         QStringLiteral("Se requiere un administrador para cambiar tratamientos fiscales en lote.")},
        {"bulk tax: nothing chosen", {},
         [](ZeltoDemoRegister& s) { s.assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), {}); },
         QStringLiteral("Selecciona entre 1 y 200 productos o servicios.")},
        {"bulk tax: 201 chosen", {},
         [](ZeltoDemoRegister& s) {
             std::set<QString> ids;
             // The set drops duplicates, so the numbers 0 to 200 give exactly 201 ids, one over
             // the limit. None is a product of the sample catalog, yet the sentence is about the
             // size of the selection, so that is checked before the ids are looked up.
             for (int index = 0; index < 201; ++index)
                 ids.insert(QString::number(index));
             s.assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), ids);
         },
         QStringLiteral("Selecciona entre 1 y 200 productos o servicios.")},
        {"bulk tax: rate above 100 %", {},
         [](ZeltoDemoRegister& s) {
             // 10 001 is 100.01 %, the smallest step above the limit.
             s.assignInventoryTax(ZeltoLocalTaxTreatment::included(10'001), {QStringLiteral("pan")});
         },
         QStringLiteral("La tasa de impuesto debe estar entre 0% y 100%.")},
        {"bulk tax: one id gone", {},
         [](ZeltoDemoRegister& s) {
             // One id exists and one does not. The whole batch is refused, and the state
             // comparison confirms that pan kept its tax.
             s.assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), {QStringLiteral("pan"), QStringLiteral("nada")});
         },
         QStringLiteral("La selección cambió. Vuelve a seleccionar los artículos en Inventario.")},
        {"delete: a role below administrator", asRole(Role::supervisor),
         [](ZeltoDemoRegister& s) { s.deleteInventoryProduct(QStringLiteral("envio")); },
         QStringLiteral("Se requiere un administrador para eliminar productos o servicios.")},
        {"delete: gone from the catalog", {},
         [](ZeltoDemoRegister& s) { s.deleteInventoryProduct(QStringLiteral("nada")); },
         QStringLiteral("El artículo ya no está en el catálogo.")},
        {"delete: in a held order",
         [](ZeltoDemoRegister& s) {
             s.add(QStringLiteral("envio"), 1);
             // Holding moves the line out of the current order, so the deletion has to look
             // through held orders as well.
             s.holdOrder();
         },
         [](ZeltoDemoRegister& s) { s.deleteInventoryProduct(QStringLiteral("envio")); },
         QStringLiteral("El artículo tiene una orden, cotización o venta asociada. Conserva su registro.")},
        {"movement: a role below supervisor", asRole(Role::accounting),
         [](ZeltoDemoRegister& s) { s.moveInventory(movement("cafe", ZeltoInventoryDirection::incoming, 1)); },
         QStringLiteral("Los movimientos de existencias requieren supervisión o administración.")},
        {"movement: its id with other content",
         [movementWithID](ZeltoDemoRegister& s) { s.moveInventory(*movementWithID); },
         [movementWithID](ZeltoDemoRegister& s) {
             ZeltoInventoryMovementInput other = *movementWithID;
             // Same id as the recorded movement but 3 units instead of 2. An id stands for one
             // movement, so other content under it is refused instead of being recorded or
             // ignored.
             other.quantity = 3;
             s.moveInventory(other);
         },
         QStringLiteral("La identidad ya corresponde a otro movimiento.")},
        {"movement: untracked product", {},
         [](ZeltoDemoRegister& s) { s.moveInventory(movement("bolsa", ZeltoInventoryDirection::incoming, 1)); },
         QStringLiteral("Selecciona un producto con seguimiento de existencias.")},
        {"movement: a service", {},
         [](ZeltoDemoRegister& s) { s.moveInventory(movement("envio", ZeltoInventoryDirection::incoming, 1)); },
         QStringLiteral("Selecciona un producto con seguimiento de existencias.")},
        {"movement: exit above the stock", {},
         [](ZeltoDemoRegister& s) { s.moveInventory(movement("pan", ZeltoInventoryDirection::outgoing, 6)); },
         QStringLiteral("No hay existencias suficientes para esta salida.")},
        {"movement: stock above the limit", {},
         [](ZeltoDemoRegister& s) {
             // 999 999 996 units on top of the 5 in stock make 1 000 000 001, one above the limit.
             s.moveInventory(movement("pan", ZeltoInventoryDirection::incoming, 1'000'000'000 - 4));
         },
         QStringLiteral("La existencia supera el rango permitido.")},
        {"customer: the general public", {},
         [](ZeltoDemoRegister& s) {
             ZeltoCustomerInput input;
             // A valid name, so the protected id is what the refusal is about.
             input.name = QStringLiteral("Otro nombre");
             s.saveCustomer(input, QStringLiteral("public"));
         },
         QStringLiteral("Público general no se puede modificar.")},
        {"customer: gone", {},
         [](ZeltoDemoRegister& s) {
             ZeltoCustomerInput input;
             // The name is valid here too. An unknown id is refused as an edit and does not create
             // a new customer.
             input.name = QStringLiteral("Rosa");
             s.saveCustomer(input, QStringLiteral("customer-gone"));
         },
         QStringLiteral("No se encontró el cliente que intentas editar.")},
    });
}

TEST_F(ZeltoDemoRegisterRefusalTest, Quotes)
{
    // Built once and captured by value in the steps below; its dates are still worked out each
    // time it runs.
    const Step quoted = quoteCoffee();
    const Step converted = [this, quoted](ZeltoDemoRegister& s) {
        quoted(s);
        s.convertDemoQuote(firstQuote(s), today());
    };
    const Step expired = [this, quoted](ZeltoDemoRegister& s) {
        quoted(s);
        // Nine days take the clock past the 7 days of validity. The clock is not set back, but
        // later rows quote from the new day, so their quotes are valid again for a week.
        clock.advance(std::chrono::hours(24 * 9));
    };
    // Returns a step for the given status. It looks up the quote and the day when it runs, so it
    // sees a clock moved by the preparation.
    const auto status = [this](Status to) {
        return [this, to](ZeltoDemoRegister& s) { s.setDemoQuoteStatus(to, firstQuote(s), today()); };
    };
    // Shared by the rows on rejection, expiry, closed shift and short stock, which differ in their
    // preparation alone.
    const Step convert = [this](ZeltoDemoRegister& s) { s.convertDemoQuote(firstQuote(s), today()); };
    const auto cancelOrder = [](QString reason) {
        return [reason](ZeltoDemoRegister& s) { s.cancelDemoQuoteOrder(firstQuote(s), reason); };
    };
    const QString notFound = QStringLiteral("No se encontró la cotización.");
    const QString notAllowed = QStringLiteral("La cotización ya no admite ese cambio de estado.");
    // Neither draft nor converted can be set by hand: converted is reached through
    // convertDemoQuote, which also takes the stock. A converted quote accepts no further status.
    // The unknown ids are created at random and used on a store without quotes, with a valid
    // reason or status, so the lookup is what fails.
    expectRefusals({
        {"status: no such quote", {},
         [this](ZeltoDemoRegister& s) { s.setDemoQuoteStatus(Status::sent, QUuid::createUuid(), today()); }, notFound},
        {"convert: no such quote", {},
         [this](ZeltoDemoRegister& s) { s.convertDemoQuote(QUuid::createUuid(), today()); }, notFound},
        {"cancel order: no such quote", {},
         [](ZeltoDemoRegister& s) { s.cancelDemoQuoteOrder(QUuid::createUuid(), QStringLiteral("Cliente desistió")); },
         notFound},
        {"quote mode: the order has lines", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 1); },
         [](ZeltoDemoRegister& s) { s.setDemoQuoteMode(true); },
         QStringLiteral("Pausa o vacía la orden antes de cambiar el modo de cotización.")},
        {"save: date not finite",
         [](ZeltoDemoRegister& s) {
             // Mode and line are in place so that the infinite date is the one thing wrong.
             s.setDemoQuoteMode(true);
             s.add(QStringLiteral("cafe"), 1);
         },
         [this](ZeltoDemoRegister& s) { s.saveDemoQuote(ZeltoDate{std::numeric_limits<double>::infinity()}, today()); },
         QStringLiteral("Revisa la fecha de vigencia.")},
        {"save: valid until yesterday",
         [](ZeltoDemoRegister& s) {
             s.setDemoQuoteMode(true);
             // With a line quoted, the refusal concerns yesterday's date and not an empty order.
             s.add(QStringLiteral("cafe"), 1);
         },
         [this](ZeltoDemoRegister& s) { s.saveDemoQuote(inDays(-1), today()); },
         QStringLiteral("La vigencia de la cotización ya venció.")},
        {"save: nothing quoted", [](ZeltoDemoRegister& s) { s.setDemoQuoteMode(true); },
         [this](ZeltoDemoRegister& s) { s.saveDemoQuote(inDays(7), today()); },
         QStringLiteral("Agrega artículos antes de guardar una cotización.")},
        {"save: quote numbers used up",
         [](ZeltoDemoRegister& s) {
             // A complete quote with a valid date, so the number is what fails. The stored counter
             // is at the largest int64_t, and moving it on after saving would overflow.
             s.setDemoQuoteMode(true);
             s.add(QStringLiteral("cafe"), 1);
         },
         [this](ZeltoDemoRegister& s) { s.saveDemoQuote(inDays(7), today()); },
         QStringLiteral("Se agotaron los folios disponibles."),
         [](ZeltoDemoState& state) { state.nextDemoQuoteNumber = std::numeric_limits<int64_t>::max(); }},
        {"status: back to draft", quoted, status(Status::draft), notAllowed},
        {"status: converted by hand", quoted, status(Status::converted), notAllowed},
        {"status: of a converted quote", converted, status(Status::sent), notAllowed},
        {"status: accepting an expired quote", expired, status(Status::accepted),
         QStringLiteral("Una cotización vencida no se puede aceptar.")},
        {"convert: rejected",
         [quoted, status](ZeltoDemoRegister& s) {
             quoted(s);
             // status(...) builds a step that is run at once on the same store, so the quote is
             // rejected before the conversion is tried.
             status(Status::rejected)(s);
         },
         convert, QStringLiteral("Una cotización rechazada o vencida no se puede convertir.")},
        {"convert: expired", expired, convert,
         QStringLiteral("Una cotización rechazada o vencida no se puede convertir.")},
        {"convert: no open shift",
         [quoted](ZeltoDemoRegister& s) {
             quoted(s);
             // The quote is saved while the shift is open and the shift closes afterwards, so
             // conversion has to check for an open shift itself.
             s.closeShift(50'000, {}, std::nullopt, std::nullopt);
         },
         convert, QStringLiteral("Abre un turno en Caja para convertir la cotización.")},
        {"convert: stock short",
         [quoted](ZeltoDemoRegister& s) {
             quoted(s);
             // Saving the quote reserved nothing, so all 10 coffees can still move: 10 - 8 leaves
             // 2, one short of the 3 quoted.
             s.moveInventory(movement("cafe", ZeltoInventoryDirection::outgoing, 8));
         },
         convert, QStringLiteral("Hay 2 unidades disponibles de Café.")},
        {"cancel order: a role below supervisor",
         [converted](ZeltoDemoRegister& s) {
             converted(s);
             // The conversion is done under the first role; just the cancellation is tried as
             // sales.
             s.changeDemoOperator(Role::sales);
         },
         cancelOrder(QStringLiteral("Cliente desistió")),
         QStringLiteral("La cancelación requiere supervisión o administración.")},
        {"cancel order: reason of 2", converted, cancelOrder(QStringLiteral("no")),
         QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres.")},
        {"cancel order: not converted", quoted, cancelOrder(QStringLiteral("Cliente desistió")),
         QStringLiteral("Este pedido ya no está pendiente de cobro.")},
        {"cancel order: already charged",
         [converted](ZeltoDemoRegister& s) {
             converted(s);
             const ZeltoOrder order = *ZeltoDemoQuoteRules::convertedOrder(s.demoQuotes().front());
             // Once there is a sale, the order is no longer waiting for payment, so it cannot be
             // cancelled as a pending order and its stock is not returned this way.
             s.complete(order, cash(ZeltoTotals(order).totalCents()));
         },
         cancelOrder(QStringLiteral("Cliente desistió")), QStringLiteral("Este pedido ya no está pendiente de cobro.")},
    });
}

}  // namespace
