#include <functional>

#include "ServeClientFixture.h"
#include "ServeSamples.h"
#include "domain/ZeltoError.h"

using Client = ZeltoConnectedServeClient;
using BillUnit = ZeltoServeAccount::BillUnit;
using Selection = ZeltoServeSelection;

namespace {

QString messageOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
    return {};
}

std::vector<BillUnit> billUnits(const std::vector<std::pair<QString, int64_t>>& owed)
{
    std::vector<BillUnit> units;
    for (const auto& [id, cents] : owed)
        units.push_back({id, "Platillo", std::nullopt, cents, std::max<int64_t>(cents, 1), "p-" + id});
    return units;
}

std::vector<std::pair<QString, int64_t>> allocations(const Client::Portion& portion)
{
    std::vector<std::pair<QString, int64_t>> listed;
    for (const auto& allocation : portion.allocations)
        listed.push_back({allocation.unitId, allocation.amountCents});
    return listed;
}

TEST(ZeltoConnectedServeClientSplitTest, SumStaysWithinTableMoney)
{
    const int64_t top = 9'007'199'254'740'991;
    EXPECT_EQ(Client::sum({}), 0);
    EXPECT_EQ(Client::sum({1, 2, 3}), 6);
    EXPECT_EQ(Client::sum({top}), top);
    EXPECT_EQ(Client::sum({top, 1}), std::nullopt);
    EXPECT_EQ(Client::sum({top + 1}), std::nullopt);
    EXPECT_EQ(Client::sum({5, -1}), std::nullopt);
}

TEST(ZeltoConnectedServeClientSplitTest, EqualShareGivesTheExtraCentsToTheLargestRemainders)
{
    // The worked example: 2,500 in 3 is 834, u3's remainder first.
    const auto example = Client::equalShare(billUnits({{"u1", 1000}, {"u2", 1000}, {"u3", 500}}), 3);
    EXPECT_EQ(allocations(example), (std::vector<std::pair<QString, int64_t>>{{"u1", 334}, {"u2", 333}, {"u3", 167}}));

    // Equal remainders go by the ids as English text (lower case before
    // upper), then listed ordinally.
    const auto mixed = Client::equalShare(billUnits({{"B", 1}, {"b", 1}, {"A", 1}, {"a", 1}}), 2);
    EXPECT_EQ(allocations(mixed), (std::vector<std::pair<QString, int64_t>>{{"A", 1}, {"a", 1}}));
    const auto digits = Client::equalShare(billUnits({{"u10", 1}, {"u9", 1}, {"U9", 1}}), 3);
    EXPECT_EQ(allocations(digits), (std::vector<std::pair<QString, int64_t>>{{"u10", 1}}));

    // Even amounts: no extra cent anywhere.
    EXPECT_EQ(allocations(Client::equalShare(billUnits({{"x", 300}, {"y", 600}}), 3)),
              (std::vector<std::pair<QString, int64_t>>{{"x", 100}, {"y", 200}}));
    // A unit of price 0 stays with 0; one whose share rounds to 0 goes.
    std::vector<BillUnit> free = billUnits({{"a", 10}, {"z", 1}});
    free.push_back({"f", "Agua", std::nullopt, 0, 0, "p-f"});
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
    above[0].originalCents = 4;
    std::vector<BillUnit> owingNothing = billUnits({{"a", 0}});
    owingNothing[0].originalCents = 10;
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
    EXPECT_NO_THROW(Client::equalShare(billUnits({{"a", 1}}), 100));
}

TEST(ZeltoConnectedServeClientSplitTest, ItemSharesRoundEachUnitUp)
{
    const auto units = billUnits({{"u2", 1001}, {"u1", 1}, {"u3", 700}});
    EXPECT_EQ(allocations(Client::itemShares(units, {{"u2", 3}, {"u1", 12}})),
              (std::vector<std::pair<QString, int64_t>>{{"u1", 1}, {"u2", 334}}));
    const QString choose = "Elige artículos entregados que todavía estén pendientes.";
    const QString refresh = "Actualiza los artículos entregados antes de dividirlos.";
    std::vector<BillUnit> paid = billUnits({{"u1", 0}});
    paid[0].originalCents = 100;
    struct Refusal {
        const char* name;
        std::vector<BillUnit> units;
        std::map<QString, int64_t> parts;
        QString message;
    };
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
    EXPECT_EQ(lines[0], (ZeltoConnectedSaleItem{11, "CAF", "Café", 334, 2, "standard", std::nullopt, std::nullopt}));
    EXPECT_EQ(lines[1].price, 333);
    EXPECT_EQ(lines[1].qty, 1);
    EXPECT_EQ(client.catalogLines({{"p-cafe", 1, 9'998}, {"p-cafe", 1, 1}}, catalog)[0].qty, 9'999);

    const QString unknown = "No se pudo verificar un artículo de la mesa en el catálogo de esta caja.";
    const QString unverified = ZeltoConnectedError::invalidResponse().description();
    ZeltoConnectedProduct elsewhere = cafe;
    elsewhere.isGlobal = false;
    elsewhere.branchID = "branch-2";
    ZeltoConnectedProduct here = elsewhere;
    here.branchID = "branch-1";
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
        floor.calls.clear();
        floor.bodies.clear();
    }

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
    EXPECT_EQ(writeJsonBytes(floor.bodies.at(0)), R"({"registerDocumentId":"reg-1"})");

    Client wrong = client();
    wrong.scope.registerID = QString(129, u'r');
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(wrong.accounts(std::nullopt)); }),
              ZeltoConnectedError::invalidScope());
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(client().accounts("acc 4")); }),
              ZeltoConnectedError::invalidScope());
    EXPECT_EQ(floor.calls.size(), 1) << "nothing posted for a refused scope";

    // One account asked for, two answered.
    Client both = client();
    both.request = [this](QString, QByteArray) {
        JsonValue reply = floor.answer("/api/mobile/pos/serve/accounts", parseJson(R"({"registerDocumentId":"reg-1"})")).second;
        return ready(writeJsonBytes(reply));
    };
    EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>([&] { ConnectedTest::await(both.accounts("acc-4")); }),
              ZeltoConnectedError::invalidResponse());
    Client disabled = client();
    disabled.request = [](QString, QByteArray) {
        JsonValue reply = ServeSamples::reply({ServeSamples::mesa4()});
        reply.set("enabled", false);
        return ready(writeJsonBytes(reply));
    };
    const ZeltoServeAccounts off = ConnectedTest::await(disabled.accounts(std::nullopt));
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.accounts.empty());
}

}  // namespace
