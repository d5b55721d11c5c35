/*
 * Starts a message bus in a temporary folder for one test, connects to it, and optionally runs a
 * package daemon there. start() has to come first, and it reports an obstacle as text so that the
 * caller can skip instead of fail. After that, connection() serves the test's own process, and
 * environment() makes a child process take this bus for the system bus. The destructor undoes the
 * work in reverse.
 */
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/WaitFor.h"

// A system bus of the test's own (dbus-daemon with a permissive test
// configuration) and, when asked, the real PackageKit daemon on it, apt
// backend; both stopped by their process ids. Root only: the install
// helper and PackageKit run as root.
class PrivateSystemBus {
public:
    // With none, the name org.freedesktop.PackageKit stays free, so a test can put its own object
    // behind it.
    enum class Daemon { none, packageKit };

    // Why the bus or the daemon could not run here; empty when they run.
    QString start(Daemon daemon = Daemon::packageKit)
    {
        const QString packageKit = QStringLiteral("/usr/libexec/packagekitd");
        if (::geteuid() != 0)
            return QStringLiteral("the install helper and packagekitd only run as root");
        if (daemon == Daemon::packageKit && !QFile::exists(packageKit))
            return QStringLiteral("packagekit is not installed");
        // Kept in a member because environment() later hands the same address to child processes.
        m_address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("no room for the bus configuration");
        // Allowing every name to be owned is what lets the test's connection take a service name
        // on a bus of type system.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>system</type><listen>%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                         "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
                         "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>"
                         "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
                         "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"
                         "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/></policy></busconfig>\n")
                         .arg(m_address)
                         .toUtf8());
        config.close();
        m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --nofork the daemon stays the direct child of this QProcess, so the process id the
        // destructor signals is the daemon's own.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        if (!m_bus.waitForStarted())
            return QStringLiteral("dbus-daemon did not start");
        // A started process does not mean a listening one. The socket file appears a little later,
        // and connecting before that would fail.
        if (!waitFor([this] { return QFile::exists(m_folder.filePath(QStringLiteral("bus"))); }))
            return QStringLiteral("dbus-daemon made no socket");
        // The connection name is fixed and the destructor closes it by that name, so two of these
        // objects must not live in one process at the same time.
        m_connection = QDBusConnection::connectToBus(m_address, QStringLiteral("zelto-prueba-sistema"));
        if (!m_connection.isConnected())
            return QStringLiteral("the private bus refused the connection");
        if (daemon == Daemon::none)
            return {};
        // The daemon finds the private bus through this environment, and --keep-environment tells
        // it not to clear what it was given.
        m_packageKit.setProcessEnvironment(environment());
        m_packageKit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_packageKit.setStandardOutputFile(QProcess::nullDevice());
        m_packageKit.start(packageKit, {QStringLiteral("--backend=apt"), QStringLiteral("--disable-timer"),
                                        QStringLiteral("--keep-environment")});
        if (!m_packageKit.waitForStarted())
            return QStringLiteral("packagekitd did not start");
        // Calls to the daemon can be addressed by name only once it has registered that name,
        // which happens some time after the process starts.
        if (!waitFor([this] {
                return m_connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.PackageKit"));
            }))
            return QStringLiteral("packagekitd never took its name on the bus");
        return {};
    }

    ~PrivateSystemBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("zelto-prueba-sistema"));
        // PackageKit goes first because it is a client of the bus.
        for (QProcess* process : {&m_packageKit, &m_bus}) {
            // This also covers a start() that gave up early. A process that is not running has the
            // id 0, and kill() with 0 would signal the test's whole process group.
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(process->processId()), SIGTERM);
            // After 20 seconds without an end, SIGKILL follows, and the second wait collects the
            // process.
            if (!process->waitForFinished(20000)) {
                ::kill(pid_t(process->processId()), SIGKILL);
                process->waitForFinished();
            }
        }
    }

    QDBusConnection connection() const { return m_connection; }
    // This process's environment with the private bus as the system bus.
    QProcessEnvironment environment() const
    {
        // A copy is changed, so this process keeps its own system bus address.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        return environment;
    }

private:
    // Declared first and therefore destroyed last, after the processes that use the socket inside
    // it.
    QTemporaryDir m_folder;
    QString m_address;
    QProcess m_bus;
    QProcess m_packageKit;
    QDBusConnection m_connection{QString()};
};
