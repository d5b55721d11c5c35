#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "printing/ZeltoConnectedPDFSheet.h"

namespace {

class OrderWorkspaceTest : public OrderModelTest {
public:
    std::unique_ptr<ZeltoConnectedOrderWorkspace> makePane()
    {
        ZeltoConnectedOrderWorkspace::Inputs inputs;
        inputs.documentID = order.documentID;
        inputs.scope = scope();
        inputs.account = account.get();
        inputs.transport = &*transport;
        inputs.currency = QString(" mxn ");
        inputs.journal = journal();
        auto pane = std::make_unique<ZeltoConnectedOrderWorkspace>(std::move(inputs));
        pane->resize(1024, 700);
        pane->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose() && pane->detail().model().state().detail; },
                                    20000));
        return pane;
    }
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->document() == nullptr; }, 20000));

    click(*pane, "zelto-connected-order-remission");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->document() != nullptr; }, 20000));
    EXPECT_NE(qobject_cast<ZeltoConnectedPDFSheet*>(pane->document()), nullptr);
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/orders/%1/remission").arg(order.documentID)), 1);
}

TEST_F(OrderWorkspaceTest, AFailedRemissionOpensNoSheet)
{
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/remission").arg(order.documentID),
                      FakeService::Reply::json(500, JsonValue::emptyObject()));
    auto pane = makePane();
    click(*pane, "zelto-connected-order-remission");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->detail().mayClose(); }, 20000));
    QTest::qWait(0);
    EXPECT_EQ(pane->document(), nullptr);
    auto* failure = pane->findChild<QWidget*>(QStringLiteral("zelto-connected-order-failure"));
    EXPECT_TRUE(failure->isVisible());
}

}  // namespace
