/*
 * Checks the serve client in two layers. The split tests call its money arithmetic directly, from
 * equal and item shares to the merging of catalog lines, with no floor behind them. The fixture
 * tests open Mesa 4 on the floor, read it into `mesa` and prepare selections from that copy,
 * checking the recorded calls and bodies as well as what came back. Many rules are tables of cases
 * run in a loop, with refusals compared by their described message. A test that alters the floor
 * must read `mesa` again for the change to count.
 */
#include <functional>

#include "ServeClientFixture.h"
#include "ServeSamples.h"
#include "domain/ZeltoError.h"

using Client = ZeltoConnectedServeClient;
using BillUnit = ZeltoServeAccount::BillUnit;
using Selection = ZeltoServeSelection;

namespace {

// Turns a refusal into its description; an empty string means that the body did not throw.
// Exceptions of other types pass through and fail the test, so an unexpected error is not taken
// for a refusal.
QString messageOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
    return {};
}

// Takes pairs of id and cents owed, and makes the price equal to the debt but at least 1. The
// minimum matters for a unit owing 0: with a price of 0 it would count as a free article, which
// equal shares keep, and not as a paid one.
std::vector<BillUnit> billUnits(const std::vector<std::pair<QString, int64_t>>& owed)
{
    std::vector<BillUnit> units;
    for (const auto& [id, cents] : owed)
        units.push_back({id, "Platillo", std::nullopt, cents, std::max<int64_t>(cents, 1), "p-" + id});
    return units;
}

// Keeps the portion's own order, so comparing the result checks the order of the units as well as
// their amounts.
std::vector<std::pair<QString, int64_t>> allocations(const Client::Portion& portion)
{
    std::vector<std::pair<QString, int64_t>> listed;
    for (const auto& allocation : portion.allocations)
        listed.push_back({allocation.unitId, allocation.amountCents});
    return listed;
}

TEST(ZeltoConnectedServeClientSplitTest, SumStaysWithinTableMoney)
{
    // This is 2^53 - 1, the largest sum accepted.
    const int64_t top = 9'007'199'254'740'991;
    EXPECT_EQ(Client::sum({}), 0);
    EXPECT_EQ(Client::sum({1, 2, 3}), 6);
    EXPECT_EQ(Client::sum({top}), top);
    // One cent more leaves the range, and the answer is no value at all, not a rounded or capped
    // figure.
    EXPECT_EQ(Client::sum({top, 1}), std::nullopt);
    EXPECT_EQ(Client::sum({top + 1}), std::nullopt);
    // A single negative amount refuses the sum, although 5 - 1 would give a valid 4.
    EXPECT_EQ(Client::sum({5, -1}), std::nullopt);
}

TEST(ZeltoConnectedServeClientSplitTest, EqualShareGivesTheExtraCentsToTheLargestRemainders)
{
    // The worked example: 2,500 in 3 is 834, u3's remainder first.
    const auto example = Client::equalShare(billUnits({{"u1", 1000}, {"u2", 1000}, {"u3", 500}}), 3);
    // 2500 / 3 rounds up to 834, which is spread in proportion to the debts: 1000 × 834 / 2500 =
    // 333.6 for u1 and for u2, and 166.8 for u3. The whole cents add up to 832, so 2 are left
    // over. u3 has the largest remainder and takes one; u1 and u2 tie, and u1 takes the other by
    // its id.
    EXPECT_EQ(allocations(example), (std::vector<std::pair<QString, int64_t>>{{"u1", 334}, {"u2", 333}, {"u3", 167}}));

    // Equal remainders go by the ids as English text (lower case before
    // upper), then listed ordinally.
    const auto mixed = Client::equalShare(billUnits({{"B", 1}, {"b", 1}, {"A", 1}, {"a", 1}}), 2);
    // 4 cents in 2 parts is 2, half a cent for each unit, so the id order a, A, b, B decides
    // alone. The first two get a cent, the others round to 0 and are dropped, and the result lists
    // A before a.
    EXPECT_EQ(allocations(mixed), (std::vector<std::pair<QString, int64_t>>{{"A", 1}, {"a", 1}}));
    const auto digits = Client::equalShare(billUnits({{"u10", 1}, {"u9", 1}, {"U9", 1}}), 3);
    // One cent for three equal claims of a third. Ids compare as text and not by number, so u10
    // comes before u9 and takes it.
    EXPECT_EQ(allocations(digits), (std::vector<std::pair<QString, int64_t>>{{"u10", 1}}));

    // Even amounts: no extra cent anywhere.
    EXPECT_EQ(allocations(Client::equalShare(billUnits({{"x", 300}, {"y", 600}}), 3)),
              (std::vector<std::pair<QString, int64_t>>{{"x", 100}, {"y", 200}}));
    // A unit of price 0 stays with 0; one whose share rounds to 0 goes.
    std::vector<BillUnit> free = billUnits({{"a", 10}, {"z", 1}});
    free.push_back({"f", "Agua", std::nullopt, 0, 0, "p-f"});
    // 11 cents in 4 parts is 3. The claim of a is 30/11, that is 2 and 8/11, and the claim of z is
    // 3/11, so the spare cent goes to a and makes 3. z ends at 0 and is left out, while f stays
    // because its price itself is 0.
    EXPECT_EQ(allocations(Client::equalShare(free, 4)),
              (std::vector<std::pair<QString, int64_t>>{{"a", 3}, {"f", 0}}));

    struct Refusal {
        const char* name;
        std::vector<BillUnit> units;
        int64_t parts;
        const char* message;
    };
    std::vector<BillUnit> repeated = billUnits({{"a", 1}, {"a", 2}});
    std::vector<BillUnit> above = billUnits({{"a", 5}});
    // `billUnits` had set the price to 5; at 4 the unit owes more than it cost.
    above[0].originalCents = 4;
    std::vector<BillUnit> owingNothing = billUnits({{"a", 0}});
    owingNothing[0].originalCents = 10;
    // The case of 101 parts has no units either, yet it gets the message about parts, so the range
    // is tested before the units. Owing nothing has a message of its own, because such units are
    // well formed and a refresh is not what they need.
    const Refusal refusals[] = {
        {"1 part", billUnits({{"a", 1}}), 1, "Elige entre 2 y 100 partes."},
        {"101 parts", {}, 101, "Elige entre 2 y 100 partes."},
        {"no units", {}, 2, "Actualiza los artículos entregados antes de dividir la cuenta."},
        {"an id twice", repeated, 2, "Actualiza los artículos entregados antes de dividir la cuenta."},
        {"owing more than its price", above, 2, "Actualiza los artículos entregados antes de dividir la cuenta."},
        {"owing nothing", owingNothing, 2, "No hay saldo entregado para dividir."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(messageOf([&] { Client::equalShare(r.units, r.parts); }), QString::fromUtf8(r.message));
    }
    // 100 is the upper end of the range, and 1 cent in 100 parts still rounds up to a share of 1.
    EXPECT_NO_THROW(Client::equalShare(billUnits({{"a", 1}}), 100));
}

TEST(ZeltoConnectedServeClientSplitTest, ItemSharesRoundEachUnitUp)
{
    const auto units = billUnits({{"u2", 1001}, {"u1", 1}, {"u3", 700}});
    // Each share is the unit's own debt divided by its own count and rounded up: 1001 / 3 gives
    // 334 and 1 / 12 gives 1. Unlike equal shares, no leftover is balanced across units. The
    // result is in id order although u2 was listed first, and u3, which was not chosen, is absent.
    EXPECT_EQ(allocations(Client::itemShares(units, {{"u2", 3}, {"u1", 12}})),
              (std::vector<std::pair<QString, int64_t>>{{"u1", 1}, {"u2", 334}}));
    const QString choose = "Elige artículos entregados que todavía estén pendientes.";
    const QString refresh = "Actualiza los artículos entregados antes de dividirlos.";
    // Owing 0 of a price of 100 makes this a paid article, not a free one.
    std::vector<BillUnit> paid = billUnits({{"u1", 0}});
    paid[0].originalCents = 100;
    struct Refusal {
        const char* name;
        std::vector<BillUnit> units;
        std::map<QString, int64_t> parts;
        QString message;
    };
    // Two messages divide these refusals. An empty choice or repeated unit ids ask to choose
    // again, while a chosen id that is absent, already paid or given a count out of range asks for
    // a refresh. 12 shares were accepted above, so 13 is the first count too many, and 0 is
    // refused at the other end.
    const Refusal refusals[] = {
        {"nothing chosen", units, {}, choose},
        {"units repeated", billUnits({{"a", 1}, {"a", 1}}), {{"a", 2}}, choose},
        {"not delivered", units, {{"u9", 2}}, refresh},
        {"13 shares", units, {{"u1", 13}}, refresh},
        {"0 shares", units, {{"u1", 0}}, refresh},
        {"already paid", paid, {{"u1", 2}}, refresh},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(messageOf([&] { Client::itemShares(r.units, r.parts); }), r.message);
    }
}

TEST(ZeltoConnectedServeClientSplitTest, CatalogLinesMergeOneProductAtOnePrice)
{
    // No callbacks are set: building lines sends nothing and takes the branch from the scope.
    Client client;
    client.scope.branchID = "branch-1";
    ZeltoConnectedProduct cafe;
    cafe.documentID = "p-cafe";
    cafe.numericID = 11;
    cafe.name = "Café";
    cafe.sku = "CAF";
    cafe.isGlobal = true;
    cafe.taxCategoryCode = "  Standard ";
    const std::vector<ZeltoConnectedProduct> catalog{cafe};
    const auto lines = client.catalogLines({{"p-cafe", 334, 1}, {"p-cafe", 334, 1}, {"p-cafe", 333, 1}}, catalog);
    ASSERT_EQ(lines.size(), 2u);
    // The two rows at 334 merge into quantity 2, while 333 stays a line of its own because the
    // price is part of what makes rows equal. The tax category comes out trimmed and in lower
    // case, "standard" from "  Standard ".
    EXPECT_EQ(lines[0], (ZeltoConnectedSaleItem{11, "CAF", "Café", 334, 2, "standard", std::nullopt, std::nullopt}));
    EXPECT_EQ(lines[1].price, 333);
    EXPECT_EQ(lines[1].qty, 1);
    // A line may hold up to 9,999, and a merge may reach that exactly, here as 9,998 + 1.
    EXPECT_EQ(client.catalogLines({{"p-cafe", 1, 9'998}, {"p-cafe", 1, 1}}, catalog)[0].qty, 9'999);

    const QString unknown = "No se pudo verificar un artículo de la mesa en el catálogo de esta caja.";
    const QString unverified = ZeltoConnectedError::invalidResponse().description();
    ZeltoConnectedProduct elsewhere = cafe;
    elsewhere.isGlobal = false;
    elsewhere.branchID = "branch-2";
    ZeltoConnectedProduct here = elsewhere;
    here.branchID = "branch-1";
    // Shares numeric id 11 with `cafe` under another document id, so the two clash on the number
    // that a sale line carries.
    ZeltoConnectedProduct twin = cafe;
    twin.documentID = "p-twin";
    ZeltoConnectedProduct spaces = cafe;
    spaces.taxCategoryCode = "   ";
    ZeltoConnectedProduct unnumbered = cafe;
    unnumbered.numericID.reset();
    struct Case {
        const char* name;
        std::vector<Client::CatalogRow> rows;
        std::vector<ZeltoConnectedProduct> products;
        QString message;
    };
    // "this branch" is the accepted counterpart of "another branch": its empty message means no
    // refusal, since a product that is not global has to carry the branch of the client's scope.
    // One row of 10,000 is refused as unknown, but two valid rows that add up to 10,000 are
    // reported as an invalid reply.
    const Case cases[] = {
        {"not in the catalog", {{"p-te", 1, 1}}, catalog, unknown},
        {"twice in the catalog", {{"p-cafe", 1, 1}}, {cafe, cafe}, unknown},
        {"another branch", {{"p-cafe", 1, 1}}, {elsewhere}, unknown},
        {"this branch", {{"p-cafe", 1, 1}}, {here}, QString()},
        {"quantity 0", {{"p-cafe", 1, 0}}, catalog, unknown},
        {"quantity 10,000", {{"p-cafe", 1, 10'000}}, catalog, unknown},
        {"no numeric id", {{"p-cafe", 1, 1}}, {unnumbered}, unknown},
        {"tax category of spaces", {{"p-cafe", 1, 1}}, {spaces}, unknown},
        {"one numeric id, two documents", {{"p-cafe", 1, 1}, {"p-twin", 1, 1}}, {cafe, twin}, unknown},
        {"merged past 9,999", {{"p-cafe", 1, 9'999}, {"p-cafe", 1, 1}}, catalog, unverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { client.catalogLines(c.rows, c.products); }), c.message);
    }
    // The portion names a unit that the bill does not have, so there is no product to look up for
    // it.
    EXPECT_EQ(messageOf([&] {
                  client.portionLines({{{"u-gone", 1, std::nullopt, std::nullopt}}}, billUnits({{"u1", 1}}), catalog);
              }),
              unverified);
}

class ZeltoConnectedServeClientTest : public ServeClientTest {
protected:
    void SetUp() override
    {
        floor.open("acc-4", "Mesa 4", {{4000, 1}, {3500, 2}, {2500, std::nullopt}});
        mesa = account("acc-4");
        // Reading the account above was recorded as well. Clearing the records makes index 0 the
        // first request of the test itself.
        floor.calls.clear();
        floor.bodies.clear();
    }

    // Prepares from the copy in `mesa` and not from the floor's present state, so the revision and
    // amounts are those last read. The temporary client lasts until the await is over, since both
    // stand in one expression.
    ZeltoConnectedServePrepared prepare(Selection selection, int64_t tip = 0, std::optional<int64_t> discount = {},
                                        std::optional<ZeltoConnectedCheckoutCustomer> customer = {})
    {
        return ConnectedTest::await(client().prepare(mesa, selection, tip, discount, customer));
    }

    ZeltoServeAccount mesa;
    const ZeltoConnectedCheckoutCustomer ana{"cus-1", "Ana", false, 0, 0};
};

TEST_F(ZeltoConnectedServeClientTest, AccountsAreReadForTheRegister)
{
    floor.open("acc-5", "Mesa 5", {{100, std::nullopt}});
    const ZeltoServeAccounts all = ConnectedTest::await(client().accounts(std::nullopt));
    ASSERT_EQ(all.accounts.size(), 2u);
    EXPECT_TRUE(all.supportsAmount());
    // With no account id given, the body carries the register and no account key.
    EXPECT_EQ(writeJsonBytes(floor.bodies.at(0)), R"({"registerDocumentId":"reg-1"})");

    Client wrong = client();
    // A register id of 129 characters and, further down, an account id with a space are both
    // refused in the client, before a request is made.
    wrong.scope.registerID = QString(129, u'r');
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(wrong.accounts(std::nullopt)); }),
              ZeltoConnectedError::invalidScope());
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(client().accounts("acc 4")); }),
              ZeltoConnectedError::invalidScope());
    EXPECT_EQ(floor.calls.size(), 1) << "nothing posted for a refused scope";

    // One account asked for, two answered.
    Client both = client();
    both.request = [this](QString, QByteArray) {
        // Asks by register alone, which brings back both open tables whatever the client asked
        // for.
        JsonValue reply = floor.answer("/api/mobile/pos/serve/accounts", parseJson(R"({"registerDocumentId":"reg-1"})")).second;
        return ready(writeJsonBytes(reply));
    };
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(both.accounts("acc-4")); }),
              ZeltoConnectedError::invalidResponse());
    Client disabled = client();
    disabled.request = [](QString, QByteArray) {
        // The reply still lists an account, so the empty list checked below shows that accounts
        // are dropped when `enabled` is false.
        JsonValue reply = ServeSamples::reply({ServeSamples::mesa4()});
        reply.set("enabled", false);
        return ready(writeJsonBytes(reply));
    };
    const ZeltoServeAccounts off = ConnectedTest::await(disabled.accounts(std::nullopt));
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.accounts.empty());
}

}  // namespace

namespace {

// Where each portion is priced, and what the floor was sent.
TEST_F(ZeltoConnectedServeClientTest, EachPortionIsPricedWhereItsPathSays)
{
    const QString u1 = "acc-4-u1", u2 = "acc-4-u2";
    struct Case {
        const char* name;
        Selection selection;
        bool withCustomer;
        QStringList calls;
        // The first body sent, compact.
        QByteArray firstBody;
    };
    // The comparison is byte for byte, so the order of the keys counts too. The revision is the
    // one the floor gave when `mesa` was read.
    const QByteArray head = R"({"registerDocumentId":"reg-1","accountId":"acc-4","revision":")" + mesa.revision.toLatin1() + '"';
    // Without a customer, whole units, a fixed amount and the whole table go to `prepare`, where
    // the service prices them. Unit shares and equal parts are priced here through a quote, and so
    // is a selection with a customer; a fixed amount for a customer needs a preview from the
    // service before its quote. The first case chooses u2 before u1 but sends them sorted, so the
    // order of choosing does not change the body.
    const Case cases[] = {
        {"units", Selection::units({u2, u1}), false, {"prepare"}, head + R"(,"unitIds":["acc-4-u1","acc-4-u2"]})"},
        {"units for a customer", Selection::units({u1, u2}), true, {"quote"}, {}},
        {"unit shares", Selection::unitShares({{u1, 2}}), false, {"quote"}, {}},
        {"equal parts", Selection::equalShares(3), false, {"quote"}, {}},
        {"amount", Selection::amount(4555), false, {"prepare"}, head + R"(,"fixedAmountCents":4555})"},
        {"amount for a customer", Selection::amount(4555), true, {"amount-preview", "quote"},
         head + R"(,"fixedAmountCents":4555,"customer":{"documentId":"cus-1"}})"},
        {"whole table", Selection::full(), false, {"prepare"}, head + "}"},
        {"whole table for a customer", Selection::full(), true, {"quote"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One floor serves the whole loop; without this, the calls of earlier cases would be
        // counted again.
        floor.calls.clear();
        floor.bodies.clear();
        std::optional<ZeltoConnectedCheckoutCustomer> customer;
        if (c.withCustomer)
            customer = ana;
        const ZeltoConnectedServePrepared prepared = prepare(c.selection, 0, std::nullopt, customer);
        EXPECT_EQ(floor.calls, c.calls);
        // Cases that begin with a quote leave this empty, and their body is checked key by key
        // further down.
        if (!c.firstBody.isEmpty()) {
            EXPECT_EQ(writeJsonBytes(floor.bodies.at(0)), c.firstBody);
        }
        EXPECT_EQ(prepared.customer, customer);
        EXPECT_EQ(prepared.handoff.tipCents, std::nullopt) << "a tip of 0 is left out";
        EXPECT_EQ(prepared.tableName, "Mesa 4");
        // Priced here, the quote is kept as the service sent it; prepared
        // there, its object in one byte form.
        const JsonValue kept = parseJson(prepared.quoteResponse);
        EXPECT_EQ(prepared.quoteResponse, writeJsonBytes(kept, {.sortedKeys = c.calls.last() == "prepare"}));
        if (c.calls.last() == "quote") {
            // The last body is the quote, even where an amount preview was sent before it.
            const JsonValue sent = floor.bodies.back();
            EXPECT_EQ(sent.find("customer") != nullptr, c.withCustomer);
            EXPECT_EQ(sent.find("serveHandoff")->find("tipCents"), nullptr);
        }
    }

    // A whole unit for a customer is charged at all it owes.
    const auto whole = prepare(Selection::units({u1}), 0, std::nullopt, ana);
    ASSERT_TRUE(whole.handoff.portion);
    EXPECT_EQ(whole.handoff.portion->allocations.at(0).amountCents, 4000);
}

// An article whose part was paid before (34.00 of its 40.00 left) is
// charged its rest by every path that takes all it owes, and its line says
// so; a whole article's line does not, nor a share that takes less.
TEST_F(ZeltoConnectedServeClientTest, ALineTakingWhatRemainedOfAnArticleIsItsRest)
{
    floor.accounts[0].rounds[0].lines[0].units[0].remainingCents = 3400;
    // The floor was changed after `SetUp` had read it, so the account is read again; otherwise
    // `mesa` would still show 4000 owed.
    mesa = account("acc-4");
    const QString u1 = "acc-4-u1", u2 = "acc-4-u2";
    struct Case {
        const char* name;
        Selection selection;
        bool withCustomer;
        // "name total rest" of each line.
        QStringList lines;
    };
    // A line is a rest when it takes everything still owed and that is less than the price. u1
    // meets both with 3400 of 4000, while u2 takes its full 3500 but had nothing paid before. Half
    // of u1 is 3400 / 2 = 1700, which leaves a debt behind, so it is not marked. Units and the
    // whole table run with and without a customer, which holds both ways of pricing to the same
    // lines.
    const Case cases[] = {
        {"articles, priced by the service", Selection::units({u1, u2}), false,
         {"Platillo 1 3400 rest", "Platillo 2 3500 whole"}},
        {"articles, priced here", Selection::units({u1, u2}), true, {"Platillo 1 3400 rest", "Platillo 2 3500 whole"}},
        {"the whole table", Selection::full(), false,
         {"Platillo 1 3400 rest", "Platillo 2 3500 whole", "Platillo 3 2500 whole"}},
        {"the whole table, priced here", Selection::full(), true,
         {"Platillo 1 3400 rest", "Platillo 2 3500 whole", "Platillo 3 2500 whole"}},
        {"half of the rest", Selection::unitShares({{u1, 2}}), false, {"Platillo 1 1700 whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ZeltoConnectedCheckoutCustomer> customer;
        if (c.withCustomer)
            customer = ana;
        QStringList lines;
        // The loop binds to a member of the returned value, which keeps that whole value alive
        // until the loop ends.
        for (const ZeltoServePrecheck::Line& line : prepare(c.selection, 0, std::nullopt, customer).precheck.lines)
            lines << QStringLiteral("%1 %2 %3").arg(line.name, QString::number(line.totalCents),
                                                    line.rest ? QStringLiteral("rest") : QStringLiteral("whole"));
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(ZeltoConnectedServeClientTest, TipAndTableDiscountTravelAsAsked)
{
    // The two zeros differ. A tip of 0 is left out, so 1 is the smallest tip sent, while the
    // discount is optional and 0 is a figure apart from none.
    prepare(Selection::full(), 1, 0);
    const JsonValue sent = floor.bodies.back();
    EXPECT_EQ(sent.find("tipCents")->exactInteger(), 1);
    EXPECT_EQ(sent.find("tableDiscountCents")->exactInteger(), 0) << "a discount of 0 is sent";

    floor.account("acc-4")->discountLocked = true;
    // Reading again brings the lock into `mesa`. That read is recorded too, so the calls are
    // cleared before the check that nothing was sent.
    mesa = account("acc-4");
    floor.calls.clear();
    const QString refresh = "Actualiza la cuenta de Vivid antes de calcular la precuenta.";
    EXPECT_EQ(messageOf([&] { prepare(Selection::full(), 0, 100); }), refresh);
    EXPECT_TRUE(floor.calls.isEmpty()) << "a locked discount is refused unsent";
    // The lock bars asking for a discount, not preparing the table without one.
    EXPECT_NO_THROW(prepare(Selection::full()));
}

TEST_F(ZeltoConnectedServeClientTest, RefusalsBeforeAnythingIsSent)
{
    const QString refresh = "Actualiza la cuenta de Vivid antes de calcular la precuenta.";
    struct Case {
        const char* name;
        // Gets a copy of the account and a client made for the case, so no change carries over to
        // the next one.
        std::function<void(ZeltoServeAccount&, Client&)> change;
        Selection selection;
        int64_t tip;
        QString message;
    };
    // The undelivered round is a copy of the first with the id r-2, no delivery time and an x
    // added to its unit ids. That keeps the ids unique, so the refusal is about the delivery and
    // not about repeated units. The table has no u9, and one such id refuses the selection
    // although u1 is good. Equal shares are priced here from the catalog, so without
    // `loadProducts` they are unavailable.
    const Case cases[] = {
        {"no register", [](auto&, Client& c) { c.scope.registerID.reset(); }, Selection::full(), 0, refresh},
        {"an invalid account", [](ZeltoServeAccount& a, auto&) { a.revision = "x"; }, Selection::full(), 0, refresh},
        {"a terminal charge pending", [](ZeltoServeAccount& a, auto&) { a.terminalPending = true; }, Selection::full(), 0,
         refresh},
        {"a negative tip", [](auto&, auto&) {}, Selection::full(), -1, refresh},
        {"no units", [](auto&, auto&) {}, Selection::units({}), 0,
         "Elige artículos entregados que todavía estén pendientes."},
        {"a unit not delivered", [](auto&, auto&) {}, Selection::units({"acc-4-u1", "acc-4-u9"}), 0,
         "Elige artículos entregados que todavía estén pendientes."},
        {"amount 0", [](auto&, auto&) {}, Selection::amount(0), 0, "Escribe un importe mayor que cero."},
        {"a round not delivered", [](ZeltoServeAccount& a, auto&) { a.rounds.push_back(a.rounds[0]); a.rounds[1].id = "r-2"; a.rounds[1].deliveredAt.reset(); for (auto& l : a.rounds[1].lines) for (auto& u : *l.units) u.id += "x"; },
         Selection::full(), 0, "Entrega las comandas pendientes antes de calcular la cuenta completa."},
        {"shares without a catalog", [](auto&, Client& c) { c.loadProducts = {}; }, Selection::equalShares(2), 0,
         ZeltoConnectedError::unavailable().description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        floor.calls.clear();
        ZeltoServeAccount changed = mesa;
        Client made = client();
        c.change(changed, made);
        EXPECT_EQ(messageOf([&] { ConnectedTest::await(made.prepare(changed, c.selection, c.tip, {}, {})); }), c.message);
        // A refusal raised after a request would give the same message but leave a call here.
        EXPECT_TRUE(floor.calls.isEmpty());
    }
}

// The verification of a prepared reply: the least break of each rule
// refuses it whole.
TEST_F(ZeltoConnectedServeClientTest, APreparedReplyIsProvenRuleByRule)
{
    const QString u1 = "acc-4-u1", u2 = "acc-4-u2";
    using Change = std::function<void(JsonValue& reply)>;
    // These helpers go by position: entry 0 of the reply holds the sale lines, 1 the hand-off and
    // 2 the quote. If the floor wrote them in another order, the cases would edit the wrong part.
    const auto handoff = [](JsonValue& r) -> JsonValue& { return r.object()[1].second; };
    const auto quote = [](JsonValue& r) -> JsonValue& { return r.object()[2].second; };
    // `find` gives read-only access, so the const is cast away for editing. The reply being edited
    // is a plain local of the request callback, which makes that allowed.
    const auto quoteLine = [&](JsonValue& r, size_t i) -> JsonValue& { return quote(r).find("lines") ? const_cast<JsonValue&>(*quote(r).find("lines")).array()[i] : quote(r); };
    const auto saleLine = [](JsonValue& r, size_t i) -> JsonValue& { return r.object()[0].second.array()[i]; };
    // The key must already be there with an integer value.
    const auto bump = [](JsonValue& object, const char* key, int64_t by) {
        object.set(key, JsonValue(*object.find(key)->exactInteger() + by));
    };
    struct Case {
        const char* name;
        Change change;
        bool accepted;
    };
    // Where a figure has partners, the case moves them too, so that one rule breaks alone. The
    // quote tip raises `total` by the same 500, and the net and tax case moves 1 cent of tax
    // between two lines, leaving the sum unchanged. The accepted cases mark the near side of a
    // limit: a hand-off tip of 0 counts as none, though a table discount of 0 that was not asked
    // for is refused; a discount of 4000 on an article of 4000 passes and 4001 does not.
    const Case cases[] = {
        {"as prepared", [](JsonValue&) {}, true},
        {"an invalid hand-off", [&](JsonValue& r) { handoff(r).set("accountId", "acc 4"); }, false},
        {"a terminal card amount", [&](JsonValue& r) { handoff(r).set("terminalCardCents", JsonValue(100)); }, false},
        {"another revision",
         [&](JsonValue& r) { QString rev = handoff(r).find("revision")->toQString(); rev[0] = rev[0] == u'a' ? u'b' : u'a'; handoff(r).set("revision", rev); },
         false},
        {"another register", [&](JsonValue& r) { handoff(r).set("registerDocumentId", "reg-2"); }, false},
        {"a hand-off tip", [&](JsonValue& r) { handoff(r).set("tipCents", JsonValue(500)); }, false},
        {"a hand-off tip of 0", [&](JsonValue& r) { handoff(r).set("tipCents", JsonValue(0)); }, true},
        {"a quote tip", [&](JsonValue& r) { quote(r).set("tipCents", JsonValue(500)); bump(quote(r), "total", 500); }, false},
        {"a table discount not asked", [&](JsonValue& r) { handoff(r).set("tableDiscountCents", JsonValue(0)); }, false},
        {"an upper-case hash", [&](JsonValue& r) { quote(r).set("quoteHash", QString(64, u'C')); }, false},
        {"a hash of 63", [&](JsonValue& r) { quote(r).set("quoteHash", QString(63, u'c')); }, false},
        {"a total 1 cent off", [&](JsonValue& r) { bump(quote(r), "total", 1); }, false},
        {"a blocked discount",
         [&](JsonValue& r) { quote(r).set("discountEvaluation", JsonValue(JsonValue::Object{{"outcome", "blocked"}})); }, false},
        {"an approval required",
         [&](JsonValue& r) { quote(r).set("discountEvaluation", JsonValue(JsonValue::Object{{"outcome", "approval_required"}})); },
         true},
        {"one quote line more",
         [&](JsonValue& r) { const_cast<JsonValue&>(*quote(r).find("lines")).push(quoteLine(r, 0)); }, false},
        {"a unit charged short",
         [&](JsonValue& r) { const_cast<JsonValue&>(*handoff(r).find("portion")->find("allocations")).array()[0].set("amountCents", JsonValue(3999)); },
         false},
        {"a line whose net and tax miss its gross",
         [&](JsonValue& r) { bump(quoteLine(r, 0), "tax", 1); bump(quoteLine(r, 1), "tax", -1); }, false},
        {"one line discount too few",
         [&](JsonValue& r) { quote(r).set("lineDiscountCents", JsonValue(JsonValue::Array{JsonValue(0)})); }, false},
        {"another line id", [&](JsonValue& r) { bump(quoteLine(r, 0), "id", 1); }, false},
        {"a name of spaces", [&](JsonValue& r) { saleLine(r, 0).set("name", "   "); }, false},
        {"a discount above price × quantity", [&](JsonValue& r) { saleLine(r, 0).set("discountCents", JsonValue(4001)); }, false},
        {"a discount of price × quantity", [&](JsonValue& r) { saleLine(r, 0).set("discountCents", JsonValue(4000)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client made = client();
        // The floor answers as usual and the case alters the reply on its way back. The unaltered
        // first case shows that the starting reply is accepted, so a refusal comes from the
        // change.
        made.request = [this, &c](QString path, QByteArray body) {
            JsonValue reply = floor.answer(path, parseJson(body)).second;
            c.change(reply);
            return ready(writeJsonBytes(reply));
        };
        // Stays empty when `prepare` throws, so an accepted case also has to show that a value
        // arrived.
        std::optional<ZeltoConnectedServePrepared> prepared;
        const QString failure = messageOf(
            [&] { prepared = ConnectedTest::await(made.prepare(mesa, Selection::units({u1, u2}), 0, {}, {})); });
        if (c.accepted) {
            EXPECT_EQ(failure, QString());
            ASSERT_TRUE(prepared);
            EXPECT_EQ(prepared->precheck.lines.at(0).id, 0) << "pre-check lines are positions";
            EXPECT_EQ(prepared->precheck.lines.at(1).id, 1);
        } else {
            // The refused cases end in one and the same error, so the name in the trace is what
            // tells them apart when one fails.
            EXPECT_EQ(failure, ZeltoConnectedError::invalidResponse().description());
        }
    }
}

}  // namespace
