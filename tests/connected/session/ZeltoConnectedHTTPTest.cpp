#include <QTest>

#include <gtest/gtest.h>

#include "ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;

namespace {

class ZeltoConnectedHTTPTest : public ::testing::Test {
protected:
    void SetUp() override { ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock); }
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    ZeltoConnectedRequest request(const QString& pathAndQuery, QByteArray method = "GET") const
    {
        ZeltoConnectedRequest r;
        r.url = QUrl(service.origin().toString() + pathAndQuery);
        r.method = std::move(method);
        return r;
    }

    std::optional<Error> sendFails(ZeltoConnectedRequest r)
    {
        return thrown<Error>([&] { await(ZeltoConnectedHTTP::send(std::move(r))); });
    }

    FakeService service;
    FakeClock clock;
};

TEST_F(ZeltoConnectedHTTPTest, SendsTheRequestAndReturnsBodyAndStatus)
{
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
        {"empty URL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedRequest r;
        r.url = QUrl(c.url);
        EXPECT_EQ(sendFails(r), Error::invalidResponse());
    }
    // Give anything that might have been sent the time to arrive.
    QTest::qWait(50);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ZeltoConnectedHTTPTest, RedirectIsReturnedNotFollowed)
{
    service.on("GET", "/api/start", [this](const FakeService::Request&) {
        auto reply = FakeService::Reply::text(302, "moved");
        reply.headers.append({QByteArray("Location"), (service.origin().toString() + "/api/elsewhere").toUtf8()});
        return reply;
    });
    const auto response = await(ZeltoConnectedHTTP::send(request("/api/start")));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, QByteArray("moved"));
    QTest::qWait(50);
    EXPECT_EQ(service.count("/api/elsewhere"), 0);
}

TEST_F(ZeltoConnectedHTTPTest, ErrorStatusesAreAnswersNotFailures)
{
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
    ASSERT_TRUE(service.waitForRequests("/api/slow", 1));
    clock.advance(std::chrono::milliseconds(14'999));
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
    r.cancel.cancel();
    EXPECT_TRUE(failure<ZeltoCancelled>(task));

    // Cancelled before it starts: nothing leaves.
    service.clearLog();
    auto early = request("/api/slow");
    early.cancel.cancel();
    EXPECT_TRUE(thrown<ZeltoCancelled>([&] { await(ZeltoConnectedHTTP::send(early)); }));
    QTest::qWait(20);
    EXPECT_EQ(service.count("/api/slow"), 0);
}

TEST_F(ZeltoConnectedHTTPTest, NoAnswerIsUnavailable)
{
    service.on("GET", "/api/drop", [](const FakeService::Request&) { return FakeService::Reply::drop(); });
    EXPECT_EQ(sendFails(request("/api/drop")), Error::unavailable());

    // Nothing listens on this service's port at another loopback address.
    ZeltoConnectedHTTP::useForTesting(QUrl("https://127.0.0.254"), service.clientConfiguration(), &clock);
    ZeltoConnectedRequest r;
    r.url = QUrl("https://127.0.0.254/api/mobile/session/context");
    EXPECT_EQ(sendFails(r), Error::unavailable());
}

TEST_F(ZeltoConnectedHTTPTest, UntrustedCertificateIsUnavailable)
{
    // The program trusts only the system's authorities, which never signed
    // the loopback certificate.
    ZeltoConnectedHTTP::useForTesting(service.origin(), QSslConfiguration::defaultConfiguration(), &clock);
    service.on("GET", "/api/ok", [](const FakeService::Request&) { return FakeService::Reply::empty(200); });
    EXPECT_EQ(sendFails(request("/api/ok")), Error::unavailable());
    EXPECT_EQ(service.count("/api/ok"), 0);
}

TEST_F(ZeltoConnectedHTTPTest, AnswerThatIsNotHTTPCannotBeTrusted)
{
    service.on("GET", "/api/garbage", [](const FakeService::Request&) {
        return FakeService::Reply::raw("SSH-2.0-OpenSSH_9.2\r\n\r\n");
    });
    const auto error = sendFails(request("/api/garbage"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(*error == Error::invalidResponse() || *error == Error::unavailable()) << error->what();
}

TEST_F(ZeltoConnectedHTTPTest, CookiesAreNeitherKeptNorSent)
{
    service.on("GET", "/api/first", [](const FakeService::Request&) {
        auto reply = FakeService::Reply::empty(200);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
        EXPECT_STREQ(c.error.what(), c.text);
    }
    EXPECT_EQ(Error::status(401), Error::status(401));
    EXPECT_NE(Error::status(401), Error::status(403));
    for (const auto& c : cases) {
        if (c.error.kind() != Error::Case::status) {
            EXPECT_NE(Error::status(401), c.error);
        }
    }
}

}  // namespace
