/*
 * Runs the HTTP client against a fake HTTPS service on loopback and checks what leaves, what comes
 * back and which error a failure becomes. The fixture points the client at the service and at a
 * clock moved by hand, and resets it after each test. A test usually scripts a reply for a method
 * and path, sends a request and then reads the service's log, so both ends of the exchange are
 * checked. An answer with an error status is still a response; transport failures, refused
 * addresses and unreadable replies arrive as ZeltoConnectedError, and cancellation as
 * ZeltoCancelled.
 */
#include <functional>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <zlib.h>

#include "ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedService.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;

namespace {

// `windowBits` 15 + 16 writes a gzip member, 15 a zlib stream.
QByteArray compress(const QByteArray& data, int windowBits = 15 + 16)
{
    // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own allocator.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream, because the bound depends on its settings and
    // wrapper. A buffer of that size lets a single deflate call finish.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    // zlib declares next_in without const by default, although deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_STREAM_END shows that all input was consumed and the trailer written. Z_OK here would mean
    // that the buffer ran out and the result is cut short.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Holds the service and the clock for one test. The client gets the clock by address, and TearDown
// resets the client while both members are still alive, since gtest destroys the fixture only
// afterwards.
class ZeltoConnectedHTTPTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to return to the service's own origin and
    // certificates after a case has replaced them, so it has to stay repeatable.
    void SetUp() override { ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock); }
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    // Appends the text to the origin as it stands, without encoding it, so a caller writes the
    // query exactly as it should appear in the URL.
    ZeltoConnectedRequest request(const QString& pathAndQuery, QByteArray method = "GET") const
    {
        ZeltoConnectedRequest r;
        r.url = service.origin().toString() + pathAndQuery;
        r.method = std::move(method);
        return r;
    }

    // Takes the request by value, so a caller's copy is left as it was. An empty result never
    // equals an Error, so a comparison with the expected one also fails when no Error was thrown.
    std::optional<Error> sendFails(ZeltoConnectedRequest r)
    {
        return thrown<Error>([&] { await(ZeltoConnectedHTTP::send(std::move(r))); });
    }

    FakeService service;
    FakeClock clock;
};

TEST_F(ZeltoConnectedHTTPTest, SendsTheRequestAndReturnsBodyAndStatus)
{
    // The prefix shows that the body came from this handler and the rest that the posted bytes
    // arrived unchanged. Status 201 instead of 200 shows that the service's own status is passed
    // on.
    service.on("POST", "/api/mobile/session/context", [](const FakeService::Request& r) {
        return FakeService::Reply::text(201, "echo:" + r.body);
    });
    auto r = request("/api/mobile/session/context?branch=b-1");
    r.method = "POST";
    r.setHeader("X-Request-Id", "ABC");
    r.body = QByteArray("{\"a\":1}");
    const auto response = await(ZeltoConnectedHTTP::send(r));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, QByteArray("echo:{\"a\":1}"));
    const auto seen = service.requests("/api/mobile/session/context");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].header("X-Request-Id"), QByteArray("ABC"));
    EXPECT_EQ(seen[0].queryValue("branch"), QString("b-1"));
}

TEST_F(ZeltoConnectedHTTPTest, RefusedAddressesSendNothing)
{
    const QString host = service.address().toString();
    struct Case {
        const char* name;
        QString url;
    };
    // Port 443 is what https uses anyway, yet writing it out is refused: the address has to be
    // spelled like the origin. "/api/../admin" begins with /api/ as text but resolves to /admin,
    // and %2e is an encoded full stop, so looking at the raw prefix alone would accept both rows.
    const Case cases[] = {
        {"explicit port 443", "https://" + host + ":443/api/mobile/session/context"},
        {"http scheme", "http://" + host + "/api/mobile/session/context"},
        {"other host", "https://127.0.0.1/api/mobile/session/context"},
        {"path outside /api/", "https://" + host + "/mobile/session/context"},
        {"bare /api", "https://" + host + "/api"},
        {"fragment", "https://" + host + "/api/mobile/session/context#top"},
        {"user name", "https://user@" + host + "/api/mobile/session/context"},
        {"user and password", "https://user:secret@" + host + "/api/mobile/session/context"},
        {"dot segments leaving /api/", "https://" + host + "/api/../admin"},
        {"encoded dot segments leaving /api/", "https://" + host + "/api/%2e%2e/admin"},
        {"scheme in capitals", "HTTPS://" + host + "/api/mobile/session/context"},
        {"empty URL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedRequest r;
        r.url = c.url;
        EXPECT_EQ(sendFails(r), Error::invalidResponse());
    }
    // A header value that would start a line of its own.
    auto injected = request("/api/mobile/session/context");
    // CR LF ends a header field in HTTP/1.1, so the rest of this value would arrive as a separate
    // X-Tenant-Id header. The whole request is refused; the value is not trimmed and sent.
    injected.setHeader("X-Request-Id", "abc\r\nX-Tenant-Id: other");
    EXPECT_EQ(sendFails(injected), Error::invalidResponse());

    // Give anything that might have been sent the time to arrive.
    QTest::qWait(50);
    // Asks for the whole log and not for one path, because a request that slipped through could
    // have arrived under any of the paths above.
    EXPECT_TRUE(service.requests().isEmpty());

    // The host is compared as the origin spells it, not after lower-casing.
    ZeltoConnectedHTTP::useForTesting(QUrl("https://localhost"), service.clientConfiguration(), &clock);
    ZeltoConnectedRequest shouted;
    shouted.url = "https://LOCALHOST/api/mobile/session/context";
    EXPECT_EQ(sendFails(shouted), Error::invalidResponse());
}

TEST_F(ZeltoConnectedHTTPTest, AnOriginWithAPortIsReachedOnThatPortAlone)
{
    // A staging service as a tester names it: a port of its own and a file
    // of the certificates to trust for it.
    FakeService staging(FakeServiceCertificate::randomLoopback(), 0);
    QTemporaryDir folder;
    const QString pem = folder.filePath("ca.pem");
    QFile file(pem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(staging.certificate().certificate.toPem());
    // Closing writes out buffered data, so the certificate is complete on disk before the service
    // settings are given its path.
    file.close();
    const auto named = ZeltoConnectedService::fromVariables(staging.origin().toString(), pem);
    ZeltoConnectedHTTP::useForTesting(named.origin, named.sslConfiguration(), &clock);
    staging.on("GET", "/api/mobile/session/context", [](const FakeService::Request&) {
        return FakeService::Reply::text(200, "{}");
    });

    const QString host = staging.address().toString();
    const QString port = QString::number(staging.port());
    // Ports end at 65535, so the highest one is replaced by 1. Any other port gets its neighbour,
    // for example 40001 for 40000.
    const QString otherPort = QString::number(staging.port() == 65535 ? 1 : staging.port() + 1);
    const QString path = "/api/mobile/session/context";
    struct Case {
        const char* name;
        QString url;
        bool sent;
    };
    // Without a port, https means 443, which is not the port of this origin, so both that row and
    // the explicit 443 are refused. Only the exact pair of host and port passes, and the rules on
    // path, user name and scheme still apply to it.
    const Case cases[] = {
        {"the origin's port", "https://" + host + ":" + port + path, true},
        {"the origin's port with a query", "https://" + host + ":" + port + path + "?branch=b-1", true},
        {"no port", "https://" + host + path, false},
        {"port 443", "https://" + host + ":443" + path, false},
        {"another port", "https://" + host + ":" + otherPort + path, false},
        {"path outside /api/", "https://" + host + ":" + port + "/mobile/session/context", false},
        {"user name", "https://ana@" + host + ":" + port + path, false},
        {"http scheme", "http://" + host + ":" + port + path, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so the counts below belong to this row's request alone.
        staging.clearLog();
        ZeltoConnectedRequest r;
        r.url = c.url;
        if (c.sent) {
            EXPECT_EQ(await(ZeltoConnectedHTTP::send(r)).status, 200);
            ASSERT_EQ(staging.requests().size(), 1);
            // A virtual host behind the port must see which one was asked.
            EXPECT_EQ(staging.requests().first().header("Host"), (host + ":" + port).toLatin1());
        } else {
            EXPECT_EQ(sendFails(r), Error::invalidResponse());
            EXPECT_TRUE(staging.requests().isEmpty());
        }
    }
}

TEST_F(ZeltoConnectedHTTPTest, EveryRequestReachesTheServiceOnceWhateverTheConnectionDoes)
{
    // Announces 100 bytes that no row delivers, so a close after this header always falls inside
    // the body.
    const QByteArray head = "HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n";
    struct Case {
        const char* name;
        FakeService::Reply reply;
        Error error;
    };
    // What decides the error is whether any byte of an answer arrived. With none the service
    // counts as unavailable; once even "HTTP/1.1 2" has been read, the answer is invalid. In the
    // chunk row the size 10 is hexadecimal, so 16 bytes are promised and three arrive.
    const Case cases[] = {
        {"reset before any answer", FakeService::Reply::drop(), Error::unavailable()},
        {"closed before any answer", FakeService::Reply::raw(""), Error::unavailable()},
        {"closed after the header", FakeService::Reply::raw(head), Error::invalidResponse()},
        {"closed part-way through the body", FakeService::Reply::raw(head + "{\"sale\":"), Error::invalidResponse()},
        {"closed part-way through a chunk",
         FakeService::Reply::raw("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"),
         Error::invalidResponse()},
        {"closed inside the status line", FakeService::Reply::raw("HTTP/1.1 2"), Error::invalidResponse()},
    };
    service.on("GET", "/api/ok", [](const FakeService::Request&) { return FakeService::Reply::empty(200); });
    const QString path = "/api/mobile/pos/sales";
    // GET is included because HTTP clients commonly repeat idempotent requests by themselves when
    // a connection drops. Here neither method may be sent twice.
    for (const char* method : {"POST", "GET"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + ": " + c.name);
            // A connection that has just carried an answer is no reason to
            // send again either.
            await(ZeltoConnectedHTTP::send(request("/api/ok")));
            // Cleared after the warm-up request, so that only what follows is counted.
            service.clearLog();
            service.on(method, path, [&c](const FakeService::Request&) { return c.reply; });
            auto r = request(path, method);
            if (QByteArray(method) == "POST")
                r.body = QByteArray("{\"total\":\"120.00\"}");
            EXPECT_EQ(sendFails(r), c.error);
            await(ZeltoConnectedHTTP::send(request("/api/ok")));
            // The good request just before this gives a repeated one the chance to show up first.
            // A count of 0 would mean the request was lost, and 2 that a sale could be registered
            // twice.
            EXPECT_EQ(service.count(path), 1);
        }
    }
}

TEST_F(ZeltoConnectedHTTPTest, CompressedRepliesAreDecodedAndCheckedWhileReading)
{
    // One record is 30 bytes, so the catalogue comes to 6,000,000 bytes. It has to stay within the
    // default reply limit, because the first rows expect it back whole.
    const QByteArray catalogue = QByteArray("{\"sku\":\"A-1\",\"price\":\"12.50\"},").repeated(200'000);
    const QByteArray packed = compress(catalogue);
    QByteArray corrupted = packed;
    // XOR with a value other than zero always changes the byte. The middle is chosen so that the
    // gzip header stays valid and the damage is met only after decoding has begun.
    corrupted[corrupted.size() / 2] = char(corrupted.at(corrupted.size() / 2) ^ 0x5a);
    const int64_t cap = ZeltoConnectedHTTP::kDefaultReplyLimit;
    struct Case {
        const char* name;
        QByteArray coding;
        QByteArray body;
        std::optional<QByteArray> decoded;  // nothing: invalidResponse
    };
    // HTTP's "deflate" coding is a zlib stream, hence window bits 15 in that row. Gzip allows
    // several members in a row, so decoding must go on after the first one ends, whereas "xx"
    // starts no member and spoils the reply. The gzip trailer is 8 bytes, so cutting 20 also
    // removes the end of the data. The limit applies to the decoded size: a run of zeros packs
    // into very little, yet one byte over the limit is refused.
    const Case cases[] = {
        {"gzip", "gzip", packed, catalogue},
        {"deflate", "deflate", compress(catalogue, 15), catalogue},
        {"two gzip members", "gzip", compress("uno,") + compress("dos"), QByteArray("uno,dos")},
        {"corrupted", "gzip", corrupted, std::nullopt},
        {"cut short", "gzip", packed.left(packed.size() - 20), std::nullopt},
        {"garbage after the stream", "gzip", packed + "xx", std::nullopt},
        {"not compressed at all", "gzip", catalogue.left(1000), std::nullopt},
        {"inflates to the cap", "gzip", compress(QByteArray(cap, '0')), QByteArray(cap, '0')},
        {"inflates one byte past the cap", "gzip", compress(QByteArray(cap + 1, '0')), std::nullopt},
        {"a coding nobody asked for", "br", packed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("GET", "/api/mobile/pos/products", [&c](const FakeService::Request&) {
            auto reply = FakeService::Reply::text(200, c.body);
            reply.headers.append({QByteArray("Content-Encoding"), c.coding});
            return reply;
        });
        auto r = request("/api/mobile/pos/products");
        if (c.decoded) {
            const auto response = await(ZeltoConnectedHTTP::send(r));
            EXPECT_EQ(response.status, 200);
            // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of
            // content.
            EXPECT_TRUE(response.body == *c.decoded) << response.body.size() << " bytes";
        } else {
            EXPECT_EQ(sendFails(r), Error::invalidResponse());
        }
    }
    // The client offers exactly the two codings it decodes, which is why the reply marked "br" is
    // refused by its name, although its bytes are valid gzip.
    EXPECT_EQ(service.requests().at(0).header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(ZeltoConnectedHTTPTest, ReplyFramings)
{
    // Eleven bytes, which the rows below rely on: the chunks split it into 5 and 6, and the
    // announced lengths say 11.
    const QByteArray json = "{\"ok\":true}";
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray raw;
        std::optional<std::pair<int64_t, QByteArray>> answer;  // nothing: invalidResponse
    };
    // Interim answers such as 103 are skipped until the final one, but 101 would change the
    // protocol and is refused. A reply to HEAD may announce 11 bytes and carry none, so the reader
    // must know the method or it would wait for a body that never comes. With neither length nor
    // chunks, the close of the connection ends the body. Two lengths that disagree leave the end
    // of the body undefined, so that reply is refused.
    const Case cases[] = {
        {"chunks with extensions and trailers", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\n{\"ok\"\r\n6\r\n:true}\r\n0\r\nX-T: 1\r\n\r\n",
         std::pair<int64_t, QByteArray>{200, json}},
        {"compressed chunks", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"
             + QByteArray::number(compress(json).size(), 16) + "\r\n" + compress(json) + "\r\n0\r\n\r\n",
         std::pair<int64_t, QByteArray>{200, json}},
        {"body up to the close", "GET", "HTTP/1.1 200 OK\r\n\r\n" + json, std::pair<int64_t, QByteArray>{200, json}},
        {"interim answer first", "POST", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 11\r\n\r\n" + json,
         std::pair<int64_t, QByteArray>{201, json}},
        {"HTTP/1.0 answer", "GET", "HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\n{}", std::pair<int64_t, QByteArray>{404, "{}"}},
        {"no body for HEAD", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n", std::pair<int64_t, QByteArray>{200, ""}},
        {"not HTTP", "GET", "SSH-2.0-OpenSSH_9.2\r\n\r\n", std::nullopt},
        {"upgrade nobody asked for", "GET", "HTTP/1.1 101 Switching Protocols\r\n\r\n", std::nullopt},
        {"two different lengths", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", std::nullopt},
        {"unknown transfer coding", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", std::nullopt},
        {"bad chunk size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", std::nullopt},
        {"header line without a name", "GET", "HTTP/1.1 200 OK\r\n: x\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"endless header", "GET", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70'000, 'a') + "\r\n\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on(c.method, "/api/framing", [&c](const FakeService::Request&) { return FakeService::Reply::raw(c.raw); });
        auto r = request("/api/framing", c.method);
        if (c.answer) {
            const auto response = await(ZeltoConnectedHTTP::send(r));
            EXPECT_EQ(response.status, c.answer->first);
            EXPECT_EQ(response.body, c.answer->second);
        } else {
            EXPECT_EQ(sendFails(r), Error::invalidResponse());
        }
    }
}

TEST_F(ZeltoConnectedHTTPTest, RedirectIsReturnedNotFollowed)
{
    service.on("GET", "/api/start", [this](const FakeService::Request&) {
        auto reply = FakeService::Reply::text(302, "moved");
        // The target is on the same origin and under /api/, so the address rules would let it
        // pass. Only not following redirects keeps its count at zero.
        reply.headers.append({QByteArray("Location"), (service.origin().toString() + "/api/elsewhere").toUtf8()});
        return reply;
    });
    const auto response = await(ZeltoConnectedHTTP::send(request("/api/start")));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, QByteArray("moved"));
    // Gives a followed redirect time to arrive before the log is read.
    QTest::qWait(50);
    EXPECT_EQ(service.count("/api/elsewhere"), 0);
}

TEST_F(ZeltoConnectedHTTPTest, ErrorStatusesAreAnswersNotFailures)
{
    // Any status that arrives in a well-formed reply is handed back with its body. What a 401 or a
    // 503 means is left to whoever called send.
    for (int status : {400, 401, 403, 404, 429, 500, 503}) {
        SCOPED_TRACE(status);
        service.on("GET", "/api/status", [status](const FakeService::Request&) {
            return FakeService::Reply::json(status, JsonValue(JsonValue::Object{{"error", "x"}}));
        });
        const auto response = await(ZeltoConnectedHTTP::send(request("/api/status")));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, QByteArray("{\"error\":\"x\"}"));
    }
}

TEST_F(ZeltoConnectedHTTPTest, ReplyCapsFollowTheRoute)
{
    struct Case {
        const char* name;
        QString pathAndQuery;
        QByteArray method;
        int64_t size;
        bool accepted;
    };
    const int64_t normal = ZeltoConnectedHTTP::kDefaultReplyLimit;
    const int64_t invoice = ZeltoConnectedHTTP::kInvoiceDocumentReplyLimit;
    const int64_t archive = ZeltoConnectedHTTP::kImportedArchiveReplyLimit;
    // A reply one byte over the ordinary limit shows which limit a route was given: accepted means
    // a larger one, refused the ordinary one. The larger ones need an exact match: the first
    // format parameter must be pdf or xml in lower case, the invoice or archive must be the last
    // segment, and an archive must be fetched by GET. A trailing slash after archive makes no
    // difference.
    const Case cases[] = {
        {"ordinary reply at the cap", "/api/mobile/pos/products", "GET", normal, true},
        {"ordinary reply one byte over", "/api/mobile/pos/products", "GET", normal + 1, false},
        {"invoice as pdf over the ordinary cap", "/api/accounting/invoicing/inv-1?format=pdf", "GET", normal + 1, true},
        {"invoice as xml at its cap", "/api/accounting/invoicing/inv-1?format=xml", "GET", invoice, true},
        {"invoice as pdf one byte over", "/api/accounting/invoicing/inv-1?format=pdf", "GET", invoice + 1, false},
        {"invoice format in capitals", "/api/accounting/invoicing/inv-1?format=PDF", "GET", normal + 1, false},
        {"invoice as json", "/api/accounting/invoicing/inv-1?format=json", "GET", normal + 1, false},
        {"invoice without format", "/api/accounting/invoicing/inv-1", "GET", normal + 1, false},
        {"only the first format counts", "/api/accounting/invoicing/inv-1?format=json&format=pdf", "GET", normal + 1, false},
        {"further segment after the invoice", "/api/accounting/invoicing/inv-1/x?format=pdf", "GET", normal + 1, false},
        {"archive at its cap", "/api/mobile/zelto/imported-records/r-1/archive", "GET", archive, true},
        {"archive with trailing slash", "/api/mobile/zelto/imported-records/r-1/archive/", "GET", normal + 1, true},
        {"archive one byte over", "/api/mobile/zelto/imported-records/r-1/archive", "GET", archive + 1, false},
        {"record without archive", "/api/mobile/zelto/imported-records/r-1", "GET", normal + 1, false},
        {"segment after archive", "/api/mobile/zelto/imported-records/r-1/archive/x", "GET", normal + 1, false},
        {"archive by POST", "/api/mobile/zelto/imported-records/r-1/archive", "POST", normal + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handlers are registered by path alone, so the query is dropped:
        // "/api/accounting/invoicing/inv-1?format=pdf" is registered as
        // "/api/accounting/invoicing/inv-1".
        const QString path = QUrl(service.origin().toString() + c.pathAndQuery).path();
        service.on(c.method, path, [size = c.size](const FakeService::Request&) {
            return FakeService::Reply::text(200, QByteArray(size, 'x'), "application/octet-stream");
        });
        auto r = request(c.pathAndQuery, c.method);
        if (c.accepted) {
            const auto response = await(ZeltoConnectedHTTP::send(r));
            EXPECT_EQ(response.body.size(), c.size);
        } else {
            EXPECT_EQ(sendFails(r), Error::invalidResponse());
        }
    }
}

TEST_F(ZeltoConnectedHTTPTest, UnannouncedOversizedBodyIsStoppedWhileReading)
{
    // No Content-Length: the size is known only while the body streams in.
    const int64_t normal = ZeltoConnectedHTTP::kDefaultReplyLimit;
    // The two sizes lie on either side of the limit. A body that fills it exactly must still be
    // accepted when the close arrives, so the reader may give up only on the byte after it.
    for (const int64_t size : {normal, normal + 1}) {
        SCOPED_TRACE(size);
        service.on("GET", "/api/stream", [size](const FakeService::Request&) {
            return FakeService::Reply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(size, 'y'));
        });
        auto r = request("/api/stream");
        if (size == normal)
            EXPECT_EQ(await(ZeltoConnectedHTTP::send(r)).body.size(), size);
        else
            EXPECT_EQ(sendFails(r), Error::invalidResponse());
    }
}

TEST_F(ZeltoConnectedHTTPTest, SilenceBeyondTheTimeoutIsUnavailable)
{
    service.on("GET", "/api/slow", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started<ZeltoConnectedResponse> task(ZeltoConnectedHTTP::send(request("/api/slow")));
    // The request has to be at the service before the clock moves, so that the time-out is
    // measured on an exchange that is under way.
    ASSERT_TRUE(service.waitForRequests("/api/slow", 1));
    // One millisecond short of the limit: 14,999 and the 1 added below make the 15 seconds a
    // request gets by default.
    clock.advance(std::chrono::milliseconds(14'999));
    // A wait in real time that lets the event loop deliver a time-out that fired too early.
    // Without it the next check could pass simply because nothing had run yet.
    QTest::qWait(20);
    EXPECT_FALSE(task.done());
    clock.advance(std::chrono::milliseconds(1));
    const auto error = failure<Error>(task);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::unavailable());
    EXPECT_EQ(error->description(), "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");
}

TEST_F(ZeltoConnectedHTTPTest, CallerTimeoutIsHonoured)
{
    service.on("GET", "/api/slow", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    auto r = request("/api/slow");
    // Shorter than the default of 15 seconds. The clock advances by 5 seconds only, so the default
    // cannot be what ends the request.
    r.timeout = std::chrono::seconds(5);
    Started<ZeltoConnectedResponse> task(ZeltoConnectedHTTP::send(r));
    ASSERT_TRUE(service.waitForRequests("/api/slow", 1));
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(failure<Error>(task), Error::unavailable());
}

TEST_F(ZeltoConnectedHTTPTest, CancellationIsNeverAnError)
{
    service.on("GET", "/api/slow", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    auto r = request("/api/slow");
    Started<ZeltoConnectedResponse> task(ZeltoConnectedHTTP::send(r));
    ASSERT_TRUE(service.waitForRequests("/api/slow", 1));
    // The exchange is already under way, so cancelling through the caller's request has to reach
    // what send is doing with it.
    r.cancel.cancel();
    // Cancellation has a type of its own, so code that handles ZeltoConnectedError does not report
    // a withdrawn request to the user as a failure.
    EXPECT_TRUE(failure<ZeltoCancelled>(task));

    // Cancelled before it starts: nothing leaves.
    service.clearLog();
    auto early = request("/api/slow");
    early.cancel.cancel();
    EXPECT_TRUE(thrown<ZeltoCancelled>([&] { await(ZeltoConnectedHTTP::send(early)); }));
    QTest::qWait(20);
    EXPECT_EQ(service.count("/api/slow"), 0);
}

// Covers a connection that is dropped after the request and one that is never made. Both give the
// same error; the difference between them lies in nothingSent, which the next test checks.
TEST_F(ZeltoConnectedHTTPTest, NoAnswerIsUnavailable)
{
    service.on("GET", "/api/drop", [](const FakeService::Request&) { return FakeService::Reply::drop(); });
    EXPECT_EQ(sendFails(request("/api/drop")), Error::unavailable());

    // Nothing listens on this service's port at another loopback address.
    ZeltoConnectedHTTP::useForTesting(QUrl("https://127.0.0.254"), service.clientConfiguration(), &clock);
    ZeltoConnectedRequest r;
    r.url = "https://127.0.0.254/api/mobile/session/context";
    EXPECT_EQ(sendFails(r), Error::unavailable());
}

// A caller may repeat an order without risking a second one only if the first never left. So
// nothingSent may be true only for failures before the request was handed to the connection. After
// that even a reset proves nothing, because the service may already have acted on the order.
TEST_F(ZeltoConnectedHTTPTest, OnlyAFailureBeforeTheRequestWasHandedOverProvesThatNothingLeft)
{
    using Fault = FakeService::ConnectionFault;
    const QString path = "/api/mobile/pos/orders";
    const auto nothing = [] {};
    // Returns a function to be run later: the table is built before the loop, and a fault set at
    // that moment would be cleared by the loop's own reset.
    const auto fault = [this](Fault f) { return [this, f] { service.setConnectionFault(f); }; };
    // The path is captured by reference and outlives the table; the reply is copied because this
    // parameter is gone by the time the handler runs.
    const auto answer = [this, &path](FakeService::Reply reply) {
        return [this, &path, reply] {
            service.on("POST", path, [reply](const FakeService::Request&) { return reply; });
        };
    };
    // The whole time a request may take, once what the case waits for happened.
    const auto timeOutOnce = [this](std::function<bool()> reached) {
        // Waits in real time for the stage the case needs and then moves the fake clock by the
        // whole time-out at once. Advancing earlier could end the request at a different stage
        // from the one being tested. ASSERT_TRUE leaves only this lambda, which therefore has to
        // return nothing.
        return [this, reached] {
            ASSERT_TRUE(QTest::qWaitFor(reached, 20000));
            clock.advance(ZeltoConnectedHTTP::kRequestTimeout);
        };
    };
    // Declared ahead of the table because the silent handshake row captures it by reference. It
    // reads the value the loop stores just before sending, not the one from when the table was
    // built.
    int faultedBefore = 0;
    const QByteArray head = "HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // The URL in place of the service's own; empty for the service's.
        QString url;
        std::function<void()> whileOut;
        Error error;
        bool nothingSent;
        // Connections the service accepted and the fault then took.
        int faulted;
    };
    // The rows follow a request from connecting through the TLS handshake to the reply. A refused
    // connection counts 0 faulted because the service never accepted it, and the system
    // authorities row counts 0 because the client turns the certificate down without any fault
    // being set. The last four rows fail after the request went out, so they may not claim that
    // nothing was sent.
    const Case cases[] = {
        {"connection refused", fault(Fault::refused), {}, nothing, Error::unavailable(), true, 0},
        {"host not found",
         [this] {
             // The .invalid ending is reserved and never assigned, so the lookup fails without
             // depending on a real name.
             ZeltoConnectedHTTP::useForTesting(QUrl("https://servicio-ausente.invalid"), service.clientConfiguration(),
                                               &clock);
         },
         "https://servicio-ausente.invalid/api/mobile/pos/orders", nothing, Error::unavailable(), true, 0},
        {"closed by the service during the TLS handshake", fault(Fault::closedInHandshake), {}, nothing,
         Error::unavailable(), true, 1},
        // The service's identity cannot be verified: said apart from a
        // connection that could not be made, since trying again will not help.
        {"certificate of an issuer nobody trusts", fault(Fault::untrustedCertificate), {}, nothing,
         Error::untrustedService(), true, 1},
        {"the trusted issuer's certificate, expired", fault(Fault::expiredCertificate), {}, nothing,
         Error::untrustedService(), true, 1},
        {"the trusted issuer's certificate for another host", fault(Fault::anotherHostCertificate), {}, nothing,
         Error::untrustedService(), true, 1},
        {"handshake refused by the service", fault(Fault::handshakeRefused), {}, nothing, Error::untrustedService(),
         true, 1},
        // The program's own trust: the system's authorities never signed the
        // loopback certificate.
        {"the system's authorities alone",
         [this] {
             ZeltoConnectedHTTP::useForTesting(service.origin(), QSslConfiguration::defaultConfiguration(), &clock);
         },
         {}, nothing, Error::untrustedService(), true, 0},
        {"TLS handshake silent until the time-out", fault(Fault::silentHandshake), {},
         timeOutOnce([&] { return service.faultedConnections() > faultedBefore; }), Error::unavailable(), true, 1},
        {"URL refused by the allow-list", nothing, "http://" + service.address().toString() + path, nothing,
         Error::invalidResponse(), true, 0},
        {"connection reset after the request", answer(FakeService::Reply::drop()), {}, nothing, Error::unavailable(),
         false, 0},
        {"connection closed after the request", answer(FakeService::Reply::raw("")), {}, nothing,
         Error::unavailable(), false, 0},
        {"silent after the request until the time-out", answer(FakeService::Reply::hold()), {},
         timeOutOnce([&] { return service.count(path) > 0; }), Error::unavailable(), false, 0},
        {"reply cut short", answer(FakeService::Reply::raw(head)), {}, nothing, Error::invalidResponse(), false, 0},
    };
    service.on("GET", "/api/ok", [](const FakeService::Request&) { return FakeService::Reply::empty(200); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the origin or certificates an earlier row may have set. All the resets have to
        // come before arrange, or they would wipe out what the row sets up.
        SetUp();
        service.setConnectionFault(Fault::none);
        // Replaces the handler an earlier row may have left. Rows that fail before sending would
        // get a plain 201 if their request did arrive, so they could not fail for another reason.
        service.on("POST", path, [](const FakeService::Request&) { return FakeService::Reply::empty(201); });
        service.clearLog();
        c.arrange();
        auto r = request(path, "POST");
        if (!c.url.isEmpty())
            r.url = c.url;
        r.body = QByteArray("{\"total\":\"120.00\"}");
        // Read after arrange and before sending, so the difference below counts only the
        // connections of this request.
        faultedBefore = service.faultedConnections();
        // Starts the request without waiting for it, which lets whileOut act while it is out.
        // Waiting here would block the time-out rows, whose clock moves only in whileOut.
        Started<ZeltoConnectedResponse> task(ZeltoConnectedHTTP::send(r));
        c.whileOut();
        const auto error = failure<Error>(task);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
        EXPECT_EQ(error->description(), c.error.description());
        // Checked separately because two errors compare equal whether or not they are marked as
        // nothing sent.
        EXPECT_EQ(error->nothingSent(), c.nothingSent);
        EXPECT_EQ(service.faultedConnections() - faultedBefore, c.faulted);

        // A request on a sound connection arrives after anything the failed
        // one could still have delivered.
        SetUp();
        service.setConnectionFault(Fault::none);
        await(ZeltoConnectedHTTP::send(request("/api/ok")));
        // Exactly one where the request left: the order arrived and was not repeated after the
        // failure.
        EXPECT_EQ(service.count(path), c.nothingSent ? 0 : 1);
    }
}

// The connection worked and bytes arrived, so the service is not reported as unavailable. A reply
// that does not begin with an HTTP status line is an invalid response.
TEST_F(ZeltoConnectedHTTPTest, AnswerThatIsNotHTTPCannotBeTrusted)
{
    service.on("GET", "/api/garbage", [](const FakeService::Request&) {
        return FakeService::Reply::raw("SSH-2.0-OpenSSH_9.2\r\n\r\n");
    });
    EXPECT_EQ(sendFails(request("/api/garbage")), Error::invalidResponse());
}

TEST_F(ZeltoConnectedHTTPTest, CookiesAreNeitherKeptNorSent)
{
    service.on("GET", "/api/first", [](const FakeService::Request&) {
        auto reply = FakeService::Reply::empty(200);
        // With Path=/ and Secure the cookie would apply to the next HTTPS request on this host, so
        // a client that kept cookies would send it back there.
        reply.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/; Secure")});
        return reply;
    });
    service.on("GET", "/api/second", [](const FakeService::Request&) { return FakeService::Reply::empty(200); });
    await(ZeltoConnectedHTTP::send(request("/api/first")));
    await(ZeltoConnectedHTTP::send(request("/api/second")));
    const auto seen = service.requests("/api/second");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].header("Cookie"));
}

TEST(ZeltoConnectedError, DescriptionsAndEquality)
{
    struct Case {
        const char* name;
        Error error;
        const char* text;
    };
    // Statuses 401, 403 and 429 have texts of their own, while 404 and 500 share the general one.
    // The untrustedService text says that nothing was sent and that trying again will not help.
    const Case cases[] = {
        {"401", Error::status(401), "Tu sesión venció. Vuelve a iniciar sesión."},
        {"403", Error::status(403), "Tu cuenta no tiene acceso a esta operación."},
        {"429", Error::status(429), "Quembino pidió esperar antes de volver a intentar."},
        {"404", Error::status(404), "Quembino no pudo completar la consulta."},
        {"500", Error::status(500), "Quembino no pudo completar la consulta."},
        {"invalidResponse", Error::invalidResponse(), "Quembino devolvió una respuesta que Zelto no pudo verificar."},
        {"unavailable", Error::unavailable(), "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión."},
        {"accountChanged", Error::accountChanged(), "La cuenta devuelta por Quembino cambió. Verifica la sesión antes de operar."},
        {"scopeChanged", Error::scopeChanged(), "Cambió el espacio de trabajo. Actualiza la consulta."},
        {"invalidScope", Error::invalidScope(), "Quembino no confirmó la empresa y la sucursal seleccionadas."},
        {"registerRequired", Error::registerRequired(), "Selecciona una caja activa de esta sucursal."},
        {"untrustedService", Error::untrustedService(),
         "No se pudo verificar la identidad del servicio de Quembino, así que no se envió nada. Volver a intentarlo no "
         "lo resolverá: revisa la fecha y hora de este equipo o consulta a quien administra tu red."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
        // what() has to give the same text as description(), encoded as UTF-8, accents included.
        EXPECT_STREQ(c.error.what(), c.text);
        // Whether the request left changes neither what the error says nor
        // what it equals; only the transport and the account mark it.
        const Error marked = c.error.markedNothingSent();
        EXPECT_FALSE(c.error.nothingSent());
        EXPECT_TRUE(marked.nothingSent());
        EXPECT_EQ(marked, c.error);
        EXPECT_EQ(marked.description(), c.error.description());
        EXPECT_STREQ(marked.what(), c.text);
    }
    EXPECT_EQ(Error::status(401), Error::status(401));
    EXPECT_NE(Error::status(401), Error::status(403));
    for (const auto& c : cases) {
        // Status errors are left out because the 401 row would equal the error it is compared
        // with. Each other kind must differ from it.
        if (c.error.kind() != Error::Case::status) {
            EXPECT_NE(Error::status(401), c.error);
        }
    }
}

}  // namespace

namespace {

TEST_F(ZeltoConnectedHTTPTest, AStreamedAnswerGoesToItsSinkPieceByPiece)
{
    // The download area has an origin setting of its own, apart from the one SetUp gives, even
    // though both lead to the same fake service here.
    ZeltoConnectedHTTP::useDownloadForTesting(service.origin());
    const QByteArray body = QByteArray("0123456789abcdef").repeated(20'000);
    // The body is captured by copy because the service belongs to the fixture and keeps the
    // handler after this function's locals are gone.
    service.on("GET", "/desktop/zelto/linux/a.deb", [body](const FakeService::Request&) {
        return FakeService::Reply::text(200, body, "application/octet-stream");
    });
    const QString host = service.address().toString();
    // Only the download area's own folder of the second origin.
    const QString refused[] = {
        "https://" + host + "/api/zelto/linux/a.deb",
        "http://" + host + "/desktop/zelto/linux/a.deb",
        "https://127.0.0.1/desktop/zelto/linux/a.deb",
        "https://" + host + "/desktop/../api/mobile/session/context",
    };
    for (const QString& url : refused) {
        SCOPED_TRACE(url.toStdString());
        ZeltoConnectedRequest r;
        r.url = url;
        const auto error = thrown<Error>([&] {
            // The sink can stay empty because a refused address fails before there is any answer
            // to deliver.
            await(ZeltoConnectedHTTP::stream(r, ZeltoConnectedHTTP::Destination::download, {}, std::chrono::seconds(240)));
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, Error::invalidResponse());
        EXPECT_TRUE(error->nothingSent());
    }
    EXPECT_TRUE(service.requests().isEmpty());

    ZeltoConnectedRequest r;
    r.url = "https://" + host + "/desktop/zelto/linux/a.deb";
    QByteArray received;

    // Starts at a value that is no possible length, so the comparison further down also proves
    // that head was called.
    int64_t announced = -2;
    ZeltoConnectedHTTP::Sink sink;
    sink.head = [&](int64_t status, int64_t length) {
        EXPECT_EQ(status, 200);
        announced = length;
        return true;
    };
    // The piece is only a view of the bytes, so they are copied here. Returning true asks for
    // more.
    sink.body = [&](QByteArrayView piece) {
        received.append(piece);
        return true;
    };
    const auto whole = await(ZeltoConnectedHTTP::stream(r, ZeltoConnectedHTTP::Destination::download, sink,
                                                        std::chrono::seconds(240)));
    EXPECT_EQ(whole.status, 200);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(received, body);
    // The announced length is 16 times 20,000, or 320,000 bytes, the same as the pieces add up to.
    EXPECT_EQ(announced, body.size());

    // A sink that has had enough ends the exchange there.
    received.clear();
    // Only the body callback is replaced; head still runs and checks the status again. The piece
    // that reaches 1000 bytes is appended before false is returned, so the total may go beyond
    // 1000.
    sink.body = [&](QByteArrayView piece) {
        received.append(piece);
        return received.size() < 1000;
    };
    const auto cut = await(ZeltoConnectedHTTP::stream(r, ZeltoConnectedHTTP::Destination::download, sink,
                                                      std::chrono::seconds(240)));
    // Stopping is a normal result and throws nothing. The amount received depends on the size of
    // the pieces, so it is only required to be less than the whole body.
    EXPECT_TRUE(cut.stopped);
    EXPECT_LT(received.size(), body.size());
}

}  // namespace
