#include "support/SqliteHolder.h"

#include "platform/ZeltoSqlite.h"
#include "support/TestChild.h"

// Opens the SQLite file of the first argument, reads it, says "held" and
// keeps it open until it is killed.
ZELTO_TEST_CHILD(holdSqliteFileOpen)
{
    ZeltoSqlite db = ZeltoSqlite::open(arguments.at(0));
    {
        // Read through and let go: the connection stays, no transaction.
        ZeltoSqliteStatement read = db.prepare("SELECT count(*) FROM sqlite_schema");
        if (!read.step())
            return 2;
    }
    TestChild::sayThenWait("held");
    return 0;
}

namespace SqliteHolder {

bool start(QProcess& child, const QString& file)
{
    TestChild::start(child, QStringLiteral("holdSqliteFileOpen"), {file});
    return child.waitForReadyRead(30'000) && child.readLine().trimmed() == "held";
}

void killWithoutClosing(QProcess& child)
{
    child.kill();
    child.waitForFinished(30'000);
}

}  // namespace SqliteHolder
