#pragma once

#include <memory>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A TCP relay on loopback between clients and one server. It passes on what
// either side sends until it is frozen; frozen, it holds everything, in both
// directions and closes included, like a network path that went dead without
// a word, and on thaw it passes on what it held.
class FakeRelay final : public QObject {
public:
    // Listens on `address`, so that a certificate made for the server's
    // address still matches, and links every client to address:serverPort.
    FakeRelay(const QHostAddress& address, quint16 serverPort);
    ~FakeRelay() override;

    QString hostAndPort() const;
    void freeze();
    void thaw();
    int linksOpened() const { return int(m_links.size()); }
    // Bytes from clients waiting for a thaw.
    qsizetype heldFromClients() const;

private:
    struct Link;
    void pump(Link& link);

    QHostAddress m_address;
    quint16 m_serverPort;
    QTcpServer* m_server = nullptr;
    bool m_frozen = false;
    std::vector<std::unique_ptr<Link>> m_links;
};
