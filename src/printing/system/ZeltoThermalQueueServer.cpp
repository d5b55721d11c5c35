/*
 * Lists the raw print queues of the CUPS server, checks one of them, and sends ticket bytes to it
 * as a one-document job. Each public call opens its own Server, which connects and fetches the
 * destination list, and lets it go on return or throw. verifyConnection and send both go through
 * withQueue, so a queue passes the same checks in either. Problems leave as a Failure, whose case
 * separates a missing queue, a refusing one and a ticket whose fate is unknown.
 */
#include "printing/system/ZeltoThermalQueueServer.h"

#include <algorithm>
#include <functional>
#include <span>

#include <cups/cups.h>

namespace ZeltoThermalQueueServer {

using ZeltoThermalQueue::Failure;
using ZeltoThermalQueue::FailureCase;

namespace {

constexpr const char* kTitle = "Ticket de Quembino Zelto";
// CUPS passes this type to the printer without filtering, so the ticket's control bytes arrive
// unchanged.
constexpr const char* kRawFormat = "application/vnd.cups-raw";
// Milliseconds here, seconds in the next constant, as the two libcups calls expect.
constexpr int kConnectMilliseconds = 5000;
constexpr double kTimeoutSeconds = 5.0;

[[noreturn]] void failThermalQueue(FailureCase kind)
{
    throw Failure(kind);
}

bool isRawQueue(const cups_dest_t& destination)
{
    // An instance is a saved set of options for a queue that is also listed without one, so
    // skipping it avoids duplicates.
    if (destination.instance)
        return false;
    const char* model = cupsGetOption("printer-make-and-model", destination.num_options, destination.options);
    if (!model)
        return false;
    // The whole text must match once lowered: "Local Raw Printer" passes, a longer model name does
    // not.
    const QString lowered = QString::fromUtf8(model).toLower();
    return lowered == QLatin1String("local raw printer") || lowered == QLatin1String("raw printer");
}

// One connection to the server and its destination list, released on every
// path out.
class Server {
public:
    Server()
    {
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMilliseconds,
                              nullptr);
        if (!m_http)
            failThermalQueue(FailureCase::unavailable);
        // With no callback to extend the wait, a stalled transfer fails after this time.
        httpSetTimeout(m_http, kTimeoutSeconds, nullptr, nullptr);
        m_count = cupsGetDests2(m_http, &m_destinations);
        // No destinations is an answer; no answer at all is not.
        const ipp_status_t status = cupsLastError();
        if (m_count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
            // A constructor that throws gets no destructor call, so the connection is released by
            // hand.
            release();
            failThermalQueue(FailureCase::unavailable);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() { release(); }

    http_t* http() const { return m_http; }
    // A view into memory the Server owns, valid only while it lives.
    std::span<const cups_dest_t> destinations() const { return {m_destinations, size_t(m_count)}; }

private:
    void release()
    {
        if (m_destinations)
            cupsFreeDests(m_count, m_destinations);
        m_destinations = nullptr;
        if (m_http)
            httpClose(m_http);
        m_http = nullptr;
    }

    http_t* m_http = nullptr;
    cups_dest_t* m_destinations = nullptr;
    int m_count = 0;
};

class DestinationInfo {
public:
    DestinationInfo(http_t* http, cups_dest_t* destination) : m_info(cupsCopyDestInfo(http, destination)) {}
    DestinationInfo(const DestinationInfo&) = delete;
    DestinationInfo& operator=(const DestinationInfo&) = delete;
    ~DestinationInfo()
    {
        if (m_info)
            cupsFreeDestInfo(m_info);
    }
    cups_dinfo_t* get() const { return m_info; }

private:
    cups_dinfo_t* m_info;
};

// Finds the named raw queue and checks that it takes jobs, then hands it to
// `use` with its detailed information.
void withQueue(const Server& server, const QString& name, const std::function<void(cups_dest_t*, cups_dinfo_t*)>& use)
{
    if (name.isEmpty())
        failThermalQueue(FailureCase::unavailable);
    const QByteArray wanted = name.toUtf8();
    const auto destinations = server.destinations();
    // Names are compared as exact UTF-8 bytes, case included.
    const auto found = std::find_if(destinations.begin(), destinations.end(), [&](const cups_dest_t& destination) {
        return !destination.instance && destination.name && wanted == destination.name;
    });
    if (found == destinations.end() || !isRawQueue(*found))
        failThermalQueue(FailureCase::unavailable);
    auto* destination = const_cast<cups_dest_t*>(&*found);
    const DestinationInfo info(server.http(), destination);
    if (!info.get())
        failThermalQueue(FailureCase::unavailable);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", destination->num_options, destination->options);
    // A missing option counts as not accepting, while a missing state below is let through.
    if (!accepting || qstrcmp(accepting, "true") != 0)
        failThermalQueue(FailureCase::notAccepting);
    const char* state = cupsGetOption("printer-state", destination->num_options, destination->options);
    // In IPP, printer state 5 is stopped.
    if (state && qstrcmp(state, "5") == 0)
        failThermalQueue(FailureCase::notAccepting);
    use(destination, info.get());
}

}  // namespace

QStringList names()
{
    const Server server;
    QStringList found;
    for (const cups_dest_t& destination : server.destinations())
        if (destination.name && isRawQueue(destination))
            found << QString::fromUtf8(destination.name);
    std::sort(found.begin(), found.end());
    return found;
}

void verifyConnection(const QString& name)
{
    const Server server;
    // The empty callback leaves only the checks; no job is created.
    withQueue(server, name, [](cups_dest_t*, cups_dinfo_t*) {});
}

void send(const QByteArray& ticket, const QString& name)
{
    const Server server;
    withQueue(server, name, [&](cups_dest_t* destination, cups_dinfo_t* info) {
        http_t* http = server.http();
        int job = 0;
        const ipp_status_t created = cupsCreateDestJob(http, destination, info, &job, kTitle, 0, nullptr);
        if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job < 1) {
            // A job number can exist even when creation reports an error, so it is cancelled.
            if (job > 0)
                cupsCancelDestJob(http, destination, job);
            failThermalQueue(FailureCase::notAccepting);
        }
        // The last argument marks this as the job's final document; CONTINUE means the server is
        // ready for its bytes.
        if (cupsStartDestDocument(http, destination, info, job, kTitle, kRawFormat, 0, nullptr, 1)
            != HTTP_STATUS_CONTINUE) {
            cupsCancelDestJob(http, destination, job);
            failThermalQueue(FailureCase::notAccepting);
        }
        // From here on some bytes may have reached the server, so failures are uncertain even
        // though the job is cancelled.
        if (cupsWriteRequestData(http, ticket.constData(), size_t(ticket.size())) != HTTP_STATUS_CONTINUE) {
            cupsCancelDestJob(http, destination, job);
            failThermalQueue(FailureCase::uncertain);
        }
        if (cupsFinishDestDocument(http, destination, info) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            cupsCancelDestJob(http, destination, job);
            failThermalQueue(FailureCase::uncertain);
        }
    });
}

}  // namespace ZeltoThermalQueueServer
