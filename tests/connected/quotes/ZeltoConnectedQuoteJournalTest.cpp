/*
 * Tests the quote journal, which keeps an owner's pending creation and finished carts in one file
 * guarded by a lock file. An entry is claimed, linked to a quote id and finished; an unlinked one
 * can instead be abandoned or discarded. The tests build a new journal for each call, so what one
 * call leaves for the next has to come from disk. Child processes compete for a claim or hold the
 * lock, to show that one claim wins and that waiting for a lock doesn't block the event loop.
 */
#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "connected/quotes/QuoteSamples.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/FakeClock.h"
#include "support/TestChild.h"

using namespace QuoteSamples;
using ConnectedTest::await;
using Journal = ZeltoConnectedQuoteJournal;

namespace {

class QuoteJournalTest : public ::testing::Test {
protected:
    QString directory() const { return folder.filePath("ConnectedQuotes"); }
    Journal journal() const { return Journal(directory(), clock); }
    // The owner's key is the file name's stem, and the suffix picks the journal (".json") or its
    // lock (".lock").
    QString file(const char* suffix, const ZeltoConnectedOwner& who = owner()) const
    {
        return directory() + u'/' + Journal::ownerKey(who) + QString::fromLatin1(suffix);
    }
    // The limit is well above the 1,500,001 bytes that one test writes, so a file too large for
    // the journal can still be compared here.
    std::optional<QByteArray> bytes() const { return ZeltoFiles::read(file(".json"), 10'000'000); }
    // What `task` ended with, as a screen shows it; "" for success.
    static QString outcome(QCoro::Task<> task)
    {
        // A JsonError becomes a fixed word, so tests don't depend on the parser's text. Other
        // exception types pass through and fail the test.
        try {
            await(std::move(task));
        } catch (const ZeltoError& error) {
            return error.description();
        } catch (const ZeltoConnectedError& error) {
            return error.description();
        } catch (const JsonError&) {
            return QStringLiteral("unreadable");
        }
        return {};
    }

    QTemporaryDir folder;
    mutable FakeClock clock;
};

// Reads the permission bits of the path itself: lstat doesn't follow a symbolic link, and the mask
// drops the file type.
uint32_t mode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

const QString kPendingRefusal =
    QStringLiteral("Hay una cotización por recuperar en esta caja. Confirma su folio antes de crear otra.");
const QString kCartRefusal = QStringLiteral("Esta orden ya tiene una cotización vinculada.");
const QString kScopeChanged = ZeltoConnectedError::scopeChanged().description();

}  // namespace

TEST_F(QuoteJournalTest, ReadingCreatesOnlyTheFolderAndTheLock)
{
    // Both reads have to take the lock, which is why the folder and lock file appear while the
    // journal file does not.
    EXPECT_EQ(await(journal().pending(owner())), std::nullopt);
    EXPECT_EQ(await(journal().completed(QUuid::createUuid(), owner())), std::nullopt);
    EXPECT_EQ(mode(directory()), 0700u);
    EXPECT_EQ(mode(file(".lock")), 0600u);
    EXPECT_FALSE(ZeltoFiles::exists(file(".json")));
}

TEST_F(QuoteJournalTest, EntryLifecycle)
{
    const QUuid cart = QUuid::createUuid();
    const auto first = creation(cart);
    ASSERT_EQ(outcome(journal().claim(first, owner())), "");
    EXPECT_EQ(mode(file(".json")), 0600u);
    EXPECT_EQ(await(journal().claimedAt(owner())), clock.now());

    // Refusals leave the file as it was.
    struct Refusal {
        const char* name;
        std::function<QCoro::Task<>()> call;
        QString message;
    };
    // Kept as raw bytes, so that a refused call that rewrote the file with different content would
    // show up.
    const QByteArray before = *bytes();
    // A pending entry blocks even an identical claim. The last three rows fail because the cart id
    // isn't the claimed one or, for finish, because no quote has been linked yet.
    const Refusal refusals[] = {
        {"the same creation again", [&] { return journal().claim(first, owner()); }, kPendingRefusal},
        {"another creation", [&] { return journal().claim(creation(QUuid::createUuid()), owner()); }, kPendingRefusal},
        {"link to another cart", [&] { return journal().link("q-1", QUuid::createUuid(), owner()); }, kScopeChanged},
        {"finish unlinked", [&] { return journal().finish(cart, owner()); }, kScopeChanged},
        {"abandon another cart", [&] { return journal().abandonRejected(QUuid::createUuid(), owner()); }, kScopeChanged},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(outcome(r.call()), r.message);
        EXPECT_EQ(*bytes(), before);
    }

    ASSERT_EQ(outcome(journal().link("q-1", cart, owner())), "");
    EXPECT_EQ(outcome(journal().link("q-1", cart, owner())), "") << "the same id again changes nothing";
    const QByteArray linked = *bytes();
    // Repeating q-1 was harmless, but a linked entry can't be moved to another quote. From here
    // finish is the way on, since abandoning and discarding are refused too.
    EXPECT_EQ(outcome(journal().link("q-2", cart, owner())), kScopeChanged);
    EXPECT_EQ(outcome(journal().abandonRejected(cart, owner())), kScopeChanged) << "a linked creation is never abandoned";
    EXPECT_EQ(outcome(journal().discard(cart, "x", owner())), kScopeChanged);
    EXPECT_EQ(*bytes(), linked);
    EXPECT_EQ(await(journal().pending(owner()))->documentID, "q-1");

    ASSERT_EQ(outcome(journal().finish(cart, owner())), "");
    EXPECT_EQ(await(journal().pending(owner())), std::nullopt);
    EXPECT_EQ(await(journal().completed(cart, owner())), "q-1");
    // The finished cart stays refused with its own message, while a new cart may be claimed right
    // after, as the pending place is free.
    EXPECT_EQ(outcome(journal().claim(creation(cart), owner())), kCartRefusal);
    EXPECT_EQ(outcome(journal().claim(creation(QUuid::createUuid()), owner())), "");
}

TEST_F(QuoteJournalTest, AbandonAndDiscardLeaveNoPendingEntry)
{
    const QUuid cart = QUuid::createUuid();
    ASSERT_EQ(outcome(journal().claim(creation(cart), owner())), "");
    ASSERT_EQ(outcome(journal().abandonRejected(cart, owner())), "");
    EXPECT_EQ(await(journal().pending(owner())), std::nullopt);
    EXPECT_EQ(await(journal().completed(cart, owner())), std::nullopt) << "a rejected cart may be quoted again";

    // Claims the cart id that was abandoned above, which works because abandoning left no
    // completed entry for it.
    ASSERT_EQ(outcome(journal().claim(creation(cart, "Mesa 4"), owner())), "");
    ASSERT_EQ(outcome(journal().discard(cart, "no la guardó", owner())), "");
    EXPECT_EQ(await(journal().pending(owner())), std::nullopt);
    const auto kept = await(journal().discarded(owner()));
    ASSERT_EQ(kept.size(), 1u);
    // A discard, unlike an abandoned claim, leaves a record with the cart, its title, the reason
    // given and the time.
    EXPECT_EQ(kept.front(), (Journal::Discarded{cart, "Mesa 4", "no la guardó", clock.now()}));
}

TEST_F(QuoteJournalTest, KeepsTheNewest200Carts)
{
    std::vector<QUuid> carts;
    // Runs from q-0 to q-200, which is 201 finished carts and one too many. The first, q-0, drops
    // out, q-1 becomes the oldest one kept and q-200 is the newest.
    for (int i = 0; i < 201; ++i) {
        carts.push_back(QUuid::createUuid());
        ASSERT_EQ(outcome(journal().claim(creation(carts.back()), owner())), "");
        ASSERT_EQ(outcome(journal().link(QStringLiteral("q-%1").arg(i), carts.back(), owner())), "");
        ASSERT_EQ(outcome(journal().finish(carts.back(), owner())), "");
    }
    EXPECT_EQ(await(journal().completed(carts.front(), owner())), std::nullopt);
    EXPECT_EQ(await(journal().completed(carts[1], owner())), "q-1");
    EXPECT_EQ(await(journal().completed(carts.back(), owner())), "q-200");
}

TEST_F(QuoteJournalTest, OwnersKeepApart)
{
    ASSERT_EQ(outcome(journal().claim(creation(QUuid::createUuid()), owner("device-1"))), "");
    // The device is part of the key, so the same user and register on another device get a
    // separate file, and a pending entry in one doesn't block the other.
    EXPECT_NE(Journal::ownerKey(owner("device-1")), Journal::ownerKey(owner("device-2")));
    EXPECT_EQ(await(journal().pending(owner("device-2"))), std::nullopt);
    EXPECT_EQ(outcome(journal().claim(creation(QUuid::createUuid()), owner("device-2"))), "");
}

TEST_F(QuoteJournalTest, UnreadableFilesStayUnreadable)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"over 1,500,000 bytes", QByteArray(1'500'001, ' '), ZeltoConnectedError::invalidResponse().description()},
        {"not the journal's JSON", "{\"pending\":7}", "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoFiles::ensureFolder(directory());
        ZeltoFiles::replaceAtomically(file(".json"), c.bytes);
        // The second attempt shows that the first didn't replace or empty the unreadable file; it
        // would otherwise succeed and the original content would be lost.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(outcome(journal().claim(creation(QUuid::createUuid()), owner())), c.message);
        }
        EXPECT_EQ(*bytes(), c.bytes);
    }
}

// Reports ready before touching the journal, so that process start-up stays out of the race. The
// exit code tells the parent the result: 0 for a claim, 1 for a refusal.
ZELTO_TEST_CHILD(claimQuote)
{
    TestChild::sayThenWait("ready");
    const Journal journal(arguments.at(0), ZeltoClock::system());
    try {
        ConnectedTest::await(journal.claim(creation(QUuid::fromString(arguments.at(1))), owner()));
        return 0;
    } catch (const ZeltoError&) {
        return 1;
    }
}

TEST_F(QuoteJournalTest, TwoProcessesClaimOneWins)
{
    ZeltoFiles::ensureFolder(directory());
    // The two children use different carts but the same owner, so they meet at one file and one
    // lock. One exit code of each kind means that a single claim got through.
    EXPECT_EQ(TestChild::race("claimQuote", {directory(), QUuid::createUuid().toString()},
                              {directory(), QUuid::createUuid().toString()}),
              (QList<int>{0, 1}));
    EXPECT_TRUE(await(journal().pending(owner())));
}

ZELTO_TEST_CHILD(holdQuoteLock)
{
    // The lock lasts as long as this object, so it has to stay in scope while the child waits.
    const ZeltoLockFile held = *ZeltoLockFile::tryAcquire(arguments.at(0));
    TestChild::sayThenWait("held");
    return 0;
}

TEST_F(QuoteJournalTest, AStoppedHolderNeverFreezesTheRegister)
{
    ZeltoFiles::ensureFolder(directory());
    QProcess holder;
    TestChild::start(holder, "holdQuoteLock", {file(".lock")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // A stopped process keeps its lock but can't release it, which makes the claim below run into
    // its retry limit.
    ASSERT_EQ(::kill(pid_t(holder.processId()), SIGSTOP), 0);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A timer of 0 ms fires whenever the event loop gets a turn, so ticks measures whether the
    // loop still runs.
    timer.start(0);
    ConnectedTest::Started<void> claiming(journal().claim(creation(QUuid::createUuid()), owner()));
    // One step gives the loop a turn and moves the fake clock by one retry interval, so the wait
    // passes without real time. The cap of 100 steps ends the loop if the claim doesn't give up.
    for (int step = 0; step < 100 && !claiming.done(); ++step) {
        QCoreApplication::processEvents();
        clock.advance(Journal::kLockRetry);
    }
    QCoreApplication::processEvents();
    const int ticksWhileWaiting = ticks;
    // Asserted before result() is called, as there is no outcome to fetch from a claim still
    // waiting.
    ASSERT_TRUE(claiming.done()) << "gave up within 2 s of the clock";
    try {
        claiming.result();
        ADD_FAILURE() << "claimed under another holder's lock";
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.description(), "No se pudo reservar el registro local de cotizaciones.");
    }
    EXPECT_GT(ticksWhileWaiting, 50) << "the event loop kept running while the lock was tried";
    EXPECT_FALSE(ZeltoFiles::exists(file(".json")));

    ::kill(pid_t(holder.processId()), SIGCONT);
    // Once the holder is dead its lock is gone, although nothing here deletes the lock file, and
    // the same claim goes through.
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(outcome(journal().claim(creation(QUuid::createUuid()), owner())), "");
}
