#pragma once

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Points CUPS_SERVER at `server`, and back at what it was when the object
// goes. libcups reads it once per thread: CUPS calls of a test run on fresh
// threads, as the printer's do, and the thread that makes the object and
// ends it (where Qt's printing calls CUPS) is told to read it again.
class CupsServerOverride {
public:
    explicit CupsServerOverride(const QString& server);
    ~CupsServerOverride();
    CupsServerOverride(const CupsServerOverride&) = delete;
    CupsServerOverride& operator=(const CupsServerOverride&) = delete;

private:
    QByteArray m_previous;
    bool m_had;
};

// A CUPS server of the test's own: configuration, spool and logs in a
// temporary folder, listening only on a unix socket there, run as
// `cupsd -f` child and stopped by its pid. While it lives, CUPS_SERVER
// points this process (and the CUPS tools it runs) at it. cupsd needs root
// (it starts the backends as "lp"); without root it is not started.
class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Only root can run the server: tests without root skip what needs it;
    // with root a server that does not run is a failure.
    static bool canRun();
    // Why the server is not running; empty when it runs.
    const QString& unavailableReason() const { return m_unavailable; }
    bool isRunning() const { return m_unavailable.isEmpty(); }
    QString socketPath() const;

    // A raw queue ("Local Raw Printer") to socket://127.0.0.1:port.
    bool addRawQueue(const QString& name, uint16_t port);
    // A queue with a driver of its own (not raw) to the same kind of device.
    bool addDriverQueue(const QString& name, uint16_t port);
    // Runs a CUPS tool ("cupsreject", "cupsdisable", …) against this server.
    bool run(const QString& tool, const QStringList& arguments);
    // Jobs the queue holds or held, completed ones included.
    int jobCount(const QString& queue);

private:
    bool waitUntilAnswering(std::chrono::milliseconds limit);

    QTemporaryDir m_folder;
    QProcess m_cupsd;
    QString m_unavailable;
    QByteArray m_lastOutput;
    std::unique_ptr<CupsServerOverride> m_server;
};
