/*
 * Runs a CUPS server of its own for tests, with its configuration, spool and socket in one
 * temporary folder, and points CUPS clients at it. The PrivateCupsd constructor goes step by step
 * and stops at the first that fails, leaving the reason in m_unavailable. Once the server is
 * started, CupsServerOverride redirects this process, while run() gives each command-line tool the
 * same socket through its environment. The queue methods and jobCount() all go through run(), and
 * read their answer from its result or from m_lastOutput.
 */
#include "support/PrivateCupsd.h"

#include <cups/cups.h>

#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace {

// An absolute path, because the constructor tests it with QFile::exists, which does not search
// PATH.
constexpr const char* kCupsd = "/usr/sbin/cupsd";

bool write(const QString& path, const QByteArray& content)
{
    // A short write counts as failure; the file is closed on return, before cupsd is started to
    // read it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A driver queue's description: a PostScript printer, which no raw route takes.
const QByteArray kDriverPPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ZELTOTST.PPD"
*Manufacturer: "Zelto"
*Product: "(Zelto Test)"
*ModelName: "Zelto Test Driver"
*ShortNickName: "Zelto Test Driver"
*NickName: "Zelto Test Driver"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
)PPD";

}  // namespace

// An unset variable and an empty one both read back as empty, so m_had records which it was. Both
// are taken before the variable is changed.
CupsServerOverride::CupsServerOverride(const QString& server)
    : m_previous(qgetenv("CUPS_SERVER")), m_had(qEnvironmentVariableIsSet("CUPS_SERVER"))
{
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    // This thread (where Qt's printing asks CUPS) reads the variable again.
    cupsSetServer(nullptr);
}

CupsServerOverride::~CupsServerOverride()
{
    if (m_had)
        qputenv("CUPS_SERVER", m_previous);
    else
        qunsetenv("CUPS_SERVER");
    // Comes after the variable is put back, so that CUPS finds the old value. CUPS keeps its
    // server per thread, so the override should end on the thread that made it.
    cupsSetServer(nullptr);
}

bool PrivateCupsd::canRun()
{
    // The configuration has cupsd run its helpers as another user, "lp", and switching users takes
    // root. Being static, this can be asked before a server is built.
    return ::geteuid() == 0;
}

PrivateCupsd::PrivateCupsd() : m_folder(QDir::tempPath() + QStringLiteral("/zelto-cups-XXXXXX"))
{
    if (!canRun()) {
        m_unavailable = QStringLiteral("cupsd needs root");
        return;
    }
    if (!QFile::exists(QString::fromLatin1(kCupsd))) {
        m_unavailable = QStringLiteral("cupsd is not installed (tools/setup installs it)");
        return;
    }
    const QString root = m_folder.path();
    // The backends run as "lp" and must reach the folders they use.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    // Made before cupsd starts, since cups-files.conf names them.
    for (const char* folder : {"conf", "spool", "spool/tmp", "cache", "state", "log"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // The server listens only on a socket in the folder, so it takes no network port from a system
    // cupsd. Open access with no authentication, /admin included, lets lpadmin add queues without
    // a password. On Linux a socket path holds at most 107 characters: under /tmp this one takes
    // 32, but a deep temporary folder could exceed it.
    const QByteArray base = root.toLocal8Bit();
    const bool written =
        write(root + QStringLiteral("/cupsd.conf"),
              "Listen " + base + "/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                 "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n")
        && write(root + QStringLiteral("/cups-files.conf"),
                 "ServerRoot " + base + "/conf\nRequestRoot " + base + "/spool\nTempDir " + base
                     + "/spool/tmp\nCacheDir " + base + "/cache\nStateDir " + base + "/state\nErrorLog " + base
                     + "/log/error_log\nAccessLog " + base + "/log/access_log\nPageLog " + base
                     + "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
        && write(root + QStringLiteral("/driver.ppd"), kDriverPPD);
    if (!written) {
        m_unavailable = QStringLiteral("cannot write the cupsd configuration");
        return;
    }
    m_cupsd.setProgram(QString::fromLatin1(kCupsd));
    // With -f cupsd stays in the foreground, so m_cupsd is the server itself and the destructor's
    // terminate() reaches it. Without it cupsd would detach and the started process would end.
    m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    m_cupsd.start();
    if (!m_cupsd.waitForStarted()) {
        m_unavailable = QStringLiteral("cupsd did not start");
        return;
    }
    // Set only once the process has started, so the earlier failures leave the environment alone.
    // A started process may not have its socket yet, hence the wait.
    m_server = std::make_unique<CupsServerOverride>(socketPath());
    if (!waitUntilAnswering(std::chrono::seconds(20)))
        m_unavailable = QStringLiteral("cupsd did not answer");
}

PrivateCupsd::~PrivateCupsd()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        // Asked to stop first and killed only after 10 seconds. This runs before the members are
        // destroyed, so the folder is still there while the server shuts down.
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished();
        }
    }
}

QString PrivateCupsd::socketPath() const
{
    return m_folder.path() + QStringLiteral("/cups.sock");
}

bool PrivateCupsd::waitUntilAnswering(std::chrono::milliseconds limit)
{
    // The limit is tested between tries, so an lpstat already running can outlast it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_cupsd.state() == QProcess::NotRunning)
            return false;
        // The file is tested first, so no lpstat is launched before the socket exists.
        if (QFile::exists(socketPath()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}))
            return true;
        // The server starts on its own schedule; its socket is polled.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool PrivateCupsd::run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    // Also false when the tool cannot be started. m_lastOutput then keeps the text of the call
    // before, so read it only after a run that finished.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Holds error messages too, as the channels are merged, and is set even when the exit code is
    // not 0.
    m_lastOutput = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivateCupsd::addRawQueue(const QString& name, uint16_t port)
{
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, before it
    // would ask for encryption. No driver is named, so the data goes to the port as it is.
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                           QStringLiteral("socket://127.0.0.1:%1").arg(port)});
}

bool PrivateCupsd::addDriverQueue(const QString& name, uint16_t port)
{
    // As for the raw queue, but -P gives it the description the constructor wrote to the folder.
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                           QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-P"),
                                           m_folder.path() + QStringLiteral("/driver.ppd")});
}

int PrivateCupsd::jobCount(const QString& queue)
{
    // Finished jobs count as well as waiting ones, and -W has to come before the -o it applies to.
    // There is one line per job, so one printed and one waiting give 2; -1 means lpstat failed.
    if (!run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue}))
        return -1;
    return int(m_lastOutput.count('\n'));
}
