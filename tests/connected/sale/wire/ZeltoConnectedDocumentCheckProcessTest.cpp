/*
 * Runs the document check against real helper processes and looks in /proc to see that none
 * outlives its use. A PDF whose page tree lists itself keeps the helper busy, which gives the
 * tests time to cancel, destroy the check or kill the program around it. For that last case a
 * child program runs the check and reports its helper's pid on standard output.
 */
#include <csignal>

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "connected/session/ConnectedTestSupport.h"
#include "support/DocumentChecks.h"
#include "support/FakeServiceOperations.h"
#include "support/PdfTools.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"

namespace {

// The line of /proc/<pid>/stat after the program's name, which may itself
// hold spaces and brackets: state, parent, ...
QList<QByteArray> statusOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // Searching for the last bracket copes with names that contain brackets: "41 (a) b) S 7" gives
    // "S" and "7". The 2 skips the bracket and the space after it.
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// The processes this one started and has not reaped, zombies included.
QList<pid_t> children()
{
    QList<pid_t> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number)
            continue;
        const QList<QByteArray> status = statusOf(pid);
        // The size is tested first because a process can vanish between the listing and the read,
        // leaving no parent field.
        if (status.size() > 1 && status[1].toInt() == ::getpid())
            found.append(pid);
    }
    return found;
}

// A process that is gone or dead, waiting only to be reaped by someone.
bool ended(pid_t pid)
{
    const QList<QByteArray> status = statusOf(pid);
    // An empty list means the stat file could not be opened; it must be tested before the first
    // item is used.
    return status.isEmpty() || status[0] == "Z" || status[0] == "X";
}

// Starts a check on a document that hangs the reader, and once the helper has
// it all names the helper to the parent and waits to be killed.
ZELTO_TEST_CHILD(checkThatHangs)
{
    ZeltoConnectedDocumentCheckProcess check(builtDocumentCheckProgram());
    ConnectedTest::Started<bool> checking(check.opens(selfListingPDF(), {}));
    const QList<QProcess*> running = check.findChildren<QProcess*>();
    const QList<pid_t> helpers = children();
    // Zero bytes left to write means the whole document has been handed over. A check that is
    // already done did not hang, so the child exits with 1 and names no helper.
    if (running.size() != 1 || helpers.size() != 1
        || !waitFor([&] { return running.first()->bytesToWrite() == 0 || checking.done(); }) || checking.done())
        return 1;
    TestChild::sayThenWait(QByteArray::number(helpers.first()).constData());
    return 0;
}

}  // namespace

TEST(ZeltoConnectedDocumentCheckProcess, OnlyAHelperThatCountsPagesAdmits)
{
    struct Case {
        const char* name;
        QString program;
        QByteArray pdf;
        bool opens;
    };
    const QByteArray written = FakeServiceOperations::samplePDF();
    // A clean exit is not enough, as /bin/true shows, and neither is output of some kind, as
    // /bin/cat shows.
    const Case cases[] = {
        {"the helper, a PDF as the register writes one", builtDocumentCheckProgram(), written, true},
        {"the helper, a page tree that lists itself", builtDocumentCheckProgram(), selfListingPDF(), false},
        {"the helper, no bytes", builtDocumentCheckProgram(), QByteArray(), false},
        {"no program at that path", QDir::tempPath() + "/no-such-helper", written, false},
        {"a program that answers nothing", "/bin/true", written, false},
        {"a program that answers the document itself", "/bin/cat", written, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedDocumentCheckProcess check(c.program);
        EXPECT_EQ(ConnectedTest::await(check.opens(c.pdf, {})), c.opens);
        // There is no waiting here: the helper must already be reaped when the answer arrives.
        EXPECT_EQ(children(), QList<pid_t>()) << "the helper is gone and reaped";
    }
}

TEST(ZeltoConnectedDocumentCheckProcess, CancellingKillsTheHelper)
{
    ZeltoConnectedDocumentCheckProcess check(builtDocumentCheckProgram());
    ZeltoCancelToken cancel;
    ConnectedTest::Started<bool> checking(check.opens(selfListingPDF(), cancel));
    // The helper has to be running before the cancel, or the empty list at the end would prove
    // nothing.
    ASSERT_EQ(children().size(), 1);
    cancel.cancel();
    EXPECT_THROW(checking.result(), ZeltoCancelled);
    EXPECT_EQ(children(), QList<pid_t>());
}

TEST(ZeltoConnectedDocumentCheckProcess, TheHelperDiesWithTheCheck)
{
    // Held by pointer so that the check can be destroyed while its result is still pending.
    auto check = std::make_unique<ZeltoConnectedDocumentCheckProcess>(builtDocumentCheckProgram());
    ConnectedTest::Started<bool> checking(check->opens(selfListingPDF(), {}));
    ASSERT_EQ(children().size(), 1);
    check.reset();
    EXPECT_EQ(children(), QList<pid_t>()) << "killed and reaped before the check is gone";
    // The pending result ends as a cancellation instead of never finishing.
    EXPECT_THROW(checking.result(), ZeltoCancelled);
}

TEST(ZeltoConnectedDocumentCheckProcess, TheHelperDiesWithTheProgram)
{
    QProcess program;
    TestChild::start(program, QStringLiteral("checkThatHangs"), {});
    // Waiting for either a line or an exit lets a child that failed early stop the test at once.
    ASSERT_TRUE(waitFor([&] { return program.canReadLine() || program.state() == QProcess::NotRunning; }));
    bool number = false;
    const pid_t helper = program.readLine().trimmed().toInt(&number);
    ASSERT_TRUE(number) << "the program named its helper";
    ASSERT_FALSE(ended(helper));
    ::kill(pid_t(program.processId()), SIGKILL);
    // SIGKILL lets no destructor run in the program, so the helper's end can't depend on cleanup
    // there.
    program.waitForFinished();
    // The helper is a grandchild, which children() would not list, so it is followed by pid and
    // polled.
    EXPECT_TRUE(waitFor([helper] { return ended(helper); })) << "the helper outlived the program";
    // After a failure this keeps the hung helper from staying behind.
    if (!ended(helper))
        ::kill(helper, SIGKILL);
}
