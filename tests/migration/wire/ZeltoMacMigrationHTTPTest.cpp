/*
 * Sends signed envelopes to a fake service over HTTP and checks what goes out and which answers
 * are taken. The fixture points the shared ZeltoConnectedHTTP at that service before a test and
 * resets it afterwards. Its envelope helper signs a job that already has a reply, so a refusal
 * seen here comes from ZeltoMacMigrationHTTP::post and not from the signing. Answers outside
 * success, oversized bodies and actions without a public path end in a ZeltoConnectedError.
 */
#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "migration/wire/MigrationTestJob.h"
#include "migration/wire/ZeltoMacMigrationHTTP.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"

using namespace ConnectedTest;
using namespace MigrationTest;
using Error = ZeltoConnectedError;

namespace {

class ZeltoMacMigrationHTTPTest : public ::testing::Test {
protected:
    // The HTTP layer is given a pointer to clock. The members are built before SetUp and destroyed
    // after TearDown, so the pointer stays valid until the reset.
    void SetUp() override { ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock); }
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    ZeltoMacMigrationEnvelope envelope(ZeltoMacMigrationAction action = ZeltoMacMigrationAction::status)
    {
        // The payload has a "/" so that tests can see how it is escaped in the body.
        ZeltoMacMigrationJob job = preparedJob();
        job.remote = remoteFor(job);
        return ZeltoMacMigrationEnvelope::sign(job, device, action, QStringLiteral(R"({"path":"a/b"})"), 1700000000);
    }

    FakeService service;
    FakeClock clock;
    MemoryDevice device;
};

}  // namespace

TEST_F(ZeltoMacMigrationHTTPTest, PostsTheEnvelopeAloneToThePublicPath)
{
    service.on("POST", "/api/zelto/migration/cancel",
               [](const FakeService::Request&) { return FakeService::Reply::text(200, R"({"data":{}})"); });
    const ZeltoMacMigrationEnvelope sent = envelope(ZeltoMacMigrationAction::cancel);
    EXPECT_EQ(await(ZeltoMacMigrationHTTP::post(sent)), QByteArray(R"({"data":{}})"));
    ASSERT_EQ(service.count("/api/zelto/migration/cancel"), 1);
    const FakeService::Request request = service.requests().last();
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    // The request is identified by the signature in its body, so no header of an account, tenant,
    // device or session may go with it.
    for (const QByteArray name : {"Authorization", "X-Tenant-Id", "X-Branch-DocumentId", "X-POS-Branch",
                                  "X-Device-Id", "Idempotency-Key", "Cookie"})
        EXPECT_EQ(request.header(name), std::nullopt) << name.constData();
    // Every "/" escaped, as a default JSON encoder writes it.
    EXPECT_TRUE(request.body.contains(R"(\"path\":\"a\/b\")")) << request.body.toStdString();
    // The escaping belongs to the request body alone: the signed text keeps "/" as it is.
    EXPECT_TRUE(request.body.contains(R"("tenantDocumentId":"empresa\/ñ")"));
    EXPECT_FALSE(request.body.contains("a/b"));
    EXPECT_EQ(toJson(sent), request.json());
}

TEST_F(ZeltoMacMigrationHTTPTest, AnswersOutsideSuccessAndOversizedRepliesFail)
{
    struct Case {
        const char* name;
        FakeService::Reply reply;
        std::optional<Error> failure;
        qsizetype bodySize;
    };
    FakeService::Reply redirect = FakeService::Reply::empty(302);
    // The target is on the same fake service, so a redirect that was followed would show up in its
    // log.
    redirect.headers = {{"Location", service.origin().toString().toUtf8() + "/api/zelto/migration/elsewhere"}};
    const qsizetype cap = ZeltoMacMigrationHTTP::kMaxReplyBytes;
    // The cap is inclusive. The last reply has no Content-Length and ends when the connection
    // closes, so the limit must be applied to the bytes as they arrive and not to an announced
    // size.
    const Case cases[] = {
        {"a redirect is not followed", redirect, Error::status(302), 0},
        {"refused", FakeService::Reply::empty(409), Error::status(409), 0},
        {"a reply at the cap", FakeService::Reply::text(200, QByteArray(cap, 'x')), std::nullopt, cap},
        {"one byte more", FakeService::Reply::text(200, QByteArray(cap + 1, 'x')), Error::invalidResponse(), 0},
        {"one byte more, unannounced",
         FakeService::Reply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(cap + 1, 'y')),
         Error::invalidResponse(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", "/api/zelto/migration/status", [&](const FakeService::Request&) { return c.reply; });
        // Clears the requests of the case before, so the counts below are for this case alone. A
        // count of one also shows that a failed post isn't tried again.
        service.clearLog();
        if (c.failure)
            EXPECT_EQ(thrown<Error>([&] { await(ZeltoMacMigrationHTTP::post(envelope())); }), c.failure);
        else
            EXPECT_EQ(await(ZeltoMacMigrationHTTP::post(envelope())).size(), c.bodySize);
        EXPECT_EQ(service.count("/api/zelto/migration/status"), 1);
        EXPECT_EQ(service.count("/api/zelto/migration/elsewhere"), 0);
    }
}

TEST_F(ZeltoMacMigrationHTTPTest, StepsOfTheAccountAreNeverPostedHere)
{
    // These actions have no public path, so post refuses them as out of scope.
    for (const auto action : {ZeltoMacMigrationAction::upload, ZeltoMacMigrationAction::preflight,
                              ZeltoMacMigrationAction::apply}) {
        EXPECT_EQ(thrown<Error>([&] { await(ZeltoMacMigrationHTTP::post(envelope(action))); }), Error::invalidScope());
    }
    // The refusal comes before any connection is made, so the service sees nothing.
    EXPECT_TRUE(service.requests().isEmpty());
}
