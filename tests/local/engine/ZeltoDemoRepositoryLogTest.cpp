#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoSqlite.h"
#include "support/FileCalls.h"
#include "support/LargeBusiness.h"
#include "support/TestChild.h"

using namespace LocalTest;

namespace {

// Enough sales for the log to be copied into the database and start over
// several times, by the register's own connection after its commits (every
// 1,000 pages of log) and, in one run, also by another instance's connection
// every kSalesPerCopy sales.
constexpr int kSales = 600;
constexpr int kSalesPerCopy = 150;

QString journalMode(const QString& file)
{
    ZeltoSqlite db = ZeltoSqlite::open(file);
    ZeltoSqliteStatement mode = db.prepare("PRAGMA journal_mode");
    return mode.step() ? mode.text(0) : QString();
}

int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

}  // namespace

// Sells the number of sales the second argument gives in the free local
// business of the first, one at a time; after each sale is reported saved,
// marks it by unlinking "<file>.saved-<n>" (which does not exist, but the
// recorder sees the call). Every so many sales as the third argument gives
// (0: never), another connection copies the log into the database. Ends once
// the register and its file are let go.
ZELTO_TEST_CHILD(sellMarkingEachSale)
{
    FakeClock clock;
    {
        ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                                std::nullopt, [] { return kInstallation; }, clock);
        const int sales = arguments.at(1).toInt();
        const int salesPerCopy = arguments.at(2).toInt();
        for (int sale = 1; sale <= sales; ++sale) {
            store.add(QStringLiteral("bolsa"), 1);
            const ZeltoOrder order = store.state().order;
            store.complete(order, cash(ZeltoTotals(order).totalCents()));
            const QByteArray mark = QFile::encodeName(arguments.at(0)) + ".saved-" + QByteArray::number(sale);
            ::unlink(mark.constData());
            if (salesPerCopy > 0 && sale % salesPerCopy == 0) {
                ZeltoSqlite other = ZeltoSqlite::open(arguments.at(0));
                ZeltoSqliteStatement copy = other.prepare("PRAGMA wal_checkpoint(PASSIVE);");
                copy.step();
            }
        }
    }
    // The last connection closes on the release worker, copying the log into
    // the database and removing it.
    ZeltoDeferredRelease::settle();
    return 0;
}

// Sells one sale in the free local business of the first argument; then,
// while the register's connection stays open, a second connection of this
// process reads the file: the repository's own copy of its log into the
// database, as after a restore ("copy"), or another repository of the same
// file ("repository"), the second argument. Says "sold" and waits; once let
// go, sells another sale, says "saved" and is killed before anything closes.
ZELTO_TEST_CHILD(sellAroundASecondConnection)
{
    FakeClock clock;
    // Never destroyed: the process is killed with it open.
    auto* store = new ZeltoDemoRegister(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                                        std::nullopt, [] { return kInstallation; }, clock);
    const auto sell = [store] {
        store->add(QStringLiteral("bolsa"), 1);
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
    };
    sell();
    std::optional<ZeltoDemoRepository> other;
    if (arguments.at(1) == QLatin1String("copy")) {
        store->repository().copyLogIntoFile();
    } else {
        other.emplace(arguments.at(0), true);
        if (other->storedRevision() != store->state().revision)
            return 2;
    }
    TestChild::sayThenWait("sold");
    sell();
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("saved\n");
    out.flush();
    ::kill(::getpid(), SIGKILL);
    return 3;
}

// Another program on the same file: opens it with SQLite, reads the stored
// revision and closes, leaving nothing open.
ZELTO_TEST_CHILD(readStoredRevisionAndClose)
{
    ZeltoSqlite db = ZeltoSqlite::open(arguments.at(0));
    ZeltoSqliteStatement select = db.prepare("SELECT revision FROM demo_state WHERE id = 1");
    return select.step() ? 0 : 1;
}

namespace {

class ZeltoDemoRepositoryLogTest : public Fixture {};

TEST_F(ZeltoDemoRepositoryLogTest, NoSaleReportedSavedCanBeLostAtAPowerCut)
{
    std::unique_ptr<ZeltoDemoRegister> setup = openFree(business(true));
    const QString file = setup->repository().url();
    setup.reset();
    ZeltoDeferredRelease::settle();

    QStringList calls;
    ASSERT_EQ(FileCalls::run(QStringLiteral("sellMarkingEachSale"),
                             {file, QString::number(kSales), QString::number(kSalesPerCopy)}, folder.path(), calls),
              0);
    const QString marks = file + QStringLiteral(".saved-");
    EXPECT_EQ(FileCalls::walCommitsDurable(calls, file, marks).toStdString(), "") << calls.join(u'\n').toStdString();

    // The run went through every step that could lose a sale: commits to the
    // log, the log copied into the database, the log starting over, and the
    // log removed when the last connection closed.
    const QString wal = file + QStringLiteral("-wal");
    EXPECT_EQ(FileCalls::count(calls, QStringLiteral("unlink"), marks + QString::number(kSales)), 1);
    EXPECT_GE(FileCalls::count(calls, QStringLiteral("fsync"), wal), kSales);
    EXPECT_GE(FileCalls::count(calls, QStringLiteral("pwrite"), file), 1);
    EXPECT_GE(FileCalls::count(calls, QStringLiteral("fsync"), file), 2);
    EXPECT_GE(FileCalls::count(calls, QStringLiteral("pwrite"), wal, 0), 3);
    EXPECT_EQ(FileCalls::count(calls, QStringLiteral("unlink"), wal), 1);
    EXPECT_GE(FileCalls::count(calls, QStringLiteral("fsync"), folder.path()), 1);
    EXPECT_EQ(freeRepository().load()->sales.size(), size_t(kSales));

    // The check itself catches each fault it looks for, taken out of this
    // very run.
    struct Case {
        const char* name;
        QString dropped;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"the log not synced", QStringLiteral("fsync\t") + wal,
         "a change was reported saved before the log was synced"},
        {"the database not synced after a copy", QStringLiteral("fsync\t") + file,
         "the log started over, was cut or removed before the database was synced"},
        {"the folder of a new log not synced", QStringLiteral("fsync\t") + folder.path(),
         "a change was reported saved before the folder of a new log was synced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList broken = calls;
        broken.removeAll(c.dropped);
        EXPECT_TRUE(FileCalls::walCommitsDurable(broken, file, marks).startsWith(QString::fromUtf8(c.fault)))
            << FileCalls::walCommitsDurable(broken, file, marks).toStdString();
    }
}

TEST_F(ZeltoDemoRepositoryLogTest, NoSaleReportedSavedIsLostWhenTheRegisterCopiesItsOwnLogMidSession)
{
    std::unique_ptr<ZeltoDemoRegister> setup = openFree(business(true));
    const QString file = setup->repository().url();
    setup.reset();
    ZeltoDeferredRelease::settle();

    // No other connection: every copy of the log is the register's own,
    // made right after one of its commits.
    QStringList calls;
    ASSERT_EQ(FileCalls::run(QStringLiteral("sellMarkingEachSale"), {file, QString::number(kSales), QStringLiteral("0")},
                             folder.path(), calls),
              0);
    const QString marks = file + QStringLiteral(".saved-");
    EXPECT_EQ(FileCalls::walCommitsDurable(calls, file, marks).toStdString(), "") << calls.join(u'\n').toStdString();

    // Before the last sale was reported saved, the log had been copied into
    // the synced database and started over more than once.
    const qsizetype lastMark = calls.indexOf(QStringLiteral("unlink\t") + marks + QString::number(kSales));
    ASSERT_GT(lastMark, 0);
    const QStringList session = calls.mid(0, lastMark);
    const QString wal = file + QStringLiteral("-wal");
    EXPECT_GE(FileCalls::count(session, QStringLiteral("pwrite"), file), 1);
    EXPECT_GE(FileCalls::count(session, QStringLiteral("fsync"), file), 2);
    EXPECT_GE(FileCalls::count(session, QStringLiteral("pwrite"), wal, 0), 3);
    EXPECT_EQ(freeRepository().load()->sales.size(), size_t(kSales));
    // The figures the documentation gives, in the test's report: each
    // recorded call is a point a power cut may fall at, and the check held
    // at every one.
    RecordProperty("recorded_calls", std::to_string(calls.size()));
    RecordProperty("database_writes_mid_session",
                   std::to_string(FileCalls::count(session, QStringLiteral("pwrite"), file)));
    RecordProperty("log_restarts_mid_session", std::to_string(FileCalls::count(session, QStringLiteral("pwrite"), wal, 0)));
}

TEST_F(ZeltoDemoRepositoryLogTest, ASaleReportedSavedSurvivesAnotherProgramReadingWhileTheRegisterHasTwoConnections)
{
    // The register keeps its connection, and with it a lock on the file
    // that tells any other program closing the file that the log beside it
    // is still in use. A second connection of the same process must leave
    // that lock in place: without it, the other program copies the log in
    // and removes it under the register, whose next sale goes to a log no
    // longer on disk.
    for (const char* second : {"copy", "repository"}) {
        SCOPED_TRACE(second);
        const QString name = QStringLiteral("free-%1.sqlite3").arg(QString::fromLatin1(second));
        std::unique_ptr<ZeltoDemoRegister> setup = openFree(business(true), name);
        const QString file = setup->repository().url();
        setup.reset();
        ZeltoDeferredRelease::settle();

        QProcess seller;
        TestChild::start(seller, QStringLiteral("sellAroundASecondConnection"), {file, QString::fromLatin1(second)});
        ASSERT_TRUE(seller.waitForReadyRead(30000));
        ASSERT_EQ(seller.readLine().trimmed(), "sold");
        ASSERT_EQ(TestChild::run(QStringLiteral("readStoredRevisionAndClose"), {file}), 0);
        seller.closeWriteChannel();
        ASSERT_TRUE(seller.waitForFinished(30000));
        ASSERT_EQ(seller.readAll().trimmed(), "saved");

        const std::optional<ZeltoDemoState> stored = freeRepository(name).load();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sales.size(), 2u);
    }
}

TEST_F(ZeltoDemoRepositoryLogTest, TheLogIsCopiedInWhileTheRegisterSellsAndStaysNearItsLimit)
{
    // A day of sales in one run of the program, on one kept connection with
    // no other reader: the log must be copied into the database and start
    // over as it goes, not grow with every sale until the register closes.
    constexpr int kDaySales = 2'000;
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true));
    const QString file = store->repository().url();
    const QString wal = file + QStringLiteral("-wal");
    qint64 largestLog = 0;
    for (int sale = 1; sale <= kDaySales; ++sale) {
        store->add(QStringLiteral("bolsa"), 1);
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
        largestLog = std::max(largestLog, QFileInfo(wal).size());
    }
    // The figures the documentation gives, in the test's report.
    RecordProperty("largest_log_bytes", std::to_string(largestLog));
    RecordProperty("database_bytes", std::to_string(QFileInfo(file).size()));
    EXPECT_LE(largestLog, ZeltoSqlite::kWriteAheadLogSizeLimit);
    // The sales reached the database itself while the register was open.
    EXPECT_GT(QFileInfo(file).size(), 64 * 1024);
    EXPECT_EQ(freeRepository().load()->sales.size(), size_t(kDaySales));
}

TEST_F(ZeltoDemoRepositoryLogTest, AReplacedBusinessReachesTheDatabaseFileWhenItsLogIsCopiedIn)
{
    // A restored business is stored whole: its log is far past the size at
    // which a commit copies it in, and the copy is left to the caller, which
    // reopens the register first.
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true));
    const ZeltoDemoRepository& repository = store->repository();
    const QString file = repository.url();
    const QByteArray marker("Marcador de restauracion 7Q2X");
    ZeltoDemoState replacement = store->state();
    ASSERT_FALSE(replacement.catalog.empty());
    replacement.catalog[0].name = QString::fromLatin1(marker);
    replacement.catalog[0].image = largeBusinessPhoto(7, 6 * 1024 * 1024);
    replacement.revision = store->state().revision + 1;
    const auto inDatabaseFile = [&] {
        QFile database(file);
        return database.open(QIODevice::ReadOnly) && database.readAll().contains(marker);
    };

    repository.replace(replacement, store->state().revision);
    EXPECT_FALSE(inDatabaseFile());
    EXPECT_EQ(freeRepository().load(), replacement);
    repository.copyLogIntoFile();
    EXPECT_TRUE(inDatabaseFile());
    EXPECT_EQ(freeRepository().load(), replacement);
}

TEST_F(ZeltoDemoRepositoryLogTest, AfterARestoreTheLogIsStillCopiedInAsTheRegisterSells)
{
    // A restore stores its business without copying the log in at its
    // commit and leaves that to its caller. The register then opened on the
    // restored business sells on the same connection, which must copy its
    // log in again after its commits, or the log grows with every sale for
    // the rest of the session.
    constexpr int kDaySales = 2'000;
    std::unique_ptr<ZeltoDemoRegister> before = openFree(business(true));
    const ZeltoDemoRepository repository = before->repository();
    ZeltoDemoState restored = before->state();
    restored.order.notes = QStringLiteral("restaurado");
    restored.revision = before->state().revision + 1;
    before.reset();
    repository.replace(restored, restored.revision - 1);
    repository.copyLogIntoFile();
    ZeltoDemoRegister store(repository, restored, QStringLiteral("Papelería Robles"), std::nullopt,
                            [] { return kInstallation; }, clock);

    const QString wal = repository.url() + QStringLiteral("-wal");
    qint64 largestLog = 0;
    for (int sale = 1; sale <= kDaySales; ++sale) {
        store.add(QStringLiteral("bolsa"), 1);
        const ZeltoOrder order = store.state().order;
        store.complete(order, cash(ZeltoTotals(order).totalCents()));
        largestLog = std::max(largestLog, QFileInfo(wal).size());
    }
    EXPECT_LE(largestLog, ZeltoSqlite::kWriteAheadLogSizeLimit);
    EXPECT_EQ(freeRepository().load()->sales.size(), size_t(kDaySales));
}

TEST_F(ZeltoDemoRepositoryLogTest, OnlyTheFreeLocalFileIsWrittenThroughALogAndItsFilesArePrivate)
{
    std::unique_ptr<ZeltoDemoRegister> free = openFree(business(true));
    std::unique_ptr<ZeltoDemoRegister> demo = openDemo(business());
    free->add(QStringLiteral("bolsa"), 1);
    demo->add(QStringLiteral("bolsa"), 1);

    const QString file = free->repository().url();
    EXPECT_EQ(journalMode(file), QStringLiteral("wal"));
    EXPECT_EQ(journalMode(demo->repository().url()), QStringLiteral("delete"));
    // The register's connection stays open with its log beside the file.
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(file + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(file + QStringLiteral("-shm")), 0600);

    // Another reader of the file sees what the log holds.
    EXPECT_EQ(freeRepository().load(), free->state());

    // Once the register goes, the log is copied in and removed: the file
    // alone holds the business.
    const ZeltoDemoState stored = free->state();
    free.reset();
    ZeltoDeferredRelease::settle();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    EXPECT_EQ(freeRepository().load(), stored);
}

TEST_F(ZeltoDemoRepositoryLogTest, AKeptConnectionFollowsTheFileAtItsPath)
{
    const QString kChanged = QStringLiteral(
        "La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");
    const QString kLocked =
        QStringLiteral("No se pudo leer o guardar el negocio local. Otro programa está usando el archivo.");
    enum class Put { nothing, anotherFile, anotherFileWhileTheOldIsRead };
    struct Case {
        const char* name;
        Put put;
    };
    const std::vector<Case> cases = {
        {"the same file", Put::nothing},
        {"another business put at the path", Put::anotherFile},
        {"another business put at the path while the old file is read", Put::anotherFileWhileTheOldIsRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        const QString wal = file + QStringLiteral("-wal");
        const ZeltoDemoRepository repository(file, true);
        ZeltoDemoState state = business(true);
        state.revision = 1;
        repository.save(state, 0);
        const qint64 firstLog = QFileInfo(wal).size();
        ASSERT_GT(firstLog, 0);

        // Another program reading the file as it was, in a transaction.
        std::optional<ZeltoSqlite> reader;
        if (c.put == Put::anotherFileWhileTheOldIsRead) {
            reader.emplace(ZeltoSqlite::open(file));
            reader->exec("BEGIN; SELECT revision FROM demo_state;");
        }
        ZeltoDemoState other = business(true);
        const bool replaced = c.put != Put::nothing;
        if (replaced) {
            // Made elsewhere and renamed over the file, as a copy put back
            // from outside the program would be; its own log is folded in
            // and removed once its connection closes.
            const QString elsewhere = path(QStringLiteral("restored.sqlite3"));
            other.order.notes = QStringLiteral("la restaurada");
            other.revision = 5;
            ZeltoDemoRepository(elsewhere, true).save(other, 0);
            ASSERT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("-wal")));
            ASSERT_EQ(::rename(QFile::encodeName(elsewhere).constData(), QFile::encodeName(file).constData()), 0);
        }
        state.order.notes = QStringLiteral("después");
        state.revision = 2;
        if (reader) {
            // The log beside the path is still the old file's, and cannot
            // be emptied while it is read: nothing is read or written
            // through it, until the reader is gone.
            EXPECT_EQ(repository.storedRevision(), std::nullopt);
            EXPECT_EQ(failureOf([&] { repository.save(state, 1); }), kLocked);
            reader.reset();
        }

        // The next change is judged against the file now at the path.
        EXPECT_EQ(repository.storedRevision(), replaced ? 5 : 1);
        EXPECT_EQ(failureOf([&] { repository.save(state, 1); }), replaced ? kChanged : kNoFailure);
        if (replaced) {
            EXPECT_EQ(repository.load(), other);
        } else {
            // The connection stayed open: its log holds both changes, where
            // closing it would have folded the first in and removed it.
            EXPECT_GT(QFileInfo(wal).size(), firstLog);
        }
        EXPECT_EQ(ZeltoDemoRepository(file, true).load(), replaced ? other : state);
    }
}

TEST_F(ZeltoDemoRepositoryLogTest, ALinkPutWhereTheLogGoesIsNeverFollowed)
{
    const ZeltoDemoState state = business(true);
    std::unique_ptr<ZeltoDemoRegister> store = openFree(state);
    const QString file = store->repository().url();
    store.reset();
    ZeltoDeferredRelease::settle();
    ASSERT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));

    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile(elsewhere).open(QIODevice::WriteOnly));
    ASSERT_EQ(::symlink(elsewhere.toLocal8Bit().constData(), (file + QStringLiteral("-wal")).toLocal8Bit().constData()),
              0);
    EXPECT_NE(failureOf([&] { freeRepository().load(); }), kNoFailure);
    EXPECT_EQ(QFileInfo(elsewhere).size(), 0);
}

}  // namespace
