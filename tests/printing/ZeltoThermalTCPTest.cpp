/*
 * Checks the network sender against real sockets on the loopback address: which addresses it
 * accepts, what it transmits and how it classifies failures. The main distinction is between
 * failures where nothing was sent and those where the printer may already have printed part of a
 * ticket. A loopback printer records connections and bytes, while plain sockets supply ports that
 * refuse or never answer. tcpFailure() turns a thrown failure into a value that the tests can
 * compare.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalTCP.h"
#include "printing/ZeltoThermalUSB.h"
#include "support/LoopbackPrinter.h"

using namespace PrintingTest;
using ConnectedTest::await;
using TCPFailureCase = ZeltoThermalTCP::FailureCase;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Gives the kind of the failure thrown, or nullopt when the call succeeds. Exceptions of other
// types pass through and fail the test, so an unexpected error is not mistaken for success.
template <class F> std::optional<TCPFailureCase> tcpFailure(F&& call)
{
    try {
        call();
    } catch (const ZeltoThermalTCP::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// A port where nothing answers: its only place in the accept queue is taken,
// so the kernel drops further connection requests unanswered.
class SilentPort {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname writes it back into
    // the same address, which the fillers then connect to. On Linux a backlog of 0 still leaves
    // room for one connection.
    SilentPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int& filler : m_fillers) {
            // Non-blocking, because the second connection finds the queue full and a blocking
            // connect would hang the constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~SilentPort()
    {
        for (const int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    // Kept open for the object's whole life, since these connections are what hold the queue full.
    int m_fillers[2] = {-1, -1};
    uint16_t m_port = 0;
};

}  // namespace

TEST(ZeltoThermalTCP, AcceptsOnlyLiteralAddressesAndPorts)
{
    // The port is 64 bits wide so that 65536 arrives as it is and does not wrap to 0. Valid ports
    // run from 1 to 65535, and a host name is refused even with a good port.
    struct Row {
        const char* host;
        int64_t port;
        bool valid;
    };
    for (const Row& row : std::vector<Row>{{"192.168.0.50", 9100, true},
                                           {"fe80::1", 9100, true},
                                           {"192.168.0.50", 1, true},
                                           {"192.168.0.50", 65535, true},
                                           {"printer.local", 9100, false},
                                           {"192.168.0.50", 0, false},
                                           {"192.168.0.50", 65536, false},
                                           {"192.168.0.256", 9100, false},
                                           {"", 9100, false}}) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(tcpFailure([&] { ZeltoThermalTCP::validate(QString::fromLatin1(row.host), row.port); }),
                  row.valid ? std::nullopt : std::optional<TCPFailureCase>(TCPFailureCase::invalidAddress));
    }
}

TEST(ZeltoThermalTCP, SendsTheTicketAndClosesTheConnection)
{
    LoopbackPrinter printer;
    const QByteArray ticket = ticketOf(65'536);
    await(ZeltoThermalTCP::send(ticket, kLoopback, printer.port()));
    // The sender can finish before the other side has read everything, so the bytes are compared
    // only after the printer has seen the connection close.
    ASSERT_TRUE(printer.waitForFinishedConnections(1));
    EXPECT_EQ(printer.received(), ticket);

    await(ZeltoThermalTCP::verifyConnection(kLoopback, printer.port()));
    ASSERT_TRUE(printer.waitForFinishedConnections(2));
    // The received data is still exactly the one ticket although there were two connections:
    // verifying connects and closes without sending a byte.
    EXPECT_EQ(printer.received(), ticket);
    EXPECT_EQ(printer.connections(), 2);
}

TEST(ZeltoThermalTCP, RefusesBadTicketsAndAddressesBeforeConnecting)
{
    LoopbackPrinter printer;
    // A bad ticket is reported with the USB error type even on the network path. tcpFailure()
    // would not catch it, hence the separate try block.
    std::optional<ZeltoThermalUSB::Error> refused;
    try {
        await(ZeltoThermalTCP::send(QByteArray("\x1b@"), kLoopback, printer.port()));
    } catch (const ZeltoThermalUSB::Error& error) {
        refused = error;
    }
    EXPECT_EQ(refused, ZeltoThermalUSB::Error(ZeltoThermalUSB::ErrorCase::invalidTicket));
    // The ticket is a good one here, so the address alone is the reason for the refusal.
    EXPECT_EQ(tcpFailure([&] { await(ZeltoThermalTCP::send(ticketOf(10), QStringLiteral("printer.local"), 9100)); }),
              TCPFailureCase::invalidAddress);
    EXPECT_EQ(printer.connections(), 0);
}

TEST(ZeltoThermalTCP, NoPrinterMeansNothingWasSent)
{
    // Binds a socket to find a free port and closes it without ever listening, so a connection
    // there is refused at once.
    const uint16_t refusedPort = [] {
        // A port that was free a moment ago and has no listener now.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }();
    EXPECT_EQ(tcpFailure([&] { await(ZeltoThermalTCP::verifyConnection(kLoopback, refusedPort)); }), TCPFailureCase::unavailable);
    EXPECT_EQ(tcpFailure([&] { await(ZeltoThermalTCP::send(ticketOf(10), kLoopback, refusedPort)); }),
              TCPFailureCase::unavailable);

    // The other way to have no printer: the request goes unanswered and the sender has to give up
    // by itself. The result is the same kind of failure as a refusal.
    const SilentPort silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tcpFailure([&] { await(ZeltoThermalTCP::verifyConnection(kLoopback, silent.port())); }),
              TCPFailureCase::unavailable);
    // It waited for the connection rather than being refused.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

TEST(ZeltoThermalTCP, APrinterThatStopsMidTicketLeavesItUncertain)
{
    // Two ways to fail after the connection is made: the printer stays connected but stops
    // reading, or it drops the connection.
    struct Row {
        const char* name;
        LoopbackPrinter::Behaviour behaviour;
    };
    for (const Row& row : std::vector<Row>{{"stops reading", LoopbackPrinter::Behaviour::stopsReading},
                                           {"resets the connection", LoopbackPrinter::Behaviour::resetsAfter}}) {
        SCOPED_TRACE(row.name);
        LoopbackPrinter printer(row.behaviour, 1);
        const QByteArray ticket = ticketOf(65'536);
        EXPECT_EQ(tcpFailure([&] { await(ZeltoThermalTCP::send(ticket, kLoopback, printer.port())); }),
                  TCPFailureCase::uncertain);
        // Confirms that the break really came mid-ticket. Some bytes may have arrived, so the
        // failure cannot promise that nothing was printed.
        EXPECT_LT(printer.received().size(), ticket.size());
    }
    // This answer separates the two kinds: an uncertain send may have left paper behind, while an
    // unavailable printer cannot have printed.
    EXPECT_TRUE(ZeltoThermalTCP::Failure(TCPFailureCase::uncertain).mayHavePrinted());
    EXPECT_FALSE(ZeltoThermalTCP::Failure(TCPFailureCase::unavailable).mayHavePrinted());
}
