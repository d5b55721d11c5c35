/*
 * Checks that a claim journal gives each order and owner one lasting claim id, and lends it to one
 * holder at a time. Acquiring returns a lease that blocks further acquires until it is destroyed,
 * while the id itself stays in a record file named by the key. The tests reopen that file through
 * new journal values, damage it, and hold its lease from a child process. Many calls use a
 * temporary lease that ends with the statement, which is why the next acquire is not refused as in
 * flight.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "connected/orders/kiosk/ZeltoConnectedKioskClaimJournal.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/ZeltoFiles.h"
#include "support/TestChild.h"

namespace {

using Case = ZeltoConnectedKioskReservationError::Case;

const ZeltoConnectedOwner kClaimJournalOwner{{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
const QUuid kServiceClaim("{6b1d2c3e-4f50-4a61-8b72-93a4b5c6d7e8}");

// The case of the reservation error `call` threw, or nothing.
std::optional<Case> refusal(const std::function<void()>& call)
{
    // Only reservation errors are turned into a case; another kind of exception passes through and
    // fails the test that made the call.
    try {
        call();
    } catch (const ZeltoConnectedKioskReservationError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Runs in a process of its own, started by the last test with the journal folder as argument. It
// prints the claim id for the parent, and the lease stays in scope while it waits.
ZELTO_TEST_CHILD(holdClaimLease)
{
    const ZeltoConnectedKioskClaimJournal journal(arguments.at(0));
    const auto lease = journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt);
    TestChild::sayThenWait(lease.claimID().toString(QUuid::WithoutBraces).toUtf8().constData());
    return 0;
}

class ClaimJournalTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Members are initialised in this order: the folder needs the temporary root, and the journal
    // needs the folder.
    QString folder = root.path() + QStringLiteral("/Reservas de Zuzud");
    ZeltoConnectedKioskClaimJournal journal{folder};

    QString recordPath(const ZeltoConnectedOwner& owner = kClaimJournalOwner, const QString& order = "kiosk-1") const
    {
        return folder + u'/' + ZeltoConnectedKioskClaimJournal::key(owner, order) + QStringLiteral(".json");
    }
    // A missing record reads as empty bytes, so a test compares contents without handling an
    // absent file.
    QByteArray record() const { return ZeltoFiles::read(recordPath(), 1 << 20).value_or(QByteArray()); }
};

TEST_F(ClaimJournalTest, OneClaimIdPerIdentityForGood)
{
    QUuid first;
    {
        const auto lease = journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt);
        first = lease.claimID();
        EXPECT_FALSE(first.isNull());
        // The lease above is still alive, so even the same owner in the same process is refused.
        EXPECT_EQ(refusal([&] { journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt); }), Case::inFlight);
    }
    const QByteArray stored = record();
    EXPECT_TRUE(stored.contains(first.toString(QUuid::WithoutBraces).toUpper().toUtf8())) << stored.constData();
    // Masking out the owner's read and write bits must leave nothing: access for group or others,
    // or an execute bit, would fail here. Qt has separate User and Owner flags, so both are
    // masked.
    EXPECT_EQ(QFile::permissions(recordPath()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());

    // Another journal value on the same folder stands for a restart.
    const ZeltoConnectedKioskClaimJournal restarted(folder);
    EXPECT_EQ(restarted.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt).claimID(), first);
    EXPECT_EQ(restarted.acquire(kClaimJournalOwner, "kiosk-1", first).claimID(), first);
    // A claim id named by the caller must match the recorded one; a different id is refused and
    // does not replace the record.
    EXPECT_EQ(refusal([&] { restarted.acquire(kClaimJournalOwner, "kiosk-1", kServiceClaim); }), Case::changed);
    EXPECT_EQ(record(), stored) << "a found record is never written again";

    // The service's claim is adopted when there is no record yet.
    EXPECT_EQ(journal.acquire(kClaimJournalOwner, "kiosk-2", kServiceClaim).claimID(), kServiceClaim);

    // Another operator, register or installation has its own id.
    auto otherRegister = kClaimJournalOwner;
    otherRegister.destination.registerId = "reg-2";
    auto otherDevice = kClaimJournalOwner;
    otherDevice.deviceID = "device-2";
    auto otherUser = kClaimJournalOwner;
    otherUser.destination.userId = "user-2";
    // Each of the three owners differs from the first in one field, so a key that ignored that
    // field would return the first id.
    for (const auto& owner : {otherRegister, otherDevice, otherUser})
        EXPECT_NE(journal.acquire(owner, "kiosk-1", std::nullopt).claimID(), first);
}

TEST_F(ClaimJournalTest, RecordsThatCannotBeTrustedAreRefused)
{
    QUuid claim;
    {
        claim = journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt).claimID();
    }
    const QByteArray good = record();
    auto otherOrder = good;
    otherOrder.replace("kiosk-1", "kiosk-9");
    auto version2 = good;
    // The replacement relies on the record's exact compact spelling. If it matched nothing, the
    // record would stay valid and its row would fail, so a change of format shows up here.
    version2.replace("\"version\":1", "\"version\":2");
    struct Row {
        const char* name;
        std::function<void()> damage;
    };
    // The rows damage the record in turn, and the loop restores it between them. 6,145 bytes is
    // one more than 6 times 1,024.
    const Row rows[] = {
        {"an empty record", [&] { ZeltoFiles::replaceAtomically(recordPath(), QByteArray()); }},
        {"6,145 bytes", [&] { ZeltoFiles::replaceAtomically(recordPath(), QByteArray(6145, ' ')); }},
        {"version 2", [&] { ZeltoFiles::replaceAtomically(recordPath(), version2); }},
        {"another identity", [&] { ZeltoFiles::replaceAtomically(recordPath(), otherOrder); }},
        {"not JSON", [&] { ZeltoFiles::replaceAtomically(recordPath(), "claim"); }},
        {"a link", [&] {
             // The link leads to a copy of the good record, so the refusal is due to the link and
             // not to the content.
             ZeltoFiles::replaceAtomically(folder + "/elsewhere.json", good);
             QFile::remove(recordPath());
             QFile::link(folder + "/elsewhere.json", recordPath());
         }},
        {"a folder", [&] {
             // The file has to go first, since a folder cannot be created under a name already in
             // use.
             QFile::remove(recordPath());
             QDir().mkpath(recordPath());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.damage();
        EXPECT_EQ(refusal([&] { journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt); }), Case::storage);
        // The refusal released the lock and changed nothing.
        QDir().rmdir(recordPath());
        // Removes whichever form the row left: rmdir above handles the folder, and this handles a
        // file or the link itself without following it. The good record then has to yield the
        // original id.
        QFile::remove(recordPath());
        ZeltoFiles::replaceAtomically(recordPath(), good);
        EXPECT_EQ(journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt).claimID(), claim);
    }
}

// The temporary root exists but the journal folder does not. Its absence after each row shows that
// the input is refused before a folder, lock or record is created.
TEST_F(ClaimJournalTest, InvalidInputTouchesNothing)
{
    auto emptyBranch = kClaimJournalOwner;
    emptyBranch.destination.branchId = "";
    auto spacedDevice = kClaimJournalOwner;
    spacedDevice.deviceID = "device 1";
    struct Row {
        const char* name;
        ZeltoConnectedOwner owner;
        QString order;
    };
    const Row rows[] = {
        {"an order id with a dot", kClaimJournalOwner, "kiosk.1"},
        {"an order id with a slash", kClaimJournalOwner, "kiosk/1"},
        {"a device with a space", spacedDevice, "kiosk-1"},
        {"an empty branch", emptyBranch, "kiosk-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(journal.acquire(row.owner, row.order, std::nullopt), ZeltoConnectedError);
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(ClaimJournalTest, KeysAreStableAndTellSlashesApart)
{
    // Pinned: the key names files that outlive every version of the program.
    EXPECT_EQ(ZeltoConnectedKioskClaimJournal::key(kClaimJournalOwner, "kiosk-1"), QString("a090215aa52b6ddb8853eb17d77beffb29fcaf856cbe84e8a6837d47fcc80875"));
    auto slashed = kClaimJournalOwner;
    slashed.deviceID = "device/1";
    EXPECT_EQ(ZeltoConnectedKioskClaimJournal::key(slashed, "kiosk-1"), QString("00b2364dccfdf74c0745a46263e97d295af1a96804f6988e622604b0d7518058"));
    auto plain = kClaimJournalOwner;
    plain.deviceID = "device1";
    // The two device ids differ by the slash alone, so a key that dropped it would give two
    // installations one file.
    EXPECT_NE(ZeltoConnectedKioskClaimJournal::key(slashed, "kiosk-1"), ZeltoConnectedKioskClaimJournal::key(plain, "kiosk-1"));
}

TEST_F(ClaimJournalTest, AnotherProcessHoldsTheLeaseUntilItDies)
{
    QProcess child;
    TestChild::start(child, "holdClaimLease", {folder});
    // Stops the test if the child says nothing within 30 seconds, as there would be no id to
    // compare.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    const QUuid childClaim = QUuid::fromString(QString::fromUtf8(child.readLine().trimmed()));
    EXPECT_EQ(refusal([&] { journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt); }), Case::inFlight);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Waits until the killed child is gone, because the lease is freed by its death. The kill
    // gives it no chance to clean up, and the next acquire must still find the id the child
    // recorded.
    child.waitForFinished(30000);
    EXPECT_EQ(journal.acquire(kClaimJournalOwner, "kiosk-1", std::nullopt).claimID(), childClaim);
}

}  // namespace
