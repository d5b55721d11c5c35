#pragma once

#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceSupport.h"
#include "support/tickets/wire/ZeltoSupportPendingWrites.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

// The account signed in on reg-1 at a loopback service that keeps support
// tickets, and a tickets client over the account's support request.
class SupportServiceTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ready();
        service.clearLog();
    }
    ZeltoSupportTicketsClient client()
    {
        return ZeltoSupportTicketsClient([this](ZeltoSupportTicketsRequest request, ZeltoCancelToken cancel) {
            return ZeltoConnectedSupportTickets::supportTicketsRequest(*account, std::move(request), cancel);
        });
    }

    // Runs `task` to its end; a request the service holds ends at the
    // transport's own time-out, reached on the test's clock.
    template <typename T>
    void settle(QCoro::Task<T> task)
    {
        const int held = service.heldCount();
        ConnectedTest::Started<T> started(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&] { return started.done() || service.heldCount() > held; }, 30000));
        while (!started.done() && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
        started.result();
    }
    // "Enviar respuesta" or "Reintentar la misma respuesta": true when the
    // service confirmed the reply.
    bool sent(ZeltoSupportTicketReply& reply)
    {
        bool confirmed = false;
        settle([&]() -> QCoro::Task<> { confirmed = co_await reply.send(); }());
        return confirmed;
    }
    // The writes kept on this computer for user-1 of tdoc-1 and branch-1.
    ZeltoSupportPendingWrites pending()
    {
        QDir().mkpath(folder.path() + "/Soporte");
        return ZeltoSupportPendingWrites(folder.path() + "/Soporte", "user-1", "tdoc-1", "branch-1");
    }

    FakeServiceSupport support{service};
};
