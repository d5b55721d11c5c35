/*
 * Runs the preparation store against real files in a temporary folder, next to the working orders
 * and the sale journal it consults. An order is first given a price, either by recording a service
 * quote or by saving downloaded rules; `prepare` then keeps the order with that estimate, and
 * `recover` later makes it a working order again unless its sale was charged. The store, orders
 * and journal are opened anew for each call, so the state they share is what is on disk, plus the
 * fake clock. Refusals are compared by message, and often the file's bytes as well, to show that a
 * refused call wrote nothing.
 */
#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/FakeClock.h"
#include "support/TestChild.h"

// The preparation file of one owner on real files, with the working orders
// and the sale journal beside it.

namespace {

using namespace OfflineSamples;
using Store = ZeltoOfflinePreparationStore;
using Journal = ZeltoConnectedSaleJournal;

// Given by reading and writing calls alike when the stored file fails its checks.
const QString kUnverifiable = QStringLiteral("Zelto no pudo verificar las preparaciones. Conservó el archivo original.");
// Only `prepare` says this: for the same orders `record` does nothing and `estimate` returns
// nothing.
const QString kUnusable = QStringLiteral("Selecciona una orden de mostrador con artículos.");
// The order itself is fine, but neither a current quote nor current rules give it a price.
const QString kNoEstimate =
    QStringLiteral("Abre Vender y vuelve a consultar el total en Quembino antes de guardar la preparación.");
// For an order with a manual price whose pricing no quote has confirmed.
const QString kVerify = QStringLiteral("Verifica los descuentos o precios de esta orden en Quembino antes de prepararla.");

// What `body` threw, as a screen shows it; "" when it returned.
QString refusal(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
    return {};
}

// A quote the store accepts: the total is the sum of its parts, a hash is present and there is one
// line per line of the order. Tests break one of these at a time.
ZeltoConnectedSaleQuote quoteOf(const Draft& order, int64_t subtotal, int64_t tax)
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = subtotal;
    quote.taxCents = tax;
    quote.totalCents = subtotal + tax;
    quote.quoteHash = QString(64, 'a');
    for (const Draft::Line& line : order.lines)
        quote.lines.push_back({*line.product.numericID, 0, 0, 0, std::nullopt});
    return quote;
}

// Unlike a bare `item`, this passes the manual price on, so the items cost what the order says.
std::vector<ZeltoConnectedSaleItem> itemsOf(const Draft& order)
{
    std::vector<ZeltoConnectedSaleItem> items;
    for (const Draft::Line& line : order.lines)
        items.push_back(item(line, line.unitPriceOverride));
    return items;
}

class OfflinePreparationStoreTest : public testing::Test {
protected:
    // Declared before `root`, whose initial value is read from it.
    QTemporaryDir folder;
    // Where this test's files live; a table moves it for each row.
    QString root = folder.path();
    FakeClock clock;

    QString directory() const { return root + "/Preparaciones"; }
    // A new store for each call, so nothing a test sees can come from an earlier object's memory.
    Store store() const { return Store(directory(), owner()); }
    ZeltoConnectedOrderDraftStore orders() const { return ZeltoConnectedOrderDraftStore(root + "/Ordenes", owner(), clock); }
    Journal journal() const
    {
        // A row may have moved `root` to a folder that does not exist yet, and the database file
        // needs one.
        QDir().mkpath(root);
        return Journal(root + "/ventas.sqlite3", &clock);
    }
    QByteArray bytes() const
    {
        // A file that is missing gives empty bytes, so comparing before and after also covers a
        // file that should not appear.
        QFile file(store().dataPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray workingBytes() const
    {
        QFile file(orders().documentPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // An order of one 11,600-cent article quoted by the service now.
    Draft quoted(int64_t price = 11'600)
    {
        // The division rounds down and the tax takes the remainder, so both always add up to the
        // price: 11,600 gives 10,000 + 1,600, and 11,602 gives 10,001 + 1,601.
        Draft made = order(clock, {line({1, price})});
        store().record(made, quoteOf(made, price * 100 / 116, price - price * 100 / 116), itemsOf(made), clock.now());
        return made;
    }
    // The order's sale charged and acknowledged in the journal.
    void charge(const QUuid& draft)
    {
        // The amounts are fixed at 1,160 cents whatever the order contains; the draft's id is what
        // ties this sale to it, and what `recover` has to go by.
        Journal::Preparation prepared{draft, owner(), "shift-1", 1160, 1160, "{\"quote\":1}", std::nullopt, false,
                                      std::nullopt, nullptr, std::nullopt};
        prepared.paymentPlan = Journal::PaymentPlan{"cash", 1160, 0, std::nullopt};
        prepared.makeBody = [](const QString& key) {
            ZeltoConnectedSaleCreateRequest request;
            request.lines = {{1, "SKU-1", "Artículo 1", 1000, 1, "iva16", {}, {}}};
            request.payments = {{"cash", SaleWireMoney::amount(1160), {}, {}, {}}};
            request.expectedTotalCents = 1160;
            request.expectedQuoteHash = QString(64, 'c');
            request.idempotencyKey = key;
            return ZeltoConnectedSaleWire::encode(request);
        };
        const Journal sales = journal();
        // The sale goes through the journal's stages in order: prepared, claimed, linked to the
        // service's order, completed and acknowledged. `link` and `complete` name the same order,
        // "ord-1", under the same claim.
        auto claim = sales.claim(sales.prepare(prepared), false);
        sales.link(claim, "ord-1");
        sales.acknowledge(sales.complete(claim, {"ord-1", "A-1", 1160, 1160, 0, "{\"data\":{}}"}));
    }
    // Puts `active` on the register with `held` behind it.
    void working(const Draft& active, const std::vector<Draft>& held = {})
    {
        // Loading first keeps the rest of the document, above all the links from preparations to
        // recovered orders. Saving a fresh document would drop them, and the test of a discarded
        // recovered order would then meet a preparation never recovered.
        ZeltoConnectedOrderDrafts drafts = orders().load();
        drafts.active = active;
        drafts.held = {};
        for (const Draft& one : held)
            drafts.held.push_back(one);
        orders().save(drafts);
    }
};

// Five texts of the destination and the device's id make up the name. The last change only swaps
// two of them, so the name must depend on which text stands where and not just on the set of
// texts.
TEST_F(OfflinePreparationStoreTest, AnOwnerHasOneFileNameOfItsSixTexts)
{
    const QString name = store().fileName();
    EXPECT_EQ(name.size(), 64);
    EXPECT_EQ(Store(directory(), owner()).fileName(), name);
    const std::function<void(ZeltoConnectedOwner&)> changes[] = {
        [](auto& o) { o.destination.userId = "user-2"; },      [](auto& o) { o.destination.tenantId = "tenant-2"; },
        [](auto& o) { o.destination.tenantDocumentId = "x"; }, [](auto& o) { o.destination.branchId = "branch-2"; },
        [](auto& o) { o.destination.registerId = "reg-2"; },   [](auto& o) { o.deviceID = "device-2"; },
        [](auto& o) { std::swap(o.destination.userId, o.destination.tenantDocumentId); },
    };
    for (const auto& change : changes) {
        ZeltoConnectedOwner other = owner();
        change(other);
        EXPECT_NE(Store(directory(), other).fileName(), name);
    }
    // An owner with a blank text is refused by the constructor, before any path is formed.
    ZeltoConnectedOwner invalid = owner();
    invalid.deviceID.clear();
    EXPECT_EQ(refusal([&] { Store(directory(), invalid); }), "Quembino no confirmó la empresa y la sucursal seleccionadas.");
}

// Reading leaves no data file behind. Removing an id that was never there is no error, but it does
// write the empty document.
TEST_F(OfflinePreparationStoreTest, WithoutAFileNothingIsKeptUntilSomethingIsWritten)
{
    const Draft sample = order(clock, {line({})});
    EXPECT_TRUE(store().all().empty());
    EXPECT_FALSE(store().savedRules());
    EXPECT_FALSE(store().estimate(sample, clock.now()));
    EXPECT_FALSE(QFile::exists(store().dataPath()));
    store().remove(QUuid::createUuid());
    EXPECT_EQ(bytes(), R"({"preparations":[]})");
}

TEST_F(OfflinePreparationStoreTest, OrdersThatCannotBePreparedAreNeitherRecordedNorEstimated)
{
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
    };
    const Case cases[] = {
        {"201 lines", [](Draft& d) { d.lines.resize(201, d.lines[0]); }},
        {"an order for a quote", [](Draft& d) { d.quoteOnly = true; }},
        {"a quantity of 0", [](Draft& d) { d.lines[0].quantity = 0; }},
        {"a quantity of 10,000", [](Draft& d) { d.lines[0].quantity = 10'000; }},
        {"a quick product", [](Draft& d) { d.lines[0].quickID = 3; }},
        {"an article of another branch", [](Draft& d) { d.lines[0] = line({1, 100, "iva16", 5, false, false, "branch-2"}); }},
        {"no lines", [](Draft& d) { d.lines.clear(); }},
    };
    // With current rules saved, a missing estimate can only come from the order's shape, not from
    // a lack of prices.
    store().saveRules(snapshot(clock.now()));
    const QByteArray before = bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft changed = order(clock, {line({})});
        c.change(changed);
        // `record` ignores such an order silently, so only the unchanged bytes show that it kept
        // nothing.
        store().record(changed, quoteOf(changed, 100, 16), itemsOf(changed), clock.now());
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(store().estimate(changed, clock.now()));
        EXPECT_EQ(refusal([&] { store().prepare(changed, clock.now()); }), kUnusable);
    }
}

TEST_F(OfflinePreparationStoreTest, AServiceQuoteStandsForItsOrderForFifteenMinutes)
{
    const Draft made = order(clock, {line({})});
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedSaleQuote&)> change;
    };
    // Quotes that are passed over without an error. The tip is added to the total as well, so the
    // sums still agree and the tip alone is the reason.
    const Case ignored[] = {
        {"a tip", [](auto& q) { q.tipCents = 100, q.totalCents += 100; }},
        {"no hash", [](auto& q) { q.quoteHash.reset(); }},
        {"other lines", [](auto& q) { q.lines.pop_back(); }},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedSaleQuote quote = quoteOf(made, 8'621, 1'379);
        c.change(quote);
        store().record(made, quote, itemsOf(made), clock.now());
        EXPECT_FALSE(QFile::exists(store().dataPath()));
    }
    const QDateTime at = clock.now();
    store().record(made, quoteOf(made, 8'621, 1'379), itemsOf(made), at);
    // Like downloaded rules, a quote counts from its own moment until 900 seconds later, that
    // moment included and the last excluded. No rules are saved yet, so once it is out of range
    // there is no estimate at all.
    const auto kept = store().estimate(made, at.addSecs(899));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->totalCents, 10'000);
    EXPECT_FALSE(kept->usesDownloadedRules);
    EXPECT_FALSE(store().estimate(made, at.addSecs(900)));
    EXPECT_FALSE(store().estimate(made, at.addMSecs(-1)));

    // Any change of the order, its time included, leaves the quote behind;
    // current rules take its place.
    Draft touched = made;
    // One millisecond on the order's time is enough for the quote no longer to belong to it.
    touched.updatedAt.secondsSinceReference += 0.001;
    EXPECT_FALSE(store().estimate(touched, at));
    // Downloaded 60 seconds before `at`, so these rules end at `at` + 840 seconds, the first
    // moment refused below.
    store().saveRules(snapshot(at.addSecs(-60)));
    const auto estimated = store().estimate(touched, at);
    ASSERT_TRUE(estimated);
    EXPECT_EQ(estimated->usesDownloadedRules, true);
    // The estimate carries the download's time, not the time of asking, so its age is that of the
    // rules behind it.
    EXPECT_EQ(estimated->recordedAt, ZeltoDate::fromDateTime(at.addSecs(-60)));
    EXPECT_EQ(estimated->taxCents, 1'379);
    EXPECT_FALSE(store().estimate(touched, at.addSecs(840)));
    EXPECT_EQ(refusal([&] { store().prepare(touched, at.addSecs(840)); }), kNoEstimate);
}

// Rules alone do not price an order with a manual price: a service quote that they reproduce to
// the cent must have come first. That confirmation outlives the quote, but only as long as the
// configuration keeps the same content. The clock moves in steps that let the quote expire while
// the newest rules are still current.
TEST_F(OfflinePreparationStoreTest, AManualPriceNeedsAQuoteTheRulesReproduced)
{
    using std::chrono::minutes;
    using std::chrono::seconds;
    store().saveRules(snapshot(clock.now()));
    Draft manual = order(clock, {line({1, 11'600})});
    // The article costs 11,600, but the order charges 5,800, which the rules split into 5,000 +
    // 800. The quote of 5,000 + 700 recorded next disagrees with that.
    manual.lines[0].unitPriceOverride = 5'800;
    EXPECT_EQ(refusal([&] { store().estimate(manual, clock.now()); }), kVerify);

    // A quote the rules do not reproduce verifies nothing.
    store().record(manual, quoteOf(manual, 5'000, 700), itemsOf(manual), clock.now());
    clock.advance(minutes(10));
    Snapshot reordered = snapshot(clock.now());
    // A second rate of 0 % that no rule uses changes no price, but gives the list an order that
    // can be reversed.
    reordered.rates.push_back(rate("rate-0", "0"));
    std::reverse(reordered.rates.begin(), reordered.rates.end());
    std::swap(reordered.categories[0], reordered.categories[1]);
    store().saveRules(reordered);
    // The quote is now 901 seconds old and expired, while the rules are 301 seconds old and
    // current. The refusal therefore shows that the disagreeing quote confirmed nothing.
    clock.advance(minutes(5) + seconds(1));
    EXPECT_EQ(refusal([&] { store().estimate(manual, clock.now()); }), kVerify);

    // This quote equals what the current rules give, 5,000 + 800, and so confirms the pricing.
    store().record(manual, quoteOf(manual, 5'000, 800), itemsOf(manual), clock.now());
    // The same configuration downloaded again, in another order, keeps the
    // pricing verified once the quote itself has expired.
    clock.advance(minutes(5));
    // The same content as `reordered` with the rates and categories in another order and a later
    // download time.
    Snapshot same = snapshot(clock.now());
    same.rates.push_back(rate("rate-0", "0"));
    store().saveRules(same);
    // Again the quote is 901 seconds old and the new rules 601, so the estimate can only come from
    // the rules and the kept confirmation.
    clock.advance(minutes(10) + seconds(1));
    const auto estimated = store().estimate(manual, clock.now());
    ASSERT_TRUE(estimated);
    EXPECT_EQ(estimated->usesDownloadedRules, true);
    EXPECT_EQ(estimated->recordedAt, same.downloadedAt);
    EXPECT_EQ(estimated->totalCents, 5'800);
    EXPECT_EQ(estimated->taxCents, 800);

    Snapshot changed = snapshot(clock.now());
    // Only the unused rate differs, so this order's price would not change. The confirmation is
    // lost all the same, as it belongs to the configuration as a whole.
    changed.rates.push_back(rate("rate-0", "0.01"));
    store().saveRules(changed);
    EXPECT_EQ(refusal([&] { store().estimate(manual, clock.now()); }), kVerify);
    EXPECT_EQ(refusal([&] { store().prepare(manual, clock.now()); }), kVerify);
}

TEST_F(OfflinePreparationStoreTest, OnlyANewerOrEqualDownloadReplacesTheRules)
{
    const Snapshot now = snapshot(clock.now());
    store().saveRules(now);
    Snapshot older = snapshot(clock.now().addSecs(-1));
    // Another zone makes the older rules easy to tell apart; it is changed in the rule too, so
    // that the two still agree. Saving them is no error, they are just not kept.
    older.zone = older.rules[0].zone = "MX-OLD";
    store().saveRules(older);
    EXPECT_EQ(store().savedRules(), now);
    // An equal download time is enough to replace the rules; the changed rate shows which of the
    // two was kept.
    Snapshot same = snapshot(clock.now());
    same.rates[0].percentage = *ZeltoDecimal::parse("0.08");
    store().saveRules(same);
    EXPECT_EQ(store().savedRules(), same);
    // Its download time would let it in, so only the missing categories stand in the way. The
    // rules saved before survive the refusal.
    Snapshot unsound = same;
    unsound.categories.clear();
    EXPECT_EQ(refusal([&] { store().saveRules(unsound); }), "Quembino devolvió una respuesta que Zelto no pudo verificar.");
    EXPECT_EQ(store().savedRules(), same);
}

TEST_F(OfflinePreparationStoreTest, OnePreparationPerOrderAndFiftyAtMost)
{
    const Draft first = quoted();
    const Store::Preparation made = store().prepare(first, clock.now());
    const QByteArray written = bytes();
    // Preparing the same order at the same estimate gives back the stored preparation and leaves
    // the file's bytes alone.
    EXPECT_EQ(store().prepare(first, clock.now()), made);
    EXPECT_EQ(bytes(), written);

    clock.advance(std::chrono::seconds(30));
    // A later quote, one cent higher in tax, makes the new estimate recognisable. Preparing again
    // then updates the entry in place: its id and first saved time stay, so links to it still
    // hold.
    store().record(first, quoteOf(first, 10'000, 1'601), itemsOf(first), clock.now());
    const Store::Preparation updated = store().prepare(first, clock.now());
    EXPECT_EQ(updated.id, made.id);
    EXPECT_EQ(updated.savedAt, made.savedAt);
    EXPECT_EQ(updated.estimate.taxCents, 1'601);
    ASSERT_EQ(store().all().size(), 1u);

    // 49 more orders fill the file to its limit of 50. The first one is still last in the list, so
    // updating it did not make it count as new.
    for (int i = 2; i <= 50; ++i)
        store().prepare(quoted(11'600 + i), clock.now());
    EXPECT_EQ(store().all().size(), 50u);
    EXPECT_EQ(store().all().back().id, made.id) << "newest first";
    const Draft extra = quoted(99'999);
    EXPECT_EQ(refusal([&] { store().prepare(extra, clock.now()); }),
              "Elimina una de las preparaciones guardadas antes de crear otra.");
    // Removing one entry makes room, and the order refused a moment ago is accepted.
    store().remove(made.id);
    store().prepare(extra, clock.now());
    EXPECT_EQ(store().all().front().order, extra);
}

// Each row writes a damaged file and then reads, removes and prepares. All three must refuse, the
// two writers included, because writing a new file over one that cannot be read would destroy the
// preparations in it.
TEST_F(OfflinePreparationStoreTest, AFileThatFailsVerificationIsLeftByteForByte)
{
    const Draft first = quoted();
    store().prepare(first, clock.now());
    // Most rows start from a file the store wrote itself, so what they show is the damage and not
    // a mistake in a file made by hand.
    const JsonValue good = parseJson(bytes());
    const auto preparation = good.find("preparations")->array().front();
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
    };
    const auto withPreparations = [&](JsonValue::Array list) {
        JsonValue changed = good;
        changed.set("preparations", std::move(list));
        return writeJsonBytes(changed);
    };
    const Case cases[] = {
        {"51 preparations",
         [&] {
             JsonValue::Array list;
             for (int i = 0; i < 51; ++i) {
                 JsonValue one = preparation;
                 // New ids for each copy, since repeated ids are refused on their own in the next
                 // row.
                 one.set("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                 list.push_back(one);
             }
             return withPreparations(list);
         }},
        {"one id twice", [&] { return withPreparations({preparation, preparation}); }},
        {"an order edited in the file",
         [&] {
             JsonValue one = preparation;
             JsonValue order = *one.find("order");
             // The note is changed inside the stored order while the rest of the entry stays, so
             // the edit has to be noticed from the entry itself.
             order.set("note", "cambiada");
             one.set("order", order);
             return withPreparations({one});
         }},
        {"one byte over the size", [&] { return QByteArray(Store::kLargestFile + 1, ' '); }},
        {"not JSON", [] { return QByteArray("{"); }},
        {"no preparations", [] { return QByteArray("{}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once and kept, as the same bytes are written here and compared at the end.
        const QByteArray refused = c.make();
        ZeltoFiles::replaceAtomically(store().dataPath(), refused);
        EXPECT_EQ(refusal([&] { store().all(); }), kUnverifiable);
        EXPECT_EQ(refusal([&] { store().remove(QUuid::createUuid()); }), kUnverifiable);
        EXPECT_EQ(refusal([&] { store().prepare(first, clock.now()); }), kUnverifiable);
        EXPECT_TRUE(bytes() == refused);
    }
}

ZELTO_TEST_CHILD(holdPreparationLock)
{
    // The lock lives as long as this local, so it stays held while the process waits. The
    // dereference expects the lock to be free.
    const ZeltoLockFile held = *ZeltoLockFile::tryAcquire(arguments.at(0));
    TestChild::sayThenWait("held");
    return 0;
}

TEST_F(OfflinePreparationStoreTest, AnotherHolderOfTheLockIsNeverWaitedFor)
{
    // The store has not been used yet, so the folder for the lock file is made here before the
    // other process opens it.
    ZeltoFiles::ensureFolder(directory());
    QProcess holder;
    TestChild::start(holder, "holdPreparationLock", {store().lockPath()});
    // The child speaks only once it has the lock; going on earlier would let the store take it
    // first.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    const QString busy = QStringLiteral("Hay otra consulta de preparaciones en curso. Vuelve a intentar.");
    const Draft sample = order(clock, {line({})});
    // Reading, estimating and recovering all give up at once with the same message instead of
    // blocking the register's screen.
    EXPECT_EQ(refusal([&] { store().all(); }), busy);
    EXPECT_EQ(refusal([&] { store().estimate(sample, clock.now()); }), busy);
    EXPECT_EQ(refusal([&] { store().recover(QUuid::createUuid(), orders(), journal(), clock); }), busy);
    // Killing the holder releases the lock without any clean-up on its side, and the store works
    // again.
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(store().all().empty());
}

// Follows one preparation through repeated recoveries: each gives the same working order, whether
// it is active or held, until its sale is charged. The link kept in the working orders' document
// is what makes a second recovery find the first one's order instead of adding another.
TEST_F(OfflinePreparationStoreTest, RecoveryBringsAPreparationBackUnderOneWorkingOrder)
{
    const Draft prepared = quoted();
    const Store::Preparation saved = store().prepare(prepared, clock.now());
    // Links are stored under the preparation's id in upper case without braces, so a lookup has to
    // spell it the same way.
    const QString key = saved.id.toString(QUuid::WithoutBraces).toUpper();

    // The prepared order still active: it stays, linked.
    working(prepared);
    EXPECT_EQ(store().recover(saved.id, orders(), journal(), clock), prepared.id);
    ZeltoConnectedOrderDrafts drafts = orders().load();
    EXPECT_EQ(drafts.active.id, prepared.id);
    EXPECT_TRUE(drafts.held.empty());
    EXPECT_EQ(drafts.offlineRecoveries->at(key), prepared.id);
    // Again: the same order, nothing written.
    const int64_t revision = drafts.revision;
    EXPECT_EQ(store().recover(saved.id, orders(), journal(), clock), prepared.id);
    // An unchanged revision shows that the document was not saved again.
    EXPECT_EQ(orders().load().revision, revision);

    // Another order taken up meanwhile is held; the linked one comes back.
    const Draft other = order(clock, {line({2, 500})});
    drafts = orders().load();
    // The active order is put among the held ones before it is replaced; otherwise it would be
    // lost and the link would point to no order.
    drafts.held.insert(drafts.held.begin(), drafts.active);
    drafts.active = other;
    orders().save(drafts);
    EXPECT_EQ(store().recover(saved.id, orders(), journal(), clock), prepared.id);
    drafts = orders().load();
    EXPECT_EQ(drafts.active.id, prepared.id);
    // The two orders have changed places, and neither was dropped or doubled.
    ASSERT_EQ(drafts.held.size(), 1u);
    EXPECT_EQ(drafts.held[0].id, other.id);

    // Charged: never again.
    charge(prepared.id);
    EXPECT_EQ(refusal([&] { store().recover(saved.id, orders(), journal(), clock); }),
              "Quembino ya registró la venta de esa orden. Consulta el comprobante en Ventas.");
}

TEST_F(OfflinePreparationStoreTest, RecoveryRefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(const Store::Preparation&)> arrange;
        QString expected;
    };
    // With 100 orders held, the active one has no place to go, so it cannot make way for the
    // preparation. In the discarded row the link remains but its order is gone, and recovering
    // again would bring back an order the cashier had closed. The charged row has no link at all:
    // the order's own id in the journal is enough.
    const Case cases[] = {
        {"a preparation no longer here", [&](const auto& saved) { store().remove(saved.id); },
         "La preparación ya no está en este equipo."},
        {"100 held orders behind another active one",
         [&](const auto&) {
             std::vector<Draft> held;
             for (int i = 0; i < 100; ++i)
                 held.push_back(order(clock, {line({3, 100})}));
             working(order(clock, {line({2, 500})}), held);
         },
         "Recupera una orden en espera antes de continuar."},
        {"the recovered order discarded",
         [&](const auto& saved) {
             working(saved.order);
             store().recover(saved.id, orders(), journal(), clock);
             working(order(clock, {}));
         },
         "Esa preparación ya se recuperó y la orden de trabajo está cerrada."},
        {"its sale charged", [&](const auto& saved) { charge(saved.order.id); },
         "Quembino ya registró la venta de esa orden. Consulta el comprobante en Ventas."},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so charges, links and held orders of one row do not
        // reach the next.
        root = folder.path() + QStringLiteral("/row-%1").arg(++row);
        const Store::Preparation saved = store().prepare(quoted(), clock.now());
        c.arrange(saved);
        // Taken after `arrange`, which writes to these files itself; only what the refused
        // recovery changes should count.
        const QByteArray before = workingBytes();
        const QByteArray file = bytes();
        EXPECT_EQ(refusal([&] { store().recover(saved.id, orders(), journal(), clock); }), c.expected);
        EXPECT_EQ(workingBytes(), before);
        EXPECT_EQ(bytes(), file);
    }
}

// The register already has an order with the prepared order's id but other content. Overwriting it
// would lose the cashier's changes, so it is held untouched and the preparation returns as a copy.
TEST_F(OfflinePreparationStoreTest, AnIdTakenByAnotherOrderComesBackAsACopyWithANewId)
{
    const Draft prepared = quoted();
    const Store::Preparation saved = store().prepare(prepared, clock.now());
    Draft reused = prepared;
    reused.note = "otra";
    working(reused);
    const QUuid id = store().recover(saved.id, orders(), journal(), clock);
    EXPECT_NE(id, prepared.id);
    const ZeltoConnectedOrderDrafts drafts = orders().load();
    EXPECT_EQ(drafts.active.id, id);
    EXPECT_EQ(drafts.active.lines, prepared.lines);
    ASSERT_EQ(drafts.held.size(), 1u);
    EXPECT_EQ(drafts.held[0], reused);
    // The link names the copy's new id, not the prepared order's, so later recoveries and the
    // journal check follow the order that can really be charged.
    EXPECT_EQ(drafts.offlineRecoveries->at(saved.id.toString(QUuid::WithoutBraces).toUpper()), id);
    // Its sale charged under the new id closes the preparation too.
    charge(id);
    EXPECT_EQ(refusal([&] { store().recover(saved.id, orders(), journal(), clock); }),
              "Quembino ya registró la venta de esa orden. Consulta el comprobante en Ventas.");
}

}  // namespace
