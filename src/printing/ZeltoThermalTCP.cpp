/*
 * Sends one ticket to a network printer over a TCP connection of its own, or just opens and closes
 * one to see that the printer answers. Both coroutines check their arguments first and hand the
 * blocking transfer to a worker, which parses the address again, connects a non-blocking socket
 * and, given data, writes it, closes the sending side and watches the kernel's unacknowledged
 * count. The stage decides the failure: until the connection stands it is `unavailable`; once
 * writing starts it is `uncertain`, because paper may already have come out.
 */
#include "printing/ZeltoThermalTCP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ZeltoClock.h"
#include "printing/ZeltoThermalUSB.h"
#include "printing/ZeltoThermalWorker.h"

using namespace std::chrono_literals;

namespace ZeltoThermalTCP {

namespace {

constexpr auto kConnectLimit = 5s;
constexpr auto kSendLimit = 5s;
// How often the unacknowledged byte count is looked at.
constexpr auto kAcknowledgementSample = 10ms;

using Clock = std::chrono::nanoseconds;

Clock nowTCP()
{
    return ZeltoClock::system().monotonic();
}

[[noreturn]] void failThermalTCP(FailureCase kind)
{
    throw Failure(kind);
}

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Tries IPv4 first, then IPv6. The port is checked before the cast to uint16_t, which would turn
// 65536 into 0. The family is set only on a match, and transfer() opens its socket from it.
std::optional<Address> parse(const QString& host, int64_t port)
{
    if (port < 1 || port > 65535)
        return std::nullopt;
    const QByteArray text = host.toUtf8();
    Address address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        address.length = sizeof(sockaddr_in);
        return address;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        address.length = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

class Socket {
public:
    // Non-blocking, so that connecting and sending return at once and the waiting happens in poll,
    // under a deadline. A failed creation leaves -1, which connect() reports as `unavailable`.
    explicit Socket(int family) : m_fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    // Reading SO_ERROR also clears it, so an error is reported once and each caller must act on
    // what it gets.
    int pendingError() const
    {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }

private:
    int m_fd;
};

// Waits for `events` until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock deadline, short& revents)
{
    for (;;) {
        const Clock start = nowTCP();
        if (start >= deadline)
            return false;
        pollfd watched{fd, events, 0};
        // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would poll with a timeout of 0
        // and spin until the deadline. A timeout or a signal goes round the loop, which works out
        // the time left again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - start);
        const int ready = ::poll(&watched, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready > 0) {
            revents = watched.revents;
            return true;
        }
    }
}

void connect(const Socket& socket, const Address& address)
{
    if (socket.fd() < 0)
        failThermalTCP(FailureCase::unavailable);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0)
        return;
    if (errno != EINPROGRESS)
        failThermalTCP(FailureCase::unavailable);
    short revents = 0;
    // A refused connection wakes the poll as well, so being writable proves nothing until SO_ERROR
    // reads 0.
    if (!waitFor(socket.fd(), POLLOUT, nowTCP() + Clock(kConnectLimit), revents) || socket.pendingError() != 0)
        failThermalTCP(FailureCase::unavailable);
}

void write(const Socket& socket, const QByteArray& data, Clock deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        short revents = 0;
        if (!waitFor(socket.fd(), POLLOUT, deadline, revents) || (revents & (POLLERR | POLLHUP | POLLNVAL)))
            failThermalTCP(FailureCase::uncertain);
        // May take only part of the data; `sent` moves on by that much and the next round offers
        // the rest. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t written = ::send(socket.fd(), data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written > 0)
            sent += written;
        else if (written < 0 && errno != EINTR && errno != EAGAIN)
            failThermalTCP(FailureCase::uncertain);
    }
    // The ticket is the whole of what this connection carries.
    if (::shutdown(socket.fd(), SHUT_WR) != 0)
        failThermalTCP(FailureCase::uncertain);
}

// Processed means acknowledged: the kernel counts what the printer has not
// acknowledged yet (the closing of the sending side included).
void awaitAcknowledgement(const Socket& socket, Clock deadline)
{
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(socket.fd(), SIOCOUTQ, &unacknowledged) != 0 || socket.pendingError() != 0)
            failThermalTCP(FailureCase::uncertain);
        // Believed only after the error check above, so a zero count on a failed connection does
        // not pass for a printed ticket. The deadline comes after it, so an acknowledgement that
        // arrives at the last moment still counts.
        if (unacknowledged == 0)
            return;
        if (nowTCP() >= deadline)
            failThermalTCP(FailureCase::uncertain);
        // Sleeps one sample, waking early only when the connection fails.
        pollfd watched{socket.fd(), 0, 0};
        ::poll(&watched, 1, int(kAcknowledgementSample.count()));
        if (watched.revents & POLLERR)
            failThermalTCP(FailureCase::uncertain);
    }
}

}  // namespace

QString describe(FailureCase kind)
{
    switch (kind) {
    case FailureCase::invalidAddress:
        return QStringLiteral("Escribe una IP válida y un puerto del 1 al 65535.");
    case FailureCase::unavailable:
        return QStringLiteral("Zelto no pudo conectar con la impresora de red.");
    case FailureCase::uncertain:
        return QStringLiteral("El envío por red quedó sin confirmar. Revisa el papel antes de repetirlo.");
    }
    return {};
}

void validate(const QString& host, int64_t port)
{
    if (!parse(host, port))
        failThermalTCP(FailureCase::invalidAddress);
}

void transfer(const QString& host, int64_t port, const std::optional<QByteArray>& data)
{
    const std::optional<Address> address = parse(host, port);
    if (!address)
        failThermalTCP(FailureCase::invalidAddress);
    const Socket socket(address->storage.ss_family);
    connect(socket, *address);
    if (!data)
        return;
    // Starts once connected, so a slow connection takes nothing from it. Writing and
    // acknowledgement share it: 3 s spent writing leave 2 s to wait.
    const Clock deadline = nowTCP() + Clock(kSendLimit);
    write(socket, *data, deadline);
    awaitAcknowledgement(socket, deadline);
}

QCoro::Task<> verifyConnection(QString host, int64_t port)
{
    validate(host, port);
    QCoro::Task<> transferring = ZeltoThermalWorker::run<void>([host, port] { transfer(host, port, std::nullopt); });
    co_await transferring;
}

QCoro::Task<> send(QByteArray ticket, QString host, int64_t port)
{
    // Refused before any connection, and with the USB route's error type, so a caller that catches
    // only this namespace's Failure misses it.
    if (!ZeltoThermalTicketRule::accepts(ticket))
        throw ZeltoThermalUSB::Error(ZeltoThermalUSB::ErrorCase::invalidTicket);
    validate(host, port);
    QCoro::Task<> transferring = ZeltoThermalWorker::run<void>([ticket, host, port] { transfer(host, port, ticket); });
    co_await transferring;
}

}  // namespace ZeltoThermalTCP
