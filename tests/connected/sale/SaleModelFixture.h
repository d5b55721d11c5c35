#pragma once

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/sale/ZeltoConnectedSaleCashCheck.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "support/FakeClock.h"
#include "support/FakeServiceSales.h"

// The branch's Clip terminal "T-1" as the service lists it.
inline const ZeltoConnectedTerminal kClip{"clip:T-1", ZeltoConnectedTerminalProvider::clip, "T-1", "Caja 1", true, true,
                                          ZeltoConnectedTerminal::Assignment::branch};

// The service's refusal with its code.
inline FakeService::Reply conflict(const char* code)
{
    return FakeService::Reply::json(409, parseJson(QByteArray(R"({"error":{"code":")") + code + R"("}})"));
}

// The create's answer naming order `id`, folio `folio`.
inline FakeService::Reply created(const QString& id, const QString& folio)
{
    return FakeService::Reply::json(
        201, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Object{{"documentId", id}, {"order_number", folio}})}}));
}

// A sale model of register reg-1 on the real account, its sale journal,
// cash journal and working-order file in a folder of the test's own,
// against the loopback service over TLS. The service prices every line at
// its discounted base plus 16 % and keeps shift "shift-1" open.
class SaleModelTest : public GatewayTest {
public:
    using Journal = ZeltoConnectedSaleJournal;
    using Model = ZeltoConnectedSaleModel;
    using State = ZeltoConnectedSaleState;

    static constexpr const char* kHash = FakeServiceSales::kQuoteHash;

    void SetUp() override
    {
        GatewayTest::SetUp();
        signIn();
        transport.emplace(*account);
        sales.emplace(operations);
        sales->clock = &clock;
        // Orders are taxed as their lines were quoted.
        sales->taxOf = [this](const JsonValue& body) {
            const JsonValue request(JsonValue::Object{{"lines", *body.find("lines")}});
            return quoteReply(request, quoteTaxPercent(quoteReads)).find("taxTotal")->exactInteger().value_or(0);
        };
        clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
        operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const FakeService::Request&) {
            ++shiftReads;
            return FakeService::Reply::text(200, shiftOpen(shiftReads) ? openShift() : QByteArray(R"({"data":null})"));
        });
        operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [this](const FakeService::Request& request) {
            ++quoteReads;
            return FakeService::Reply::json(200, quoteReply(request.json(), quoteTaxPercent(quoteReads)));
        });
    }

    // Table rows change the service's answers.
    using GatewayTest::operations;

    // The operator of the register; user-1 unless a suite says otherwise.
    virtual void signIn() { open(); }

    static QByteArray openShift()
    {
        return R"({"data":{"documentId":"shift-1","session_status":"open","branch":{"documentId":"branch-1"},)"
               R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})";
    }

    static JsonValue quoteReply(const JsonValue& request, int64_t percent)
    {
        return FakeServiceSales::quoteReply(request, percent);
    }

    static ZeltoConnectedProduct product(const QString& documentID, int64_t numericID, int64_t priceCents,
                                         int64_t stock = 50, bool tracked = true)
    {
        ZeltoConnectedProduct made;
        made.documentID = documentID;
        made.numericID = numericID;
        made.name = documentID;
        made.sku = documentID.toUpper();
        made.priceCents = priceCents;
        made.stock = stock;
        made.trackStock = tracked;
        made.branchID = QStringLiteral("branch-1");
        made.taxCategoryCode = QStringLiteral("standard");
        return made;
    }
    static ZeltoConnectedProduct serviceProduct(const QString& documentID, int64_t numericID, int64_t priceCents)
    {
        ZeltoConnectedProduct made = product(documentID, numericID, priceCents, 0, false);
        made.kind = ZeltoConnectedProduct::Kind::service;
        return made;
    }

    // Each row of a table keeps its files apart under its own name.
    QString path(const QString& name) const { return folder.filePath(row.isEmpty() ? name : row + "/" + name); }
    Journal journal() const
    {
        QDir().mkpath(QFileInfo(path("ventas.sqlite3")).path());
        return Journal(path("ventas.sqlite3"), &clock);
    }
    ZeltoConnectedCashJournal cashJournal() const
    {
        return ZeltoConnectedCashJournal(path("turnos.sqlite3"), clock);
    }
    ZeltoConnectedOrderDraftStore store() const
    {
        return ZeltoConnectedOrderDraftStore(path("Ordenes"), owner(), clock);
    }

    // `adjust` changes what the register workspace would give.
    std::unique_ptr<Model> makeModel(bool withStore = true,
                                     const std::function<void(Model::Dependencies&)>& adjust = {})
    {
        auto model = openModel(withStore, adjust);
        restore(*model);
        return model;
    }

    // The model as the register workspace makes it, not yet restored.
    std::unique_ptr<Model> openModel(bool withStore = true,
                                     const std::function<void(Model::Dependencies&)>& adjust = {})
    {
        Model::Dependencies dependencies;
        dependencies.transport = &*transport;
        dependencies.journal = [this] { return journal(); };
        dependencies.authorizeCash = [this](const ZeltoConnectedOwner& who) {
            ZeltoConnectedSaleCashCheck::authorize(who, cashJournal());
        };
        dependencies.scope = scope();
        dependencies.locale = QStringLiteral("es_MX");
        dependencies.timeZone = QStringLiteral("America/Mexico_City");
        if (withStore)
            dependencies.draftStore = [this](const ZeltoConnectedOwner& who) {
                return ZeltoConnectedOrderDraftStore(path("Ordenes"), who, clock);
            };
        dependencies.clock = &clock;
        if (adjust)
            adjust(dependencies);
        return std::make_unique<Model>(std::move(dependencies));
    }

    // The register opened again, as a person waits out its first read of a
    // charge that had left ("Consultando el cobro…").
    static void restore(Model& model)
    {
        model.restore();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 60000)) << "the restored charge was never asked about";
    }

    // Edits that fail report their message; "" when the edit was taken.
    static QString attempt(const std::function<void()>& edit) { return describe(edit); }

    // The model holds a quote of its order.
    void quoted(Model& model)
    {
        ASSERT_EQ(outcome(model.quote()), "");
        ASSERT_EQ(model.state().kind(), State::Case::quoted);
    }

    int orderRequests() const
    {
        int count = 0;
        for (const auto& request : service.requests())
            if (request.method == "POST" && request.path == QLatin1String("/api/mobile/pos/orders"))
                ++count;
        return count;
    }

    std::function<bool(int)> shiftOpen = [](int) { return true; };
    std::function<int64_t(int)> quoteTaxPercent = [](int) { return int64_t(16); };
    QString row;
    int shiftReads = 0;
    int quoteReads = 0;
    FakeClock clock;
    std::optional<ZeltoConnectedAccountTransport> transport;
    std::optional<FakeServiceSales> sales;
};
