/*
 * Starts a child process that blocks inside its transport with a new ticket or reply on its way,
 * kills it, and checks that a new object over the same pending writes settles the write once. The
 * child prints the request on one line; the parent rebuilds it and, in the cases marked sent,
 * delivers it to the fixture's service before the kill. The service is shared by the cases, so
 * each one first cuts it back to a single ticket without messages.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "support/TestChild.h"
#include "support/tickets/wire/SupportServiceFixture.h"
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

// A register that is killed while its new ticket or reply is on its way:
// the child keeps the write and hands the request to its transport, which
// tells the parent the bytes it was given and waits to be killed. The
// parent sends those bytes itself when the kill comes after the send.

namespace {

ZeltoSupportPendingWrites keptIn(const QString& folder)
{
    return ZeltoSupportPendingWrites(folder + "/Soporte", "user-1", "tdoc-1", "branch-1");
}

ZeltoSupportTicketsClient handedToParent()
{
    return ZeltoSupportTicketsClient([](ZeltoSupportTicketsRequest request, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedResponse> {
        // Base64 holds neither spaces nor line ends, so one space parts path from body and the
        // whole request stays on one line. An empty body would leave a trailing space that the
        // parent trims, and its check for two parts would fail.
        const QByteArray line = request.path.toUtf8().toBase64() + ' ' + request.body.value_or(QByteArray()).toBase64();
        TestChild::sayThenWait(line.constData());
        co_return ZeltoConnectedResponse{};
    });
}

}  // namespace

// arguments: folder, "create" or the ticket id of the reply.
ZELTO_TEST_CHILD(supportWriteKilled)
{
    if (arguments.at(1) == QLatin1String("create")) {
        ZeltoSupportTicketCreation creation(handedToParent(), keptIn(arguments.at(0)));
        ZeltoSupportTicketDraft draft;
        draft.title = "Caja sin red";
        draft.description = "No imprime";
        creation.edit(draft);
        creation.submit();
    } else {
        ZeltoSupportTicketReply reply(handedToParent(), arguments.at(1), keptIn(arguments.at(0)), std::nullopt);
        reply.setText("Sigue sin imprimir");
        reply.send();
    }
    // Reached only if submit() or send() came back instead of blocking in the transport.
    return 1;
}

TEST_F(SupportServiceTest, AWriteKilledBeforeOrAfterItsSendIsSettledOnceAfterARestart)
{
    struct Case {
        const char* name;
        bool creation;
        bool sent;
    };
    const Case cases[] = {
        {"a creation killed between its file and its send", true, false},
        {"a creation killed after its send", true, true},
        {"a reply killed between its file and its send", false, false},
        {"a reply killed after its send", false, true},
    };
    const QString ticketID = support.add("Otro asunto").id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The creation cases leave a second ticket behind and the reply cases a message. Clearing
        // both lets the counts below expect exactly 2 tickets or 1 message in each case.
        support.tickets().resize(1);
        support.find(ticketID)->messages.clear();
        QDir().mkpath(folder.path() + "/Soporte");
        QProcess child;
        TestChild::start(child, "supportWriteKilled", {folder.path(), c.creation ? "create" : ticketID});
        ASSERT_TRUE(child.waitForReadyRead(30000));
        const QList<QByteArray> handed = child.readLine().trimmed().split(' ');
        ASSERT_EQ(handed.size(), 2);
        ZeltoSupportTicketsRequest request;
        request.path = QString::fromUtf8(QByteArray::fromBase64(handed[0]));
        request.method = "POST";
        request.body = QByteArray::fromBase64(handed[1]);
        request.contentType = "application/json";
        if (c.sent)
            ConnectedTest::await(ZeltoConnectedSupportTickets::supportTicketsRequest(*account, request));
        child.kill();
        // The child must be gone before the restarted object opens the same pending writes.
        ASSERT_TRUE(child.waitForFinished(30000));

        if (c.creation) {
            std::optional<ZeltoSupportTicket> created;
            ZeltoSupportTicketCreation restarted(client(), pending());
            // Connected before recover(), because in the sent case nothing is submitted again and
            // the signal has to come from the recovery itself.
            QObject::connect(&restarted, &ZeltoSupportTicketCreation::created, [&](const auto& ticket) { created = ticket; });
            ASSERT_TRUE(restarted.state().uncertain);
            EXPECT_EQ(restarted.state().draft.title, "Caja sin red");
            settle(restarted.recover());
            // An undelivered creation is found missing, and it is submitted again only after
            // unlock().
            if (!c.sent) {
                ASSERT_TRUE(restarted.state().missing);
                restarted.unlock();
                settle(restarted.submit());
            }
            ASSERT_TRUE(created.has_value());
            EXPECT_EQ(support.tickets().size(), 2u);
            EXPECT_EQ(support.doubleTickets(), 0);
            EXPECT_FALSE(pending().creation().has_value());
        } else {
            ZeltoSupportTicketReply restarted(client(), ticketID, pending(), std::nullopt);
            ASSERT_TRUE(restarted.state().reply.uncertain);
            EXPECT_EQ(restarted.state().reply.text, "Sigue sin imprimir");
            // Delivered or not, the reply takes the same call and must end as one message.
            EXPECT_TRUE(sent(restarted));
            EXPECT_EQ(support.find(ticketID)->messages.size(), 1u);
            EXPECT_EQ(support.doubleReplies(), 0);
            EXPECT_FALSE(pending().reply(ticketID).has_value());
        }
    }
}
