/*
 * Tests the parts of the sale journal that stand apart from a sale's progress: the keys made from
 * an owner, the file's place, the identifier and folio rules, the schema and the register lease.
 * The fixture gives each test a fresh temporary folder with a journal in it. Refusals are compared
 * as values, through a helper that turns a thrown journal failure into its kind. To show that the
 * lease holds between processes, one test starts this program again as a child that takes the
 * lease and reports over a pipe.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "support/TestChild.h"

// Holds the register's lease until its standard input closes; says "held"
// once it has it.
ZELTO_TEST_CHILD(holdSaleLease)
{
    // Takes the journal's path and the register key, in that order, as the parent passes them.
    const ZeltoConnectedSaleJournal journal(arguments.at(0));
    // The lease has to stay in a named variable: it is given back when the object is destroyed,
    // here on return.
    const auto lease = journal.acquire(arguments.at(1));
    ::write(STDOUT_FILENO, "held\n", 5);
    char byte;
    // read gives 0 once the parent closes its end or dies, so an orphaned child ends by itself.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

namespace {

using Failure = ZeltoConnectedSaleJournalFailure;

// The slash in "t/1" makes the hashed JSON carry an escape, so the expected owner key also pins
// how slashes are written.
ZeltoConnectedOwner owner(const QString& deviceID = "dev-1")
{
    return {{"U1", "t/1", "T1", "B1", "R1"}, deviceID};
}

// No value means the call went through. An exception of another type is not caught and fails the
// test.
std::optional<Failure::Case> failureSaleJournal(const auto& call)
{
    try {
        call();
        return std::nullopt;
    } catch (const Failure& error) {
        return error.kind();
    }
}

// The folder is declared before the journal because the journal's path is made from it.
class ZeltoConnectedSaleJournalTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ZeltoConnectedSaleJournal journal{folder.filePath("Conectado/ventas.sqlite3")};
};

TEST_F(ZeltoConnectedSaleJournalTest, KeysTieARowToItsOperatorAndRegister)
{
    const auto keys = ZeltoConnectedSaleJournal::keys(owner());
    // SHA-256 of ["T1","B1","R1"] and of ["T1","B1","R1","U1","t\/1","dev-1"].
    EXPECT_EQ(keys.registerKey, "cb6d3a4b26ef3133eaea5bad01460ac0d64db43903468229678e97dfadb8a93d");
    EXPECT_EQ(keys.ownerKey, "be80e402ad3cf95aac18b5393a33e953b936ce9d3d305a839f3db899caf4c399");
    const QUuid draft("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}");
    EXPECT_EQ(ZeltoConnectedSaleJournal::key(draft, keys.ownerKey),
              "zelto:509db88146f5d2abfd949c1738d13a69c00d69598b803a4ad3866ec8150987b4");

    const auto other = ZeltoConnectedSaleJournal::keys(owner("dev-2"));
    // Another device on the same register shares the register key, and so contends for the same
    // sale slot and lease, but gets its own owner key and its own draft keys.
    EXPECT_EQ(other.registerKey, keys.registerKey);
    EXPECT_NE(other.ownerKey, keys.ownerKey);
    EXPECT_NE(ZeltoConnectedSaleJournal::key(draft, other.ownerKey), ZeltoConnectedSaleJournal::key(draft, keys.ownerKey));

    for (const QString& device : {QString("dev.1"), QString("dev 1"), QString(""), QString(201, 'a')}) {
        SCOPED_TRACE(device.toStdString());
        EXPECT_EQ(failureSaleJournal([&] { ZeltoConnectedSaleJournal::keys(owner(device)); }), Failure::Case::invalidOwner);
    }
    // Neither building the journal nor computing keys creates the file.
    EXPECT_FALSE(QFile::exists(journal.path()));
}

TEST_F(ZeltoConnectedSaleJournalTest, UITestingRunsKeepTheirOwnJournal)
{
    // The variable belongs to the whole process, so it is put back before the checks. The paths
    // still match afterwards because each journal fixed its own when it was built.
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    const auto real = ZeltoConnectedSaleJournal::inApplicationSupport();
    const auto testing = ZeltoConnectedSaleJournal::inApplicationSupport(true);
    qputenv("XDG_DATA_HOME", before);
    EXPECT_EQ(real.path(), folder.path() + "/Quembino Zelto/Conectado/ventas.sqlite3");
    EXPECT_EQ(testing.path(), folder.path() + "/Quembino Zelto/Conectado/ventas-pruebas-de-interfaz.sqlite3");
    // 0x0077 covers the group and other bits of QFile's permissions: only the owner may enter the
    // folder.
    EXPECT_EQ(QFileInfo(folder.path() + "/Quembino Zelto/Conectado").permissions() & 0x0077, 0);
}

TEST_F(ZeltoConnectedSaleJournalTest, IdentifierAndFolioRules)
{
    EXPECT_TRUE(ZeltoConnectedSaleJournal::validIdentifier(QString(200, 'a')));
    EXPECT_TRUE(ZeltoConnectedSaleJournal::validIdentifier("ord_9-A"));
    for (const QString& refused : {QString(201, 'a'), QString(""), QString("a.b"), QString::fromUtf8("ñ")})
        EXPECT_FALSE(ZeltoConnectedSaleJournal::validIdentifier(refused)) << refused.toStdString();

    // Blanks around a folio are tolerated, but a folio of blanks alone or one with a control
    // character is refused.
    EXPECT_TRUE(ZeltoConnectedSaleJournal::validFolio(" A-12 "));
    EXPECT_TRUE(ZeltoConnectedSaleJournal::validFolio(QString(200, 'a')));
    // The literal is split after \x01 because a hex escape takes in as many digits as follow, and
    // would swallow the 2.
    for (const QString& refused : {QString(201, 'a'), QString(" \n"), QString("A\x01" "2")})
        EXPECT_FALSE(ZeltoConnectedSaleJournal::validFolio(refused)) << refused.toStdString();
}

TEST_F(ZeltoConnectedSaleJournalTest, OpensWithItsSchemaDurably)
{
    const auto keys = ZeltoConnectedSaleJournal::keys(owner());
    journal.withDatabase([&](ZeltoSqlite& db) {
        // State 0, revision 1, and x'7b7d', the bytes of "{}". The row only has to satisfy the
        // table, as nothing reads its payload here.
        auto insert = db.prepare("INSERT INTO sale_intents VALUES (?, ?, ?, 0, 1, x'7b7d');");
        insert.bind(1, "A").bind(2, keys.ownerKey).bind(3, keys.registerKey).run();
        return 0;
    });
    // A second unresolved sale on the same register is refused by the file
    // itself, whoever records it.
    EXPECT_EQ(failureSaleJournal([&] {
                  // Id, owner and state all differ from the first row, so the register key alone
                  // causes the clash. The database error leaves withDatabase as a storage failure.
                  journal.withDatabase([&](ZeltoSqlite& db) {
                      auto insert = db.prepare("INSERT INTO sale_intents VALUES ('B', 'other', ?, 1, 1, x'7b7d');");
                      insert.bind(1, keys.registerKey).run();
                      return 0;
                  });
              }),
              Failure::Case::storage);
    const int64_t sync = journal.withDatabase([](ZeltoSqlite& db) {
        // SQLite keeps this setting per connection, not in the file, so it has to be asked on the
        // connection withDatabase opens.
        auto pragma = db.prepare("PRAGMA synchronous;");
        pragma.step();
        return pragma.int64(0);
    });
    EXPECT_EQ(sync, 3);  // EXTRA, although the script names FULL
    // The body's own journal failure passes on unchanged.
    EXPECT_EQ(failureSaleJournal([&] { journal.withDatabase([](ZeltoSqlite&) -> int { throw Failure(Failure::Case::staleEntry); }); }),
              Failure::Case::staleEntry);
}

TEST_F(ZeltoConnectedSaleJournalTest, OneLeasePerRegisterAcrossProcesses)
{
    const QString registerKey = ZeltoConnectedSaleJournal::keys(owner()).registerKey;
    {
        const auto lease = journal.acquire(registerKey);
        // The lease also refuses a second taker inside the process that holds it, while another
        // register's key stays free.
        EXPECT_EQ(failureSaleJournal([&] { journal.acquire(registerKey); }), Failure::Case::inFlight);
        EXPECT_EQ(failureSaleJournal([&] { journal.acquire(QString(64, 'b')); }), std::nullopt);
    }
    EXPECT_EQ(failureSaleJournal([&] { journal.acquire(registerKey); }), std::nullopt);

    QProcess holder;
    TestChild::start(holder, "holdSaleLease", {journal.path(), registerKey});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // The child's word is awaited so that the next attempt cannot run before the child has the
    // lease.
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    EXPECT_EQ(failureSaleJournal([&] { journal.acquire(registerKey); }), Failure::Case::inFlight);
    // A killed child runs no destructors, so the lease must come free through the system when the
    // process ends.
    holder.kill();
    // The end is awaited because the lease may still be held until the process is gone.
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(failureSaleJournal([&] { journal.acquire(registerKey); }), std::nullopt);
}

TEST_F(ZeltoConnectedSaleJournalTest, AFileWhereTheLockFolderGoesIsStorage)
{
    // A plain file stands where the lock folder would be made. The answer must be storage, not
    // inFlight, or a broken disk would look like a busy register.
    QFile blocker(journal.path() + ".locks");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Conectado")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(failureSaleJournal([&] { journal.acquire(QString(64, 'a')); }), Failure::Case::storage);
}

}  // namespace
