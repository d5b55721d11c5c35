/*
 * Checks that a lock on a file keeps out a second taker in the same process, on another thread and
 * in another process, and that it ends with the object holding it. Two child entry points run as
 * processes of their own: one takes the lock and keeps it while its input is open, the other tries
 * once, and their exit codes report the outcome. Each test locks a path in its own temporary
 * folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/TestChild.h"

// Holds the lock until its standard input closes; says "held" once it has it.
ZELTO_TEST_CHILD(holdLock)
{
    auto lock = ZeltoLockFile::tryAcquire(arguments.at(0));
    if (!lock)
        return 3;
    ::write(STDOUT_FILENO, "held\n", 5);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    // Returning destroys the lock object, so the parent may take the lock once this process has
    // finished.
    return 0;
}

ZELTO_TEST_CHILD(tryLock)
{
    return ZeltoLockFile::tryAcquire(arguments.at(0)) ? 0 : 4;
}

namespace {

class ZeltoLockFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("store.lock")); }
};

TEST_F(ZeltoLockFileTest, IsExclusiveWithinOneProcessAndPrivate)
{
    auto first = ZeltoLockFile::tryAcquire(path());
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(ZeltoLockFile::tryAcquire(path()).has_value());

    struct stat info {};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Emptying the optional destroys the lock object, and that alone must free the lock for the
    // next taker.
    first.reset();
    EXPECT_TRUE(ZeltoLockFile::tryAcquire(path()).has_value());
}

TEST_F(ZeltoLockFileTest, IsExclusiveAcrossProcesses)
{
    QProcess holder;
    TestChild::start(holder, QStringLiteral("holdLock"), {path()});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // The line arrives only after the child has the lock; without this wait the parent could try
    // first and win.
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));

    EXPECT_FALSE(ZeltoLockFile::tryAcquire(path()).has_value());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_TRUE(ZeltoLockFile::tryAcquire(path()).has_value());

    // And the other way round: our lock keeps another process out.
    auto ours = ZeltoLockFile::tryAcquire(path());
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(TestChild::run(QStringLiteral("tryLock"), {path()}), 4);
}

TEST_F(ZeltoLockFileTest, WaitingFormGetsTheLockOnceReleased)
{
    auto held = ZeltoLockFile::tryAcquire(path());
    ASSERT_TRUE(held.has_value());
    // A plain bool is enough: the waiter writes it before its thread ends, and it is read only
    // after wait() has returned true.
    bool acquired = false;
    QThread* waiter = QThread::create([&] {
        ZeltoLockFile lock = ZeltoLockFile::acquireWaiting(path());
        acquired = true;
    });
    waiter->start();
    EXPECT_FALSE(waiter->wait(100));  // still blocked while we hold it
    held.reset();
    ASSERT_TRUE(waiter->wait(30000));
    EXPECT_TRUE(acquired);
    delete waiter;
}

TEST_F(ZeltoLockFileTest, DoesNotFollowALink)
{
    const QString target = folder.filePath(QStringLiteral("elsewhere"));
    // The target does not exist, so following the link would create it; the last check looks for
    // exactly that.
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), path().toLocal8Bit().constData()), 0);
    try {
        ZeltoLockFile::tryAcquire(path());
        FAIL() << "followed the link";
    } catch (const ZeltoFileError& error) {
        EXPECT_EQ(error.errnoName(), "ELOOP");
    }
    EXPECT_FALSE(ZeltoFiles::exists(target));
}

}  // namespace
