#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "support/FakeServiceDelivery.h"

// The delivery orders of register reg-1, read and answered through the
// real account against the loopback service's stateful delivery orders.
class DeliveryTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        delivery = std::make_unique<FakeServiceDelivery>(operations);
        const ZeltoConnectedScope where = scope();
        model = std::make_unique<ZeltoConnectedDeliveryModel>(
            [this, where] { return ZeltoConnectedDeliveryRequests::deliveryOrders(*account, where); },
            [this, where](QString id, ZeltoConnectedDeliveryAction action) {
                if (const auto prepare = std::exchange(beforeAction, {}))
                    prepare();
                return ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(*account, id, action, where);
            });
    }

    std::unique_ptr<FakeServiceDelivery> delivery;
    std::unique_ptr<ZeltoConnectedDeliveryModel> model;
    // Runs once, just before the next action is handed to the account.
    std::function<void()> beforeAction;
};
