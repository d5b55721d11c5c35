/*
 * Checks the SQLite wrapper against real database files: opening with a schema and options,
 * binding and reading values, errors, transactions and reuse of compiled statements. Each test
 * opens a database in its own temporary folder, and several open the same file twice to see what
 * stays in the file and what belongs to one connection. Statements and transactions act through
 * their scope, so the inner blocks decide when a statement is handed back or a transaction ends.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "platform/ZeltoSqlite.h"

namespace {

// Both statements say IF NOT EXISTS because they run again on each open of the same file. The
// index covers only rows with a negative revision: two rows may share revision 5, but not -5.
const ZeltoSqlite::Options kSchema{
    .schema = {"CREATE TABLE IF NOT EXISTS item (id TEXT PRIMARY KEY, payload BLOB NOT NULL, revision INTEGER NOT NULL);",
               "CREATE UNIQUE INDEX IF NOT EXISTS item_revision ON item(revision) WHERE revision < 0;"},
};

class ZeltoSqliteTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("journal.sqlite3")); }
};

TEST_F(ZeltoSqliteTest, CreatesAPrivateFileAndRunsTheSchemaOnEveryOpen)
{
    {
        ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
        db.prepare("INSERT INTO item VALUES ('a', x'00ff', 1);").run();
    }
    struct stat info {};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second open runs the same statements again without harm and sees the row.
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    auto select = db.prepare("SELECT payload FROM item WHERE id = ?;");
    select.bind(1, "a");
    ASSERT_TRUE(select.step());
    // The length is given because the first byte is zero; taken as a C string, the expected value
    // would be empty.
    EXPECT_EQ(select.blob(0), QByteArray("\x00\xff", 2));

    auto pragma = db.prepare("PRAGMA synchronous;");
    ASSERT_TRUE(pragma.step());
    EXPECT_EQ(pragma.int64(0), 3);  // EXTRA
    auto mode = db.prepare("PRAGMA journal_mode;");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.utf8(0), "delete");
}

TEST_F(ZeltoSqliteTest, ASchemaCannotLowerTheSyncLevel)
{
    // This schema asks for FULL, which is level 2, so reading 3 below shows that its request did
    // not outlast the opening.
    ZeltoSqlite db = ZeltoSqlite::open(path(), {{"PRAGMA synchronous = FULL;\nCREATE TABLE IF NOT EXISTS t (a);"}});
    auto pragma = db.prepare("PRAGMA synchronous;");
    ASSERT_TRUE(pragma.step());
    EXPECT_EQ(pragma.int64(0), 3);  // EXTRA
}

TEST_F(ZeltoSqliteTest, BlobsKeepEveryByteAndEmptyStaysABlob)
{
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    // Seven characters of JSON, a zero byte and a 1 make nine bytes; anything that stops at the
    // zero would lose the last two.
    const QByteArray payload = QByteArray("{\"a\":1}\0\x01", 9);
    db.prepare("INSERT INTO item VALUES (?, ?, 1);").bind(1, "full").bindBlob(2, payload).run();
    // SQLite stores NULL when a blob is bound from a null pointer, and the NOT NULL column would
    // refuse that. The typeof check below confirms that an empty value was stored as a blob of
    // length zero.
    db.prepare("INSERT INTO item VALUES (?, ?, 2);").bind(1, "empty").bindBlob(2, QByteArray()).run();
    const std::string inPlace(payload.constData(), size_t(payload.size()));
    db.prepare("INSERT INTO item VALUES (?, ?, 3);").bind(1, "in place").bindBlobInPlace(2, inPlace).run();
    db.prepare("INSERT INTO item VALUES (?, ?, 4);").bind(1, "empty in place").bindBlobInPlace(2, {}).run();

    auto select = db.prepare("SELECT payload, typeof(payload) FROM item ORDER BY revision;");
    for (const QByteArray& expected : {payload, QByteArray(), payload, QByteArray()}) {
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.blob(0), expected);
        EXPECT_EQ(select.utf8(1), "blob");
    }
    EXPECT_FALSE(select.step());
}

TEST_F(ZeltoSqliteTest, CountsChangesOfACompareAndSetUpdate)
{
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    db.prepare("INSERT INTO item VALUES ('a', x'', 1);").run();
    // The WHERE clause makes the write conditional on the revision the caller last saw. The first
    // run expects 1 and finds it, so the row moves to 2; the second still expects 1, matches no
    // row and leaves changes() at 0 without an error.
    auto update = db.prepare("UPDATE item SET revision = ? WHERE id = 'a' AND revision = ?;");
    update.bind(1, 2).bind(2, 1).run();
    EXPECT_EQ(db.changes(), 1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before them.
    update.reset();
    update.bind(1, 3).bind(2, 1).run();  // stale expected revision
    EXPECT_EQ(db.changes(), 0);
}

TEST_F(ZeltoSqliteTest, ReportsConstraintAndSyntaxFailuresWithSqliteText)
{
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    db.prepare("INSERT INTO item VALUES ('a', x'', 1);").run();
    try {
        db.prepare("INSERT INTO item VALUES ('a', x'', 2);").run();
        FAIL() << "duplicate key accepted";
    } catch (const ZeltoSqliteError& error) {
        EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
        // A broken constraint must not look like a busy database, since trying again would fail
        // the same way.
        EXPECT_FALSE(error.isBusy());
    }
    // Nothing is run here: SQLite compiles the text in prepare, so a syntax error has to surface
    // there.
    EXPECT_THROW(db.prepare("SELEC 1;"), ZeltoSqliteError);
}

TEST_F(ZeltoSqliteTest, ASecondWriterIsBusyWhileTheFirstHoldsATransaction)
{
    ZeltoSqlite first = ZeltoSqlite::open(path(), kSchema);
    // Both connections live on this thread, so the first cannot let go while the second waits; the
    // short timeout bounds that wait.
    ZeltoSqlite second = ZeltoSqlite::open(path(), {.schema = kSchema.schema, .busyTimeoutMilliseconds = 50});
    // Never committed, so it rolls back at the end of the test; being declared after the
    // connection, it is destroyed while that is still open.
    ZeltoSqliteTransaction holding(first);
    first.prepare("INSERT INTO item VALUES ('a', x'', 1);").run();
    try {
        second.prepare("INSERT INTO item VALUES ('b', x'', 2);").run();
        FAIL() << "second writer was not blocked";
    } catch (const ZeltoSqliteError& error) {
        EXPECT_TRUE(error.isBusy()) << error.what();
    }
}

TEST_F(ZeltoSqliteTest, TransactionRollsBackUnlessCommitted)
{
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    {
        // Leaving this block without commit() is what must undo the insert.
        ZeltoSqliteTransaction transaction(db);
        db.prepare("INSERT INTO item VALUES ('lost', x'', 1);").run();
    }
    {
        ZeltoSqliteTransaction transaction(db);
        db.prepare("INSERT INTO item VALUES ('kept', x'', 2);").run();
        transaction.commit();
    }
    // One string shows both results: a surviving first row would appear in it beside "kept".
    auto select = db.prepare("SELECT group_concat(id) FROM item;");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.utf8(0), "kept");
}

TEST_F(ZeltoSqliteTest, TheWriteAheadLogIsAnOptionOfTheOpeningThatStaysWithTheFile)
{
    const auto pragma = [](ZeltoSqlite& db, const char* name) {
        ZeltoSqliteStatement read = db.prepare(std::string("PRAGMA ") + name);
        EXPECT_TRUE(read.step()) << name;
        return read.utf8(0);
    };
    {
        ZeltoSqlite db = ZeltoSqlite::open(path(), {.schema = kSchema.schema, .writeAheadLog = true});
        EXPECT_EQ(pragma(db, "journal_mode"), "wal");
        // Every commit syncs the log.
        EXPECT_EQ(pragma(db, "synchronous"), "3");
        EXPECT_EQ(pragma(db, "journal_size_limit"), std::to_string(ZeltoSqlite::kWriteAheadLogSizeLimit));
        db.prepare("INSERT INTO item VALUES ('a', x'00', 1);").run();
    }
    // Opened without the option, the file still writes through its log.
    ZeltoSqlite plain = ZeltoSqlite::open(path(), kSchema);
    EXPECT_EQ(pragma(plain, "journal_mode"), "wal");
    ZeltoSqliteStatement count = plain.prepare("SELECT count(*) FROM item;");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 1);
    // A file opened without it keeps its rollback journal.
    ZeltoSqlite other = ZeltoSqlite::open(folder.filePath(QStringLiteral("other.sqlite3")), kSchema);
    EXPECT_EQ(pragma(other, "journal_mode"), "delete");
}

TEST_F(ZeltoSqliteTest, AKeptStatementIsCompiledOnceAndComesBackResetAndUnbound)
{
    ZeltoSqlite db = ZeltoSqlite::open(path(), kSchema);
    db.prepare("INSERT INTO item VALUES ('a', x'', 1), ('b', x'', 2);").run();
    // Walks SQLite's own list of statements on this connection that are not yet finalized, so the
    // count shows whether a statement was compiled anew or reused.
    const auto statements = [&db] {
        int count = 0;
        for (sqlite3_stmt* at = sqlite3_next_stmt(db.handle(), nullptr); at; at = sqlite3_next_stmt(db.handle(), at))
            ++count;
        return count;
    };
    // The parameter is returned as a column so that a value left over from an earlier use would
    // show up in the result.
    const char* select = "SELECT id, ?1 FROM item ORDER BY id;";
    {
        ZeltoSqliteStatement first = db.prepareKept(select);
        first.bind(1, "atado");
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.utf8(0), "a");
        EXPECT_EQ(first.utf8(1), "atado");
        // Taken while the first is out: a statement of its own.
        ZeltoSqliteStatement second = db.prepareKept(select);
        ASSERT_TRUE(second.step());
        EXPECT_EQ(second.utf8(0), "a");
        EXPECT_EQ(statements(), 2);
    }
    // Both statements have been handed back, yet only one stays compiled for this text.
    EXPECT_EQ(statements(), 1);
    // Handed out again from its first row, holding nothing of the last use.
    ZeltoSqliteStatement again = db.prepareKept(select);
    EXPECT_EQ(statements(), 1);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.utf8(0), "a");
    EXPECT_TRUE(again.isNull(1));
}

TEST_F(ZeltoSqliteTest, RefusesToOpenThroughASymlink)
{
    { ZeltoSqlite::open(path(), kSchema); }
    // The link points to a valid database created just above, so a failure to open comes from the
    // link and not from a missing file.
    const QString link = folder.filePath(QStringLiteral("link.sqlite3"));
    ASSERT_EQ(::symlink(path().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_ANY_THROW(ZeltoSqlite::open(link, kSchema));
}

}  // namespace
