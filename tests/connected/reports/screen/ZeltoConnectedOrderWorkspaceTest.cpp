/*
 * Drives the order pane with real clicks and watches what it opens and prints. The inherited
 * fixture supplies the order, the account and the service answers; makePane() puts a pane on top
 * of them and returns once the order has loaded. The sheet tests follow the delivery and remission
 * documents as they open, fail or arrive after the pane is gone. The ticket tests send to a
 * loopback printer and count the order's folio in the bytes received, while a timer answers the
 * confirmation box. Answers and the printer have to be set before makePane().
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/DocumentChecks.h"
#include "support/LoopbackPrinter.h"

namespace {

class OrderWorkspaceTest : public OrderModelTest {
public:
    // Reads the fixture's fields at the moment of the call, so a printer assigned later does not
    // reach the pane.
    std::unique_ptr<ZeltoConnectedOrderWorkspace> makePane()
    {
        ZeltoConnectedOrderWorkspace::Inputs inputs;
        inputs.documentID = order.documentID;
        inputs.scope = scope();
        inputs.account = account.get();
        inputs.transport = &*transport;
        inputs.documents = documents;
        // Given in lower case with spaces around it on purpose: the first test expects the pane to
        // hold "MXN".
        inputs.currency = QString(" mxn ");
        inputs.journal = journal();
        inputs.printer = printer;
        auto pane = std::make_unique<ZeltoConnectedOrderWorkspace>(std::move(inputs));
        pane->resize(1024, 700);
        pane->show();
        // Waits until the order is loaded and the pane is idle, so that a click afterwards finds
        // it ready. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose() && pane->detail().model().state().detail; },
                                    20000));
        return pane;
    }
    // Not owned. The ticket tests point it at a local declared before the pane, which is therefore
    // destroyed after it.
    ZeltoThermalPrinter* printer = nullptr;
    // Shared with the pane, so that the count of checked documents can still be read after the
    // pane is destroyed.
    std::shared_ptr<InProcessDocumentCheck> documents = std::make_shared<InProcessDocumentCheck>();

    // The order read with its line, as a ticket needs it.
    void answerTicketOrder()
    {
        // One line of 1 × 100000 makes up the whole total, with nothing paid, so the amounts agree
        // with each other.
        JsonValue read = parseJson(std::string_view(
            R"({"order_status":"pending","total":100000,"paid":0,"remaining":100000,)"
            R"("order_items":[{"product_name":"Café","quantity":1,"unit_price":100000}],"payments":[]})"));
        // The id and the folio come from the fixture's order, so the reply matches the order asked
        // for, and the printed bytes can be searched for that folio.
        read.set("documentId", order.documentID);
        read.set("order_number", order.folio);
        operations.answer("GET", "/api/mobile/pos/orders/" + order.documentID,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", read}})));
    }

    // Looks the button up by object name. Clicking a disabled button does nothing in Qt, so the
    // pane has to be idle first. A missing button fails the test but returns only from this
    // helper.
    static void click(QWidget& pane, const char* name)
    {
        auto* button = pane.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
};

TEST_F(OrderWorkspaceTest, TheDocumentsOpenInSheetsOverThePane)
{
    auto pane = makePane();
    EXPECT_EQ(pane->detail().currency(), "MXN");
    click(*pane, "zelto-connected-order-send");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->document() != nullptr; }, 20000));
    auto* sending = qobject_cast<ZeltoConnectedDeliverySheet*>(pane->document());
    ASSERT_NE(sending, nullptr);
    EXPECT_TRUE(sending->isVisible());
    sending->close();
    // The first sheet must be gone before the next click; otherwise the wait below would be met by
    // the old sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->document() == nullptr; }, 20000));

    click(*pane, "zelto-connected-order-remission");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->document() != nullptr; }, 20000));
    EXPECT_NE(qobject_cast<ZeltoConnectedPDFSheet*>(pane->document()), nullptr);
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/orders/%1/remission").arg(order.documentID)), 1);
}

// The pane closed while its remission is on the way: the document that
// arrives afterwards opens nothing and touches nothing of the pane.
TEST_F(OrderWorkspaceTest, APaneClosedWhileItsRemissionLoadsOpensNothing)
{
    auto pane = makePane();
    click(*pane, "zelto-connected-order-remission");
    // No events are processed between the click and this line, so the pane goes away while its
    // document is still awaited.
    pane.reset();
    // The document arrives and is tried; the wait goes on from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents->checked == 1; }, 20000));
    // The check of the document is not the last step; a few turns of the event loop give whatever
    // follows it the chance to open a sheet.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    // The pane can no longer be asked for its document, so the application's windows are searched
    // instead.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ZeltoConnectedPDFSheet*>(window) && window->isVisible());
}

TEST_F(OrderWorkspaceTest, AFailedRemissionOpensNoSheet)
{
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/remission").arg(order.documentID),
                      FakeService::Reply::json(500, JsonValue::emptyObject()));
    auto pane = makePane();
    click(*pane, "zelto-connected-order-remission");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose(); }, 20000));
    // Runs the events still pending, so that a sheet opened late would be seen by the next check.
    QTest::qWait(0);
    EXPECT_EQ(pane->document(), nullptr);
    auto* failure = pane->findChild<QWidget*>(QStringLiteral("zelto-connected-order-failure"));
    EXPECT_TRUE(failure->isVisible());
}

TEST_F(OrderWorkspaceTest, TheTicketPrintsOnceOnTheReceiptPrinter)
{
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter thermal{settings};
    LoopbackPrinter network;
    thermal.save(network.route(false));
    // Set before makePane(), which copies the pointer into the pane's inputs.
    printer = &thermal;
    answerTicketOrder();
    auto pane = makePane();
    // The confirmation is answered as a person would, once it shows.
    bool answered = false;
    // Polling from a timer works even if the click does not return until the box is answered,
    // since timers also fire in a nested event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible() || answered)
                continue;
            EXPECT_EQ(box->windowTitle(), "¿Imprimir ticket del pedido?");
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Imprimir ticket") {
                    // Set before the click, because the click may process events and let the timer
                    // fire again.
                    answered = true;
                    button->click();
                }
        }
    });
    answer.start(10);
    click(*pane, "zelto-connected-order-ticket-print");
    auto* outcome = pane->findChild<QLabel*>(QStringLiteral("zelto-connected-order-ticket-outcome"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose() && outcome->isVisible(); }, 30000))
        << pane->findChild<QLabel*>(QStringLiteral("zelto-connected-order-failure"))->text().toStdString();
    // Shows that the ticket went through the confirmation and was not sent without asking.
    EXPECT_TRUE(answered);
    // The outcome may show before the bytes have reached the loopback printer, so they are waited
    // for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().contains(order.folio.toUtf8()); }, 20000));
    // The folio appears once on a ticket, so a count of one means a single ticket was sent.
    EXPECT_EQ(network.received().count(order.folio.toUtf8()), 1);
}

// The first ticket of an order is asked for as a print, not as a copy;
// once one may have come out, the next is asked for as the copy it is.
TEST_F(OrderWorkspaceTest, OnlyATicketAfterOneThatMayHavePrintedIsAskedForAsACopy)
{
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter thermal{settings};
    LoopbackPrinter network;
    thermal.save(network.route(false));
    printer = &thermal;
    answerTicketOrder();
    auto pane = makePane();
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible())
                continue;
            // The text is noted before the box is answered. Each box is recorded as it is found,
            // so the exact list at the end also shows that there was one question per ticket.
            asked << box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Imprimir ticket")
                    button->click();
        }
    });
    answer.start(10);
    auto* outcome = pane->findChild<QLabel*>(QStringLiteral("zelto-connected-order-ticket-outcome"));
    for (int sent = 1; sent <= 2; ++sent) {
        click(*pane, "zelto-connected-order-ticket-print");
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose() && outcome->isVisible(); }, 30000));
        // The received bytes add up over both rounds: one folio after the first ticket, two after
        // the second. Waiting for that count keeps the second click from coming before the first
        // ticket has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().count(order.folio.toUtf8()) == sent; }, 20000));
    }
    EXPECT_EQ(asked, (QStringList{"Verifica que la impresora tenga rollo antes de imprimir.",
                                  "Verifica el rollo y la cola de impresión antes de enviar otra copia."}));
}

}  // namespace
