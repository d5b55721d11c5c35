#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/orders/followup/ZeltoConnectedOrderModel.h"
#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "support/FakeClock.h"
#include "support/FakeServiceSales.h"

// The account's transport with a hook run just before a payment or a
// cancellation is handed to it: where a fault of the connection starts, so
// that the reads before the write still go through.
class HookedOrderTransport final : public ZeltoConnectedOrderTransport {
public:
    explicit HookedOrderTransport(ZeltoConnectedAccountTransport& real) : m_real(real) {}

    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const override
    {
        return m_real.cashOperator(scope);
    }
    QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) override
    {
        return m_real.saleOrder(std::move(documentID), std::move(owner));
    }
    QCoro::Task<QByteArray> terminalReceipts(QString orderID, ZeltoConnectedOwner owner) override
    {
        return m_real.terminalReceipts(std::move(orderID), std::move(owner));
    }
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel = {}) override
    {
        return m_real.cashRead(std::move(read), std::move(owner), std::move(cancel));
    }
    QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(QString documentID, QByteArray body,
                                                           ZeltoConnectedOwner owner) override
    {
        hook();
        return m_real.orderSubmitPayment(std::move(documentID), std::move(body), std::move(owner));
    }
    QCoro::Task<ZeltoConnectedResponse> orderCancel(QString documentID, ZeltoConnectedOwner owner) override
    {
        hook();
        return m_real.orderCancel(std::move(documentID), std::move(owner));
    }
    QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment attachment,
                                              ZeltoConnectedOwner owner) override
    {
        return m_real.saleUploadAttachment(std::move(attachment), std::move(owner));
    }

    // One-shot.
    std::function<void()> beforeWrite;

private:
    void hook()
    {
        if (beforeWrite)
            std::exchange(beforeWrite, nullptr)();
    }
    ZeltoConnectedAccountTransport& m_real;
};

// The follow-up of order ord-1 (F-1, a pending order of $1,000.00 with
// nothing paid) on register reg-1, with the real account, its journal in a
// folder of the test's own, against the loopback service over TLS; shift
// "shift-1" is open on the register.
class OrderModelTest : public GatewayTest {
public:
    using Model = ZeltoConnectedOrderModel;
    using Journal = ZeltoConnectedOrderJournal;
    using Method = ZeltoConnectedOrderPaymentMethod;
    using Reply = FakeService::Reply;

    void SetUp() override
    {
        GatewayTest::SetUp();
        signIn();
        real.emplace(*account);
        transport.emplace(*real);
        sales.emplace(operations);
        sales->clock = &clock;
        order = sales->makeOpenOrder(100000);
        operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                          [this](const FakeService::Request&) { return Reply::text(200, shift); });
    }

    static ZeltoConnectedOwner registerOwner() { return owner(); }

    // The operator of the register; the owner's role unless a suite says otherwise.
    virtual void signIn() { open(); }

    static QByteArray openShift(const char* id = "shift-1")
    {
        return QByteArray(R"({"data":{"documentId":")") + id
            + R"(","session_status":"open","branch":{"documentId":"branch-1"},)"
              R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})";
    }

    Journal journal() const { return Journal(folder.filePath("pedidos/operaciones-pedido.sqlite3")); }
    std::optional<Journal::Entry> row() const { return journal().pending(order.documentID, owner()); }
    ZeltoConnectedSaleJournal saleJournal() const
    {
        QDir().mkpath(folder.filePath("ventas"));
        return ZeltoConnectedSaleJournal(folder.filePath("ventas/ventas.sqlite3"), &clock);
    }

    // The register's card sale of the order, `cents` sent to the Clip
    // terminal "Caja 1" and confirmed neither way, the order then left
    // owing it, as the sale journal keeps it: the provider named the
    // charge and never answered, or (`named` false) never named it.
    void leaveChargeUnconfirmed(int64_t cents, bool named = true)
    {
        const ZeltoConnectedSaleJournal sales = saleJournal();
        ZeltoConnectedSaleJournal::Preparation sale{QUuid::createUuid(), owner(), "shift-1", cents, 0, "{\"quote\":1}",
                                                   std::nullopt, false, std::nullopt, nullptr, QString("Ana")};
        sale.paymentPlan = ZeltoConnectedSaleJournal::PaymentPlan{
            "card", 0, 0, ZeltoConnectedSaleJournal::Terminal{"clip", "clip:T-1", "Caja 1", cents, {}, false, {}, false, false}};
        sale.makeBody = [cents](const QString& key) {
            ZeltoConnectedSaleCreateRequest request;
            request.lines = {{7, "CAF", "Café", cents, 1, "standard", {}, {}}};
            request.expectedTotalCents = cents;
            request.expectedQuoteHash = QString(64, 'c');
            request.idempotencyKey = key;
            return ZeltoConnectedSaleWire::encode(request);
        };
        auto claim = sales.claim(sales.prepare(sale), false);
        sales.link(claim, order.documentID);
        sales.claimTerminalSend(claim, order.folio);
        if (named)
            sales.identifyTerminalSend(claim, "pinpad-00000001");
        ZeltoConnectedSaleJournal::Abandonment left{"user-1", QString("Ana"), 1.8e9, "La terminal no respondió",
                                                    std::nullopt, false};
        left.chargeInDoubt = named;
        sales.leaveUnpaid(claim, left);
    }

    std::unique_ptr<Model> makeModel(bool readOnly = false)
    {
        return std::make_unique<Model>(order.documentID, scope(), *transport, journal(), readOnly, false, nullptr, &clock,
                                       saleJournal());
    }
    // A model that has loaded the order.
    std::unique_ptr<Model> loaded(bool readOnly = false)
    {
        auto model = makeModel(readOnly);
        ConnectedTest::await(model->refresh());
        return model;
    }

    // What a payment ended with; "" when it was confirmed.
    QString pay(Model& model, int64_t amount, Method method = Method::cash, std::optional<int64_t> received = std::nullopt,
                QString reference = {}, std::optional<int64_t> attachment = std::nullopt, bool confirmed = true)
    {
        return describe([&] { answered(model.pay(amount, method, received, std::move(reference), attachment, confirmed)); });
    }
    QString retry(Model& model)
    {
        return describe([&] { answered(model.retryPayment()); });
    }
    QString cancel(Model& model)
    {
        return describe([&] { answered(model.cancel()); });
    }

    // The payment requests that reached the service.
    QList<FakeService::Request> paymentRequests() const
    {
        QList<FakeService::Request> posted;
        for (const auto& request :
             service.requests(QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID)))
            if (request.method == "POST")
                posted << request;
        return posted;
    }
    int appliedPayments() const { return int(sales->paymentsOnAccount().size()); }

    static QString message(ZeltoConnectedOrderError::Case kind) { return ZeltoConnectedOrderError(kind).description(); }

    QByteArray shift = openShift();
    FakeClock clock;
    std::optional<ZeltoConnectedAccountTransport> real;
    std::optional<HookedOrderTransport> transport;
    std::optional<FakeServiceSales> sales;
    FakeServiceSales::Order order;
};
