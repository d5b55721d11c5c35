/*
 * Drives an imported record through recover() and then looks at what each side kept: the claims
 * applied by the service, the working orders on disk, the mark of the adopted record and the file
 * of the pending order. The adoption writes the pending file, sends the claim and then stores the
 * order, and the tests place faults between these steps. AdoptionTest::recover() reduces the
 * result to a text that the tests compare. Tables whose rows must not see each other call
 * TearDown() and SetUp() between them. Two child processes hold the store's lock or run an
 * adoption that gets killed.
 */
#include <sys/stat.h>

#include <functional>
#include <iostream>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/orders/ImportedRecordSamples.h"
#include "connected/orders/ZeltoImportedDraftAdoption.h"
#include "connected/orders/ZeltoImportedDraftPending.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ChildAccount.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceImportedRecords.h"
#include "support/TestChild.h"

// The adoption of imported held orders through the real account, catalog
// client, sale journal and working-orders store against the loopback
// service over TLS. Whatever fails, the service ends with at most one claim
// applied per record and the register with at most one working order per
// record; a failure either leaves the register as it was or keeps the built
// order for the next recover().

namespace {

using namespace ImportedRecordSamples;
using namespace std::chrono_literals;
using Adoption = ZeltoImportedDraftAdoption;
using Outcome = Adoption::Outcome;
using Store = ZeltoConnectedOrderDraftStore;
using Drafts = ZeltoConnectedOrderDrafts;
using Journal = ZeltoConnectedSaleJournal;
using FakeServiceWriteFault = FakeServiceWriteFault;
using Reply = FakeService::Reply;

// Counting requests to this path is how the tests show that a claim was or was not sent.
const QString kClaimPath = QStringLiteral("/api/mobile/zelto/imported-records/rec-1/claim");
const QString kNoRoom = QStringLiteral("Recupera o resuelve una orden en espera antes de agregar otra.");
const QString kConflict = Store::Failure(Store::Failure::Case::conflictingEdit).description();
const QString kInvalidResponse = ZeltoConnectedError::invalidResponse().description();
// The adopted order keeps the id it has in the sample record, so copies of it can be counted by
// id.
const QUuid kOrder = QUuid::fromString(QString::fromLatin1(kOrderID));

QString name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::active:
        return QStringLiteral("active");
    case Outcome::held:
        return QStringLiteral("held");
    case Outcome::alreadyRecovered:
        return QStringLiteral("alreadyRecovered");
    }
    // Reached for a value outside the enumerators; the empty text matches no expected outcome.
    return {};
}

// Sellable ids 7 and 8 are the ones the sample mappings lead to: p-1 for the coffee and s-1 for
// the service. The refusal for a missing article removes both entries, one from each end, so a
// third product here would change that row.
std::vector<JsonValue> branchCatalog()
{
    const auto sellable = [](int64_t id, const char* price) {
        return JsonValue::Object{{"trackStock", false}, {"id", id}, {"taxCategoryCode", "standard"},
                                 {"price", JsonValue::number(price)}};
    };
    JsonValue::Object cut = sellable(8, "300");
    cut.emplace_back("kind", "service");
    return {FakeServiceCatalog::product("p-1", "Café", "CAF", sellable(7, "25")),
            FakeServiceCatalog::product("s-1", "Corte", "COR", cut)};
}

// A product for filler lines. Its ids are not in branchCatalog(), so a filler line cannot be taken
// for an adopted one.
ZeltoConnectedProduct article(const char* id)
{
    JsonValue json = FakeServiceCatalog::product(id, "Té", "TE", {{"id", 2}, {"taxCategoryCode", "standard"}});
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
}

// The quote of a sale of one coffee, as the sale journal keeps it.
ZeltoConnectedSaleQuote quote()
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = quote.totalCents = 1160;
    quote.quoteHash = QString(64, 'c');
    // Id, amount and total match the single item that prepareSale() puts in its request: 7,
    // quantity 1, 1160 cents.
    quote.lines = {{7, 1160, 0, 1160, std::nullopt}};
    return quote;
}

// Adds the catalog, the imported records, the sale journal and the transport to the base fixture's
// service and account. Tests may call TearDown() and SetUp() on the same object, so whatever
// outlives TearDown() has to be cleared in SetUp().
class AdoptionTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        // One test restores the same saved session in a second process; a rotated refresh token
        // would leave this one holding the old value.
        fake.rotateRefreshToken = false;
        open();
        // Rows of a table start again from nothing.
        QDir(storeFolder()).removeRecursively();
        // The journal object lives as long as the fixture. A sale left unresolved by one row would
        // make the next rows fail as pending.
        QFile::remove(journal.path());
        catalog.products = branchCatalog();
        records.reset();
        records.put(record());
        // Built over *account, so it has to come after open() and again on each SetUp().
        transport.emplace(*account);
    }

    QString storeFolder() const { return folder.path() + "/Ordenes"; }
    // Each call makes a new store over the same folder, so what a test reads back comes from the
    // saved files and not from an object the adoption used.
    Store store() const { return Store(storeFolder(), owner(), clock); }
    QString pendingPath() const { return ZeltoImportedDraftPending(store()).path(); }
    Adoption adoption(const ZeltoConnectedOwner& who = owner())
    {
        // The journal and the folder are the fixture's own whoever the operator is, so an operator
        // of another register meets this register's orders.
        return Adoption(who, *transport, ZeltoConnectedCatalogClient::over(*account), journal, storeFolder(), clock);
    }

    // What recover() of `json` ended with: the outcome's name or the message.
    // A claim the service holds ends at the transport's time-out, reached on
    // the test's clock.
    QString recover(const JsonValue& json, const ZeltoConnectedOwner& who = owner())
    {
        // Declared outside the lambda so that it outlives the operation started inside.
        Adoption adopting = adoption(who);
        QString result;
        const QString failure = describe([&] {
            // Taken before the start: a request still held from earlier must not end the wait
            // below.
            const int held = service.heldCount();
            ConnectedTest::Started<Outcome> started(adopting.recover(ZeltoImportedDraftRecord::fromJson(json)));
            // Ends as soon as the adoption finishes or the service holds one more request. In the
            // second case no reply will come, and the loop below has to bring on the time-out.
            EXPECT_TRUE(QTest::qWaitFor([&] { return started.done() || service.heldCount() > held; }, 30000));
            // Jumps 1 ms past the next deadline and lets the event loop handle it, again and
            // again, since the operation may set further deadlines. The loop also ends when no
            // deadline is left.
            while (!started.done() && transportClock.nextDeadline()) {
                transportClock.advance(*transportClock.nextDeadline() + 1ms);
                QCoreApplication::processEvents();
            }
            // Throws what the adoption threw; describe() turns that into the message, and an empty
            // message means success.
            result = name(started.result());
        });
        return failure.isEmpty() ? result : failure;
    }
    // The record as the service lists it now.
    JsonValue listed(const QString& id = QStringLiteral("rec-1")) const { return records.record(id); }

    // Working orders saved with `held` held orders and an active order of
    // `activeLines` lines (a note on it either way).
    Drafts saveOrders(int held, int activeLines)
    {
        const Store orders = store();
        Drafts drafts = orders.load();
        drafts.active = ZeltoConnectedOrderDraft::make(clock);
        // A note without lines is the case where the active order still counts as empty.
        drafts.active.note = QStringLiteral("Mesa 4");
        for (int i = 0; i < activeLines; ++i)
            drafts.active.lines.push_back({article("p-9"), 1, {}, {}, {}, {}, {}, {}});
        for (int i = 0; i < held; ++i) {
            ZeltoConnectedOrderDraft order = ZeltoConnectedOrderDraft::make(clock);
            order.lines.push_back({article("p-9"), 1, {}, {}, {}, {}, {}, {}});
            drafts.held.push_back(order);
        }
        // The saved value is returned because callers compare it with a later load, or edit it and
        // save it again.
        return orders.save(drafts);
    }

    // The adopted order, once, where the outcome put it.
    int copiesOfTheOrder() const
    {
        const Drafts drafts = store().load();
        // Each comparison adds 0 or 1, so an order stored both as active and as held gives 2.
        int copies = drafts.active.id == kOrder;
        for (const ZeltoConnectedOrderDraft& order : drafts.held)
            copies += order.id == kOrder;
        return copies;
    }
    bool markedAdopted(const QString& id = QStringLiteral("rec-1")) const
    {
        // importedOrders is optional; without it no record is marked. The mark is separate from
        // the order itself, so tests check both.
        const Drafts drafts = store().load();
        return drafts.importedOrders && drafts.importedOrders->contains(id);
    }
    int requests(const QString& path) const { return service.count(path); }

    // Leaves a sale in the journal that was prepared and not resolved, which is the state the
    // adoption refuses with the pending error.
    void prepareSale()
    {
        Journal::Preparation preparation{QUuid::createUuid(), owner(), "shift-1", 1160, 2000, "{}",
                                         Journal::PaymentPlan{"cash", 1160, 0, {}}, false, std::nullopt, nullptr,
                                         std::nullopt};
        // The idempotency key is handed in when the body is built, so makeBody has to be set
        // before prepare() is called.
        preparation.makeBody = [](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest(
                {.items = {{7, "CAF/1", "Café", 1160, 1, "standard", {}, {}}},
                 .quote = quote(),
                 .payment = {{{ZeltoConnectedSalePaymentMethod::cash, 1160, 2000, {}, {}}}, {}, false},
                 .idempotencyKey = key});
        };
        journal.prepare(preparation);
    }

    // Serves the store and the adoption. The transport's time-outs run on transportClock, so
    // moving one clock leaves the other where it is.
    FakeClock clock;
    FakeServiceCatalog catalog{service, fake};
    FakeServiceImportedRecords records{operations};
    Journal journal{folder.path() + "/ventas.sqlite3"};
    // Empty until SetUp() has opened the account it refers to.
    std::optional<ZeltoConnectedAccountTransport> transport;
};

TEST_F(AdoptionTest, AWalkInOrderBecomesTheActiveOrderWithOneClaim)
{
    EXPECT_EQ(recover(record()), "active");
    EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"});
    const Drafts drafts = store().load();
    EXPECT_EQ(drafts.active.id, kOrder);
    // Fatal, since the next check indexes the first line.
    ASSERT_EQ(drafts.active.lines.size(), 1u);
    EXPECT_EQ(drafts.active.lines[0].product.documentID, "p-1");
    EXPECT_EQ(drafts.importedOrders, (std::map<QString, QUuid>{{"rec-1", kOrder}}));
    // A walk-in order reads no customer; lines without staff read no staff.
    EXPECT_EQ(requests("/api/crm/chat/users"), 0);
    for (const FakeService::Request& request : service.requests())
        EXPECT_FALSE(request.path.startsWith("/api/crm/customers")) << request.path.toStdString();
    EXPECT_FALSE(ZeltoFiles::exists(pendingPath())) << "nothing is left to recover";
    // The claim names this branch and register, and nothing else.
    const auto claims = service.requests(kClaimPath);
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0].json(), parseJson(R"({"branchDocumentId":"branch-1","registerDocumentId":"reg-1"})"));

    // The same record again: nothing is sent and nothing written.
    service.clearLog();
    EXPECT_EQ(recover(listed()), "alreadyRecovered");
    // With the record marked and listed as adopted, what the register already has is enough to
    // answer, without a request.
    EXPECT_EQ(traffic(), 0);
    EXPECT_EQ(copiesOfTheOrder(), 1);
}

// Three things show an untouched register after each row: no claim was sent, the document of
// working orders has the same bytes, and no pending order was written.
TEST_F(AdoptionTest, EachRefusalBeforeTheClaimLeavesTheRegisterAsItWas)
{
    const QString otherCustomer = QStringLiteral("/api/crm/customers/c-1");
    const auto withCustomer = [] {
        JsonValue json = record();
        member(originalOf(json), "customer") = JsonValue::Object{{"id", "local-ana"}, {"name", "Ana López"}};
        member(member(json, "mappings"), "customers").push(mapping("local-ana", "c-1", 31));
        return json;
    };
    // Both entries carry the mapped id c-1. Two matches are not narrowed down to one, even though
    // just one of them has the exact name.
    const JsonValue ana = JsonValue::Object{{"documentId", "c-1"}, {"name", "Ana López"}};
    const JsonValue anaToo = JsonValue::Object{{"documentId", "c-1"}, {"name", "Ana López R."}};
    struct Case {
        const char* name;
        std::function<void()> prepare;
        JsonValue record;
        ZeltoConnectedOwner who;
        QString failure;
    } cases[] = {
        {"100 held orders and an active line", [&] { saveOrders(100, 1); }, record(), owner(), kNoRoom},
        {"an unresolved sale", [&] { prepareSale(); }, record(), owner(), ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description()},
        {"another register's operator", [] {}, record(), owner("reg-2"), ZeltoConnectedError::scopeChanged().description()},
        {"a customer refused, two found by name",
         [&] {
             // A 403 on the customer leads to the search by name. The next row answers 404, which
             // is reported as it is.
             operations.answer("GET", otherCustomer, Reply::empty(403));
             operations.answer("GET", "/api/crm/customers",
                               Reply::json(200, JsonValue::Object{{"data", JsonValue::Array{ana, anaToo}}}));
         },
         withCustomer(), owner(), QStringLiteral("Falta el cliente confirmado de la orden importada.")},
        {"a customer refused otherwise", [&] { operations.answer("GET", otherCustomer, Reply::empty(404)); }, withCustomer(),
         owner(), ZeltoConnectedError::status(404).description()},
        {"a customer read back under another id",
         [&] {
             // The customer was asked for as c-1, so an answer about c-2 is an invalid response
             // even with status 200.
             operations.answer("GET", otherCustomer,
                               Reply::json(200, JsonValue::Object{{"data", JsonValue::Object{{"documentId", "c-2"}, {"name", "Ana"}}}}));
         },
         withCustomer(), owner(), kInvalidResponse},
        {"an article gone from the catalog", [&] { catalog.products.pop_back(); catalog.products.erase(catalog.products.begin()); },
         record(), owner(), QStringLiteral("Falta un producto vigente o su tratamiento fiscal. Actualiza el catálogo antes de recuperar.")},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp() for the first row; the later ones need their
        // own.
        if (row++ > 0) {
            TearDown();
            SetUp();
        }
        c.prepare();
        // Read after prepare(), which may save orders itself. A document that does not exist yet
        // reads as empty both times, so its absence compares equal.
        const QByteArray before = ZeltoFiles::read(store().documentPath(), Store::kLargestDocument).value_or("");
        EXPECT_EQ(recover(c.record, c.who), c.failure);
        EXPECT_EQ(requests(kClaimPath), 0);
        EXPECT_EQ(ZeltoFiles::read(store().documentPath(), Store::kLargestDocument).value_or(""), before);
        EXPECT_FALSE(ZeltoFiles::exists(pendingPath()));
    }
}

// An active order without lines gives up its place, note included. One with a line stays, and the
// adopted order goes to the end of the held ones: 2 become 3, and 99 become 100, the most that
// fit.
TEST_F(AdoptionTest, TheOrderTakesTheActivePlaceOrTheLastHeldOne)
{
    struct Case {
        const char* name;
        int held;
        int activeLines;
        QString outcome;
        size_t heldAfter;
    } cases[] = {
        {"an active order with a note only", 0, 0, "active", 0},
        {"an active order with a line", 2, 1, "held", 3},
        {"99 held orders", 99, 1, "held", 100},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (row++ > 0) {
            TearDown();
            SetUp();
        }
        const Drafts before = saveOrders(c.held, c.activeLines);
        EXPECT_EQ(recover(record()), c.outcome);
        const Drafts after = store().load();
        EXPECT_EQ(after.held.size(), c.heldAfter);
        if (c.outcome == "held") {
            // The whole order is compared, so any change to the cashier's current work shows up.
            EXPECT_EQ(after.active, before.active);
            EXPECT_EQ(after.held.back().id, kOrder);
        } else {
            EXPECT_EQ(after.active.id, kOrder);
            EXPECT_EQ(after.active.note, "") << "the empty order is replaced whole";
        }
    }
}

// The claim is still sent and applied, but the order under the same id is neither replaced nor
// added a second time.
TEST_F(AdoptionTest, AnOrderAlreadyAmongTheWorkingOrdersIsOnlyMarked)
{
    Drafts drafts = saveOrders(0, 1);
    // The order has the adopted id but a p-9 line, so overwriting it with the record's own content
    // would show in the comparison of active orders.
    drafts.active.id = kOrder;
    drafts = store().save(drafts);
    EXPECT_EQ(recover(record()), "alreadyRecovered");
    EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"});
    const Drafts after = store().load();
    EXPECT_EQ(after.active, drafts.active);
    EXPECT_TRUE(after.held.empty());
    EXPECT_EQ(after.importedOrders, (std::map<QString, QUuid>{{"rec-1", kOrder}}));
}

TEST_F(AdoptionTest, ACustomerAndStaffAreReadOnlyWhenTheOrderNamesThem)
{
    JsonValue json = record();
    member(originalOf(json), "customer") = JsonValue::Object{{"id", "local-ana"}, {"name", "Ana López"}};
    member(member(json, "mappings"), "customers").push(mapping("local-ana", "c-1", 31));
    JsonValue line = cafeLine(1, 30'000);
    // The second line is for the service: local-corte is mapped to s-1 below, and responsibleId
    // names the person who does it.
    member(member(line, "product"), "id") = "local-corte";
    member(line, "responsibleId") = "user-1";
    member(originalOf(json), "lines").push(line);
    member(member(json, "mappings"), "products").push(mapping("local-corte", "s-1", 8));
    // Replaces the record put by SetUp(), so that the service holds the same one recover() is
    // given.
    records.put(json);
    // A cashier may not read the customer; the search by name finds it.
    operations.answer("GET", "/api/crm/customers/c-1", Reply::empty(403));
    // Both results have the searched name and the wrong one comes first, so neither name nor
    // position can decide; the mapped id c-1 does.
    operations.answer("GET", "/api/crm/customers",
                      Reply::json(200, JsonValue::Object{{"data", JsonValue::Array{
                                                               JsonValue::Object{{"documentId", "c-9"}, {"name", "Ana López"}},
                                                               JsonValue::Object{{"documentId", "c-1"}, {"name", "Ana López"}}}}}));
    EXPECT_EQ(recover(json), "active");
    const auto searches = service.requests("/api/crm/customers");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].queryValue("q"), "Ana López");
    // One line names its staff, which costs a single read of the users.
    EXPECT_EQ(requests("/api/crm/chat/users"), 1);
    const Drafts drafts = store().load();
    ASSERT_TRUE(drafts.active.customer);
    EXPECT_EQ(drafts.active.customer->id, "c-1");
    EXPECT_EQ(drafts.active.lines.at(1).serviceStaffID, "user-1");
}

TEST_F(AdoptionTest, AReplyThatIsNotThisRecordAdoptedStoresNothing)
{
    const auto answer = [this](std::function<void(JsonValue&)> change) {
        return [this, change](const FakeService::Request&) {
            // Read when the claim arrives, not when the table is built. The outer state is copied
            // from the changed data, so the two agree and the refusal comes from the change
            // itself.
            JsonValue data = listed();
            change(data);
            return Reply::json(200, JsonValue::Object{{"state", member(data, "state")}, {"data", data}});
        };
    };
    struct Case {
        const char* name;
        FakeService::Handler reply;
    } cases[] = {
        {"still recoverable", answer([](JsonValue&) {})},
        {"another origin",
         answer([](JsonValue& r) {
             member(r, "state") = "adopted";
             member(r, "origin") = "zelto-windows";
         })},
        {"not JSON", [](const FakeService::Request&) { return Reply::text(200, "adoptado"); }},
    };
    // These rows run without a new SetUp(). Each later one finds the pending order of the row
    // before and must leave it in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operations.answer("POST", kClaimPath, c.reply);
        EXPECT_EQ(recover(record()), kInvalidResponse);
        EXPECT_FALSE(markedAdopted());
        EXPECT_EQ(copiesOfTheOrder(), 0);
        // The claim's outcome is unknown: its order waits for the next recover().
        EXPECT_TRUE(ZeltoFiles::exists(pendingPath()));
    }
}

TEST_F(AdoptionTest, ASaleRecordedDuringTheClaimStopsTheStoring)
{
    // Runs once the service has applied the claim and before the adoption stores the order. The
    // sale is therefore unknown to the first check, and a second one after the claim has to find
    // it.
    records.onApplied = [this] { prepareSale(); };
    EXPECT_EQ(recover(record()), ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description());
    EXPECT_EQ(records.applied().size(), 1);
    EXPECT_FALSE(markedAdopted());
    EXPECT_TRUE(ZeltoFiles::exists(pendingPath()));
}

// Every fault of the claim, then the way out a person takes: recover() again
// with the record as the service lists it then.
TEST_F(AdoptionTest, EveryClaimFaultEndsWithOneClaimAndOneWorkingOrder)
{
    const QString unavailable = ZeltoConnectedError::unavailable().description();
    // The order is kept when the claim may have been applied: connection dropped, time-out, status
    // 500 or an unreadable reply. A 409 on a first claim and a refused connection mean that this
    // claim took no effect, so nothing is kept.
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString failure;
        // The built order is kept for the next recover().
        bool kept;
    } cases[] = {
        {"dropped before it applied", [&] { records.failNextClaim(FakeServiceWriteFault::dropBefore); }, unavailable, true},
        {"dropped after it applied", [&] { records.failNextClaim(FakeServiceWriteFault::dropAfter); }, unavailable, true},
        {"409", [&] { records.failNextClaim(FakeServiceWriteFault::conflict); }, ZeltoConnectedError::status(409).description(), false},
        {"500", [&] { records.failNextClaim(FakeServiceWriteFault::serverError); }, ZeltoConnectedError::status(500).description(), true},
        {"a malformed reply", [&] { records.failNextClaim(FakeServiceWriteFault::malformed); }, kInvalidResponse, true},
        {"no reply until the time-out", [&] { records.failNextClaim(FakeServiceWriteFault::hold); }, unavailable, true},
        {"the connection refused", [&] { service.setConnectionFault(FakeService::ConnectionFault::refused); },
         ZeltoConnectedSaleError::notSent(unavailable).description(), false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (row++ > 0) {
            TearDown();
            SetUp();
        }
        c.fault();
        EXPECT_EQ(recover(record()), c.failure);
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // Checked before the second recover(), which removes the file when it succeeds.
        EXPECT_EQ(ZeltoFiles::exists(pendingPath()), c.kept);
        EXPECT_FALSE(markedAdopted());
        EXPECT_EQ(recover(listed()), "active");
        // Counts both attempts together: a claim applied before its reply was lost must not be
        // applied again by the retry.
        EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"});
        EXPECT_EQ(copiesOfTheOrder(), 1);
        EXPECT_TRUE(markedAdopted());
        EXPECT_FALSE(ZeltoFiles::exists(pendingPath()));
    }
}

// A 409 on a first claim drops the order, but here an earlier claim ended without an answer. The
// refusal may be the effect of that claim, so the pending order has to survive it.
TEST_F(AdoptionTest, ARepeatedClaimRefusedAsAlreadyAdoptedKeepsTheOrderUntilTheRecordShowsIt)
{
    records.failNextClaim(FakeServiceWriteFault::dropAfter);
    EXPECT_NE(recover(record()), "active");
    // The browser's list still shows the record as it was before.
    EXPECT_EQ(recover(record()), ZeltoConnectedError::status(409).description());
    EXPECT_TRUE(ZeltoFiles::exists(pendingPath())) << "the first claim may have been this register's";
    // The fresh listing shows the record adopted by this register, which settles the earlier
    // claim.
    EXPECT_EQ(recover(listed()), "active");
    EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"});
    EXPECT_EQ(copiesOfTheOrder(), 1);
}

ZELTO_TEST_CHILD(holdWorkingOrdersLock)
{
    // The lock is held until this function returns, so the variable must stay in scope past the
    // wait for input.
    const auto held = ZeltoLockFile::tryAcquire(arguments.value(0));
    // endl flushes, without which the parent could wait for a line still in the buffer.
    std::cout << (held ? "held" : "busy") << std::endl;
    std::string line;
    // Blocks until the parent closes its end of the pipe; end of input is as good as a line.
    std::getline(std::cin, line);
    return held ? 0 : 1;
}

TEST_F(AdoptionTest, AnotherProcessHoldingTheLockIsAConflictBeforeOrAfterTheClaim)
{
    const Store orders = store();
    // SetUp() removed the folder. Saving once brings it back, so the child can take the lock
    // inside it.
    orders.save(orders.load());
    const auto holdLock = [&](QProcess& holder) {
        TestChild::start(holder, QStringLiteral("holdWorkingOrdersLock"), {orders.lockPath()});
        // Waiting for the child's word makes sure the lock is taken before the test goes on. The
        // lambda returns void because the fatal checks need that.
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_EQ(holder.readLine().trimmed(), "held");
    };
    {
        QProcess holder;
        holdLock(holder);
        EXPECT_EQ(recover(record()), kConflict);
        EXPECT_EQ(requests(kClaimPath), 0) << "the first load is not tried again";
        // Ends the child's wait for input; the lock is free once the process has finished.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(30000));
    }
    // Held from the claim on: the three runs of the storing all meet it.
    QProcess holder;
    // The lock is taken by the other process while the claim's reply is still to come, so the load
    // before the claim succeeds and the storing after it fails.
    records.onApplied = [&] { holdLock(holder); };
    EXPECT_EQ(recover(record()), kConflict);
    EXPECT_EQ(records.applied().size(), 1);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_FALSE(markedAdopted());
    EXPECT_TRUE(ZeltoFiles::exists(pendingPath()));
    // Makes the count below cover the second recover() alone.
    service.clearLog();
    EXPECT_EQ(recover(listed()), "active");
    EXPECT_EQ(requests(kClaimPath), 0) << "the record is already this register's";
    EXPECT_EQ(copiesOfTheOrder(), 1);
    EXPECT_FALSE(ZeltoFiles::exists(pendingPath()));
}

TEST_F(AdoptionTest, TheFilesAreMadePrivateAndTheLockStays)
{
    // A 500 leaves the pending file behind, so the folder, the lock and the pending order can all
    // be examined.
    records.failNextClaim(FakeServiceWriteFault::serverError);
    EXPECT_EQ(recover(record()), ZeltoConnectedError::status(500).description());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storeFolder()).constData(), &info), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, so the match is exact:
    // the owner has full access and nobody else has any.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(store().lockPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(pendingPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // What was kept is what the service is asked for and what is stored.
    const auto kept = store().locked([&] { return ZeltoImportedDraftPending(store()).find("rec-1"); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->record, ZeltoImportedDraftRecord::fromJson(record()));
    EXPECT_EQ(recover(record()), "active");
    // The kept order is stored as it was and not built again from the record.
    EXPECT_EQ(store().load().active, kept->order);
    EXPECT_TRUE(ZeltoFiles::exists(store().lockPath()));
}

// The other process: restores the session saved in arguments[0] against the
// service at arguments[1] (trusting the certificate arguments[2]) and
// adopts the record arguments[3] into the working orders of that folder.
ZELTO_TEST_CHILD(adoptImportedRecord)
{
    FakeClock clock;
    ChildAccount child(arguments);
    ZeltoConnectedAccount& account = *child.account;
    // Status 2 tells a session that could not be restored from an adoption that failed, which ends
    // in 1.
    if (!account.scope())
        return 2;
    ZeltoConnectedAccountTransport transport(account);
    // The register and branch, the journal's name and the Ordenes folder have to match those of
    // AdoptionTest, or the parent would look for the pending order in the wrong place.
    Adoption adopting({{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"}, transport,
                      ZeltoConnectedCatalogClient::over(account), Journal(arguments.at(0) + "/ventas.sqlite3"),
                      arguments.at(0) + "/Ordenes", clock);
    const QString failure = describe([&] {
        ConnectedTest::await(adopting.recover(ZeltoImportedDraftRecord::fromJson(parseJson(arguments.at(3).toUtf8()))));
    });
    return failure.isEmpty() ? 0 : 1;
}

TEST_F(AdoptionTest, AnAdoptionKilledAroundItsClaimIsRecoveredOnce)
{
    struct Case {
        const char* name;
        std::function<void()> hold;
        // The record the next recover() is given: as the browser listed it
        // before, or as the service lists it now.
        bool relisted;
    } cases[] = {
        {"killed with the claim sent, not applied", [&] { records.holdNextClaimUnapplied(); }, false},
        {"killed with the claim applied, its reply unread", [&] { records.failNextClaim(FakeServiceWriteFault::hold); }, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (row++ > 0) {
            TearDown();
            SetUp();
        }
        c.hold();
        const int held = service.heldCount();
        // Saved because the child's sign-in changes the token the service accepts.
        const QString token = fake.accessToken;
        QProcess other;
        TestChild::start(other, QStringLiteral("adoptImportedRecord"),
                         {folder.path(), service.origin().toString(),
                          QString::fromLatin1(service.certificate().certificate.toPem()),
                          QString::fromUtf8(writeJsonBytes(record()))});
        // A child that ends early also ends the wait, and the next check then prints its error
        // output.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held || other.state() == QProcess::NotRunning; }, 60000));
        ASSERT_GT(service.heldCount(), held) << other.readAllStandardError().toStdString();
        // Killing gives the child no chance to tidy up, so what is on disk now was written before
        // the claim got its answer.
        other.kill();
        ASSERT_TRUE(other.waitForFinished(30000));
        // The other process signed in anew; this one's sign-in stays good.
        fake.accessToken = token;
        EXPECT_TRUE(ZeltoFiles::exists(pendingPath())) << "the order was kept before the claim left";
        EXPECT_FALSE(markedAdopted());
        // In the first row the claim was not applied, so the old record is still true and a new
        // claim goes out. In the second it was applied, and the fresh listing shows it as adopted.
        EXPECT_EQ(recover(c.relisted ? listed() : record()), "active");
        EXPECT_EQ(records.applied(), QStringList{"rec-1 reg-1"});
        EXPECT_EQ(copiesOfTheOrder(), 1);
        EXPECT_FALSE(ZeltoFiles::exists(pendingPath()));
    }
}

}  // namespace
