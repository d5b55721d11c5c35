#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"

#include <csignal>

#include <sys/prctl.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>

namespace {

// Kills a helper still running and waits for it, which also reaps it.
void end(QProcess& child)
{
    if (child.state() == QProcess::NotRunning)
        return;
    child.kill();
    child.waitForFinished();
}

// What the helper answered: its page count on one line, after a normal exit.
bool opened(QProcess& child)
{
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    bool number = false;
    const int pages = child.readAllStandardOutput().trimmed().toInt(&number);
    return number && pages > 0;
}

}  // namespace

QString ZeltoConnectedDocumentCheckProcess::besideProgram()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kProgramName);
}

ZeltoConnectedDocumentCheckProcess::ZeltoConnectedDocumentCheckProcess(QString program,
                                                                       std::chrono::milliseconds limit,
                                                                       ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_limit(limit), m_clock(clock)
{
}

ZeltoConnectedDocumentCheckProcess::~ZeltoConnectedDocumentCheckProcess()
{
    // Their checks learn it from the event loop (ZeltoCancelled), never from
    // inside this destructor.
    for (QProcess* child : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        end(*child);
}

QCoro::Task<bool> ZeltoConnectedDocumentCheckProcess::opens(QByteArray pdf, ZeltoCancelToken cancel)
{
    cancel.throwIfCancelled();
    // Owned by this object, so that the helper dies with it; the check holds
    // it weakly, for it may outlive this object.
    QPointer<QProcess> child = new QProcess(this);
    const auto ending = qScopeGuard([child] {
        if (child) {
            end(*child);
            delete child.data();
        }
    });
    // The program and no arguments: nothing from outside reaches the command.
    child->setProgram(m_program);
    child->setStandardErrorFile(QProcess::nullDevice());
    // Should the program end first, the kernel kills the helper with it.
    child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Every way the wait ends is delivered through the event loop.
    const std::shared_ptr<ZeltoCancelGate> gate = cancel.openedOnCancel();
    connect(child, &QProcess::finished, gate.get(), &ZeltoCancelGate::open, Qt::QueuedConnection);
    connect(child, &QProcess::errorOccurred, gate.get(), &ZeltoCancelGate::open, Qt::QueuedConnection);
    connect(child, &QObject::destroyed, gate.get(), &ZeltoCancelGate::open, Qt::QueuedConnection);
    ZeltoCancelToken::openAfter(m_clock, m_limit, gate);
    child->start(QIODevice::ReadWrite);
    if (child->state() != QProcess::NotRunning) {
        child->write(pdf);
        child->closeWriteChannel();
    }
    // From here on this object may be gone: only `child` is used.
    auto waiting = cancel.waitOpen(gate);
    co_await waiting;
    if (!child)
        throw ZeltoCancelled();
    co_return opened(*child);
}
