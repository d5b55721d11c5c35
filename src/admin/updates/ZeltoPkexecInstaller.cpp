/*
 * Runs the install helper as a child process of another program and turns the way it ended into an
 * outcome or an exception. install() first checks that both files are executable, then hands the
 * package over as an open descriptor and suspends on a gate that the process's signals open. Once
 * resumed, it sorts out a failed start, a crash and a dismissed dialog before the helper's own
 * mapping reads the exit code.
 */
#include "admin/updates/ZeltoPkexecInstaller.h"

#include <memory>

#include <unistd.h>

#include <QFileInfo>
#include <QProcess>

#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ZeltoCancelToken.h"

#ifndef ZELTO_INSTALL_HELPER
#define ZELTO_INSTALL_HELPER ""
#endif

namespace {

// pkexec's own exit statuses: the password dialog dismissed, and not
// authorized (a wrong password three times, no agent, no policy).
constexpr int kDismissed = 126;

}  // namespace

QString ZeltoPkexecInstaller::helper()
{
    return QStringLiteral(ZELTO_INSTALL_HELPER);
}

ZeltoPkexecInstaller::ZeltoPkexecInstaller(QString program, QString helperPath)
    : m_program(std::move(program)), m_helper(std::move(helperPath))
{
}

QCoro::Task<ZeltoPackageInstaller::Outcome> ZeltoPkexecInstaller::install(int descriptor, ZeltoMacRelease release)
{
    if (m_helper.isEmpty() || !QFileInfo(m_helper).isExecutable() || !QFileInfo(m_program).isExecutable())
        throw ZeltoMacUpdateError::noInstaller();
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_program);
    process->setArguments(QStringList{m_helper} + ZeltoInstallHelper::arguments(release));
    // The child modifier runs after QProcess has set up the standard streams, so the package's
    // descriptor replaces this null device.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The package itself, not its path, is the helper's standard input.
    process->setChildProcessModifier([descriptor] { ::dup2(descriptor, STDIN_FILENO); });
    const ZeltoCancelToken never;
    const std::shared_ptr<ZeltoCancelGate> gate = never.openedOnCancel();
    QObject::connect(process.get(), &QProcess::finished, gate.get(), &ZeltoCancelGate::open, Qt::QueuedConnection);
    // A process that fails to start never emits finished, so the gate has to open here or the wait
    // would not end. A crash does emit finished and needs nothing more.
    QObject::connect(
        process.get(), &QProcess::errorOccurred, gate.get(),
        [gate = gate.get()](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                gate->open();
        },
        Qt::QueuedConnection);
    process->start();
    // As long as the password dialog and the installation take.
    auto waiting = never.waitOpen(gate);
    co_await waiting;
    // Comes first because a process that never started still reports NormalExit and exit code 0.
    if (process->error() == QProcess::FailedToStart)
        throw ZeltoMacUpdateError::noInstaller();
    if (process->exitStatus() != QProcess::NormalExit)
        throw ZeltoMacUpdateError::installFailed();
    if (process->exitCode() == kDismissed)
        co_return Outcome::dismissed;
    co_return ZeltoInstallHelper::outcome(process->exitCode(), release);
}
