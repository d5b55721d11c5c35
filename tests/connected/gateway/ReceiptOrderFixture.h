#pragma once

#include <QFile>
#include <QUuid>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountReceipts.h"
#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrintJournal.h"
#include "support/LoopbackPrinter.h"

// One sale's order at the fake service, F-000123 paid in full, and a network
// printer on loopback that prints every sale by itself.
class ReceiptOrderTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        thermal.save(network.route(true));
        // Markers outlive a run: every test sells its own order.
        orderID = "ord-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        answerOrder("{}");
    }
    void TearDown() override
    {
        QFile::remove(ZeltoPrintJournal::ConnectedAttempt(scope(), orderID).marker());
        GatewayTest::TearDown();
    }

    // The service's order, 15000 paid in full, with `fields` set.
    void answerOrder(const char* fields)
    {
        JsonValue order = parseJson(std::string_view(
            R"({"order_number":"F-000123","order_status":"completed","total":15000,"paid":15000,"remaining":0,)"
            R"("order_items":[{"product_name":"Café","quantity":1,"unit_price":15000}],)"
            R"("payments":[{"amount":15000,"payment_method":"cash","payment_status":"paid"}]})"));
        order.set("documentId", orderID);
        const JsonValue changes = parseJson(std::string_view(fields));
        for (const auto& [key, value] : changes.object())
            order.set(key, value);
        operations.answer("GET", "/api/mobile/pos/orders/" + orderID,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", order}})));
    }

    // The sale the cashier was shown.
    ZeltoConnectedSaleReceiptDisplay sale() const
    {
        return {"F-000123", 15000, 20000, 5000, ZeltoConnectedCheckoutMethod::cash, 15000, 0, orderID, {}};
    }
    // The order's PDF tried by `documents`; by default here, as the
    // service's sample needs no helper program.
    ZeltoConnectedReceiptActions actions(std::shared_ptr<ZeltoConnectedDocumentCheck> documents = nullptr)
    {
        if (!documents)
            documents = std::make_shared<InProcessDocumentCheck>();
        return ZeltoConnectedReceiptActions(
            *account, std::make_shared<ZeltoConnectedAccountReceipts>(*account, std::move(documents)), scope());
    }
    bool marked() const { return QFile::exists(ZeltoPrintJournal::ConnectedAttempt(scope(), orderID).marker()); }
    // Requests for the order's path followed by `suffix`.
    int requests(const QString& suffix = QString()) const
    {
        int count = 0;
        for (const auto& request : service.requests())
            count += request.path == "/api/mobile/pos/orders/" + orderID + suffix;
        return count;
    }

    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter thermal{settings};
    LoopbackPrinter network;
    QString orderID;
};
