/*
 * Runs the fake service as a child process and talks to it through its standard streams, signals
 * and one JSON file. Lines it prints pile up in m_lines, and the waits for start, dump and sign-in
 * each pull in more output until the line they look for has appeared. Requests go the other way as
 * SIGUSR1 for a dump or as a typed command on standard input. The variables that pointedAt hands
 * out come from those same lines, so they are complete only once the constructor's wait has
 * succeeded.
 */
#include "e2e/ShopFake.h"

#include <csignal>

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace {

const QString kExport = QStringLiteral("export ");

}  // namespace

ShopFake::ShopFake(const QStringList& flags)
{
    m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/zelto-fake-service"));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dump"),
                                       m_folder.filePath(QStringLiteral("shop.json"))}
                           + flags);
    // Only standard output is read for lines; errors go straight to the test's own error stream.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    // It prints its variables once its certificate is written.
    m_listening = QTest::qWaitFor(
        [&] {
            // Blocks for up to 100 ms a round, so the wait does not spin. It also ends when the
            // process dies, which is why the state is checked once more after it.
            m_process.waitForReadyRead(100);
            read();
            return m_lines.filter(QStringLiteral("export ZELTO_STAGING_RECEIPT_KEY=")).size() == 1
                || m_process.state() == QProcess::NotRunning;
        },
        60000)
        && m_process.state() == QProcess::Running;
}

ShopFake::~ShopFake()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A day that stopped it and failed before letting it go on.
    ::kill(pid_t(m_process.processId()), SIGCONT);
    m_process.terminate();
    // The process has to be gone before the members are destroyed, since m_folder, declared first,
    // goes last and takes the dump file with it.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ShopFake::read()
{
    // Takes whole lines only: half a line stays in the process buffer until its end arrives, so no
    // search sees a cut value.
    while (m_process.canReadLine())
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

QProcessEnvironment ShopFake::pointedAt(QProcessEnvironment environment) const
{
    for (const QString& line : m_lines) {
        if (!line.startsWith(kExport))
            continue;
        const QString assignment = line.mid(kExport.size());
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // Split at the first equals sign, so later ones stay in the value. For example 'it'\''s'
        // loses its outer quotes and becomes it'\''s, then it's.
        QString value = assignment.mid(equals + 1);
        // Printed for a shell: a quoted value loses its quotes.
        if (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2).replace(QStringLiteral("'\\''"), QStringLiteral("'"));
        environment.insert(assignment.left(equals), value);
    }
    return environment;
}

const QStringList& ShopFake::lines()
{
    m_process.waitForReadyRead(0);
    read();
    return m_lines;
}

std::optional<JsonValue> ShopFake::dump()
{
    const QString path = m_folder.filePath(QStringLiteral("shop.json"));
    // Earlier dumps left their lines in m_lines, so only a count that grows shows that this
    // request was answered.
    const qsizetype before = m_lines.filter(QStringLiteral("dumped ")).size();
    ::kill(pid_t(m_process.processId()), SIGUSR1);
    const bool dumped = QTest::qWaitFor(
        [&] {
            m_process.waitForReadyRead(100);
            read();
            return m_lines.filter(QStringLiteral("dumped ")).size() > before;
        },
        20000);
    QFile file(path);
    if (!dumped || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return parseJson(file.readAll());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ShopFake::signInNextAs(const QString& userID)
{
    const QString agreed = QStringLiteral("next sign-in: ") + userID;
    // Going through lines() first takes in what was already printed, so an older agreement for the
    // same user is not counted as the new one.
    const qsizetype before = lines().count(agreed);
    m_process.write(QStringLiteral("as %1\n").arg(userID).toUtf8());
    return m_process.waitForBytesWritten(10000) && QTest::qWaitFor(
                                                         [&] {
                                                             m_process.waitForReadyRead(100);
                                                             read();
                                                             return m_lines.count(agreed) > before;
                                                         },
                                                         20000);
}
