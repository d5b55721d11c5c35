// The program's network side as the program links it: through the network
// module, opened at the first connected use.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedKeyring.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "connected/session/ZeltoNetworkSystem.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/FakeService.h"
#include "support/ModuleFolder.h"

using namespace ConnectedTest;

// For each broken folder, three entry points have to report the missing module in their own form:
// a thrown ZeltoError from the request, a failed result from the keyring and a serviceRefusal from
// the account.
TEST(ZeltoLoadedNetwork, WithoutItsModuleTheConnectedSideIsRefusedInSpanish)
{
    const QString unavailable = QString::fromUtf8(ZeltoNetworkSystem::kUnavailable);
    for (const BrokenModuleFolder& c : BrokenModuleFolder::all()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.makeIn(folder, ZeltoNetworkSystem::kModuleFile));
        // Has to stay in scope for the whole round, as the lookups below depend on it. It is
        // declared after the folder and so goes away before the folder is deleted.
        const ModuleFolder modules(folder.path());
        EXPECT_EQ(ZeltoNetworkSystem::find(), nullptr);

        // A request fails inside its task, never reaching a wire.
        ZeltoConnectedRequest request;
        request.url = QStringLiteral("https://quembino.example/api/mobile/session/context");
        const auto failure = thrown<ZeltoError>([&] { await(ZeltoConnectedHTTP::send(request)); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), unavailable);

        // The keyring answers every call as an unreachable one does.
        std::optional<ZeltoConnectedKeyring::Result> read;
        // The result starts out empty and nothing is awaited, so the check below also shows that
        // the callback ran before read returned.
        ZeltoConnectedKeyring::secretService()->read("Quembino Zelto", "sesión",
                                                     [&read](ZeltoConnectedKeyring::Result result, QByteArray) {
                                                         read = result;
                                                     });
        EXPECT_EQ(read, ZeltoConnectedKeyring::Result::failed);

        // The account's first action says so where the sign-in would be;
        // nothing is sent and no browser opens.
        int sent = 0;
        int opened = 0;
        // Shared by the account and its auth, so one counter catches a request from either.
        const ZeltoConnectedSend send = [&sent](ZeltoConnectedRequest) -> QCoro::Task<ZeltoConnectedResponse> {
            ++sent;
            co_return ZeltoConnectedResponse{};
        };
        FakeClock clock;
        // A fake keyring keeps the store working without the module, so the refusal below cannot
        // come from reading the session.
        auto store = std::make_shared<ZeltoConnectedSessionKeychain>(std::make_shared<FakeKeyring>(),
                                                                     folder.path() + "/Connected Session", "id");
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            send,
            [&opened](const QUrl&) {
                ++opened;
                return true;
            },
            "1.0.0", clock);
        ZeltoConnectedAccount account(store, send, std::move(auth), [] { return QStringLiteral("device-1"); });
        // Building the account raises no refusal; it appears with the first action.
        EXPECT_FALSE(account.state().serviceRefusal);
        await(account.signIn());
        EXPECT_EQ(account.state().serviceRefusal, unavailable);
        // The refusal has its own place in the state and must not show up as a failed sign-in as
        // well.
        EXPECT_FALSE(account.state().failure);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(opened, 0);
    }
}

TEST(ZeltoLoadedNetwork, TheBuiltModuleAnswersARequestFromTheLoopbackService)
{
    const ModuleFolder modules(ModuleFolder::built());
    ASSERT_NE(ZeltoNetworkSystem::find(), nullptr);

    FakeService service;
    FakeClock clock;
    // Echoing the body behind a prefix proves both directions: {"a":1} has to reach the service
    // for eco:{"a":1} to come back, and 201 shows that the status is passed on rather than
    // assumed.
    service.on("POST", "/api/mobile/session/context", [](const FakeService::Request& r) {
        return FakeService::Reply::text(201, "eco:" + r.body);
    });
    // Set through a static call and therefore not tied to this test's scope, so it is reset right
    // after the answer, while the service and clock it refers to still exist.
    ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock);
    ZeltoConnectedRequest request;
    request.url = service.origin().toString() + QStringLiteral("/api/mobile/session/context");
    request.method = "POST";
    request.body = QByteArray("{\"a\":1}");
    const ZeltoConnectedResponse response = await(ZeltoConnectedHTTP::send(request));
    ZeltoConnectedHTTP::resetTesting();

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, QByteArray("eco:{\"a\":1}"));
    // One request in the log means that it was sent once, with no repeat.
    EXPECT_EQ(service.requests("/api/mobile/session/context").size(), 1);
}
