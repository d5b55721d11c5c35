/*
 * Checks the journal that holds a branch's one unfinished fiscal write, on real SQLite files in a
 * temporary folder. A record goes in through prepare, is read back by current or branchPending,
 * and leaves through release or releaseUnissued. Helpers turn thrown errors into short names and
 * table rows into strings, so a step can compare both what the caller got and what stayed on disk.
 * The last test calls prepare from two child processes at once, so the one-pending rule is also
 * tried across processes.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceJournal.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoSqlite.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoConnectedInvoiceJournal;
using Record = Journal::Record;
using Error = ZeltoConnectedInvoiceError;

// The third field has two characters but three bytes in UTF-8, so a key built from character
// counts would differ.
const ZeltoConnectedScope kBranch{"t1", "doc", "Ñu", QStringLiteral("reg-1")};

// Each call draws a new id, so two records made with the same folio are separate writes, which the
// repeated-folio steps need.
Record issueRecord(const QString& folio, const QString& actor = QStringLiteral("user-1"))
{
    Record record;
    record.id = QUuid::createUuid();
    record.actor = actor;
    record.provider = ZeltoConnectedInvoiceProvider::facturama;
    record.reference = folio;
    record.operation = Record::Issue{QString(), "2026-03-14", zeltoInvoiceRFCFingerprint("ÑAH010203AB1"), 11600};
    // The 250 ms give the read-back in StateTable a fraction of a second to carry through storage.
    record.preparedAt = QDateTime(QDate(2026, 3, 14), QTime(18, 0, 0, 250), QTimeZone::utc());
    return record;
}

// An issue with its operation replaced, so it keeps the reference "A 12". The journal takes no
// folio for a cancellation, and rows() shows its row as "1 -".
Record cancelRecord(const QString& invoiceID, const QString& actor = QStringLiteral("user-1"))
{
    Record record = issueRecord("A 12", actor);
    record.operation = Record::Cancel{invoiceID};
    return record;
}

// What an operation ended with: "" or the error's case name.
QString outcome(const std::function<void()>& body)
{
    // Just the journal's own error type is caught; an exception of another type passes through and
    // fails the test.
    try {
        body();
        return {};
    } catch (const Error& error) {
        switch (error.kind()) {
        case Error::Case::pending:
            return "pending";
        case Error::Case::anotherOperator:
            return "anotherOperator";
        case Error::Case::alreadyIssued:
            return "alreadyIssued";
        case Error::Case::storage:
            return "storage";
        default:
            return error.description();
        }
    }
}

// The folder is declared before the journal because the journal's initializer calls path(), which
// reads it. Members are built in declaration order and destroyed in reverse, so the folder also
// outlives the journal.
class InvoiceJournalTest : public ::testing::Test {
protected:
    QString path() const { return folder.path() + "/Quembino Zelto/fiscal-v1.sqlite3"; }
    // (pending, folio) of every row, in insertion order.
    QStringList rows() const
    {
        QStringList all;
        // A separate connection is opened on each call, so the comparison sees what the journal
        // has committed to the file.
        auto database = ZeltoSqlite::open(path());
        auto select = database.prepare("SELECT pending, folio, payload IS NULL FROM fiscal ORDER BY rowid");
        // An issued ZL-1 reads "0 ZL-1 no payload". The two-argument arg() fills both places at
        // once, so a percent sign in a folio would not be taken for a placeholder.
        while (select.step())
            all.append(QStringLiteral("%1 %2%3").arg(select.int64(0)).arg(select.isNull(1) ? "-" : select.text(1), select.int64(2) ? " no payload" : ""));
        return all;
    }

    QTemporaryDir folder;
    Journal journal{path()};
};

TEST_F(InvoiceJournalTest, ScopeKeyIsTheBranchInUTF8Lengths)
{
    // Each part follows its byte count and a colon, so boundaries cannot shift: t1 and doc give
    // 2:t13:doc, while t1d and oc would give 3:t1d2:oc.
    EXPECT_EQ(ZeltoCrypto::lengthPrefixed({"t1", "doc", "Ñu"}), std::string("2:t13:doc3:Ñu"));
    EXPECT_EQ(Journal::scopeKey(kBranch), QString::fromStdString(ZeltoCrypto::sha256Hex(std::string_view("2:t13:doc3:Ñu"))));
    // The register takes no part.
    EXPECT_EQ(Journal::scopeKey(kBranch), Journal::scopeKey({"t1", "doc", "Ñu", std::nullopt}));
    EXPECT_NE(Journal::scopeKey(kBranch), Journal::scopeKey({"t1", "doc", "Ñv", QStringLiteral("reg-1")}));
}

// The states of one branch's rows through prepare, current and release,
// on a real file, with what each step leaves.
TEST_F(InvoiceJournalTest, StateTable)
{
    const Record first = issueRecord("ZL-1");
    const Record second = issueRecord("ZL-2");
    const Record sameFolio = issueRecord("ZL-1");
    const Record otherUsers = issueRecord("ZL-3", "user-2");
    const Record cancel = cancelRecord("inv-1");
    const ZeltoConnectedScope otherBranch{"t1", "doc", "branch-2", std::nullopt};
    // Differs from kBranch in its register alone, so it meets the same pending slot.
    const ZeltoConnectedScope otherRegister{"t1", "doc", "Ñu", QStringLiteral("reg-2")};

    struct Step {
        const char* name;
        std::function<void()> run;
        QString outcome;
        QStringList rows;
    };
    // Order matters, since one file carries over from step to step. While a row is pending,
    // prepare answers pending even for that row's own folio. Release with true keeps the row with
    // pending 0 and no payload, and its folio then answers alreadyIssued in that branch but not in
    // another. Release with false deletes the row, so ZL-2 can be prepared again with the same id.
    // A cancellation's row is deleted even when true is passed. A release that finds no pending
    // row for its record and branch fails with storage.
    const Step steps[] = {
        {"nothing pending", [&] { EXPECT_EQ(journal.current(kBranch, "user-1"), std::nullopt); }, {}, {}},
        {"prepare the first issue", [&] { journal.prepare(first, kBranch); }, {}, {"1 ZL-1"}},
        {"its owner reads it back", [&] { EXPECT_EQ(journal.current(kBranch, "user-1"), first); }, {}, {"1 ZL-1"}},
        {"another user is blocked", [&] { journal.current(kBranch, "user-2"); }, "anotherOperator", {"1 ZL-1"}},
        {"another branch is free", [&] { EXPECT_EQ(journal.current(otherBranch, "user-1"), std::nullopt); }, {}, {"1 ZL-1"}},
        {"a second issue waits", [&] { journal.prepare(second, kBranch); }, "pending", {"1 ZL-1"}},
        {"so does another register's", [&] { journal.prepare(second, otherRegister); }, "pending", {"1 ZL-1"}},
        {"and another user's", [&] { journal.prepare(otherUsers, kBranch); }, "pending", {"1 ZL-1"}},
        {"and a cancellation", [&] { journal.prepare(cancel, kBranch); }, "pending", {"1 ZL-1"}},
        {"the same folio while pending", [&] { journal.prepare(sameFolio, kBranch); }, "pending", {"1 ZL-1"}},
        {"issued: committed", [&] { journal.release(first, kBranch, true); }, {}, {"0 ZL-1 no payload"}},
        {"released twice", [&] { journal.release(first, kBranch, true); }, "storage", {"0 ZL-1 no payload"}},
        {"nothing pending after", [&] { EXPECT_EQ(journal.current(kBranch, "user-2"), std::nullopt); }, {}, {"0 ZL-1 no payload"}},
        {"the folio again", [&] { journal.prepare(sameFolio, kBranch); }, "alreadyIssued", {"0 ZL-1 no payload"}},
        {"the folio in another branch", [&] { journal.prepare(sameFolio, otherBranch); }, {}, {"0 ZL-1 no payload", "1 ZL-1"}},
        {"not issued: removed", [&] { journal.release(sameFolio, otherBranch, false); }, {}, {"0 ZL-1 no payload"}},
        {"a second issue now", [&] { journal.prepare(second, kBranch); }, {}, {"0 ZL-1 no payload", "1 ZL-2"}},
        {"released in the wrong branch", [&] { journal.release(second, otherBranch, false); }, "storage", {"0 ZL-1 no payload", "1 ZL-2"}},
        {"not issued", [&] { journal.release(second, kBranch, false); }, {}, {"0 ZL-1 no payload"}},
        {"its folio may be journaled again", [&] { journal.prepare(second, kBranch); }, {}, {"0 ZL-1 no payload", "1 ZL-2"}},
        {"cleared", [&] { journal.release(second, kBranch, false); }, {}, {"0 ZL-1 no payload"}},
        {"a cancellation", [&] { journal.prepare(cancel, kBranch); }, {}, {"0 ZL-1 no payload", "1 -"}},
        {"another's issue waits for it", [&] { journal.prepare(otherUsers, kBranch); }, "pending", {"0 ZL-1 no payload", "1 -"}},
        {"a cancellation 'issued' is still removed", [&] { journal.release(cancel, kBranch, true); }, {}, {"0 ZL-1 no payload"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(outcome(step.run), step.outcome);
        // Must follow the step: the first one calls current, which creates the table that rows()
        // reads.
        EXPECT_EQ(rows(), step.rows);
    }
}

TEST_F(InvoiceJournalTest, PayloadLimitsAndDamage)
{
    Record large = issueRecord("ZL-1");
    // The long actor makes the record too large to store, and it is refused before the file is
    // created.
    large.actor = QString(8200, u'a');
    EXPECT_EQ(outcome([&] { journal.prepare(large, kBranch); }), "storage");
    EXPECT_FALSE(QFile::exists(path())) << "nothing was written";

    journal.prepare(issueRecord("ZL-2"), kBranch);
    {
        // This connection closes with the block, before the journal uses the file again. The new
        // payload is valid JSON but has none of a record's fields.
        auto database = ZeltoSqlite::open(path());
        database.exec("UPDATE fiscal SET payload = CAST('{}' AS BLOB)");
    }
    // A row that cannot be read keeps blocking its branch.
    EXPECT_EQ(outcome([&] { journal.current(kBranch, "user-1"); }), "storage");
    // The pending mark alone blocks prepare, so it answers pending where current, which has to
    // decode the payload, answers storage.
    EXPECT_EQ(outcome([&] { journal.prepare(issueRecord("ZL-3"), kBranch); }), "pending");

    // Deleting the file between calls starts an empty journal.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_EQ(journal.current(kBranch, "user-1"), std::nullopt);
    // The subfolder does not exist yet; an empty outcome shows that current copes with that
    // instead of failing.
    EXPECT_EQ(outcome([&] { Journal(folder.path() + "/file/fiscal-v1.sqlite3").current(kBranch, "user-1"); }), QString());
}

TEST_F(InvoiceJournalTest, ReleasingAnUnissuedFolioKeepsItsReason)
{
    const Record record = issueRecord("ZL-1");
    journal.prepare(record, kBranch);
    const QDateTime at(QDate(2026, 3, 14), QTime(18, 31), QTimeZone::utc());
    // Deletes the row as release with false does, but also keeps the reason, which releasedReasons
    // lists for the branch.
    journal.releaseUnissued(record, kBranch, "La factura no se emitió.", at);
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(journal.releasedReasons(kBranch), QStringList{"La factura no se emitió."});
    // With the row gone the second call fails and its text is not added, so one release leaves one
    // reason.
    EXPECT_EQ(outcome([&] { journal.releaseUnissued(record, kBranch, "otra vez", at); }), "storage");
    EXPECT_EQ(journal.releasedReasons(kBranch), QStringList{"La factura no se emitió."});
}

// A pending write settled in its operator's stead keeps who settled it and
// how it ended, in the same transaction as the settling; its owner's own
// settling keeps nothing more than before. A file made before the trace
// existed gains it on its next opening.
TEST_F(InvoiceJournalTest, SettledInItsOperatorsStead)
{
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        auto database = ZeltoSqlite::open(path());
        // Made by hand in the older layout, with no place for settlements, so the journal has to
        // add one to a file that already exists.
        database.exec("CREATE TABLE fiscal (scope TEXT NOT NULL, token TEXT PRIMARY KEY, folio TEXT, "
                      "pending INTEGER NOT NULL CHECK (pending IN (0, 1)), payload BLOB)");
    }
    const Record issued = issueRecord("ZL-1", "user-2");
    const Record cancelled = cancelRecord("inv-1", "user-2");
    const Record unissued = issueRecord("ZL-2", "user-2");
    const Record owners = issueRecord("ZL-3", "user-2");
    const Journal::Settler ana{"user-1", "Ana Ruiz", QDateTime(QDate(2026, 3, 14), QTime(18, 40), QTimeZone::utc())};
    // Expected trace: reference, owner, settler, settler's name and ending. The ending is
    // completed for an issue found made, removed for a cancellation and released for an issue
    // proved never made.
    const auto settled = [](const char* reference, const char* outcome) {
        return Journal::Settlement{reference, "user-2", "user-1", "Ana Ruiz", outcome};
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QString outcome;
        std::vector<Journal::Settlement> settlements;
    };
    // The list grows by one for each settling done with a Settler. A second attempt fails and adds
    // nothing, and the owner's own release, called without a Settler, leaves the list at three.
    const Step steps[] = {
        {"an issue found made", [&] {
             journal.prepare(issued, kBranch);
             // branchPending takes no actor, so it returns user-2's record without asking who
             // wants it.
             EXPECT_EQ(journal.branchPending(kBranch), issued);
             journal.release(issued, kBranch, true, ana);
         }, {}, {settled("ZL-1", "completed")}},
        {"settled twice", [&] { journal.release(issued, kBranch, true, ana); }, "storage", {settled("ZL-1", "completed")}},
        {"a cancellation found done", [&] {
             journal.prepare(cancelled, kBranch);
             journal.release(cancelled, kBranch, false, ana);
         }, {}, {settled("ZL-1", "completed"), settled("A 12", "removed")}},
        {"an issue proved never made", [&] {
             journal.prepare(unissued, kBranch);
             journal.releaseUnissued(unissued, kBranch, "La factura no se emitió.", ana.at, ana);
         }, {}, {settled("ZL-1", "completed"), settled("A 12", "removed"), settled("ZL-2", "released")}},
        {"released twice", [&] { journal.releaseUnissued(unissued, kBranch, "otra vez", ana.at, ana); }, "storage",
         {settled("ZL-1", "completed"), settled("A 12", "removed"), settled("ZL-2", "released")}},
        {"its owner settles it", [&] {
             journal.prepare(owners, kBranch);
             journal.release(owners, kBranch, true);
         }, {}, {settled("ZL-1", "completed"), settled("A 12", "removed"), settled("ZL-2", "released")}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(outcome(step.run), step.outcome);
        EXPECT_EQ(journal.settlements(kBranch), step.settlements);
    }
    // Two issued rows remain as marks for their folios; the cancellation and the released ZL-2
    // left none.
    EXPECT_EQ(rows(), (QStringList{"0 ZL-1 no payload", "0 ZL-3 no payload"}));
    EXPECT_EQ(journal.releasedReasons(kBranch), QStringList{"La factura no se emitió."});
    EXPECT_EQ(journal.branchPending(kBranch), std::nullopt);
}

// The exit code carries the result to the parent: 0 for a row written, 1 for told to wait, 2 for
// another journal error. The arguments are the journal's path and the folio.
ZELTO_TEST_CHILD(prepareFiscal)
{
    // Both children start before either prepares: they meet at the parent.
    TestChild::sayThenWait("ready");
    try {
        Journal(arguments.at(0)).prepare(issueRecord(arguments.at(1)), kBranch);
        return 0;
    } catch (const Error& error) {
        return error.kind() == Error::Case::pending ? 1 : 2;
    }
}

// Two processes that prepare for one branch at once: one row, the other
// told to wait.
TEST_F(InvoiceJournalTest, TwoProcessesShareOnePendingSlot)
{
    // Creates the file and its table first, so the children compete for the pending slot and not
    // over setting up the database.
    journal.current(kBranch, "user-1");
    // Which child wins is not fixed, so the row is matched by a prefix that both folios share.
    EXPECT_EQ(TestChild::race("prepareFiscal", {path(), "ZL-a"}, {path(), "ZL-b"}), (QList<int>{0, 1}));
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(rows().front().startsWith("1 ZL-"));
}

}  // namespace
