#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUuid>

#include "connected/gateway/ReceiptOrderFixture.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "connected/sale/checkout/ZeltoConnectedCheckoutReceipt.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "support/PdfTools.h"
#include "support/WaitFor.h"

namespace {

using Panel = ZeltoConnectedCheckoutReceipt;
using Actions = ZeltoConnectedReceiptActions;

// The receipt panel of a sale just made, against the fake service, with a
// network printer on loopback that prints every sale by itself.
class CheckoutReceiptTest : public ReceiptOrderTest {
protected:
    static constexpr const char* kCustomer = R"({"customer":{"firstName":"Ana","email":"ana@tienda.mx"}})";

    void SetUp() override
    {
        ReceiptOrderTest::SetUp();
        answerOrder(kCustomer);
    }
    void TearDown() override
    {
        panels.clear();
        ReceiptOrderTest::TearDown();
    }

    // A new panel for the sale, shown; waits for its first job.
    Panel& show(bool uiTesting = false, std::shared_ptr<ZeltoConnectedDocumentCheck> documents = nullptr)
    {
        auto made = std::make_unique<Panel>(sale(), orderID, actions(std::move(documents)), &thermal, uiTesting);
        made->show();
        Panel& panel = *made;
        panels.push_back(std::move(made));
        settle(panel);
        return panel;
    }
    static void settle(Panel& panel)
    {
        EXPECT_TRUE(waitFor([&] { return panel.job() == Panel::Job::idle && !panel.working(); }));
    }
    static QString status(const Panel& panel)
    {
        auto* line = panel.findChild<QLabel*>("zelto-connected-sale-receipt-delivery-status");
        return line->isVisible() ? line->text() : QString();
    }
    std::vector<std::unique_ptr<Panel>> panels;
};

}  // namespace

TEST_F(CheckoutReceiptTest, AnAutomaticPrintComesOutOnceAndACopyIsAskedFor)
{
    Panel& first = show();
    ASSERT_TRUE(first.outcome());
    EXPECT_TRUE(first.outcome()->accepted);
    EXPECT_EQ(status(first), first.outcome()->message);
    ASSERT_TRUE(network.waitForFinishedConnections(1));
    EXPECT_EQ(requests("/remission"), 0);

    // The same sale shown again prints nothing.
    Panel& again = show();
    EXPECT_EQ(status(again), Actions::kAlreadySent);
    EXPECT_EQ(network.connections(), 1);

    // A copy after a possible print is asked about first.
    again.findChild<QPushButton*>("zelto-connected-sale-ticket-print")->click();
    auto* question = again.findChild<QMessageBox*>("zelto-connected-sale-reprint-confirmation");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(again.job(), Panel::Job::idle);
    for (auto* button : question->buttons())
        if (button->text() == "Imprimir otra copia")
            button->click();
    settle(again);
    ASSERT_TRUE(network.waitForFinishedConnections(2));
    EXPECT_EQ(network.connections(), 2);
}

TEST_F(CheckoutReceiptTest, UnderUITestingThePDFIsPreparedInsteadOfPrinting)
{
    Panel& panel = show(true);
    EXPECT_FALSE(panel.outcome());
    EXPECT_TRUE(panel.preparedPDF());
    EXPECT_EQ(requests("/remission"), 1);
    EXPECT_EQ(network.connections(), 0);
    EXPECT_FALSE(marked());

    // The first opening shows what was prepared, without asking again.
    panel.findChild<QPushButton*>("zelto-connected-sale-receipt-pdf")->click();
    settle(panel);
    EXPECT_NE(panel.findChild<ZeltoConnectedPDFSheet*>(), nullptr);
    EXPECT_EQ(requests("/remission"), 1);
}

// A remission that would keep Qt's PDF reader busy for ever is tried by the
// helper program and refused on screen; the panel settles, so the window's
// event loop ran all along.
TEST_F(CheckoutReceiptTest, ARemissionThatHangsTheReaderIsRefused)
{
    JsonValue remission = FakeServiceOperations::documentReply();
    remission.set("base64", QString::fromLatin1(selfListingPDF().toBase64()));
    operations.answer("GET", "/api/mobile/pos/orders/" + orderID + "/remission",
                      FakeService::Reply::json(200, remission));
    Panel& panel = show(true, std::make_shared<ZeltoConnectedDocumentCheckProcess>(builtDocumentCheckProgram()));
    EXPECT_EQ(requests("/remission"), 1);
    EXPECT_FALSE(panel.preparedPDF());
    EXPECT_EQ(status(panel), "Quembino no devolvió un PDF que Zelto pueda abrir.");
    EXPECT_EQ(panel.findChild<ZeltoConnectedPDFSheet*>(), nullptr);
}

TEST_F(CheckoutReceiptTest, AnOrderChangedAtTheServiceIsNotPrinted)
{
    answerOrder(R"({"order_number":"F-000124","customer":{"firstName":"Ana","email":"ana@tienda.mx"}})");
    Panel& panel = show();
    EXPECT_EQ(status(panel), Actions::kOrderChanged);
    EXPECT_FALSE(panel.outcome());
    EXPECT_FALSE(marked());
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(CheckoutReceiptTest, SendingReadsTheOrderAndOpensTheSheetWithItsContact)
{
    ZeltoPrinterConfiguration system = thermal.configuration();
    system.route = ZeltoPrinterConfiguration::Route::system;
    thermal.save(system);
    Panel& panel = show();
    // No printer to print on: the PDF is prepared instead.
    EXPECT_FALSE(panel.findChild<QPushButton*>("zelto-connected-sale-ticket-print")->isVisible());
    EXPECT_TRUE(panel.preparedPDF());
    const int reads = requests("");
    panel.findChild<QPushButton*>("zelto-connected-sale-receipt-send")->click();
    settle(panel);
    EXPECT_EQ(requests(""), reads + 1);
    auto* sheet = panel.findChild<ZeltoConnectedDeliverySheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->requests().size(), 1U);
    EXPECT_EQ(sheet->requests()[0].toEmail, "ana@tienda.mx");
}
