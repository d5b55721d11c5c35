/*
 * Relays TCP between clients and a server on the same address, opening one connection to the
 * server for each client. Bytes read from either side go into the link's buffers, and pump passes
 * them on, followed by any closing. While frozen, the sockets are still read but pump does
 * nothing, so bytes and closings wait until thaw.
 */
#include "support/FakeRelay.h"

#include <stdexcept>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

struct FakeRelay::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> server;
    QByteArray toServer;
    QByteArray toClient;
    // The side has disconnected; pump passes this on once that side's buffered bytes are written.
    bool clientClosed = false;
    bool serverClosed = false;
};

FakeRelay::FakeRelay(const QHostAddress& address, quint16 serverPort) : m_address(address), m_serverPort(serverPort)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, 0))
        throw std::runtime_error("the relay cannot listen");
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            auto link = std::make_unique<Link>();
            Link* raw = link.get();
            m_links.push_back(std::move(link));
            raw->client = client;
            raw->server = new QTcpSocket(this);
            const auto take = [this, raw](QTcpSocket* from, QByteArray& into) {
                into.append(from->readAll());
                pump(*raw);
            };
            connect(client, &QTcpSocket::readyRead, this, [raw, take] { take(raw->client, raw->toServer); });
            connect(raw->server, &QTcpSocket::readyRead, this, [raw, take] { take(raw->server, raw->toClient); });
            connect(client, &QTcpSocket::disconnected, this, [this, raw] {
                raw->clientClosed = true;
                pump(*raw);
            });
            connect(raw->server, &QTcpSocket::disconnected, this, [this, raw] {
                raw->serverClosed = true;
                pump(*raw);
            });
            connect(raw->server, &QTcpSocket::connected, this, [this, raw] { pump(*raw); });
            raw->server->connectToHost(m_address, m_serverPort);
            // The client may have sent bytes before readyRead was connected, and no new signal is
            // certain for them.
            if (client->bytesAvailable() > 0)
                take(client, raw->toServer);
        }
    });
}

FakeRelay::~FakeRelay()
{
    for (auto& link : m_links) {
        for (QTcpSocket* socket : {link->client.data(), link->server.data()}) {
            if (socket) {
                // The handlers use raw Link pointers, and abort can emit disconnected, so they are
                // cut off first.
                socket->disconnect(this);
                socket->abort();
            }
        }
    }
}

QString FakeRelay::hostAndPort() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(m_server->serverPort());
}

qsizetype FakeRelay::heldFromClients() const
{
    // Also counts bytes waiting for the connection to the server, even when not frozen.
    qsizetype held = 0;
    for (const auto& link : m_links)
        held += link->toServer.size();
    return held;
}

void FakeRelay::freeze()
{
    m_frozen = true;
}

void FakeRelay::thaw()
{
    // Cleared first, because pump returns at once while it is set.
    m_frozen = false;
    for (auto& link : m_links)
        pump(*link);
}

void FakeRelay::pump(Link& link)
{
    if (m_frozen)
        return;
    // A client can send before the server connection is up; its bytes stay buffered until the
    // connected signal pumps again.
    const bool serverUp = link.server && link.server->state() == QAbstractSocket::ConnectedState;
    if (serverUp && link.client && !link.toServer.isEmpty())
        link.server->write(std::exchange(link.toServer, QByteArray()));
    if (link.client && !link.toClient.isEmpty())
        link.client->write(std::exchange(link.toClient, QByteArray()));
    // Closing waits for an empty buffer, so a client that sends and leaves during a freeze still
    // has its bytes delivered before the server sees the end.
    if (link.clientClosed && link.server && link.toServer.isEmpty())
        link.server->disconnectFromHost();
    if (link.serverClosed && link.client && link.toClient.isEmpty())
        link.client->disconnectFromHost();
}
