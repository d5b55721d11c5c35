/*
 * Sends ticket creations and replies into one fault each and checks that the user's way on ends in
 * a single ticket or message. The faults come from one table, which also says whether the write is
 * left uncertain and whether the service applied it. A restart is played by dropping the object
 * and building another over the same pending store, which carries an unfinished write across. The
 * first two tests walk the whole table; a disabled stress run draws faults from a seed, and a
 * second disabled test shows that this run can detect a double.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>

#include "support/TestOption.h"
#include "support/tickets/wire/SupportServiceFixture.h"
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

namespace {

using Fault = FakeServiceWriteFault;

// One fault met by the first send: what it does to the service and what
// the user's way on is after a restart.
struct FaultCase {
    const char* name;
    // `kind` is "create" or "reply" and picks the write that meets the fault. The call only arms
    // the fault, so it must come before the send.
    std::function<void(FakeService&, FakeServiceSupport&, const QString& kind)> inject;
    // Locked after the first send, and after a restart.
    bool uncertain;
    // Whether the service applied the first send.
    bool applied;
};

// The order matters to the last test, which takes entry 1 by its index.
std::vector<FaultCase> faults()
{
    // The inner lambda copies `fault`. It is called long after fail() has returned, when a
    // reference to the parameter would dangle.
    auto fail = [](Fault fault) {
        return [fault](FakeService&, FakeServiceSupport& support, const QString& kind) { support.failNext(kind, fault); };
    };
    auto refuse = [](int status) {
        return [status](FakeService&, FakeServiceSupport& support, const QString& kind) {
            support.refuseNext(kind, FakeService::Reply::empty(status));
        };
    };
    // Each applied write is also uncertain, because the user was not told of its success. The
    // reverse does not hold: after 408, 429, 503 or an early drop nothing was applied, but the
    // client cannot know that. Only 422 and the refused connection leave the form open for
    // editing.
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
             // Set on the service as a whole and not on one kind of write, so the tests set it
             // back to none after the first send; otherwise the way on could not connect either.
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
        // Each fault starts from no tickets, so the counts below belong to this fault alone.
        support.tickets().clear();
        ZeltoSupportTicketDraft draft;
        draft.title = QString("Caja sin red ") + c.name;
        draft.description = "No imprime el ticket";
        std::optional<ZeltoSupportTicket> created;
        QString sentID;
        {
            ZeltoSupportTicketCreation creation(client(), pending());
            creation.edit(draft);
            // Taken before the send, to compare with the id found after the restart and with the
            // one the service stored.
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
        // Connected before recover(), which can itself report the ticket as created when it finds
        // it on the service.
        QObject::connect(&restarted, &ZeltoSupportTicketCreation::created, [&](const auto& ticket) { created = ticket; });
        EXPECT_EQ(restarted.state().uncertain, c.uncertain);
        // An uncertain creation is looked for before anything is sent again. After a drop that
        // followed the write, recover() finds the ticket and no second submit happens. After a 503
        // it reports the ticket missing, and unlock() opens the form for another submit. A
        // definite refusal needs no search; the draft is just entered again.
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
        // Skipped when recovery already found the ticket. Submitting then would be the very double
        // this test rules out.
        if (!created) {
            EXPECT_FALSE(restarted.state().uncertain);
            settle(restarted.submit());
        }
        ASSERT_TRUE(created.has_value());
        EXPECT_EQ(support.tickets().size(), 1u);
        EXPECT_EQ(support.doubleTickets(), 0);
        EXPECT_EQ(created->documentId, support.tickets()[0].id);
        // The id matters only for an uncertain write, where it ties the ticket to the first
        // attempt. After a definite refusal nothing exists to be matched.
        if (c.uncertain) {
            EXPECT_EQ(support.tickets()[0].clientRequestID, sentID);
        }
        // A finished creation must leave nothing behind, or the next start would offer it for
        // recovery.
        EXPECT_FALSE(pending().creation().has_value());
        EXPECT_EQ(restarted.state().draft.title, "");
    }
}

TEST_F(SupportServiceTest, AReplyMetByAFaultIsPostedOnceAfterARestart)
{
    const QString ticketID = support.add("Caja").id;
    for (const FaultCase& c : faults()) {
        SCOPED_TRACE(c.name);
        // The ticket is shared by all faults, so its messages are emptied to make each count start
        // at zero.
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
        // An uncertain reply is locked and must bring its text back from the pending store; only
        // an editable one is typed again. The check below holds for both.
        if (!c.uncertain)
            restarted.setText(text);
        EXPECT_EQ(restarted.state().reply.text, text);
        // "Reintentar la misma respuesta", or a plain send once editable.
        EXPECT_TRUE(sent(restarted));
        // For the applied faults the message was there before the retry, so the retry must not add
        // one. For the others it is the retry that posts it.
        EXPECT_EQ(support.find(ticketID)->messages.size(), 1u);
        EXPECT_EQ(support.doubleReplies(), 0);
        EXPECT_FALSE(pending().reply(ticketID).has_value());
        EXPECT_FALSE(restarted.state().reply.uncertain);
    }
}

// The fault run (left out of the suite, whose tables meet each fault once):
//   build/tests/zelto_support_tickets_wire_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*SupportWriteStress*' [--seed N] [--runs N]
// Each run sends a new ticket or a reply that meets one fault drawn from the
// seed, restarts the program or not, and takes the user's way on as a person
// presses it. What the service applied is counted by content.
// The run's figures.
struct Figures {
    // `confirmed` and `unsettled` add up to the number of runs. `refused` and `recovered` tell
    // which way a run took after its first send and overlap with those two. The order of the
    // fields matters, since both uses unpack them by position.
    int confirmed = 0;
    int refused = 0;
    int recovered = 0;
    int unsettled = 0;
};

class SupportWriteStressTest : public SupportServiceTest {
protected:
    // Changes one run's draw: the fault it meets and whether it creates a
    // ticket or replies.
    using Shape = std::function<void(const std::vector<FaultCase>& table, const FaultCase*& fault, bool& creating)>;

    // `runs` tickets and replies drawn from `seed`, each draw changed by
    // `shape` when given.
    Figures write(uint64_t seed, int runs, const Shape& shape = nullptr)
    {
        // The generator's sequence is fixed by the C++ standard, so one seed gives the same draws
        // again. Each run takes three: fault, kind and restart.
        std::mt19937_64 random(seed);
        const auto table = faults();
        const QString ticketID = support.add("Conversación").id;
        Figures figures;
        // Bound by reference, so the increments below change `figures` itself.
        auto& [confirmed, refused, recovered, unsettled] = figures;
        for (int run = 1; run <= runs; ++run) {
            const FaultCase* fault = &table[random() % table.size()];
            bool creating = random() % 2;
            const bool restart = random() % 2;
            // Called after the draws, so overriding them does not shift the sequence for later
            // runs.
            if (shape)
                shape(table, fault, creating);
            // The run number makes each text unique. Two writes with the same text can then only
            // come from one run sent twice.
            const QString text = QStringLiteral("Envío %1").arg(run);
            bool settledOnce = false;
            if (creating) {
                std::optional<ZeltoSupportTicket> created;
                auto first = std::make_unique<ZeltoSupportTicketCreation>(client(), pending());
                ZeltoSupportTicketDraft draft;
                draft.title = text;
                draft.description = "Descripción";
                first->edit(draft);
                QObject::connect(first.get(), &ZeltoSupportTicketCreation::created, [&](const auto& t) { created = t; });
                fault->inject(service, support, "create");
                settle(first->submit());
                service.setConnectionFault(FakeService::ConnectionFault::none);
                if (restart) {
                    first = std::make_unique<ZeltoSupportTicketCreation>(client(), pending());
                    // The signal belongs to the object, so the new one needs its own connection;
                    // without it a creation found by recover() would go unseen.
                    QObject::connect(first.get(), &ZeltoSupportTicketCreation::created, [&](const auto& t) { created = t; });
                    if (!first->state().uncertain)
                        first->edit(draft);
                }
                // The state decides the way on, not the fault drawn: a locked creation is searched
                // for and sent again only if missing, while an open one that was not created is
                // submitted as it stands.
                if (first->state().uncertain) {
                    ++recovered;
                    settle(first->recover());
                    if (first->state().missing) {
                        first->unlock();
                        settle(first->submit());
                    }
                } else if (!created) {
                    ++refused;
                    settle(first->submit());
                }
                // Both are required: success was reported, and no pending entry is left that a
                // later start would offer again.
                settledOnce = created.has_value() && !pending().creation();
            } else {
                auto reply = std::make_unique<ZeltoSupportTicketReply>(client(), ticketID, pending(), std::nullopt);
                reply->setText(text);
                fault->inject(service, support, "reply");
                bool replied = sent(*reply);
                service.setConnectionFault(FakeService::ConnectionFault::none);
                // A reply already confirmed is not restarted, as there is nothing left to carry
                // over.
                if (restart && !replied)
                    reply = std::make_unique<ZeltoSupportTicketReply>(client(), ticketID, pending(), std::nullopt);
                // The lock is read after a possible restart, so it also shows that the pending
                // store kept it. A locked reply is sent again unchanged; an open one gets its text
                // anew, because a restarted object may have none.
                if (!replied) {
                    (reply->state().reply.uncertain ? recovered : refused) += 1;
                    if (!reply->state().reply.uncertain)
                        reply->setText(text);
                    replied = sent(*reply);
                }
                settledOnce = replied && !pending().reply(ticketID);
            }
            if (settledOnce)
                ++confirmed;
            else
                ++unsettled;
        }
        return figures;
    }
};

TEST_F(SupportWriteStressTest, DISABLED_RandomWritesUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    // Printed before the run starts, so the seed is known even if the run does not reach its end.
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    const auto [confirmed, refused, recovered, unsettled] = write(seed, runs);
    const int doubles = support.doubleTickets();
    const int doubleReplies = support.doubleReplies();
    std::printf("%" PRIu64 " seed, %d runs: %d confirmed (%d after a refusal, %d after recovery), %d unsettled\n", seed,
                runs, confirmed, refused, recovered, unsettled);
    std::printf("%d double tickets, %d double replies; every creation and reply ends confirmed, refused or offered "
                "for recovery, also after a restart\n",
                doubles, doubleReplies);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(doubleReplies, 0);
    EXPECT_EQ(unsettled, 0);
}

// The run itself, shown able to fail: "Reintentar la misma respuesta" under
// a new client id, after the service took the first, is reported as a
// double reply.
TEST_F(SupportWriteStressTest, DISABLED_RepliesResentUnderNewClientIdsAreReportedAsDoubles)
{
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("clientId"));
    // One run with both draws overridden: a reply that is applied and then loses its answer. The
    // retry carries a new client id, so the message is posted a second time. The pointer must go
    // into the table passed in, which lives as long as the run.
    write(1, 1, [](const std::vector<FaultCase>& table, const FaultCase*& fault, bool& creating) {
        fault = &table[1];
        creating = false;
    });
    // Guards the index used above: if the table is reordered, this fails with the name instead of
    // leaving a puzzling count.
    ASSERT_EQ(QString::fromLatin1(faults()[1].name), "a drop after the service applied it");
    EXPECT_EQ(support.doubleReplies(), 1);
}
