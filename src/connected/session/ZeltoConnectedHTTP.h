#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArrayView>

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedRequest.h"

class ZeltoClock;

// The bottom of every request the connected mode sends to the web service:
// one origin for the whole run, no cookies, cache or stored credentials,
// redirects returned instead of followed, every URL checked before it leaves
// and every reply capped by route, after decoding, while it is read.
//
// Each request gets a TLS connection of its own and is written to it once;
// nothing below the caller ever sends it again. A connection that ends
// before any byte of an answer is `unavailable`, one that ends part-way
// through an answer `invalidResponse`: whether the service acted on the
// request is then the caller's question, never answered here by re-sending.
// What can be answered here is whether the request left at all: a failure
// before it was handed to the socket is marked nothingSent().
// Runs on the calling thread's event loop (the main thread in the program).
namespace ZeltoConnectedHTTP {

constexpr int64_t kDefaultReplyLimit = 12'000'000;
constexpr int64_t kInvoiceDocumentReplyLimit = 31'000'000;
constexpr int64_t kImportedArchiveReplyLimit = 26'214'400;
// A migration's status or cancellation, posted outside the account.
constexpr int64_t kMigrationStatusReplyLimit = 1'048'576;
constexpr std::chrono::milliseconds kRequestTimeout{15'000};
constexpr std::chrono::milliseconds kResourceTimeout{70'000};

// "https" and the service host, no path: the built-in origin, without a
// port, unless the program was started with ZELTO_SERVICE_ORIGIN naming
// another (ZeltoConnectedService). Read from the environment once, on first
// use. Empty when the variables could not be used: every request is then
// refused before it leaves.
QUrl origin();
// Why this run has no service, in Spanish: the variables it was started
// with could not be used. Nothing when it has one.
std::optional<QString> serviceRefusal();

// Sends one request and returns every HTTP answer (3xx, 4xx and 5xx
// included) as body and status. Throws ZeltoConnectedError::invalidResponse
// when the URL is refused (nothing is sent) or the answer cannot be trusted
// (not HTTP, cut short, undecodable, larger than the route allows),
// ::untrustedService when the TLS handshake failed on the service's
// identity (a certificate expired, of another host or of an unknown issuer)
// or was refused by the peer, ::unavailable when no byte of an answer
// arrived otherwise (no connection, silence, connection closed first), and
// ZeltoCancelled when the request's token was cancelled. An error thrown before the request was
// handed to the socket (URL refused, connection refused, host not found,
// TLS handshake failed or not finished in time) is marked nothingSent();
// once it was handed over, none is.
QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request);

// Where a streamed request may go: the service's "/api/" or the download
// area's "/desktop/" of the second fixed origin, ZELTO_DOWNLOAD_ORIGIN.
enum class Destination { service, download };

// Receives a streamed answer. `head` is told the final status and the
// length the head announced (-1 when none) before any byte of the body;
// `body` gets the decoded body piece by piece, in order, and nothing of it
// is kept here. Either ends the exchange by answering false.
struct Sink {
    std::function<bool(int64_t status, int64_t contentLength)> head;
    std::function<bool(QByteArrayView piece)> body;
};
struct Streamed {
    int64_t status = 0;
    // The sink ended the exchange; the rest of the answer was not read.
    bool stopped = false;
};
// Sends one request as send() does and hands its answer to `sink` as it
// arrives, for bodies too large to hold (an installer package). A redirect
// is an answer like any other. `request.timeout` is the longest silence,
// `total` the longest the whole exchange may take, both on the injected
// clock. Throws as send() does; a stop by the sink is not a failure.
QCoro::Task<Streamed> stream(ZeltoConnectedRequest request, Destination destination, Sink sink,
                             std::chrono::milliseconds total);

// "https" and the download area's host, no path: the built-in
// ZELTO_DOWNLOAD_ORIGIN, or the one a test set.
QUrl downloadOrigin();

// Tests only: the loopback service, the certificate it is trusted with and
// the clock of the timeouts, in place of the service of the environment.
// The program itself runs on the system clock.
void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock);
void resetTesting();
// Tests only: the download area's origin, trusted as the service is.
void useDownloadForTesting(const QUrl& origin);

}  // namespace ZeltoConnectedHTTP
