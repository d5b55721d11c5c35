/*
 * Exercises the journal that keeps at most one unresolved write per order in a SQLite file, and
 * checks its promises from outside by reading that file through separate connections. Small
 * builders make an owner, a payment and a cancellation with fixed ids, so repeated calls compare
 * equal and expected rows can be spelled out in full. The fixture gives each test its own
 * temporary folder with a journal on a path inside it. Thrown errors are turned into short words,
 * so tables of cases can hold the expected result as text. Later tests cover damaged rows, a file
 * with fewer columns, a deleted folder and two processes racing for one order.
 */
#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "connected/orders/followup/ZeltoConnectedOrderJournal.h"
#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoSqlite.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoConnectedOrderJournal;
using Error = ZeltoConnectedOrderError;

// The arguments are the parts the tests vary. Branch and company document go into the order's key,
// user and device into the owner's key, so owner("user-2") meets the same row as owner() but is
// not its owner, while another branch gets a row of its own.
ZeltoConnectedOwner owner(QString user = "user-1", QString branch = "branch-1", QString tenantDocument = "tdoc-1",
                          QString device = "device-1")
{
    ZeltoConnectedOwner made;
    made.destination.userId = std::move(user);
    made.destination.tenantId = "tenant-1";
    made.destination.tenantDocumentId = std::move(tenantDocument);
    made.destination.branchId = std::move(branch);
    made.destination.registerId = "register-1";
    made.deviceID = std::move(device);
    return made;
}

// The id is fixed, so two calls with the same arguments compare equal and a test can rebuild the
// entry it claimed. The cash received is handed to the mutation beside the request, not inside it.
Journal::Entry payment(QString orderID = "ord-1", std::optional<int64_t> received = 50000)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // QUuid prints its hex digits in lower case, and the request's two keys use that form. The
    // journal writes the id itself in upper case, so both spellings of one id appear in a stored
    // row.
    const QString lower = id.toString(QUuid::WithoutBraces);
    ZeltoConnectedOrderPayment request{42050, ZeltoConnectedOrderPaymentMethod::cash, std::nullopt, std::nullopt,
                                       "zelto-orden-abono-" + lower, "POS-ABONO-" + lower};
    return {id, std::move(orderID), 100000, "shift-1", Journal::Mutation::paying(request, received)};
}

// Shares order, total and shift with payment() but has another id, so a clash between the two can
// come only from the order they share.
Journal::Entry cancellation()
{
    return {QUuid::fromString(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")), "ord-1", 100000, "shift-1",
            Journal::Mutation::cancellation()};
}

// "" when `call` returns, else "storage", "pending" or the other failure.
QString outcome(const std::function<void()>& call)
{
    // An exception of another type gives its own text, so a failed comparison prints what was
    // thrown.
    try {
        call();
        return {};
    } catch (const Error& error) {
        if (error.kind() == Error::Case::storage)
            return "storage";
        if (error.kind() == Error::Case::pending)
            return "pending";
        return "other";
    } catch (const std::exception& error) {
        return error.what();
    }
}

class OrderJournalTest : public ::testing::Test {
protected:
    // The fixture does not create the subfolder: a claim has to make it, and a test that writes
    // the file by itself must create it first.
    QString path() const { return folder.path() + "/Conectado/operaciones-pedido.sqlite3"; }

    // "scope key|owner key|command id|body" of every row.
    QStringList rows() const
    {
        // A missing file counts as no rows, so this can be called before anything was claimed.
        if (!QFile::exists(path()))
            return {};
        // Opened read-only and with no schema, so looking at the rows cannot add tables or columns
        // to the file under test.
        ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = {}, .busyTimeoutMilliseconds = 5000, .readOnly = true});
        // The scope key is a hash, so this order is stable between two reads but says nothing
        // about which claim came first. Tests therefore look for a row with contains() or compare
        // whole lists.
        auto statement = db.prepare("SELECT scope_key, owner_key, command_id, body FROM operations ORDER BY scope_key");
        QStringList found;
        while (statement.step())
            found << statement.text(0) + '|' + statement.text(1) + '|' + statement.text(2) + '|'
                         + QString::fromUtf8(statement.blob(3));
        return found;
    }

    // Puts `body` in place of the one stored row's body.
    void storeBody(const QByteArray& body, const char* commandID = nullptr)
    {
        // The updates have no WHERE clause and would change every row, so callers need exactly
        // one. The scope key stays as it was, so the journal still finds the row after its body or
        // id stops matching.
        ZeltoSqlite db = ZeltoSqlite::open(path());
        db.prepare("UPDATE operations SET body = ?").bindBlob(1, body).run();
        if (commandID)
            db.prepare("UPDATE operations SET command_id = ?").bind(1, commandID).run();
    }

    // Must stay above the journal: members are initialised in order of declaration, and the
    // journal's initialiser calls path(), which reads this folder.
    QTemporaryDir folder;
    Journal journal{path()};
};

// The length before each part keeps different lists apart. Without it {"ab", "c"} and {"a", "bc"}
// would both hash "abc"; with it they hash "2:ab1:c" and "1:a2:bc".
TEST_F(OrderJournalTest, KeysHashLengthPrefixedBytes)
{
    EXPECT_EQ(Journal::digest({"ab", "c"}), QString::fromStdString(ZeltoCrypto::sha256Hex(std::string("2:ab1:c"))));
    // The length counts UTF-8 bytes, not characters: "é" is one QChar but two bytes, hence the 2.
    EXPECT_EQ(Journal::digest({QString::fromUtf8("é")}),
              QString::fromStdString(ZeltoCrypto::sha256Hex(std::string("2:\xc3\xa9"))));
    EXPECT_EQ(Journal::orderKey("ord-1", owner()), Journal::digest({"tdoc-1", "branch-1", "ord-1"}));
    EXPECT_EQ(Journal::ownerKey(owner()), Journal::digest({"tenant-1", "user-1", "register-1", "device-1"}));
    // The register, operator and installation do not enter the order's key.
    EXPECT_EQ(Journal::orderKey("ord-1", owner("user-2", "branch-1", "tdoc-1", "device-2")),
              Journal::orderKey("ord-1", owner()));
}

TEST_F(OrderJournalTest, ClaimChecksItsEntryBeforeWriting)
{
    const QString longest(200, 'a');
    struct Case {
        const char* name;
        std::function<void(Journal::Entry&)> change;
        const char* outcome;
    };
    // Limits are tried from both sides: 10^12 cents passes and one more does not, 200 bytes pass
    // and 201 do not. The last case needs only its reference of 16,400 characters to exceed 16
    // KiB, which is 16,384 bytes.
    const Case cases[] = {
        {"a total of 10^12", [](Journal::Entry& e) { e.totalCents = 1'000'000'000'000; }, ""},
        {"a total past 10^12", [](Journal::Entry& e) { e.totalCents = 1'000'000'000'001; }, "storage"},
        {"a negative total", [](Journal::Entry& e) { e.totalCents = -1; }, "storage"},
        {"an order id of 200 bytes", [&](Journal::Entry& e) { e.orderID = longest; }, ""},
        {"an order id of 201 bytes", [&](Journal::Entry& e) { e.orderID = longest + 'a'; }, "storage"},
        {"an empty order id", [](Journal::Entry& e) { e.orderID = ""; }, "storage"},
        {"an order id with a space", [](Journal::Entry& e) { e.orderID = "ord 1"; }, "storage"},
        {"an order id with a dot", [](Journal::Entry& e) { e.orderID = "ord.1"; }, "storage"},
        {"an order id with a slash", [](Journal::Entry& e) { e.orderID = "ord/1"; }, "storage"},
        {"an order id with ñ", [](Journal::Entry& e) { e.orderID = QString::fromUtf8("ñ"); }, "storage"},
        {"a shift id with a space", [](Journal::Entry& e) { e.shiftID = "shift 1"; }, "storage"},
        {"an empty shift id", [](Journal::Entry& e) { e.shiftID = ""; }, "storage"},
        {"a body over 16 KiB", [](Journal::Entry& e) { e.mutation.payment->reference = QString(16'400, 'x'); },
         "storage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, since a file left by an accepted claim would spoil
        // the check that a refused one creates none.
        QTemporaryDir own;
        const Journal fresh(own.path() + "/operaciones-pedido.sqlite3");
        Journal::Entry entry = payment();
        c.change(entry);
        EXPECT_EQ(outcome([&] { fresh.claim(entry, owner()); }), c.outcome);
        // An accepted entry must read back equal. A refused one must leave no database file at
        // all, which holds only if the entry is checked before the file is created.
        if (QString(c.outcome).isEmpty())
            EXPECT_EQ(fresh.pending(entry.orderID, owner()), entry);
        else
            EXPECT_FALSE(QFile::exists(fresh.path()));
    }
}

TEST_F(OrderJournalTest, OneUnresolvedWritePerOrderOfACompanyAndBranch)
{
    const Journal::Entry entry = payment();
    EXPECT_EQ(journal.pending("ord-1", owner()), std::nullopt);
    journal.claim(entry, owner());
    // Holds the first claim's whole row, body included, so the loop can tell that later claims
    // neither replaced nor altered it.
    const QStringList first = rows();
    struct Case {
        const char* name;
        ZeltoConnectedOwner claimer;
        Journal::Entry entry;
        const char* claim;
    };
    // The cases run in order on one file while the first claim stays unresolved. Neither the kind
    // of write nor its id matters for the clash: a cancellation with another id is refused just as
    // the same payment is.
    const Case cases[] = {
        {"the same owner again", owner(), entry, "pending"},
        {"the same owner, a cancellation", owner(), cancellation(), "pending"},
        {"another operator", owner("user-2"), entry, "pending"},
        {"another installation", owner("user-1", "branch-1", "tdoc-1", "device-2"), entry, "pending"},
        {"another branch", owner("user-1", "branch-2"), entry, ""},
        {"another company document", owner("user-1", "branch-1", "tdoc-2"), entry, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { journal.claim(c.entry, c.claimer); }), c.claim);
        EXPECT_TRUE(rows().contains(first.front()));
    }
    // The first claim plus the two accepted ones, for the other branch and the other company
    // document.
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(journal.pending("ord-1", owner()), entry);
    // For another owner the order is not reported as free: the call throws instead of returning
    // nothing, so a caller cannot take someone else's unresolved write for none.
    EXPECT_EQ(outcome([&] { journal.pending("ord-1", owner("user-2")); }), "pending");
    EXPECT_EQ(journal.pending("ord-2", owner()), std::nullopt);

    // Another owner's resolve leaves the row; the owner's own removes it,
    // and a second resolve is harmless.
    journal.resolve(entry, owner("user-2"));
    EXPECT_EQ(journal.pending("ord-1", owner()), entry);
    // Same order and same owner but another id: resolve must match the id too, or a late answer to
    // one command could clear another.
    Journal::Entry otherCommand = entry;
    otherCommand.id = QUuid::createUuid();
    journal.resolve(otherCommand, owner());
    EXPECT_EQ(journal.pending("ord-1", owner()), entry);
    journal.resolve(entry, owner());
    EXPECT_EQ(journal.pending("ord-1", owner()), std::nullopt);
    journal.resolve(entry, owner());
    // Three rows less one. The two left carry the same command id and the same owner key as the
    // one removed, because branch and company document are not in the owner's key, so resolve has
    // to match the order's key as well.
    EXPECT_EQ(rows().size(), 2);
}

// A claim is kept byte for byte as the recovery will read it back: keys in
// their order, the payment under "_0", amounts in cents, UUIDs upper-case.
TEST_F(OrderJournalTest, StoresEachClaimAsItsExactJsonBody)
{
    // With no cash received, and no reference or attachment in the request, the body leaves those
    // keys out instead of writing null.
    journal.claim(payment("ord-1", std::nullopt), owner());
    Journal::Entry cancelling = cancellation();
    cancelling.orderID = "ord-2";
    cancelling.totalCents = 5;
    journal.claim(cancelling, owner());
    const QString lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The id is in upper case both in its column and in the body, while the two keys inside the
    // payment keep the lower-case form they are sent with.
    EXPECT_TRUE(rows().contains(Journal::orderKey("ord-1", owner()) + '|' + Journal::ownerKey(owner())
                                + "|0F8FAD5B-D9CB-469F-A165-70867728950E|"
                                + R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","orderID":"ord-1","totalCents":100000,)"
                                + R"("shiftID":"shift-1","mutation":{"payment":{"_0":{"amountCents":42050,"method":"cash",)"
                                + R"("idempotencyKey":"zelto-orden-abono-)" + lower + R"(","transactionID":"POS-ABONO-)"
                                + lower + R"(","confirmed":true}}}})"));
    // A cancellation has nothing to carry, so it is stored as an empty object under its name.
    EXPECT_TRUE(rows().contains(Journal::orderKey("ord-2", owner()) + '|' + Journal::ownerKey(owner())
                                + "|7C9E6679-7425-40DE-944B-E07FC1F90AE7|"
                                + R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","orderID":"ord-2","totalCents":5,)"
                                + R"("shiftID":"shift-1","mutation":{"cancellation":{}}})"));
    EXPECT_EQ(journal.pending("ord-1", owner()), payment("ord-1", std::nullopt));
    // An amount that was never given must come back as absent, not as 0, which would read as no
    // cash received.
    EXPECT_EQ(journal.pending("ord-1", owner())->mutation.receivedCents, std::nullopt);
}

TEST_F(OrderJournalTest, AHandEditedRowIsStorage)
{
    const QByteArray good = Journal::body(payment());
    // Keeps everything before the "mutation" key, including the comma, then adds the new value and
    // the closing brace. This works because "mutation" is the last key of the body.
    const auto withMutation = [&](const char* mutation) {
        QByteArray body = good.left(good.indexOf("\"mutation\""));
        body.append("\"mutation\":").append(mutation).append("}");
        return body;
    };
    struct Case {
        const char* name;
        QByteArray body;
        const char* commandID;
        const char* outcome;
    };
    // Each case breaks one rule. The trailing spaces leave the JSON valid, so only its size can be
    // refused; the two-key mutation holds two kinds that are each accepted alone; and "ord-9" sits
    // in a row still filed under the key of "ord-1".
    const Case cases[] = {
        {"the body as written", good, nullptr, ""},
        {"an empty body", "", nullptr, "storage"},
        {"a body over 16 KiB", good + QByteArray(16'400, ' '), nullptr, "storage"},
        {"not JSON", "{", nullptr, "storage"},
        {"a mutation with two keys", withMutation(R"({"cancellation":{},"payment":{"_0":{"amountCents":1,"method":"cash",)"
                                                  R"("idempotencyKey":"k","transactionID":"t","confirmed":true}}})"),
         nullptr, "storage"},
        {"a mutation with no key", withMutation("{}"), nullptr, "storage"},
        {"a payment nobody confirmed", withMutation(R"({"payment":{"_0":{"amountCents":1,"method":"cash","idempotencyKey":"k",)"
                                                             R"("transactionID":"t","confirmed":false}}})"), nullptr,
         "storage"},
        {"another id than the row's", good, "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "storage"},
        {"another order", QByteArray(good).replace("\"ord-1\"", "\"ord-9\""), nullptr, "storage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row of the previous case is still there and would make the next claim fail, so each
        // case starts without a file.
        QFile::remove(path());
        journal.claim(payment(), owner());
        storeBody(c.body, c.commandID);
        const QStringList before = rows();
        EXPECT_EQ(outcome([&] { journal.pending("ord-1", owner()); }), c.outcome);
        // A body that cannot be read is not deleted or repaired by the read: the row stays exactly
        // as it was.
        EXPECT_EQ(rows(), before);
    }
}

// A file written before the moment of recording and the released list
// existed: its row starts its wait when first read, and a release keeps the
// row's body and reason while the order is free again.
TEST_F(OrderJournalTest, AnOlderFileGainsTheRecordedMomentAndTheReleasedList)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        ZeltoSqlite db = ZeltoSqlite::open(
            path(), {.schema = {"CREATE TABLE operations (scope_key TEXT PRIMARY KEY NOT NULL, owner_key TEXT NOT NULL, "
                                "command_id TEXT NOT NULL, body BLOB NOT NULL);"},
                     .busyTimeoutMilliseconds = 5000});
        // The id is in upper case, as in the body; a row whose id differs from its body's is
        // refused as storage.
        db.prepare("INSERT INTO operations VALUES (?, ?, ?, ?)")
            .bind(1, Journal::orderKey("ord-1", owner()))
            .bind(2, Journal::ownerKey(owner()))
            .bind(3, "0F8FAD5B-D9CB-469F-A165-70867728950E")
            .bindBlob(4, Journal::body(payment()))
            .run();
    }
    const QDateTime first(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc());
    EXPECT_EQ(journal.pending("ord-1", owner()), payment());
    // The row has no moment yet, so this call stores the one passed in. An hour later the stored
    // one is returned and the argument is ignored.
    EXPECT_EQ(journal.recordedAt(payment(), first), first);
    EXPECT_EQ(journal.recordedAt(payment(), first.addSecs(3600)), first);
    EXPECT_EQ(journal.releaseReason(payment().id), std::nullopt);

    journal.release(payment(), owner("user-2"), "otro", first);
    EXPECT_EQ(journal.releaseReason(payment().id), std::nullopt) << "another owner's row stays";
    // The order becomes free as after a resolve, but the reason can still be looked up by the
    // entry's id.
    journal.release(payment(), owner(), "El abono no llegó.", first.addSecs(7200));
    EXPECT_EQ(journal.pending("ord-1", owner()), std::nullopt);
    EXPECT_EQ(journal.releaseReason(payment().id), "El abono no llegó.");
    {
        ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = {}, .busyTimeoutMilliseconds = 5000, .readOnly = true});
        auto kept = db.prepare("SELECT body FROM released");
        ASSERT_TRUE(kept.step());
        EXPECT_EQ(kept.blob(0), Journal::body(payment()));
    }

    // The released order takes a new claim, and this one carries its own moment. Reading it with a
    // later time still gives 9000 seconds after the first, not 99999.
    journal.claim(cancellation(), owner(), first.addSecs(9000));
    EXPECT_EQ(journal.recordedAt(cancellation(), first.addSecs(99999)), first.addSecs(9000));
}

TEST_F(OrderJournalTest, DeletingTheFolderBetweenCallsIsHarmless)
{
    journal.claim(payment(), owner());
    // The same journal object is used afterwards, so it must not rely on a folder or file it found
    // earlier: reading reports nothing, and the next claim builds both again.
    ASSERT_TRUE(QDir(QFileInfo(path()).absolutePath()).removeRecursively());
    EXPECT_EQ(journal.pending("ord-1", owner()), std::nullopt);
    journal.claim(payment(), owner());
    EXPECT_EQ(journal.pending("ord-1", owner()), payment());
    using P = QFileDevice;
    // Qt reports the current user's rights beside the owner's, so mode 0700 shows as both sets,
    // with nothing for group or others. The file below is 0600.
    EXPECT_EQ(QFileInfo(QFileInfo(path()).absolutePath()).permissions(),
              P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadUser | P::WriteUser | P::ExeUser);
    EXPECT_EQ(QFileInfo(path()).permissions(), P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser);
}

// Exit code 0 means the claim was stored, 1 that the order already had an unresolved write, and 2
// another journal error, so the parent can tell a lost race from a failure.
ZELTO_TEST_CHILD(claimOrder)
{
    // Both children start before either claims: they meet at the parent.
    TestChild::sayThenWait("ready");
    try {
        Journal(arguments.at(0)).claim(payment(), owner(arguments.at(1)));
        return 0;
    } catch (const Error& error) {
        return error.kind() == Error::Case::pending ? 1 : 2;
    }
}

TEST_F(OrderJournalTest, TwoProcessesClaimingOneOrderInsertOnce)
{
    journal.pending("ord-1", owner());
    // The users differ but the order's key is the same, so one child must store its claim and the
    // other be refused. Two zeros would mean both were let through, and a 2 that the loser failed
    // for another reason than the pending write.
    EXPECT_EQ(TestChild::race("claimOrder", {path(), "user-1"}, {path(), "user-2"}), (QList<int>{0, 1}));
    EXPECT_EQ(rows().size(), 1);
}

}  // namespace
