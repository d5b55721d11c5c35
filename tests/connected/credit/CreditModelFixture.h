/*
 * Builds a customer credit model on the real account transport and a fake service, with helpers
 * that turn the outcome of an action into a string to compare. Calls go from the model through the
 * hooked transport to the account's transport and on to the service, and a test can have a fault
 * begin exactly when a payment is submitted. Payments received by the service and rows in the
 * journal file are read separately from the model, so a test can compare what it reports with what
 * really happened. SetUp must have run before a model is made.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/credit/ZeltoConnectedCustomerCreditModel.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "support/FakeServiceCredit.h"

// The account's transport with a hook run just before a payment is handed
// to it: where a fault of the connection starts, so that the reads before
// the payment still go through.
class HookedCreditTransport final : public ZeltoConnectedCustomerCreditTransport {
public:
    // Keeps only a reference: `real` has to outlive this object.
    explicit HookedCreditTransport(ZeltoConnectedAccountTransport& real) : m_real(real) {}

    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const override
    {
        return m_real.cashOperator(scope);
    }
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel = {}) override
    {
        return m_real.cashRead(std::move(read), std::move(owner), std::move(cancel));
    }
    QCoro::Task<QByteArray> customerCreditStatement(QString documentID, ZeltoConnectedOwner owner) override
    {
        return m_real.customerCreditStatement(std::move(documentID), std::move(owner));
    }
    QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(QString documentID, QByteArray body,
                                                             ZeltoConnectedOwner owner) override
    {
        // This method is no coroutine, so the hook runs during the call itself, before the real
        // transport is asked for its task. The exchange empties `beforeWrite` before the hook is
        // called, so a hook that throws or leads to another submit does not run a second time.
        if (beforeWrite)
            std::exchange(beforeWrite, nullptr)();
        return m_real.customerCreditSubmit(std::move(documentID), std::move(body), std::move(owner));
    }
    QCoro::Task<QByteArray> customerCreditReceipt(QString documentID, QString idempotencyKey,
                                                  ZeltoConnectedOwner owner) override
    {
        return m_real.customerCreditReceipt(std::move(documentID), std::move(idempotencyKey), std::move(owner));
    }

    // One-shot.
    std::function<void()> beforeWrite;

private:
    ZeltoConnectedAccountTransport& m_real;
};

// Customer cust-1 owes 300.00 on F-1, 200.00 on F-2 and 100.00 on the
// account (600.00); the real account on register reg-1 with shift
// "shift-1" open, the journal in a folder of the test's own, against the
// loopback service over TLS.
class CreditModelTest : public GatewayTest {
public:
    using Model = ZeltoConnectedCustomerCreditModel;
    using Journal = ZeltoConnectedCustomerCreditJournal;
    using Method = ZeltoConnectedCustomerCreditMethod;
    using Error = ZeltoConnectedCustomerCreditError;
    using Reply = FakeService::Reply;

    void SetUp() override
    {
        // The order matters: the base and open() provide the account, `real` is built on the
        // account, and `transport` on `real`.
        GatewayTest::SetUp();
        open();
        real.emplace(*account);
        transport.emplace(*real);
        credit.emplace(operations);
        credit->put("cust-1", customer());
        // The answer reads `shift` when a request comes in, so a test that assigns `shift` later
        // changes what the service reports from then on.
        operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                          [this](const FakeService::Request&) { return Reply::text(200, shift); });
    }

    static ZeltoConnectedOwner registerOwner() { return owner(); }

    static FakeServiceCredit::Customer customer()
    {
        // Amounts are in cents: F-1 has 20000 of 50000 paid and owes 30000, F-2 owes its full
        // 20000, and the account adds 10000, which makes 60000.
        return {"Ana", {{"ord-1", "F-1", 50000, 20000}, {"ord-2", "F-2", 20000, 0}}, 10000};
    }

    static QByteArray openShift(const char* id = "shift-1")
    {
        // `id` is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
        return QByteArray(R"({"data":{"documentId":")") + id
            + R"(","session_status":"open","branch":{"documentId":"branch-1"},)"
              R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})";
    }

    // A new journal object on the same file with each call, so tests see what the model has stored
    // there and not what it holds itself.
    Journal journal() const { return Journal(folder.filePath("credito/abonos-cuenta.sqlite3")); }
    Journal::Snapshot rows(const ZeltoConnectedOwner& who = owner()) const { return journal().snapshot("cust-1", who); }

    std::unique_ptr<Model> makeModel(const QString& customerID = "cust-1")
    {
        return std::make_unique<Model>(customerID, scope(), *transport, journal());
    }
    // Returns once the refresh has been answered, so a test starts with a model that has already
    // asked for the statement.
    std::unique_ptr<Model> loaded()
    {
        auto model = makeModel();
        answered(model->refresh());
        return model;
    }

    // "" when `body` succeeded, "not sent" for the gateway's proof that
    // nothing left, else the sentence shown.
    static QString verdict(const std::function<void()>& body)
    {
        // Describing an exception leaves only its text, but isNotSent needs the exception itself.
        // It is therefore set aside here and thrown on for describe() to word. When it proves that
        // nothing was sent, "not sent" takes the place of that wording.
        std::exception_ptr failure;
        const QString described = describe([&] {
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
                throw;
            }
        });
        if (failure && ZeltoConnectedSaleError::isNotSent(failure))
            return QStringLiteral("not sent");
        return described;
    }
    // The defaults, in cents, pay 350.00 in cash out of 400.00 handed over, against a debt of
    // 600.00.
    QString pay(Model& model, int64_t amount = 35000, std::optional<int64_t> received = 40000,
                Method method = Method::cash, QString reference = {}, bool confirmed = true)
    {
        return verdict([&] { answered(model.pay(amount, received, method, std::move(reference), confirmed)); });
    }
    QString recover(Model& model)
    {
        return verdict([&] { answered(model.recover()); });
    }
    QString resend(Model& model)
    {
        return verdict([&] { answered(model.resend()); });
    }

    QList<FakeService::Request> payments() const
    {
        // The service lists requests of any method for this path, so those other than POST are
        // left out. The length of the result tells how often a payment reached the service.
        QList<FakeService::Request> posted;
        for (const auto& request : service.requests(QStringLiteral("/api/crm/customers/cust-1/credit-payments")))
            if (request.method == "POST")
                posted << request;
        return posted;
    }

    static QString message(Error::Case kind) { return Error(kind).description(); }

    QByteArray shift = openShift();
    // Built in SetUp, as the account is not there before it. Members are destroyed in reverse
    // order, so `transport`, which refers to `real`, has to stay declared after it.
    std::optional<ZeltoConnectedAccountTransport> real;
    std::optional<HookedCreditTransport> transport;
    std::optional<FakeServiceCredit> credit;
};
