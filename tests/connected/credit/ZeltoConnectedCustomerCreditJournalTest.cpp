/*
 * Tests the SQLite journal that guards against paying a customer's credit twice: claim() stores an
 * unresolved payment, confirm() or confirmAny() settles it with a receipt, release() takes it out
 * again, and snapshot() shows an operator the result. Journal calls go through a new object on the
 * same file, so what one call sees of another has passed through the database. Some helpers open
 * that file directly, to list its rows or to damage one. The last test lets two processes claim
 * the same customer at once.
 */
#include <functional>
#include <optional>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/credit/CreditSamples.h"
#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/credit/ZeltoConnectedCustomerCreditJournal.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoSqlite.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoConnectedCustomerCreditJournal;
using Pending = Journal::Pending;
using Receipt = ZeltoConnectedCustomerCreditReceipt;
using Intent = ZeltoConnectedCustomerCreditIntent;
using Method = ZeltoConnectedCustomerCreditMethod;
using Error = ZeltoConnectedCustomerCreditError;

// Tenant and device are fixed; user, register and branch vary. With the branch left alone, two
// results stand for different operators who share the same customers.
ZeltoConnectedOwner owner(QString user = "user-1", QString registerId = "reg-1", QString branch = "branch-1")
{
    ZeltoConnectedOwner made;
    made.destination.userId = std::move(user);
    made.destination.tenantId = "tenant-1";
    made.destination.tenantDocumentId = "tdoc-1";
    made.destination.branchId = std::move(branch);
    made.destination.registerId = std::move(registerId);
    made.deviceID = "device-1";
    return made;
}

// The same key and amount give an equal payment, so tests build it anew to name a stored row or to
// compare with one. 40000 is the cash received.
Pending payment(const QString& key = "key-00001", int64_t amount = 35000)
{
    return {Intent::make(amount, Method::cash, "", key), 40000};
}

Receipt receipt(const QString& id = "abono-1")
{
    // Only the id differs between two receipts made here; the amounts stay those of the sample.
    Receipt made = Receipt::decoded(sampleReceipt());
    made.documentId = id;
    return made;
}

// Nothing means that `body` threw no error. An exception of another type is not caught and fails
// the test.
std::optional<Error::Case> outcome(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

class CustomerCreditJournalTest : public ::testing::Test {
protected:
    // The temporary folder starts out empty, so opening the journal has to create the subfolder as
    // well.
    QString path() const { return folder.filePath("Conectado/abonos-cuenta.sqlite3"); }
    Journal journal() const { return Journal(path()); }
    // Every row as "owner-user key receipt?", oldest first.
    QStringList rows() const
    {
        QStringList listed;
        ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = {Journal::kSchema}});
        auto statement = db.prepare("SELECT owner, operation_id, receipt IS NOT NULL FROM account_payments ORDER BY rowid");
        while (statement.step()) {
            QString who = "?";
            // The owner column holds a computed key that cannot be read back as a name, so it is
            // compared with the keys of the two known users at the default register and branch. A
            // row matching neither is listed as "?".
            for (const QString user : {"user-1", "user-2"})
                if (statement.text(0) == Journal::operatorKey(owner(user)))
                    who = user;
            listed << who + " " + statement.text(1) + (statement.int64(2) ? " confirmed" : "");
        }
        return listed;
    }
    // Writes around the journal to plant bytes it would not store itself. A column name cannot be
    // bound as a parameter, so `column` becomes part of the SQL text and must be a literal from
    // the test.
    void corrupt(const QString& key, const char* column, const QByteArray& bytes)
    {
        ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = {Journal::kSchema}});
        db.prepare(std::string("UPDATE account_payments SET ") + column + " = ? WHERE operation_id = ?")
            .bindBlob(1, bytes)
            .bind(2, key)
            .run();
    }

    QTemporaryDir folder;
};

TEST_F(CustomerCreditJournalTest, KeysAreLengthPrefixedPartsHashed)
{
    ZeltoConnectedOwner parts;
    parts.destination.tenantDocumentId = "ab";
    parts.destination.branchId = "c";
    // The parts are tenant document, branch and customer, each preceded by its length in bytes;
    // "ñ" takes two in UTF-8, hence "2:". The lengths keep "ab" with "c" apart from "a" with "bc".
    EXPECT_EQ(Journal::destination("ñ", parts),
              QString::fromStdString(ZeltoCrypto::sha256Hex(std::string_view("2:ab1:c2:\xc3\xb1"))));
    EXPECT_NE(Journal::destination("cust-1", owner()), Journal::destination("cust-1", owner("user-1", "reg-1", "branch-2")));
    // User and register are not part of the key, and that is what makes one operator's open
    // payment block another operator of the branch.
    EXPECT_EQ(Journal::destination("cust-1", owner()), Journal::destination("cust-1", owner("user-2", "reg-2")));
}

TEST_F(CustomerCreditJournalTest, TheFileSyncsTheFolderAfterEveryCommit)
{
    journal().claim(payment(), "cust-1", owner());
    ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = {Journal::kSchema}});
    // SQLite keeps this setting per connection and not in the file, so the value read is the one
    // ZeltoSqlite::open gives to this connection.
    auto statement = db.prepare("PRAGMA synchronous");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.int64(0), 3) << "EXTRA";
}

TEST_F(CustomerCreditJournalTest, OneUnresolvedPaymentPerCustomerOfABranchWhoeverPays)
{
    journal().claim(payment("key-00001"), "cust-1", owner("user-1"));
    EXPECT_EQ(journal().snapshot("cust-1", owner("user-1")).pending, payment("key-00001"));

    struct Case {
        const char* name;
        Pending pending;
        QString customer;
        ZeltoConnectedOwner who;
        std::optional<Error::Case> refused;
    };
    // The first two cases meet the open payment of the same customer and branch. The third meets
    // only the key, which may not repeat even for another customer. The fourth has a new key and,
    // through its branch, another destination, so it goes in.
    const std::vector<Case> cases = {
        {"another operator, same customer", payment("key-00002"), "cust-1", owner("user-2"), Error::Case::pending},
        {"another register, same customer", payment("key-00002"), "cust-1", owner("user-1", "reg-2"),
         Error::Case::pending},
        {"a key already stored", payment("key-00001"), "cust-2", owner("user-1"), Error::Case::pending},
        {"the same customer under another branch", payment("key-00003"), "cust-1",
         owner("user-2", "reg-1", "branch-2"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = rows();
        EXPECT_EQ(outcome([&] { journal().claim(c.pending, c.customer, c.who); }), c.refused);
        if (c.refused) {
            // Being refused must leave no row behind. The cases rely on it too, since they share
            // one file and key-00002 is used twice.
            EXPECT_EQ(rows(), before);
        }
    }

    // Whoever is blocked sees whose payment blocks them, never decoded as theirs.
    const Journal::Snapshot other = journal().snapshot("cust-1", owner("user-2"));
    EXPECT_EQ(other.pending, std::nullopt);
    EXPECT_EQ(other.otherPending, payment("key-00001"));
    EXPECT_TRUE(other.receipts.empty());

    // Confirmed, a key stays used for good.
    journal().confirm(receipt(), payment("key-00001"), "cust-1", owner("user-1"));
    // cust-9 has no open payment, so the used key is the only thing that can refuse this claim.
    EXPECT_EQ(outcome([&] { journal().claim(payment("key-00001"), "cust-9", owner()); }), Error::Case::pending);
}

TEST_F(CustomerCreditJournalTest, LateWritesOnAResolvedOrForeignRowChangeNothing)
{
    journal().claim(payment("key-00001"), "cust-1", owner("user-1"));
    // In turn: confirming as another operator, releasing as another operator, and confirming a key
    // that was never claimed.
    const std::function<void()> writes[] = {
        [&] { journal().confirm(receipt(), payment("key-00001"), "cust-1", owner("user-2")); },
        [&] { journal().release(payment("key-00001"), "cust-1", owner("user-2")); },
        [&] { journal().confirm(receipt(), payment("key-00009"), "cust-1", owner("user-1")); },
    };
    for (const auto& write : writes) {
        EXPECT_EQ(outcome(write), Error::Case::storage);
        // The error alone would not do: the row must also still be there and unresolved.
        EXPECT_EQ(rows(), QStringList{"user-1 key-00001"});
    }
    journal().confirm(receipt(), payment("key-00001"), "cust-1", owner("user-1"));
    // A confirmed row is final: it can be neither released nor given another receipt.
    EXPECT_EQ(outcome([&] { journal().release(payment("key-00001"), "cust-1", owner("user-1")); }), Error::Case::storage);
    EXPECT_EQ(outcome([&] { journal().confirm(receipt("abono-2"), payment("key-00001"), "cust-1", owner("user-1")); }),
              Error::Case::storage);
    EXPECT_EQ(rows(), QStringList{"user-1 key-00001 confirmed"});

    // The confirmed row does not stand in the way of a new claim for the same customer. Releasing
    // that claim deletes its row, so a second release finds nothing and fails.
    journal().claim(payment("key-00002"), "cust-1", owner("user-1"));
    journal().release(payment("key-00002"), "cust-1", owner("user-1"));
    EXPECT_EQ(outcome([&] { journal().release(payment("key-00002"), "cust-1", owner("user-1")); }), Error::Case::storage);
    EXPECT_EQ(rows(), QStringList{"user-1 key-00001 confirmed"});
}

TEST_F(CustomerCreditJournalTest, AnotherOperatorSettlesARowThatStaysItsOwners)
{
    journal().claim(payment("key-00001"), "cust-1", owner("user-1"));
    // Unlike confirm(), confirmAny() does not ask whose payment it is. The row keeps its owner all
    // the same, so the receipt shows up for user-1 and not for user-2, who settled it.
    journal().confirmAny(receipt(), payment("key-00001"), "cust-1", owner("user-2"));
    EXPECT_EQ(rows(), QStringList{"user-1 key-00001 confirmed"});
    EXPECT_EQ(journal().snapshot("cust-1", owner("user-1")).receipts, std::vector<Receipt>{receipt()});
    EXPECT_TRUE(journal().snapshot("cust-1", owner("user-2")).receipts.empty());
    // Settling works once; afterwards no unresolved row is left for this key.
    EXPECT_EQ(outcome([&] { journal().confirmAny(receipt(), payment("key-00001"), "cust-1", owner("user-2")); }),
              Error::Case::storage);
}

TEST_F(CustomerCreditJournalTest, TheSnapshotHoldsOnlyTheOperatorsOwnReceiptsNewestFirst)
{
    for (const auto& [key, user] : {std::pair{"key-00001", "user-1"}, {"key-00002", "user-2"}, {"key-00003", "user-1"}}) {
        journal().claim(payment(key), "cust-1", owner(user));
        // Confirmed before the next claim, because the customer may have only one unresolved
        // payment. The one claimed after the loop stays open.
        journal().confirm(receipt(QString("abono-") + key), payment(key), "cust-1", owner(user));
    }
    journal().claim(payment("key-00004"), "cust-1", owner("user-1"));
    const Journal::Snapshot snapshot = journal().snapshot("cust-1", owner("user-1"));
    EXPECT_EQ(snapshot.pending, payment("key-00004"));
    EXPECT_EQ(snapshot.otherPending, std::nullopt);
    ASSERT_EQ(snapshot.receipts.size(), 2u);
    EXPECT_EQ(snapshot.receipts[0].documentId, "abono-key-00003");
    EXPECT_EQ(snapshot.receipts[1].documentId, "abono-key-00001");
}

TEST_F(CustomerCreditJournalTest, ABrokenRecordFailsOnlyTheOperatorWhoseItIs)
{
    struct Case {
        const char* name;
        const char* column;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"an empty intent", "intent", QByteArray()},
        {"an intent that is not JSON", "intent", "{\"input\":"},
        {"a receipt that is not JSON", "receipt", "nope"},
        {"a receipt of 12,000,001 bytes", "receipt", QByteArray(12'000'001, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a new file, so the key can be claimed again and no damage carries over from
        // the case before.
        QFile::remove(path());
        journal().claim(payment("key-00001"), "cust-1", owner("user-2"));
        // A payment has a receipt only once confirmed, so these cases confirm it first; the intent
        // cases leave it unresolved.
        if (QByteArray(c.column) == "receipt")
            journal().confirm(receipt(), payment("key-00001"), "cust-1", owner("user-2"));
        corrupt("key-00001", c.column, c.bytes);
        EXPECT_EQ(outcome([&] { journal().snapshot("cust-1", owner("user-2")); }), Error::Case::storage);
        // The intent cases are left out here, because an unresolved payment of user-2 also
        // concerns user-1, who is given it as otherPending.
        if (QByteArray(c.column) == "receipt") {
            // Another operator's receipt is never read.
            EXPECT_EQ(journal().snapshot("cust-1", owner("user-1")), Journal::Snapshot{});
        }
    }
}

TEST_F(CustomerCreditJournalTest, ACashPaymentKeepsTheCashReceivedATransferDoesNot)
{
    const Pending cash = payment();
    const Pending transfer{Intent::make(35000, Method::transfer, "SPEI-77", "key-00002"), std::nullopt};
    // Compared as text, so the order of the members counts as well as their values.
    EXPECT_EQ(Journal::body(cash),
              R"({"input":{"amountCents":35000,"method":"cash","reference":"","idempotencyKey":"key-00001",)"
              R"("confirmed":true},"receivedCents":40000})");
    // For a transfer the member is left out, not written as null. Reading accepts both forms: the
    // line below reads a body without it, and the last check reads one with null.
    EXPECT_FALSE(Journal::body(transfer).contains("receivedCents"));
    EXPECT_EQ(Journal::pending(Journal::body(transfer)), transfer);
    EXPECT_EQ(Journal::pending(R"({"input":{"amountCents":1,"method":"cash","reference":"","idempotencyKey":"k",)"
                               R"("confirmed":false},"receivedCents":null})")
                  .receivedCents,
              std::nullopt);
}

ZELTO_TEST_CHILD(claimCustomer)
{
    // Both children start before either claims: they meet at the parent.
    TestChild::sayThenWait("ready");
    // The exit code carries the result: 0 for a claim that went in, 1 for one refused because of
    // an open payment, 2 for another journal error.
    try {
        Journal(arguments.at(0)).claim(payment(arguments.at(2)), "cust-1", owner(arguments.at(1)));
        return 0;
    } catch (const Error& error) {
        return error.kind() == Error::Case::pending ? 1 : 2;
    }
}

TEST_F(CustomerCreditJournalTest, OfTwoProcessesClaimingOneCustomerOneInserts)
{
    // The users and keys differ, so the customer is the only thing the two claims can collide on.
    // A 2 would mean that the loser failed for some reason other than the winner's open payment.
    EXPECT_EQ(TestChild::race("claimCustomer", {path(), "user-1", "key-00001"}, {path(), "user-2", "key-00002"}),
              (QList<int>{0, 1}));
    // Only the number of rows is checked, since either process may win.
    EXPECT_EQ(rows().size(), 1);
}

}  // namespace
