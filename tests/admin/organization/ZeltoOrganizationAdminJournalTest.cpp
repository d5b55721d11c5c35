/*
 * Checks the journal that keeps one pending change per owner on disk, guarded by a lock file. A
 * writer first acquires the owner's lease and passes it to store, clear or release; reading the
 * pending change needs no lease. The tests also go around the journal and look at its folder
 * directly, to check permissions, plant unusable records and have a second process hold the lock.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminJournal.h"
#include "platform/ZeltoCrypto.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoOrganizationAdminJournal;
using Owner = Journal::Owner;
using Pending = ZeltoOrganizationAdminPending;
using AdminErrorCase = ZeltoOrganizationAdminError::Case;

// The child process below uses this same owner, so that both processes compete for one lock.
const Owner kOwner{"tenant-1", "tdoc-1", "user-1"};

// Two samples differ in their time alone, which is how the tests make a change that does not match
// the stored one.
Pending sample(double requestedAt = 800000000.125)
{
    Pending pending;
    pending.command.change = ZeltoOrganizationAdminCommand::CreateRegister{{"Caja 3", "", "branch-1"}};
    pending.beforeIDs = {"reg-1", "reg-2"};
    pending.requestedAt = requestedAt;
    return pending;
}

// Nullopt means the action went through; exceptions of other types are not caught and fail the
// test.
std::optional<AdminErrorCase> refusal(const std::function<void()>& action)
{
    try {
        action();
        return std::nullopt;
    } catch (const ZeltoOrganizationAdminError& error) {
        return error.kind();
    }
}

// lstat looks at a link itself, not its target. The mask keeps the permission and special bits and
// drops the file type; the zeroed struct keeps a missing path from yielding random bits.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

class OrganizationJournalTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Needs root to exist already, so it must stay declared after it.
    Journal journal{root.path(), QStringLiteral("Quembino Zelto/Conectado/Administración")};
    QString folder() const { return journal.directoryFor(kOwner); }
    QString file() const { return folder() + "/pending.json"; }
};

TEST_F(OrganizationJournalTest, FirstUseStoreReadClear)
{
    EXPECT_EQ(journal.pending(kOwner), std::nullopt);
    EXPECT_FALSE(QDir(journal.directory()).exists()) << "reading creates nothing";
    // Taking the lease is what creates the folder and the lock file, both closed to everyone but
    // their owner.
    auto lease = journal.acquire(kOwner);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder() + "/pending.lock"), 0600u);
    journal.store(sample(), *lease);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(journal.pending(kOwner), sample());
    // The slot is taken, so even a different change is refused instead of replacing the first.
    EXPECT_EQ(refusal([&] { journal.store(sample(1.0), *lease); }), AdminErrorCase::pending);
    EXPECT_EQ(journal.pending(kOwner), sample()) << "never overwritten";
    // Clearing requires an exact match. Doubles near 800000000 are about 1.2e-7 apart, so the
    // trailing 1e-9 is lost in rounding, while the added 1e-6 moves the time by roughly eight
    // steps.
    EXPECT_EQ(refusal([&] { journal.clear(sample(800000000.125000001 + 1e-6), *lease); }), AdminErrorCase::storage);
    EXPECT_TRUE(QFile::exists(file()));
    journal.clear(sample(), *lease);
    EXPECT_EQ(journal.pending(kOwner), std::nullopt);
    EXPECT_TRUE(QFile::exists(folder() + "/pending.lock")) << "the lock file stays";
}

TEST_F(OrganizationJournalTest, OwnersAndKeys)
{
    const Owner otherCompany{"tenant-2", "tdoc-2", "user-1"};
    const Owner otherUser{"tenant-1", "tdoc-1", "user-2"};
    EXPECT_NE(journal.directoryFor(kOwner), journal.directoryFor(otherCompany));
    EXPECT_NE(journal.directoryFor(kOwner), journal.directoryFor(otherUser));
    // The two scopes share tenant and user and differ in branch and register, neither of which
    // belongs to the owner.
    const ZeltoConnectedScope north{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
    const ZeltoConnectedScope south{"tenant-1", "tdoc-1", "branch-9", std::nullopt};
    EXPECT_EQ(Owner::of(north, "user-1"), Owner::of(south, "user-1")) << "branches share one journal";
    auto first = journal.acquire(kOwner);
    auto independent = journal.acquire(otherUser);
    EXPECT_EQ(refusal([&] { journal.acquire(kOwner); }), AdminErrorCase::busy);
    // Dropping the lease object frees the lock, so the next acquire succeeds. The lease taken
    // there is a temporary and is gone at the end of its statement.
    first.reset();
    EXPECT_NO_THROW(journal.acquire(kOwner));

    // Pins the key byte for byte: SHA-256, as 64 hex characters, of JSON with sorted names and
    // each slash written as \/. Another field order or escaping would give a different key.
    const Owner slashed{"a/b", "tdoc-1", "user/1"};
    EXPECT_EQ(slashed.key().toStdString(),
              ZeltoCrypto::sha256Hex(std::string(R"({"tenantDocumentID":"tdoc-1","tenantID":"a\/b","userID":"user\/1"})")));
    EXPECT_EQ(slashed.key().size(), 64);
    EXPECT_NO_THROW(journal.acquire(slashed));
}

TEST_F(OrganizationJournalTest, AwkwardDatesReadBackExactly)
{
    // Compared with exact equality, so the time must be written with enough digits to restore the
    // same double. 1/3 has no finite binary form, and nextafter gives the closest double above
    // 800000000.
    for (const double at : {0.0, -1.5, 0.1, 1.0 / 3.0, 800000000.123456789, 1e-300, 123456789012345.67,
                            std::nextafter(800000000.0, 1e18)}) {
        SCOPED_TRACE(at);
        // Lives for one pass of the loop; held any longer, it would make the next acquire busy.
        auto lease = journal.acquire(kOwner);
        journal.store(sample(at), *lease);
        ASSERT_EQ(journal.pending(kOwner)->requestedAt, at);
        journal.clear(sample(at), *lease);
    }
}

TEST_F(OrganizationJournalTest, AFileThatIsNotThisOwnersRecordBlocksWithStorage)
{
    // Overwrites the record behind the journal's back. The owner's folder must exist by then,
    // which the acquire below takes care of.
    const auto write = [&](const QByteArray& bytes) {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    // Bytes of a real record, so that a row can spoil one thing and leave the rest right. The
    // lease ends with the block, while the file stays.
    QByteArray valid;
    {
        auto lease = journal.acquire(kOwner);
        journal.store(sample(), *lease);
        QFile in(file());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        valid = in.readAll();
    }
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    // 1,048,577 is 1024 × 1024 + 1, one byte over a mebibyte. The version and owner rows replace
    // text inside the valid record, so they depend on how the journal spells it.
    const std::vector<Row> rows = {
        {"0 bytes", [&] { write(""); }},
        {"1,048,577 bytes", [&] { write(QByteArray(1048577, ' ')); }},
        {"version 2", [&] { write(QByteArray(valid).replace("\"version\":1", "\"version\":2")); }},
        {"another owner", [&] { write(QByteArray(valid).replace("user-1", "user-2")); }},
        {"not JSON", [&] { write("{\"version\":"); }},
        {"a link", [&] {
             // The target holds a valid record of this very owner, so the refusal is due to the
             // link and not to the content. The old file goes first because QFile::link does not
             // replace one.
             QFile::remove(file());
             QFile target(root.filePath("elsewhere.json"));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write(valid);
             target.close();
             ASSERT_TRUE(QFile::link(target.fileName(), file()));
         }},
        {"a folder", [&] {
             QFile::remove(file());
             ASSERT_TRUE(QDir().mkpath(file()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make();
        EXPECT_EQ(refusal([&] { journal.pending(kOwner); }), AdminErrorCase::storage);
        // A bad record does not stop the lease from being taken; it is the operations on the
        // record that refuse.
        auto lease = journal.acquire(kOwner);
        EXPECT_EQ(refusal([&] { journal.store(sample(), *lease); }), AdminErrorCase::storage);
        EXPECT_EQ(refusal([&] { journal.clear(sample(), *lease); }), AdminErrorCase::storage);
        EXPECT_TRUE(QFileInfo::exists(file()) || QFileInfo(file()).isSymLink()) << "never removed";
        // Clears the slot for the next row whatever is there: a folder goes here, a file or link
        // in the line after.
        QDir(file()).removeRecursively();
        QFile::remove(file());
    }
}

TEST_F(OrganizationJournalTest, AReleasedEntryIsKeptWithItsReason)
{
    auto lease = journal.acquire(kOwner);
    journal.store(sample(), *lease);
    const QDateTime at(QDate(2026, 3, 14), QTime(12, 30), Qt::UTC);
    // A change that is not the stored one cannot be released, and the refused reason must not show
    // up in the list checked below.
    EXPECT_EQ(refusal([&] { journal.release(sample(2.0), "motivo", at, *lease); }), AdminErrorCase::storage);
    journal.release(sample(), QStringLiteral("Quembino no lo muestra"), at, *lease);
    EXPECT_EQ(journal.pending(kOwner), std::nullopt);
    EXPECT_EQ(journal.releasedReasons(kOwner), QStringList{"Quembino no lo muestra"});
    journal.store(sample(), *lease);
    EXPECT_EQ(journal.pending(kOwner), sample()) << "the slot takes a new change";
}

// Runs in a separate process, with the journal's root and relative folder as arguments. It speaks
// after storing, so the parent knows that both the lease and the entry are in place, then waits
// while still holding the lease.
ZELTO_TEST_CHILD(holdOrganizationLease)
{
    Journal journal(arguments.at(0), arguments.at(1));
    auto lease = journal.acquire(kOwner);
    journal.store(sample(), *lease);
    TestChild::sayThenWait("held");
    return 0;
}

TEST_F(OrganizationJournalTest, AnotherProcessHoldingTheLeaseIsBusyUntilItIsKilled)
{
    QProcess child;
    TestChild::start(child, "holdOrganizationLease",
                     {root.path(), QStringLiteral("Quembino Zelto/Conectado/Administración")});
    // Returns when the child's word arrives; trying to acquire earlier could win the lock before
    // the child has it.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    EXPECT_EQ(refusal([&] { journal.acquire(kOwner); }), AdminErrorCase::busy);
    child.kill();
    // The killed child releases nothing itself; the system frees the lock when the process ends,
    // so the parent has to wait for that before acquiring.
    child.waitForFinished();
    auto lease = journal.acquire(kOwner);
    EXPECT_EQ(journal.pending(kOwner), sample()) << "the entry survives its writer";
}

}  // namespace
