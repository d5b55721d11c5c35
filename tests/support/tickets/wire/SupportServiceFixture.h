#pragma once

#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceSupport.h"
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

    FakeServiceSupport support{service};
};
