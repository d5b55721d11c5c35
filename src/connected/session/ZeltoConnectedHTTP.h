#pragma once

#include <cstdint>
#include <optional>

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
// ::unavailable when no byte of an answer arrived (no connection, TLS
// failure, silence, connection closed first), and ZeltoCancelled when the
// request's token was cancelled. An error thrown before the request was
// handed to the socket (URL refused, connection refused, host not found,
// TLS handshake failed or not finished in time) is marked nothingSent();
// once it was handed over, none is.
QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request);

// Tests only: the loopback service, the certificate it is trusted with and
// the clock of the timeouts, in place of the service of the environment.
// The program itself runs on the system clock.
void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock);
void resetTesting();

}  // namespace ZeltoConnectedHTTP
