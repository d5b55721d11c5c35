/*
 * Runs the draft store against real files in a temporary folder and checks what ends up on disk. A
 * save goes through only if the caller's revision equals the one in the file, and the copy it
 * returns carries the next revision, so later saves must start from that copy or from a new load.
 * Several stores made for the same folder and owner share one document and one lock file, which is
 * how the tests play other windows, a restart and another process. Files that can't be read as a
 * valid document must fail as corrupt and keep their bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/FakeClock.h"
#include "support/TestChild.h"

namespace {

using Store = ZeltoConnectedOrderDraftStore;
using Failure = Store::Failure;
using Drafts = ZeltoConnectedOrderDrafts;
using Draft = ZeltoConnectedOrderDraft;
using Held = ZeltoConnectedHeldCounterOrder;

// The slash in the tenant document id is there for the name test, where it must be hashed in its
// escaped form.
ZeltoConnectedOwner owner()
{
    return {{"17", "tenant-1", "tenant-doc/1", "branch-1", "register-1"}, "9b2f6c1e-0000-4000-8000-000000000001"};
}

// Built through the JSON reader, so the product is what a catalog answer would give. The price is
// passed as number text to keep its trailing zero, which a later test looks for in the file. A
// null branch leaves the key out altogether.
ZeltoConnectedProduct product(const QString& documentID, bool global = false, const char* branch = "branch-1")
{
    JsonValue json(JsonValue::Object{{"documentId", documentID},
                                     {"name", "Café americano"},
                                     {"sku", "CAF-1"},
                                     {"price", JsonValue::number("35.50")},
                                     {"stock", -2},
                                     {"trackStock", true},
                                     {"kind", "product"},
                                     {"isGlobal", global}});
    if (branch)
        json.append("branchDocumentId", branch);
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
}

Draft::Line line(const QString& documentID, int64_t quantity = 1)
{
    Draft::Line value;
    value.product = product(documentID);
    value.quantity = quantity;
    return value;
}

// Carries one line because a held order without lines is refused on save.
Draft heldOrder(const ZeltoClock& clock, const QString& documentID = "p-1")
{
    Draft draft = Draft::make(clock);
    draft.lines.push_back(line(documentID));
    return draft;
}

// T has to be named by the caller, since it can't be deduced from a lambda passed as
// std::function. Only Failure is caught here; an exception of another type leaves the helper and
// fails the test.
template <typename T>
void expectFailure(const std::function<T()>& call, Failure::Case expected)
{
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), expected) << failure.description().toStdString();
    }
}

class ZeltoConnectedOrderDraftStoreTest : public testing::Test {
protected:
    QTemporaryDir folder;
    FakeClock clock;
    // A subfolder that does not exist at the start, so the tests can tell when the store creates
    // it.
    QString directory() const { return folder.path() + QStringLiteral("/Ordenes"); }
    // Each call makes a separate store on the same path, with nothing shared but the files and the
    // clock.
    Store store() const { return Store(directory(), owner(), clock); }
};

TEST_F(ZeltoConnectedOrderDraftStoreTest, NameHashesTheSixTextsInOrder)
{
    const Store made = store();
    // The name is the SHA-256 of a compact JSON array in the order tenant document, tenant,
    // branch, register, user, device, with slashes escaped. Changing the order or the escaping
    // would give existing drafts another file name, and they would no longer be found.
    const std::string expected = ZeltoCrypto::sha256Hex(
        std::string(R"(["tenant-doc\/1","tenant-1","branch-1","register-1","17","9b2f6c1e-0000-4000-8000-000000000001"])"));
    EXPECT_EQ(made.name().toStdString(), expected);
    EXPECT_EQ(made.scope().branchID, "branch-1");
    EXPECT_EQ(made.scope().registerID, "register-1");
    // Constructing a store, and asking for its name and scope, leaves the disk untouched.
    EXPECT_FALSE(QFileInfo::exists(directory()));

    // Any one field, the device included, gives another file.
    for (int field = 0; field < 6; ++field) {
        SCOPED_TRACE(field);
        ZeltoConnectedOwner other = owner();
        QString* texts[] = {&other.destination.userId,     &other.destination.tenantId,   &other.destination.tenantDocumentId,
                            &other.destination.branchId,   &other.destination.registerId, &other.deviceID};
        // The owner is made afresh in each round, so exactly one of the six texts differs from the
        // original.
        texts[field]->append(u'x');
        EXPECT_NE(Store(directory(), other, clock).name(), made.name());
    }
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, RefusesAnInvalidOwner)
{
    struct Case {
        const char* name;
        QString deviceID;
        bool accepted;
    };
    // The device id may take up to 200 bytes, and must not be empty, start with a space or contain
    // control characters.
    const Case cases[] = {
        {"200 bytes", QString(200, u'd'), true},
        {"201 bytes", QString(201, u'd'), false},
        {"empty", QString(), false},
        {"leading space", QStringLiteral(" device"), false},
        {"tab", QStringLiteral("dev\tice"), false},
        {"control character", QStringLiteral("dev") + QChar(0x07) + QStringLiteral("ice"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedOwner other = owner();
        other.deviceID = c.deviceID;
        if (c.accepted)
            EXPECT_NO_THROW(Store(directory(), other, clock));
        else
            expectFailure<Store>([&] { return Store(directory(), other, clock); }, Failure::Case::unavailable);
    }
    // The destination's texts are checked too: a space inside the branch id is enough to refuse
    // the owner.
    ZeltoConnectedOwner blank = owner();
    blank.destination.branchId = "branch 1";
    expectFailure<Store>([&] { return Store(directory(), blank, clock); }, Failure::Case::unavailable);
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, LoadsSavesAndFindsTheOrdersAgain)
{
    const Store first = store();
    const Drafts empty = first.load();
    EXPECT_EQ(empty.revision, 0);
    EXPECT_TRUE(empty.active.lines.empty());
    // While no document exists, each load makes up a new active order with its own id. Nothing
    // ties two such loads together until one of them is saved.
    EXPECT_NE(first.load().active.id, empty.active.id);
    EXPECT_FALSE(QFileInfo::exists(first.documentPath()));
    // Even a load takes the lock, so the lock file appears before there is any document.
    EXPECT_TRUE(QFileInfo::exists(first.lockPath()));
    EXPECT_EQ(QFileInfo(directory()).permissions() & QFileDevice::ReadOther, 0);

    Drafts drafts = empty;
    Draft::Line full = line("p-1", 3);
    // An article without a branch is accepted here only because it is global; the limits test
    // refuses the same article when it is not.
    full.product = product("p-1", true, nullptr);
    full.quickID = 4;
    full.costCents = 1200;
    full.unitPriceOverride = 3000;
    full.serviceStaffID = "staff-1";
    // The fraction .125 is exact in binary, so the comparison after reading back needs no
    // tolerance.
    full.serviceAppointment = ZeltoDate{795'000'000.125};
    // The highest imported price accepted; one more is refused in the limits test.
    full.importedBasePriceCents = 1'000'000'000'000;
    drafts.active.lines.push_back(full);
    drafts.active.customer = ZeltoConnectedCheckoutCustomer{"c-1", "Lucía", true, 50000, 1200};
    drafts.active.note = "Sin azúcar / para llevar";
    drafts.active.discount = ZeltoConnectedOrderDiscount::percent(1000);
    drafts.active.discountReason = "Cliente frecuente";
    drafts.held.push_back(heldOrder(clock, "p-2"));
    drafts.heldCounters = std::vector<Held>{{Held::Kind::kiosk, "K-12", "Kiosco 12", ZeltoDate{1.5}, std::nullopt}};
    // The held order must already be in the list, because its id is read from there.
    drafts.importedOrders = std::map<QString, QUuid>{{"local-7", drafts.held.front().id}};
    drafts.offlineRecoveries = std::map<QString, QUuid>{{QUuid::createUuid().toString(QUuid::WithoutBraces), drafts.active.id}};

    const Drafts written = first.save(drafts);
    EXPECT_EQ(written.revision, 1);
    const Store restarted = store();
    // Equality covers the revision as well, so the document on disk must hold the raised number
    // and not the one passed in.
    EXPECT_EQ(restarted.load(), written);
    EXPECT_EQ(restarted.load().active.units(), 3);

    // The file is checked as text because these details would be lost in a comparison of read
    // values: escaped slashes, upper-case ids, the price with its trailing zero, and the one-key
    // form of the discount.
    const QByteArray bytes = *ZeltoFiles::read(first.documentPath(), Store::kLargestDocument);
    EXPECT_TRUE(bytes.contains(R"("note":"Sin azúcar \/ para llevar")"));
    EXPECT_TRUE(bytes.contains(QByteArray(QByteArray(R"("id":")") + drafts.active.id.toString(QUuid::WithoutBraces).toUpper().toUtf8())));
    EXPECT_TRUE(bytes.contains(R"("price":35.50)"));
    EXPECT_TRUE(bytes.contains(R"("discount":{"percent":{"_0":1000}})"));
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, RevisionCompareAndSet)
{
    const Store a = store();
    const Store b = store();
    const Drafts fresh = a.load();
    EXPECT_EQ(a.save(fresh).revision, 1);
    // The first save moved the file from revision 0 to 1, and the copy passed in still says 0, so
    // using it again is refused.
    expectFailure<Drafts>([&] { return a.save(fresh); }, Failure::Case::conflictingEdit);

    Drafts seenByA = a.load();
    Drafts seenByB = b.load();
    seenByA.active.note = "A";
    const Drafts savedByA = a.save(seenByA);
    // Both stores loaded revision 1 and A's save made it 2. B's edit is therefore refused, leaves
    // B's copy and the file as they were, and succeeds as revision 3 once it is made on a new
    // load.
    seenByB.active.note = "B";
    const Drafts copyOfB = seenByB;
    expectFailure<Drafts>([&] { return b.save(seenByB); }, Failure::Case::conflictingEdit);
    EXPECT_EQ(seenByB, copyOfB);
    EXPECT_EQ(b.load(), savedByA);
    Drafts reloaded = b.load();
    reloaded.active.note = "B";
    EXPECT_EQ(b.save(reloaded).revision, 3);
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, KeptHeldOrdersWriteTheBytesOfAFullEncoding)
{
    const Store saving = store();
    Drafts drafts = saving.load();
    drafts.active.lines.push_back(line("p-1"));
    for (int i = 0; i < 3; ++i) {
        Draft order = heldOrder(clock, QStringLiteral("p/%1").arg(i));
        order.note = QStringLiteral("Mesa %1 / terraza").arg(i);
        drafts.held.push_back(order);
    }
    Drafts written = saving.save(drafts);
    const auto fileBytes = [&] { return *ZeltoFiles::read(saving.documentPath(), Store::kLargestDocument); };
    // The reference encoding: it goes through a JSON tree of the whole document, with nothing
    // taken from earlier saves. Whatever the store reuses, its file must match this byte for byte.
    const auto fullEncoding = [](const Drafts& d, bool escapeSlashes) { return writeJsonBytes(toJson(d), {false, escapeSlashes}); };
    EXPECT_EQ(fileBytes(), fullEncoding(written, true));

    // Edits of the active order, then an order held and one resumed, each
    // written from the kept texts of the copies before.
    written.active.lines[0].quantity = 5;
    written = saving.save(written);
    EXPECT_EQ(fileBytes(), fullEncoding(written, true));
    // Copied before the erase, which shifts the later orders down. With 0, 1 and 2 held, order 1
    // becomes active and the list ends as the former active order, 0, 2, so texts kept by position
    // instead of by order would show up as wrong bytes.
    Draft resumed = written.held[1];
    written.held.erase(written.held.begin() + 1);
    written.held.insert(written.held.begin(), written.active);
    written.active = resumed;
    written = saving.save(written);
    EXPECT_EQ(fileBytes(), fullEncoding(written, true));
    EXPECT_TRUE(fileBytes().contains(R"("note":"Mesa 0 \/ terraza")"));

    // A reloaded document, its held orders encoded afresh, writes the same.
    Drafts reloaded = store().load();
    EXPECT_EQ(reloaded, written);
    reloaded.active.note = "Otra nota";
    written = saving.save(reloaded);
    EXPECT_EQ(fileBytes(), fullEncoding(written, true));
    // Writing the drafts directly must agree with the tree under other options too. Texts kept
    // with escaped slashes can't simply be pasted into output that asks for plain ones.
    EXPECT_EQ(writeJsonBytes(written, {false, false}), fullEncoding(written, false));
    EXPECT_EQ(writeJsonBytes(written, {true, true}), writeJsonBytes(toJson(written), {true, true}));
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, ASaveRereadsAFileChangedByAnotherWriter)
{
    const Store a = store();
    Drafts seen = a.save(a.load());
    // Another writer leaves the same revision with other content: still the
    // revision this window saw, so its save goes through.
    Drafts other = seen;
    other.active.note = "Otra ventana";
    // Written around the store, so whatever it remembers of its last save no longer matches the
    // file.
    ZeltoFiles::replaceAtomically(a.documentPath(), writeJsonBytes(toJson(other), {false, true}));
    seen.active.note = "Esta ventana";
    // The comparison is by revision alone: the file still says 1, so this save wins and the other
    // window's note is replaced.
    EXPECT_EQ(a.save(seen).revision, 2);
    // A later revision written elsewhere refuses it; a broken file is kept.
    other.revision = 7;
    ZeltoFiles::replaceAtomically(a.documentPath(), writeJsonBytes(toJson(other), {false, true}));
    // The save above returned a new copy and left this one at 1. It is set to the revision just
    // written, so that the 7 in the file is what refuses it.
    seen.revision = 2;
    expectFailure<Drafts>([&] { return a.save(seen); }, Failure::Case::conflictingEdit);
    // A file that can't be parsed is reported as corrupt, not as a conflict, and the save does not
    // write over it.
    ZeltoFiles::replaceAtomically(a.documentPath(), "{");
    expectFailure<Drafts>([&] { return a.save(seen); }, Failure::Case::corrupt);
    EXPECT_EQ(*ZeltoFiles::read(a.documentPath(), 16), "{");
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, LimitsOnReadingAndWriting)
{
    struct Case {
        const char* name;
        // Applied to a freshly loaded, empty document, so each case breaks or touches just one
        // rule.
        std::function<void(Drafts&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"100 held orders", [&](Drafts& d) { for (int i = 0; i < 100; ++i) d.held.push_back(heldOrder(clock)); }, true},
        {"101 held orders", [&](Drafts& d) { for (int i = 0; i < 101; ++i) d.held.push_back(heldOrder(clock)); }, false},
        {"a held order without lines", [&](Drafts& d) { d.held.push_back(Draft::make(clock)); }, false},
        {"a held order with the active order's id", [&](Drafts& d) { Draft same = heldOrder(clock); same.id = d.active.id; d.held.push_back(same); }, false},
        {"the same article twice", [&](Drafts& d) { d.active.lines = {line("p-1"), line("p-1")}; }, false},
        {"quantity 0", [&](Drafts& d) { d.active.lines = {line("p-1", 0)}; }, false},
        {"quantity 9,999", [&](Drafts& d) { d.active.lines = {line("p-1", 9999)}; }, true},
        {"quantity 10,000", [&](Drafts& d) { d.active.lines = {line("p-1", 10000)}; }, false},
        {"201 lines", [&](Drafts& d) { for (int i = 0; i < 201; ++i) d.active.lines.push_back(line(QString::number(i))); }, false},
        {"note of 2,000 units", [&](Drafts& d) { d.active.note = QString(2000, u'n'); }, true},
        {"note of 2,001 units", [&](Drafts& d) { d.active.note = QString(2001, u'n'); }, false},
        {"another branch's article", [&](Drafts& d) { d.active.lines = {line("p-1")}; d.active.lines[0].product = product("p-1", false, "branch-2"); }, false},
        {"an article without branch", [&](Drafts& d) { d.active.lines = {line("p-1")}; d.active.lines[0].product = product("p-1", false, nullptr); }, false},
        {"a global article of another branch", [&](Drafts& d) { d.active.lines = {line("p-1")}; d.active.lines[0].product = product("p-1", true, "branch-2"); }, true},
        {"imported price of 10^12 + 1", [&](Drafts& d) { d.active.lines = {line("p-1")}; d.active.lines[0].importedBasePriceCents = 1'000'000'000'001; }, false},
        {"negative imported price", [&](Drafts& d) { d.active.lines = {line("p-1")}; d.active.lines[0].importedBasePriceCents = -1; }, false},
        {"customer id with a control character", [&](Drafts& d) { d.active.customer = ZeltoConnectedCheckoutCustomer{QString(QChar(0x200B)) + "c", "x", false, 0, 0}; }, false},
        {"lower-case recovery key", [&](Drafts& d) { d.offlineRecoveries = std::map<QString, QUuid>{{QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), d.active.id}}; }, true},
        {"recovery key abc", [&](Drafts& d) { d.offlineRecoveries = std::map<QString, QUuid>{{"abc", d.active.id}}; }, false},
        {"imported key with a blank end", [&](Drafts& d) { d.importedOrders = std::map<QString, QUuid>{{"local ", d.active.id}}; }, false},
        {"label of 160 units", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", QString(160, u'l'), {}, {}}}; }, true},
        {"label of 161 units", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", QString(161, u'l'), {}, {}}}; }, false},
        {"empty label", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", QString(), {}, {}}}; }, false},
        {"label with a line break", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", "Mesa\u20281", {}, {}}}; }, false},
        {"two held counters of one id", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", "Mesa", {}, {}}, {Held::Kind::serve, "A-1", "Otra", {}, {}}}; }, false},
        {"a serve and a kiosk of one reference", [&](Drafts& d) { d.heldCounters = std::vector<Held>{{Held::Kind::serve, "A-1", "Mesa", {}, {}}, {Held::Kind::kiosk, "A-1", "Kiosco", {}, {}}}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, since a document left by one case would change the revision and
        // content the next one loads.
        QTemporaryDir own;
        const Store saving(own.path(), owner(), clock);
        Drafts drafts = saving.load();
        c.change(drafts);
        if (c.valid) {
            EXPECT_EQ(saving.load(), saving.save(drafts));
            continue;
        }
        try {
            saving.save(drafts);
            ADD_FAILURE() << "saved";
        } catch (const ZeltoError& error) {
            // Whichever rule is broken, the person sees the same capacity message.
            EXPECT_EQ(error.description(), "Las órdenes en espera superan la capacidad de almacenamiento.");
        }
        EXPECT_FALSE(QFileInfo::exists(saving.documentPath()));

        // The same document found on disk reads as damaged and stays.
        Drafts stored = drafts;
        // Gives the copy the revision a first save would have written.
        stored.revision = 1;
        const QByteArray bytes = writeJsonBytes(toJson(stored));
        ZeltoFiles::replaceAtomically(saving.documentPath(), bytes);
        expectFailure<Drafts>([&] { return saving.load(); }, Failure::Case::corrupt);
        // The drafts passed in break the limit as well, yet the error is corrupt and not the
        // capacity message: the file on disk is judged before the new content.
        expectFailure<Drafts>([&] { return saving.save(stored); }, Failure::Case::corrupt);
        EXPECT_EQ(*ZeltoFiles::read(saving.documentPath(), Store::kLargestDocument), bytes);
    }
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, DamagedFiles)
{
    const Store made = store();
    const Drafts saved = made.save(made.load());
    const JsonValue good = toJson(saved);
    // Drops one key from the active order, which is found by position as the second member of the
    // document. If the order in which the document's keys are written changes, this helper must
    // change with it.
    auto without = [&](std::string_view key) {
        JsonValue json = good;
        JsonValue::Object members;
        for (auto& member : json.object().at(1).second.object())
            if (member.first != key)
                members.push_back(member);
        // Assigned after the loop, because the loop is still walking the object that this
        // replaces.
        json.object().at(1).second = JsonValue(std::move(members));
        return writeJsonBytes(json);
    };
    JsonValue extra = good;
    // Unknown keys are added both at the top level and inside the active order, and must be
    // ignored in both places.
    extra.append("unknown", JsonValue(JsonValue::Object{{"x", 1}}));
    extra.object().at(1).second.append("later", true);
    // The entry is complete apart from its kind, so an unknown kind alone makes the whole document
    // unreadable.
    JsonValue badKind = good;
    badKind.append("heldCounters", parseJson(R"([{"kind":"table","reference":"A","label":"Mesa","heldAt":1}])"));
    JsonValue nullOptional = good;
    nullOptional.append("importedOrders", nullptr);

    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // A missing key is not the same as an optional one set to null: "note" and "quoteOnly" must be
    // present, while a null "importedOrders" reads as a valid document.
    const Case cases[] = {
        {"extra keys", writeJsonBytes(extra), true},
        {"null optional", writeJsonBytes(nullOptional), true},
        {"no note", without("note"), false},
        {"no quoteOnly", without("quoteOnly"), false},
        {"unknown held kind", writeJsonBytes(badKind), false},
        {"not JSON", "{\"revision\":", false},
        {"revision as text", QByteArray(writeJsonBytes(good)).replace("\"revision\":1", "\"revision\":\"1\""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoFiles::replaceAtomically(made.documentPath(), c.bytes);
        if (c.readable)
            EXPECT_EQ(made.load().revision, 1);
        else
            expectFailure<Drafts>([&] { return made.load(); }, Failure::Case::corrupt);
        // Loading must not rewrite the file, even when it reads well: the extra keys are still
        // there afterwards.
        EXPECT_EQ(*ZeltoFiles::read(made.documentPath(), Store::kLargestDocument), c.bytes);
    }
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, SizeLimitIsExact)
{
    const Store made = store();
    const QByteArray document = writeJsonBytes(toJson(made.save(made.load())));
    // Padding of blanks after the document keeps it valid JSON.
    QByteArray exact = document;
    // Fills up to the limit exactly, whatever the size of the document. The one blank added below
    // is then the only difference between readable and corrupt.
    exact.append(QByteArray(Store::kLargestDocument - document.size(), ' '));
    ZeltoFiles::replaceAtomically(made.documentPath(), exact);
    EXPECT_EQ(made.load().revision, 1);
    ZeltoFiles::replaceAtomically(made.documentPath(), exact + ' ');
    expectFailure<Drafts>([&] { return made.load(); }, Failure::Case::corrupt);
    // The oversized file is neither cut nor replaced.
    EXPECT_EQ(QFileInfo(made.documentPath()).size(), Store::kLargestDocument + 1);
}

// Runs in a separate process and keeps the lock until its standard input gives a line or is
// closed. The exit code is 0 only if it got the lock.
ZELTO_TEST_CHILD(holdOrderLock)
{
    const auto held = ZeltoLockFile::tryAcquire(arguments.value(0));
    // std::endl flushes, without which the parent could wait for a word still sitting in the
    // buffer.
    std::cout << (held ? "held" : "busy") << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return held ? 0 : 1;
}

TEST_F(ZeltoConnectedOrderDraftStoreTest, AnotherProcessHoldingTheLockIsAConflict)
{
    const Store made = store();
    // Saved while the lock is free, so the refusals below can only come from the child.
    const Drafts saved = made.save(made.load());
    QProcess child;
    TestChild::start(child, QStringLiteral("holdOrderLock"), {made.lockPath()});
    // These are assertions because the rest proves nothing unless the child really holds the lock.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), "held");
    // Reading needs the lock as much as writing does, and a busy lock is reported as a conflicting
    // edit.
    expectFailure<Drafts>([&] { return made.load(); }, Failure::Case::conflictingEdit);
    expectFailure<Drafts>([&] { return made.save(saved); }, Failure::Case::conflictingEdit);
    // Ends the child's wait for input. Only after it has exited is the lock sure to be free for
    // the last load.
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(made.load(), saved);
}

}  // namespace

namespace {

TEST(ZeltoConnectedOrderDraftSnapshot, ReadsBackThroughTheCatalogReader)
{
    // Fills many optional fields, with an empty entry in "images" and a nested "serviceMeta", so a
    // field the snapshot forgets shows up as a difference after reading back.
    const JsonValue source = parseJson(R"({"documentId":"p-9","id":12,"name":"Corte","sku":"SRV","price":150,"stock":0,
        "trackStock":false,"kind":"service","isService":true,"isGlobal":true,"gtin":"7501234567890",
        "categoryId":3,"subcategoryId":4,"subcategoryDocumentId":"sub-4","imageUrl":"https://cdn.example/a.png",
        "imageIds":[5,6],"images":[{"id":5,"url":"https://cdn.example/a.png"},{}],"taxCategoryCode":"IVA16",
        "description":"Corte de cabello","cost":80.5,"serviceMeta":{"durationMinutes":30,"requiresStaff":true,
        "commissionPercent":12.5},"unitWeightKg":0.25,"packUnits":6,"minStock":1,"reorderPoint":2})");
    const auto product = ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(source);
    const JsonValue snapshot = productSnapshot(product);
    // The barcode has to go out under the key the reader was given here.
    EXPECT_TRUE(snapshot.contains("gtin"));
    EXPECT_FALSE(snapshot.contains("barcodeText"));
    // Products are compared instead of JSON, so the snapshot may differ from the source in form as
    // long as it reads back to the same values.
    EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(snapshot), product);
}

}  // namespace
