#include <gtest/gtest.h>

#include "support/tickets/wire/SupportServiceFixture.h"
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

namespace {

using Fault = FakeServiceWriteFault;

// One fault met by the first send: what it does to the service and what
// the user's way on is after a restart.
struct FaultCase {
    const char* name;
    std::function<void(FakeService&, FakeServiceSupport&, const QString& kind)> inject;
    // Locked after the first send, and after a restart.
    bool uncertain;
    // Whether the service applied the first send.
    bool applied;
};

std::vector<FaultCase> faults()
{
    auto fail = [](Fault fault) {
        return [fault](FakeService&, FakeServiceSupport& support, const QString& kind) { support.failNext(kind, fault); };
    };
    auto refuse = [](int status) {
        return [status](FakeService&, FakeServiceSupport& support, const QString& kind) {
            support.refuseNext(kind, FakeService::Reply::empty(status));
        };
    };
    return {
        {"a drop before the service applies it", fail(Fault::dropBefore), true, false},
        {"a drop after the service applied it", fail(Fault::dropAfter), true, true},
        {"408", refuse(408), true, false},
        {"429", refuse(429), true, false},
        {"503", refuse(503), true, false},
        {"422", refuse(422), false, false},
        {"a malformed 2xx", fail(Fault::malformed), true, true},
        {"a time-out on the test clock", fail(Fault::hold), true, true},
        {"a refused connection",
         [](FakeService& service, FakeServiceSupport&, const QString&) {
             service.setConnectionFault(FakeService::ConnectionFault::refused);
         },
         false, false},
    };
}

}  // namespace

TEST_F(SupportServiceTest, ACreationMetByAFaultEndsInExactlyOneTicketAfterARestart)
{
    for (const FaultCase& c : faults()) {
        SCOPED_TRACE(c.name);
        support.tickets().clear();
        ZeltoSupportTicketDraft draft;
        draft.title = QString("Caja sin red ") + c.name;
        draft.description = "No imprime el ticket";
        std::optional<ZeltoSupportTicket> created;
        QString sentID;
        {
            ZeltoSupportTicketCreation creation(client(), pending());
            creation.edit(draft);
            sentID = creation.state().draft.clientID;
            c.inject(service, support, "create");
            settle(creation.submit());
            service.setConnectionFault(FakeService::ConnectionFault::none);
            EXPECT_EQ(creation.state().uncertain, c.uncertain);
            EXPECT_TRUE(creation.state().failure.has_value());
            EXPECT_EQ(int(support.tickets().size()), c.applied ? 1 : 0);
        }
        // The program quits and starts again.
        ZeltoSupportTicketCreation restarted(client(), pending());
        QObject::connect(&restarted, &ZeltoSupportTicketCreation::created, [&](const auto& ticket) { created = ticket; });
        EXPECT_EQ(restarted.state().uncertain, c.uncertain);
        if (c.uncertain) {
            EXPECT_EQ(restarted.state().draft.clientID, sentID);
            settle(restarted.recover());
            if (!c.applied) {
                EXPECT_TRUE(restarted.state().missing);
                restarted.unlock();
            }
        } else {
            restarted.edit(draft);
        }
        if (!created) {
            EXPECT_FALSE(restarted.state().uncertain);
            settle(restarted.submit());
        }
        ASSERT_TRUE(created.has_value());
        EXPECT_EQ(support.tickets().size(), 1u);
        EXPECT_EQ(support.doubleTickets(), 0);
        EXPECT_EQ(created->documentId, support.tickets()[0].id);
        if (c.uncertain) {
            EXPECT_EQ(support.tickets()[0].clientRequestID, sentID);
        }
        EXPECT_FALSE(pending().creation().has_value());
        EXPECT_EQ(restarted.state().draft.title, "");
    }
}

TEST_F(SupportServiceTest, AReplyMetByAFaultIsPostedOnceAfterARestart)
{
    const QString ticketID = support.add("Caja").id;
    for (const FaultCase& c : faults()) {
        SCOPED_TRACE(c.name);
        support.find(ticketID)->messages.clear();
        const QString text = QString("Sigue sin imprimir: ") + c.name;
        {
            ZeltoSupportTicketReply reply(client(), ticketID, pending(), std::nullopt);
            reply.setText(text);
            c.inject(service, support, "reply");
            settle(reply.send());
            service.setConnectionFault(FakeService::ConnectionFault::none);
            EXPECT_EQ(reply.state().reply.uncertain, c.uncertain);
            EXPECT_EQ(int(support.find(ticketID)->messages.size()), c.applied ? 1 : 0);
        }
        ZeltoSupportTicketReply restarted(client(), ticketID, pending(), std::nullopt);
        EXPECT_EQ(restarted.state().reply.uncertain, c.uncertain);
        if (!c.uncertain)
            restarted.setText(text);
        EXPECT_EQ(restarted.state().reply.text, text);
        // "Reintentar la misma respuesta", or a plain send once editable.
        bool confirmed = false;
        settle([&]() -> QCoro::Task<> { confirmed = co_await restarted.send(); }());
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(support.find(ticketID)->messages.size(), 1u);
        EXPECT_EQ(support.doubleReplies(), 0);
        EXPECT_FALSE(pending().reply(ticketID).has_value());
        EXPECT_FALSE(restarted.state().reply.uncertain);
    }
}
