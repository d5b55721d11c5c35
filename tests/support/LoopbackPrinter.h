#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <QByteArray>

#include "printing/ZeltoPrinterConfiguration.h"

// A network receipt printer on a loopback port: it accepts connections and
// records every byte it reads, on a thread of its own. It can also behave
// badly: stop reading with a tiny receive window (the sender's bytes stay
// unacknowledged), hold its reading until the test releases it, or reset
// the connection once it has read some bytes.
class LoopbackPrinter {
public:
    enum class Behaviour { reads, stopsReading, holdsUntilReleased, resetsAfter };

    explicit LoopbackPrinter(Behaviour behaviour = Behaviour::reads, qsizetype resetAfterBytes = 0);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    uint16_t port() const { return m_port; }
    // This printer as the program's confirmed receipt printer, printing
    // every sale by itself when `automatic`.
    ZeltoPrinterConfiguration route(bool automatic = false) const
    {
        ZeltoPrinterConfiguration configuration;
        configuration.route = ZeltoPrinterConfiguration::Route::tcp;
        configuration.host = QStringLiteral("127.0.0.1");
        configuration.port = m_port;
        configuration.escPOSConfirmed = true;
        configuration.automaticallyPrintSales = automatic;
        return configuration;
    }
    // Runs on the printer's thread when the very first bytes arrive, before
    // they are recorded. Set it before anything connects.
    void setOnFirstBytes(std::function<void()> call) { m_onFirstBytes = std::move(call); }
    // A printer that holds starts reading (and acknowledging) from now on.
    void release();
    // Everything read so far, over all connections.
    QByteArray received() const;
    int connections() const;
    // Connections the sender has closed after its last byte.
    int finishedConnections() const;
    // Waits (bounded: a real peer) until `count` bytes arrived or a
    // connection was closed by the sender.
    bool waitForBytes(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool waitForFinishedConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool waitForConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    void serve();

    Behaviour m_behaviour;
    qsizetype m_resetAfter;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    QByteArray m_received;
    int m_connections = 0;
    int m_finished = 0;
    std::function<void()> m_onFirstBytes;
    std::atomic<bool> m_holding = false;
    std::thread m_thread;
};
