#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/quotes/ZeltoConnectedQuotesModel.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "support/FakeClock.h"
#include "support/FakeServiceQuotes.h"

// The account as the quotes' transport, with hooks around a write: where a
// test changes the operator while a request is out.
class HookedQuotesTransport final : public ZeltoConnectedQuotesTransport {
public:
    explicit HookedQuotesTransport(ZeltoConnectedAccountTransport& real) : m_real(real) {}

    ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const override
    {
        ZeltoConnectedOwner owner = m_real.saleOwner(scope);
        if (otherOperator)
            owner.destination.userId = QStringLiteral("user-2");
        return owner;
    }
    QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray body, ZeltoConnectedOwner owner) override
    {
        return m_real.saleQuote(std::move(body), std::move(owner));
    }
    QCoro::Task<QByteArray> quoteRead(ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner) override
    {
        return m_real.quoteRead(std::move(read), real(std::move(owner)));
    }
    QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedQuoteWrite write, std::optional<QByteArray> body,
                                                   ZeltoConnectedOwner owner) override
    {
        ++writes;
        auto sending = m_real.quoteWrite(std::move(write), std::move(body), real(std::move(owner)));
        if (afterWrite)
            std::exchange(afterWrite, nullptr)();
        return sending;
    }

    // The operator resolved from now on is another user.
    bool otherOperator = false;
    // Run once, right after the next write was handed to the account.
    std::function<void()> afterWrite;
    int writes = 0;

private:
    // The account sends for the signed-in operator whatever the test says.
    ZeltoConnectedOwner real(ZeltoConnectedOwner owner) const
    {
        owner.destination.userId = m_real.saleOwner(owner.scope()).destination.userId;
        return owner;
    }
    ZeltoConnectedAccountTransport& m_real;
};

// The quotes of branch-1 on register reg-1 with the real account against
// the loopback service over TLS, the quote journal in a folder of the
// test's own, and an order of two articles on the counter.
class QuotesModelTest : public GatewayTest {
public:
    using Model = ZeltoConnectedQuotesModel;
    using Journal = ZeltoConnectedQuoteJournal;
    using Fault = FakeServiceWriteFault;
    using Reply = FakeService::Reply;

    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        real.emplace(*account);
        transport.emplace(*real);
        quotes.emplace(operations);
        quotes->clock = &clock;
        model = makeModel();
    }

    Journal journal() const { return Journal(folder.filePath("ConnectedQuotes"), clock); }
    std::unique_ptr<Model> makeModel()
    {
        return std::make_unique<Model>(scope(), *transport, [this] { return journal(); }, clock);
    }

    static std::vector<ZeltoConnectedQuoteItem> cart()
    {
        return {{1, "prod-1", "Café", "SKU-1", 2, 4500, "IVA16", 0}, {2, "prod-2", "Pan", "SKU-2", 1, 1000, "iva16", 100}};
    }
    // 2 × 45.00 + 10.00 − 1.00, 16 % of tax.
    static constexpr int64_t kTotal = 11484;

    // What prepare ended with ("" when it returned a creation, kept in `prepared`).
    QString prepare(const QString& title = QStringLiteral("Cotización"), std::optional<QString> validity = std::nullopt,
                    const QString& notes = QStringLiteral("Entrega en sucursal"), std::vector<ZeltoConnectedQuoteItem> items = cart())
    {
        return describe([&] {
            prepared = answered(model->prepare(std::move(items), cartID, title, "MXN", std::nullopt, validity, notes));
        });
    }
    QString create()
    {
        return describe([&] { answered(model->create(*prepared, cart(), cartID)); });
    }
    QString recover(std::optional<ZeltoConnectedQuoteRecord> record = std::nullopt)
    {
        return describe([&] { answered(model->recover(std::move(record))); });
    }
    QString discard()
    {
        return describe([&] { answered(model->discard(QStringLiteral("America/Mexico_City"))); });
    }
    void refuseConnections() { service.setConnectionFault(FakeService::ConnectionFault::refused); }
    void acceptConnections() { service.setConnectionFault(FakeService::ConnectionFault::none); }
    std::optional<ZeltoConnectedQuoteCreation> pendingEntry() const { return ConnectedTest::await(journal().pending(owner())); }

    std::optional<ZeltoConnectedAccountTransport> real;
    std::optional<HookedQuotesTransport> transport;
    std::optional<FakeServiceQuotes> quotes;
    mutable FakeClock clock;
    std::unique_ptr<Model> model;
    QUuid cartID = QUuid::createUuid();
    std::optional<ZeltoConnectedQuoteCreation> prepared;
};

inline const QString kSaved = QStringLiteral("Cotización guardada en Quembino.");
inline const QString kUncertain =
    QStringLiteral("Quembino no confirmó la creación. Busca y vincula la cotización antes de volver a crear.");
inline const QString kNotKept = QStringLiteral("Quembino no guardó esa cotización; puedes crearla de nuevo.");
