/*
 * Checks that a sale or a connected order is marked for automatic printing once, judged by the
 * marker files on disk. Some tests call the journal in this process; others start child processes
 * that claim, report back and are killed or raced, because a mark has to outlive the process that
 * made it. The folder passed to both sides is the state they share. For a connected order claim
 * comes first and accept after it, which turns the marker's byte from 1 into 2.
 */
#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "platform/ZeltoCrypto.h"
#include "printing/ZeltoPrintJournal.h"
#include "support/FileCalls.h"
#include "support/TestChild.h"

using namespace PrintingTest;
using Claim = ZeltoPrintJournal::ConnectedAttempt::Claim;

namespace {

// Branch and register can be varied one at a time, which lets a test show which of them enters the
// marker's name.
ZeltoConnectedScope scope(const QString& branch = QStringLiteral("branch-1"),
                          const QString& registerID = QStringLiteral("register-1"))
{
    return {QStringLiteral("tenant-1"), QStringLiteral("tenant/doc"), branch, registerID};
}

// An unreadable file gives a text that no marker holds, so a missing marker cannot be taken for an
// empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Waits (bounded: a real process) for one line from the child.
bool awaitLine(QProcess& child, const QByteArray& line)
{
    // Each wait may last 30 s. A wait can fail although a whole line is already buffered, which is
    // why canReadLine is asked as well; a partial line sends the loop round again. The first whole
    // line decides the result.
    while (child.waitForReadyRead(30000) || child.canReadLine())
        if (child.canReadLine())
            return child.readLine().trimmed() == line;
    return false;
}

}  // namespace

// Claims the sale's print, says so, then waits to be killed.
ZELTO_TEST_CHILD(attemptThenHang)
{
    const bool created = ZeltoPrintJournal::attempt(QUuid::fromString(arguments[1]), arguments[0]);
    // The word goes out after attempt has returned, so a parent that reads it knows the claim is
    // finished before it sends the kill.
    TestChild::sayThenWait(created ? "attempted" : "refused");
    return 0;
}

// Waits for the start signal, then races for the sale: exit 1 when it won.
ZELTO_TEST_CHILD(attemptOnSignal)
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.read(1);
    // The exit code carries the outcome, so the codes of several racers add up to the number of
    // winners.
    return ZeltoPrintJournal::attempt(QUuid::fromString(arguments[1]), arguments[0]) ? 1 : 0;
}

// Marks a local sale and a connected order printed automatically, in the
// folders of the first two arguments; the order's print then goes out.
ZELTO_TEST_CHILD(markPrints)
{
    ZeltoPrintJournal::attempt(QUuid::fromString(arguments[2]), arguments[0]);
    const ZeltoPrintJournal::ConnectedAttempt attempt(scope(), QStringLiteral("order-1"), arguments[1]);
    // An order that could not be claimed ends the child with code 1, which the parent's check for
    // 0 turns into a failure; accept runs for a claimed order and no other.
    if (attempt.claim() != Claim::claimed)
        return 1;
    attempt.accept();
    return 0;
}

// Claims a connected order from a scope that has no register, reports the outcome and stays alive
// until it is killed.
ZELTO_TEST_CHILD(claimThenHang)
{
    ZeltoConnectedScope scope{QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("b"), std::nullopt};
    const ZeltoPrintJournal::ConnectedAttempt attempt(scope, QStringLiteral("order-1"), arguments[0]);
    const bool claimed = attempt.claim() == Claim::claimed;
    TestChild::sayThenWait(claimed ? "claimed" : "refused");
    return 0;
}

TEST(ZeltoPrintJournal, ASaleIsAttemptedOnceWithAOneByteMarker)
{
    QTemporaryDir root;
    // Neither of these two folders exists yet, so attempt has to create the whole path, blanks and
    // accents included.
    const QString folder = root.path() + QStringLiteral("/Quembino Zelto/Impresiones automáticas");
    const QUuid sale = QUuid::createUuid();
    EXPECT_TRUE(ZeltoPrintJournal::attempt(sale, folder));
    const QString marker = folder + u'/' + sale.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(contentOf(marker), QByteArray("\x01", 1));
    // Group and others must have no right at all on the marker. The owner's bits are masked out
    // and left unchecked.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(marker) & others, QFileDevice::Permissions());
    // The refusal must leave the marker's byte as it was. The fresh sale below still succeeds in
    // the same folder, which shows that the refusal belongs to the sale and not to the folder.
    EXPECT_FALSE(ZeltoPrintJournal::attempt(sale, folder));
    EXPECT_EQ(contentOf(marker), QByteArray("\x01", 1));
    EXPECT_TRUE(ZeltoPrintJournal::attempt(QUuid::createUuid(), folder));
}

TEST(ZeltoPrintJournal, EveryMarkIsOnDiskBeforeItsNameAndItsNameBeforeThePrint)
{
    QTemporaryDir root;
    const QString local = root.path() + QStringLiteral("/Impresiones automáticas");
    const QString connected = root.path() + QStringLiteral("/Impresiones automáticas conectadas");
    const QUuid sale = QUuid::createUuid();
    QStringList calls;
    ASSERT_EQ(FileCalls::run(QStringLiteral("markPrints"), {local, connected, sale.toString()}, root.path(), calls), 0);

    // Claimed by a link, then marked sent by a rename: each one durable.
    const QString marks[] = {local + u'/' + sale.toString(QUuid::WithoutBraces).toUpper(),
                             ZeltoPrintJournal::ConnectedAttempt(scope(), QStringLiteral("order-1"), connected).marker()};
    // An empty answer means there is nothing to report about the mark; otherwise the recorded
    // calls are printed with the failure.
    for (const QString& mark : marks)
        EXPECT_EQ(FileCalls::durablePlacements(calls, mark).toStdString(), "") << calls.join(u'\n').toStdString();
    // The child went on to accept, so the connected marker ends as 2. A local sale has no such
    // second stage and keeps its 1.
    EXPECT_EQ(contentOf(marks[1]), QByteArray("\x02", 1));
}

TEST(ZeltoPrintJournal, UsesTheDataFolderAndReportsStorageFailuresInSpanish)
{
    const QUuid sale = QUuid::createUuid();
    EXPECT_TRUE(ZeltoPrintJournal::attempt(sale));
    EXPECT_TRUE(QFile::exists(ZeltoPrintJournal::localFolder() + u'/' + sale.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(ZeltoPrintJournal::localFolder().endsWith(QStringLiteral("/Quembino Zelto/Impresiones automáticas")));

    QTemporaryDir root;
    // A plain file stands where a folder is needed. Creating anything below it fails whatever
    // rights the user has, so the test also works for an administrator.
    QFile blocker(root.path() + QStringLiteral("/archivo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(failureOf([&] { ZeltoPrintJournal::attempt(sale, blocker.fileName() + QStringLiteral("/marcas")); }),
              QStringLiteral("No se pudo registrar la impresión automática: en su lugar hay una carpeta, un enlace u otro archivo. "
                             "Revisa la ubicación."));
}

TEST(ZeltoPrintJournal, AProcessKilledRightAfterItsAttemptLeavesTheSaleAttempted)
{
    QTemporaryDir folder;
    const QUuid sale = QUuid::createUuid();
    QProcess child;
    TestChild::start(child, QStringLiteral("attemptThenHang"), {folder.path(), sale.toString()});
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up. What is found
    // afterwards was already done when it reported.
    ASSERT_TRUE(awaitLine(child, "attempted"));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    // The sale is refused here and again in a new process, whose exit code 0 means that it did not
    // win.
    EXPECT_FALSE(ZeltoPrintJournal::attempt(sale, folder.path()));
    QProcess later;
    TestChild::start(later, QStringLiteral("attemptOnSignal"), {folder.path(), sale.toString()});
    later.write("g");
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitCode(), 0);
}

TEST(ZeltoPrintJournal, TwoProcessesRacingForOneSaleGiveOneAttempt)
{
    QTemporaryDir folder;
    const QUuid sale = QUuid::createUuid();
    QProcess first;
    QProcess second;
    TestChild::start(first, QStringLiteral("attemptOnSignal"), {folder.path(), sale.toString()});
    TestChild::start(second, QStringLiteral("attemptOnSignal"), {folder.path(), sale.toString()});
    // Both children are started before either gets its byte, which brings the two attempts closer
    // together.
    first.write("g");
    second.write("g");
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    // A sum of 2 would mean two prints of the same sale, and 0 a sale that neither process prints.
    EXPECT_EQ(first.exitCode() + second.exitCode(), 1);
}

TEST(ZeltoPrintJournal, AConnectedOrderIsClaimedAcrossAKilledProcess)
{
    QTemporaryDir folder;
    QProcess child;
    TestChild::start(child, QStringLiteral("claimThenHang"), {folder.path()});
    ASSERT_TRUE(awaitLine(child, "claimed"));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    // The child claimed without a register and this scope has one. The claim is found all the
    // same, since the register is no part of the marker's name.
    ZeltoConnectedScope same{QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("r-2")};
    EXPECT_EQ(ZeltoPrintJournal::ConnectedAttempt(same, QStringLiteral("order-1"), folder.path()).claim(),
              Claim::alreadyAttempted);
}

TEST(ZeltoPrintJournal, ConnectedClaimsFollowTheMarkersContent)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> marker;
        Claim claim;
    };
    // A single byte 2 is what counts as sent. Two such bytes or an empty file count as attempted,
    // so a damaged marker holds the print back instead of allowing a second one.
    const std::vector<Case> cases{
        {"no marker", std::nullopt, Claim::claimed},
        {"claimed before", QByteArray("\x01", 1), Claim::alreadyAttempted},
        {"accepted before", QByteArray("\x02", 1), Claim::alreadySent},
        {"two bytes", QByteArray("\x02\x02", 2), Claim::alreadyAttempted},
        {"empty", QByteArray(), Claim::alreadyAttempted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const ZeltoPrintJournal::ConnectedAttempt attempt(scope(), QStringLiteral("ord_1-A"), folder.path());
        if (c.marker) {
            QFile file(attempt.marker());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.marker);
        }
        EXPECT_EQ(attempt.claim(), c.claim);
        // claim writes its byte 1 where no marker existed; content that was already there stays
        // untouched, even when it is odd.
        EXPECT_EQ(contentOf(attempt.marker()), c.marker.value_or(QByteArray("\x01", 1)));
    }
}

TEST(ZeltoPrintJournal, AcceptMarksTheOrderSentForEveryRegisterOfTheBranch)
{
    QTemporaryDir folder;
    const ZeltoPrintJournal::ConnectedAttempt attempt(scope(), QStringLiteral("ord-7"), folder.path());
    // SHA-256 of ["tenant\/doc","branch-1","ord-7"], slash escaped.
    EXPECT_EQ(QFileInfo(attempt.marker()).fileName(),
              QString::fromStdString(ZeltoCrypto::sha256Hex(std::string(R"(["tenant\/doc","branch-1","ord-7"])"))));
    EXPECT_EQ(attempt.claim(), Claim::claimed);
    attempt.accept();
    EXPECT_EQ(contentOf(attempt.marker()), QByteArray("\x02", 1));
    // accept changes the marker that claim made and does not put a second one beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    const ZeltoPrintJournal::ConnectedAttempt otherRegister(
        scope(QStringLiteral("branch-1"), QStringLiteral("register-9")), QStringLiteral("ord-7"), folder.path());
    EXPECT_EQ(otherRegister.marker(), attempt.marker());
    EXPECT_EQ(otherRegister.claim(), Claim::alreadySent);
    // The branch is part of the hashed text, so the same order id in another branch has its own
    // marker and can be claimed separately.
    const ZeltoPrintJournal::ConnectedAttempt otherBranch(scope(QStringLiteral("branch-2")), QStringLiteral("ord-7"),
                                                          folder.path());
    EXPECT_NE(otherBranch.marker(), attempt.marker());
    EXPECT_EQ(otherBranch.claim(), Claim::claimed);
}

TEST(ZeltoPrintJournal, RefusesOrderIdsThatAreNoPlainIdentifier)
{
    QTemporaryDir folder;
    // The first id is one character over the limit; the last line of the test accepts 200. The
    // others try a blank, a slash, an empty id and a letter outside ASCII.
    for (const QString& id :
         {QString(201, u'a'), QStringLiteral("ord 1"), QStringLiteral("ord/1"), QString(), QStringLiteral("orden-ñ")}) {
        SCOPED_TRACE(id.toStdString());
        // Stays empty when nothing is thrown, which then compares unequal to the expected error
        // and fails the test.
        std::optional<ZeltoConnectedError> error;
        try {
            ZeltoPrintJournal::ConnectedAttempt(scope(), id, folder.path()).claim();
        } catch (const ZeltoConnectedError& thrown) {
            error = thrown;
        }
        EXPECT_EQ(error, ZeltoConnectedError::invalidScope());
    }
    // A refused id must leave no trace, so the check has to come before anything is written to the
    // folder.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_NO_THROW(ZeltoPrintJournal::ConnectedAttempt(scope(), QString(200, u'a'), folder.path()));
}
