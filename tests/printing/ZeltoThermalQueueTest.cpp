/*
 * Runs the queue transport against a private CUPS server whose queues lead to a loopback printer,
 * and against a socket that stays silent. Calls go through onThread, and the exception that comes
 * back is reduced to its failure case, so success and refusal are compared the same way. What
 * counts as proof lies at the far end: the bytes the printer received and the jobs the server
 * holds.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalQueue.h"
#include "printing/ZeltoThermalUSB.h"
#include "support/LoopbackPrinter.h"
#include "support/PrivateCupsd.h"

using namespace PrintingTest;
using Case = ZeltoThermalQueue::FailureCase;

namespace {

// Catches queue failures alone. A ticket refused for its bytes raises the USB transport's error
// type and passes through, which is why the last test has a catch of its own.
template <class F> std::optional<Case> queueFailure(F&& call)
{
    try {
        onThread(std::forward<F>(call));
    } catch (const ZeltoThermalQueue::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// A print server that takes the connection and never answers.
class SilentServer {
public:
    // The folder member is declared before the path, since the path is built from it. No accept()
    // is ever called: listen() alone lets the kernel complete a client's connect(), after which
    // the client waits for an answer that does not come.
    SilentServer() : m_path(m_folder.path() + QStringLiteral("/silent.sock"))
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.toLocal8Bit().constData(), sizeof address.sun_path);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
    }
    ~SilentServer() { ::close(m_listener); }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
    int m_listener = -1;
};

}  // namespace

TEST(ZeltoThermalQueue, PrintsOnARawQueueOnly)
{
    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    LoopbackPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), printer.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("barra"), printer.port()));
    ASSERT_TRUE(cups.addDriverQueue(QStringLiteral("laser"), printer.port()));

    // The driver queue is left out, and the names are sorted: raw58 was added first but comes
    // second.
    EXPECT_EQ(onThread([] { return ZeltoThermalQueue::names(); }),
              QStringList({QStringLiteral("barra"), QStringLiteral("raw58")}));
    EXPECT_EQ(queueFailure([] { ZeltoThermalQueue::verifyConnection(QStringLiteral("raw58")); }), std::nullopt);
    // A queue with a driver, a name that does not exist and an empty name all fail alike, for
    // verifying as well as for sending.
    for (const QString& name : {QStringLiteral("laser"), QStringLiteral("ausente"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(queueFailure([&] { ZeltoThermalQueue::verifyConnection(name); }), Case::unavailable);
        EXPECT_EQ(queueFailure([&] { ZeltoThermalQueue::send(ticketOf(10), name); }), Case::unavailable);
    }

    const QByteArray ticket = ticketOf(20'000);
    EXPECT_EQ(queueFailure([&] { ZeltoThermalQueue::send(ticket, QStringLiteral("raw58")); }), std::nullopt);
    // CUPS passes a job on after accepting it, so send() returning does not mean that the bytes
    // have arrived.
    ASSERT_TRUE(printer.waitForFinishedConnections(1));
    EXPECT_EQ(printer.received(), ticket);
    EXPECT_EQ(cups.jobCount(QStringLiteral("raw58")), 1);
}

TEST(ZeltoThermalQueue, APausedOrRejectingQueueTakesNoJob)
{
    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    LoopbackPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("rechaza"), printer.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("pausada"), printer.port()));
    ASSERT_TRUE(cups.run(QStringLiteral("cupsreject"), {QStringLiteral("rechaza")}));
    ASSERT_TRUE(cups.run(QStringLiteral("cupsdisable"), {QStringLiteral("pausada")}));
    // A stopped queue still takes jobs by default in CUPS and holds them until it is enabled, so a
    // ticket could come out much later. Both states are therefore refused before a job exists.
    for (const QString& name : {QStringLiteral("rechaza"), QStringLiteral("pausada")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(queueFailure([&] { ZeltoThermalQueue::verifyConnection(name); }), Case::notAccepting);
        EXPECT_EQ(queueFailure([&] { ZeltoThermalQueue::send(ticketOf(10), name); }), Case::notAccepting);
        EXPECT_EQ(cups.jobCount(name), 0);
    }
    EXPECT_EQ(printer.connections(), 0);
}

TEST(ZeltoThermalQueue, ASilentServerIsUnavailableAfterItsTimeout)
{
    const SilentServer silent;
    const CupsServerOverride server(silent.path());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queueFailure([] { ZeltoThermalQueue::names(); }), Case::unavailable);
    // A lower bound only, to show that the call waited for an answer instead of failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));

    // The ticket is checked before the server is asked anything.
    std::optional<ZeltoThermalUSB::Error> refused;
    const auto refusedAt = std::chrono::steady_clock::now();
    try {
        onThread([] {
            ZeltoThermalQueue::send(QByteArray("\x1b"
                                               "A12"),
                                    QStringLiteral("raw58"));
        });
    } catch (const ZeltoThermalUSB::Error& error) {
        refused = error;
    }
    EXPECT_EQ(refused, ZeltoThermalUSB::Error(ZeltoThermalUSB::ErrorCase::invalidTicket));
    // Below the wait of at least 4.5 seconds measured above, so a send that turned to the silent
    // server first would miss this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - refusedAt, std::chrono::seconds(4));
}
