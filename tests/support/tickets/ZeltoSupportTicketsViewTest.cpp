/*
 * Runs the tickets screen against a loopback service and compares what the user sees with what the
 * service was asked and kept. A test puts tickets in the service, calls show(), waits with
 * settled() until the loading sign is gone, then clicks widgets by name. Faults and held answers
 * are set before the click that makes the request, since they must be in place when it arrives.
 * Creations and replies are followed to their end: sent, refused or unconfirmed, locked, then
 * settled without a duplicate.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>

#include "support/ScopedTimeZone.h"
#include "support/tickets/TicketsScreenFixture.h"
#include "ui/ZeltoOperationWidgets.h"
#include "support/tickets/ZeltoSupportTicketConversation.h"
#include "support/tickets/ZeltoSupportTicketEditor.h"

namespace {
const QString kList = "/api/support/tickets";
const QString kOverview = "/api/support/overview";
}  // namespace

TEST_F(TicketsScreenTest, OnlyACommittedSearchAFilterOrARaiseLoads)
{
    support.add("Caja sin red");
    show();
    ASSERT_TRUE(settled());
    // Opening the screen reads the overview; the list is first read when its tab is chosen.
    EXPECT_EQ(reads(kOverview), 1);
    EXPECT_EQ(find<QLabel>("zelto-support-tickets-count-open")->text(), "1");
    EXPECT_TRUE(LayoutCheck::faults(*view).isEmpty()) << LayoutCheck::faults(*view).join("\n").toStdString();
    click("zelto-support-tickets-tab-list");
    ASSERT_TRUE(settled());
    EXPECT_EQ(reads(kList), 1);
    EXPECT_TRUE(LayoutCheck::faults(*view).isEmpty()) << LayoutCheck::faults(*view).join("\n").toStdString();
    struct Step {
        const char* name;
        std::function<void()> act;
        int lists;  // requests of the list after the step
        QString q;  // "q" of the last one
    };
    auto* field = find<QLineEdit>("zelto-support-tickets-search");
    // The steps run in order on one screen and the counts add up: the tab's own read is 1, and
    // five of the seven steps load once more, ending at 6. The x typed in between is not
    // committed, so the status and refresh steps still send caja.
    const Step steps[] = {
        {"typing", [&] { QTest::keyClicks(field, "  caja "); }, 1, ""},
        {"Buscar", [&] { click("zelto-support-tickets-search-button"); }, 2, "caja"},
        {"Buscar again", [&] { click("zelto-support-tickets-search-button"); }, 3, "caja"},
        {"Return", [&] { QTest::keyClick(field, Qt::Key_Return); }, 4, "caja"},
        {"typing more", [&] { QTest::keyClicks(field, "x"); }, 4, "caja"},
        {"a status", [&] {
             auto* status = find<QComboBox>("zelto-support-tickets-status");
             status->setCurrentIndex(1);
             Q_EMIT status->activated(1);
         }, 5, "caja"},
        {"refresh", [&] { click("zelto-support-tickets-refresh"); }, 6, "caja"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(settled());
        // settled() returns at once for a step that loads nothing, so one more turn of the event
        // loop lets an unwanted request show up in the count.
        QTest::qWait(0);
        EXPECT_EQ(reads(kList), step.lists);
        EXPECT_EQ(service.requests(kList).last().queryValue("q"), step.q);
    }
    // Refreshing keeps the chosen status as well as the search.
    EXPECT_EQ(service.requests(kList).last().queryValue("status"), QString("open"));
}

TEST_F(TicketsScreenTest, AnAnswerToAQueryNoLongerShownIsDropped)
{
    support.add("Caja sin red");
    show();
    ASSERT_TRUE(settled());
    // The list's answer is held, and the overview asked meanwhile.
    service.on("GET", kList, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    click("zelto-support-tickets-tab-list");
    // The request has to be at the service before the tab changes; otherwise there would be no
    // late answer to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 20000));
    click("zelto-support-tickets-tab-overview");
    ASSERT_TRUE(settled());
    service.answerHeld(0, FakeService::Reply::json(200, parseJson(R"({"tickets":[]})")));
    // Nothing on screen marks a dropped answer, so the test gives it a fixed 50 ms to arrive and
    // then checks that nothing changed.
    QTest::qWait(50);
    EXPECT_TRUE(showing("zelto-support-tickets-recent"));
    EXPECT_FALSE(showing("zelto-support-tickets-list"));
    EXPECT_FALSE(showing("zelto-support-tickets-loading"));
}

TEST_F(TicketsScreenTest, ACreationIsLockedUntilASearchSettlesItAndNeverMadeTwice)
{
    struct Case {
        const char* name;
        int status;
        bool locked;
    };
    // Both replies are failures, but a 422 says the ticket was refused, while a 503 leaves open
    // whether it was made, so that draft is locked until a search settles it.
    const Case cases[] = {{"a 422 leaves it editable", 422, false}, {"a 503 locks it", 503, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 1 at the end is for one case, so the tickets of the case before are
        // cleared.
        support.tickets().clear();
        show();
        ASSERT_TRUE(settled());
        click("zelto-support-tickets-create");
        ASSERT_TRUE(showing("zelto-support-ticket-editor"));
        EXPECT_TRUE(LayoutCheck::faults(*find("zelto-support-ticket-editor")).isEmpty())
            << LayoutCheck::faults(*find("zelto-support-ticket-editor")).join("\n").toStdString();
        QTest::keyClicks(find("zelto-support-ticket-title"), "Caja sin red");
        QTest::keyClicks(find("zelto-support-ticket-description"), "No imprime");
        // The refusal is for one creation: the second submit below goes through.
        support.refuseNext("create", FakeService::Reply::empty(c.status));
        click("zelto-support-ticket-submit");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->creation().state().busy; }, 20000));
        EXPECT_EQ(find<QWidget>("zelto-support-ticket-title")->isEnabled(), !c.locked);
        EXPECT_EQ(showing("zelto-support-ticket-recover"), c.locked);
        EXPECT_EQ(showing("zelto-support-ticket-editor-note"), c.locked);
        EXPECT_EQ(find<QLabel>("zelto-support-ticket-editor-failure")->text(), "Quembino no pudo completar la consulta.");
        // Closed and opened again: the same draft, locked as it was.
        click("zelto-support-ticket-editor-close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("zelto-support-ticket-editor") == nullptr; }, 5000));
        EXPECT_EQ(find<QPushButton>("zelto-support-tickets-create")->text(),
                  c.locked ? "Revisar ticket pendiente" : "Nuevo ticket");
        click("zelto-support-tickets-create");
        EXPECT_EQ(find<QLineEdit>("zelto-support-ticket-title")->text(), "Caja sin red");
        EXPECT_EQ(showing("zelto-support-ticket-recover"), c.locked);
        // A locked draft must first be searched for. The service has no such ticket, so the screen
        // offers to continue, and submitting works again. After the 422 a plain second submit is
        // enough.
        if (c.locked) {
            click("zelto-support-ticket-recover");
            ASSERT_TRUE(QTest::qWaitFor([&] { return showing("zelto-support-ticket-continue"); }, 20000));
            click("zelto-support-ticket-continue");
        }
        click("zelto-support-ticket-submit");
        // Once the sheet has gone, the new ticket's conversation opens.
        ASSERT_TRUE(QTest::qWaitFor([&] { return showing("zelto-support-conversation"); }, 20000));
        EXPECT_EQ(support.tickets().size(), 1u);
        EXPECT_EQ(support.doubleTickets(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("zelto-support-conversation-close")->isEnabled(); }, 20000));
        click("zelto-support-conversation-close");
        EXPECT_TRUE(QTest::qWaitFor([&] { return find("zelto-support-conversation") == nullptr; }, 5000));
        // The old screen goes before the next case clears the service; show() alone would
        // construct the new view while the old one still lives.
        view.reset();
    }
}

TEST_F(TicketsScreenTest, AnUnconfirmedReplyIsLockedAndGivenBackWhenTheTicketOpensAgain)
{
    const QString id = support.add("Caja sin red").id;
    QListView* rows = openFirstTicket();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(LayoutCheck::faults(*find("zelto-support-conversation")).isEmpty())
        << LayoutCheck::faults(*find("zelto-support-conversation")).join("\n").toStdString();
    QTest::keyClicks(find("zelto-support-conversation-reply"), "Sigue sin imprimir");
    // The answer to this reply is lost, so the screen cannot tell whether the service kept it.
    support.failNext("reply", FakeServiceWriteFault::dropAfter);
    click("zelto-support-conversation-send");
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing("zelto-support-conversation-note"); }, 20000));
    EXPECT_FALSE(find("zelto-support-conversation-reply")->isEnabled());
    EXPECT_EQ(find<QPushButton>("zelto-support-conversation-send")->text(), "Reintentar la misma respuesta");
    click("zelto-support-conversation-close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("zelto-support-conversation") == nullptr; }, 5000));
    // rows was found before the conversation opened and is used again, so the list must not be
    // rebuilt meanwhile.
    Q_EMIT rows->clicked(rows->model()->index(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing("zelto-support-conversation-send"); }, 20000));
    EXPECT_EQ(find<QPlainTextEdit>("zelto-support-conversation-reply")->toPlainText(), "Sigue sin imprimir");
    EXPECT_EQ(find<QPushButton>("zelto-support-conversation-send")->text(), "Reintentar la misma respuesta");
    click("zelto-support-conversation-send");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !showing("zelto-support-conversation-note"); }, 20000));
    // Two sends, one message: retrying the same reply must not add a second.
    EXPECT_EQ(support.find(id)->messages.size(), 1u);
    EXPECT_EQ(find<QPlainTextEdit>("zelto-support-conversation-reply")->toPlainText(), "");
    // Index 0 is the reply: the description shown above it is not among the ticket's messages.
    EXPECT_EQ(find<QLabel>("zelto-support-message-body-0")->text(), "Sigue sin imprimir");
}

TEST_F(TicketsScreenTest, TheDescriptionStaysTheFirstMessageAndEveryDateIsTheBranchsTime)
{
    // Tokyo is 9 hours ahead of UTC and Tijuana 7 or 8 behind, so the two zones give different
    // times at any instant: 10:00 UTC in December is 19:00 in one and 02:00 in the other.
    const ScopedTimeZone computer("Asia/Tokyo");
    support.add("Caja sin red");
    ASSERT_TRUE(openFirstTicket());
    QTest::keyClicks(find("zelto-support-conversation-reply"), "Sigue sin imprimir");
    click("zelto-support-conversation-send");
    auto* messages = find<QScrollArea>("zelto-support-conversation-messages");
    // The boxes of the conversation, top to bottom, each with its texts.
    const auto boxes = [&] {
        std::vector<QStringList> shown;
        QLayout* list = messages->widget()->layout();
        for (int i = 0; i < list->count(); ++i) {
            // Layout items that hold no widget, such as stretches, are not boxes and are skipped.
            if (QWidget* box = list->itemAt(i)->widget()) {
                QStringList texts;
                for (const QLabel* label : box->findChildren<QLabel*>())
                    texts.append(label->text());
                shown.push_back(texts);
            }
        }
        return shown;
    };
    // One box is the description and one the reply, so the wait ends when the reply is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() == 2; }, 20000));

    // After the reply the ticket's description still opens the conversation.
    const std::vector<QStringList> shown = boxes();
    EXPECT_TRUE(shown.front().contains(QStringLiteral("Descripción de Caja sin red")))
        << shown.front().join(" | ").toStdString();
    EXPECT_TRUE(shown.back().contains(QStringLiteral("Sigue sin imprimir"))) << shown.back().join(" | ").toStdString();

    // Its date reads as the rest of the program's, in the branch's zone,
    // not this computer's.
    const auto* conversation = find<ZeltoSupportTicketConversation>("zelto-support-conversation");
    ASSERT_TRUE(conversation && conversation->ticket().messages && !conversation->ticket().messages->empty());
    const QDateTime sent = QDateTime::fromString(conversation->ticket().messages->back().createdAt, Qt::ISODateWithMs);
    ASSERT_TRUE(sent.isValid());
    const QString branch = ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(sent), branchZone);
    EXPECT_TRUE(shown.back().contains(branch)) << branch.toStdString() << " in " << shown.back().join(" | ").toStdString();
    EXPECT_FALSE(shown.back().contains(
        ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(sent), QTimeZone::systemTimeZone())));
    // A text such as 15 dic 2026, 2:00 matches. The pattern is anchored at the start alone, so
    // whatever follows the minutes is allowed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2} [a-z]{3} \\d{4}, \\d{1,2}:\\d{2}")).match(branch).hasMatch())
        << branch.toStdString();
    EXPECT_TRUE(LayoutCheck::faults(*find("zelto-support-conversation")).isEmpty())
        << LayoutCheck::faults(*find("zelto-support-conversation")).join("\n").toStdString();
}

TEST_F(TicketsScreenTest, TwelveFilesAtMostAndARemovalTheServiceNoLongerKnowsDropsTheRow)
{
    const QString path = folder.path() + "/nota.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hola");
    file.close();
    // The screen's file chooser is the fixture's closure that returns this field, so no dialog
    // opens, and all twelve adds get the same file: repeats are not merged.
    chosenFile = path;
    show();
    ASSERT_TRUE(settled());
    click("zelto-support-tickets-create");
    for (int i = 0; i < 12; ++i) {
        click("zelto-support-attachments-add");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->creation().state().attachments.size() == size_t(i + 1); }, 20000));
        // The new row can be in the state while the work is still busy, and the next round needs
        // the screen free again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->creation().state().busy; }, 5000));
    }
    // Read with find(), because click() would wait for the disabled button and then fail.
    EXPECT_FALSE(find("zelto-support-attachments-add")->isEnabled());
    EXPECT_EQ(support.uploads().size(), 12u);
    // Gone from the service already: a 404 counts as removed.
    support.refuseNext("remove", FakeService::Reply::empty(404));
    click("zelto-support-attachment-remove-0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->creation().state().attachments.size() == 11; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->creation().state().busy; }, 5000));
    EXPECT_FALSE(view->creation().state().failure.has_value());
    EXPECT_TRUE(find("zelto-support-attachments-add")->isEnabled());
}
