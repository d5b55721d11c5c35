/*
 * Plays a network printer: one thread polls a wake pipe, a listener and the accepted connections,
 * and keeps the bytes and counts behind one mutex. The constructor starts that thread last, once
 * the descriptors it uses exist. Callers follow it through the getters or block in the waitFor
 * methods, which it wakes after each accept or read. release() and the destructor reach it with
 * one byte down the pipe.
 */
#include "support/LoopbackPrinter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

LoopbackPrinter::LoopbackPrinter(Behaviour behaviour, qsizetype resetAfterBytes)
    : m_behaviour(behaviour), m_resetAfter(resetAfterBytes), m_holding(behaviour == Behaviour::holdsUntilReleased)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_behaviour != Behaviour::reads) {
        // Inherited by accepted connections: the advertised window stays
        // tiny, so most of a ticket is still unsent when the printer stops
        // reading or resets.
        const int small = 1024;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 8);
    // The port was left at 0, so the kernel picked a free one at the bind; it is read back here.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::pipe2(m_wake, O_CLOEXEC);
    m_thread = std::thread([this] { serve(); });
}

void LoopbackPrinter::release()
{
    // Cleared before the byte is sent: the woken thread builds its poll list from this flag, and
    // in the other order it could see the old value and sleep on.
    m_holding = false;
    const char wake = 'r';
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
}

LoopbackPrinter::~LoopbackPrinter()
{
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    // Joined before the closes, so that the thread is done with these descriptors; serve() closes
    // the accepted connections itself.
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QByteArray LoopbackPrinter::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

int LoopbackPrinter::connections() const
{
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

int LoopbackPrinter::finishedConnections() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

bool LoopbackPrinter::waitForBytes(qsizetype count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Counts the bytes of all connections together; false means the limit ran out first.
    return m_arrived.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

bool LoopbackPrinter::waitForFinishedConnections(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_finished >= count; });
}

bool LoopbackPrinter::waitForConnections(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_connections >= count; });
}

void LoopbackPrinter::serve()
{
    std::vector<int> clients;
    std::vector<qsizetype> readByClient;
    for (;;) {
        // Client n sits at slot n + 2. One with no events asked for still wakes the poll on a
        // hang-up or an error.
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const int client : clients)
            watched.push_back({client, short(m_behaviour == Behaviour::stopsReading || m_holding ? 0 : POLLIN), 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            char signal = 's';
            if (::read(m_wake[0], &signal, 1) == 1 && signal == 'r')
                continue;
            break;
        }
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                readByClient.push_back(0);
                const std::lock_guard lock(m_mutex);
                ++m_connections;
                m_arrived.notify_all();
            }
        }
        // A client accepted in this round has no slot yet and is first polled in the next.
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const size_t at = i - 2;
            char buffer[4096];
            const ssize_t got = ::read(clients[at], buffer, sizeof buffer);
            const std::lock_guard lock(m_mutex);
            if (got > 0) {
                // The call runs with m_mutex held, so it must not use received() or the waiting
                // methods, which lock it too.
                if (m_received.isEmpty() && m_onFirstBytes)
                    m_onFirstBytes();
                m_received.append(buffer, got);
                readByClient[at] += got;
                // Checked after recording: with a limit of 100, a first read of 500 bytes is kept
                // whole, then the connection is reset. A reset here does not count in m_finished.
                if (m_behaviour == Behaviour::resetsAfter && readByClient[at] >= m_resetAfter) {
                    // Closing with unread data and no linger sends a reset.
                    const linger abort{1, 0};
                    ::setsockopt(clients[at], SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                    ::close(clients[at]);
                    clients[at] = -1;
                }
            } else {
                ::close(clients[at]);
                clients[at] = -1;
                ++m_finished;
            }
            m_arrived.notify_all();
        }
        // Erased only after the loop above, whose indexes must stay put, and from the back so that
        // no entry still to be visited moves.
        for (size_t at = clients.size(); at-- > 0;)
            if (clients[at] < 0) {
                clients.erase(clients.begin() + qsizetype(at));
                readByClient.erase(readByClient.begin() + qsizetype(at));
            }
    }
    for (const int client : clients)
        ::close(client);
}
