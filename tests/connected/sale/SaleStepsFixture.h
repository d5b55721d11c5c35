/*
 * Base fixture for tests that run single steps of a sale as coroutines. A test records a sale with
 * prepareCash() or prepareCard(), hands context() to a step, and runs the step's task through
 * run(), which turns a failure into its sentence. The context's callbacks write back into the
 * fixture's counters and lists, and stored() reads the journal entry, so both the calls made and
 * the resulting state can be checked. The context points into the fixture and needs SetUp() to
 * have made the transport.
 */
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/sale/ZeltoConnectedSaleContext.h"
#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "support/FakeServiceSales.h"

// The real account on reg-1 against the loopback service over TLS, the
// real sale journal in a folder of its own, and the sale model's checks as
// recorded stand-ins: the cash check passes, the shift check passes unless
// the test closes the shift.
class SaleStepsTest : public GatewayTest {
protected:
    using Journal = ZeltoConnectedSaleJournal;
    using Reply = FakeService::Reply;

    static inline const QString kHash = QString(64, 'c');

    void SetUp() override
    {
        GatewayTest::SetUp();
        open();
        transport.emplace(*account);
        sales.emplace(operations);
    }

    // The quote reply of one coffee of 11.60 pesos, as the service gives it.
    static QByteArray quoteReply(const QString& hash = kHash)
    {
        // The amounts belong together: net 1160 plus tax 0 gives gross 1160, which is also the
        // total. Line id 7 is the id of coffee(), against which quote() reads this reply.
        return QByteArray(R"({"subtotal":1160,"taxTotal":0,"total":1160,"quoteHash":")") + hash.toLatin1()
            + R"(","lines":[{"id":7,"net":1160,"tax":0,"gross":1160}],"taxSummary":[]})";
    }
    static ZeltoConnectedSaleQuote quote()
    {
        return ZeltoConnectedSaleWire::quote(quoteReply(), {coffee()}, std::nullopt, std::nullopt);
    }
    static ZeltoConnectedSaleItem coffee() { return {7, "CAF/1", "Café", 1160, 1, "standard", {}, {}}; }

    // One coffee paid in cash, recorded and never sent.
    Journal::Entry prepareCash(const QByteArray& storedQuote = quoteReply())
    {
        // `storedQuote` changes only the quote kept in the journal; the request body below is
        // still built from quote(). The amounts 1160 and 2000 appear again in the body's cash
        // payment, so change them together.
        Journal::Preparation preparation{kDraft, owner(), "shift-1", 1160, 2000, storedQuote,
                                         Journal::PaymentPlan{"cash", 1160, 0, {}}, false, std::nullopt, nullptr, std::nullopt};
        // The body is made by a callback because it must carry the idempotency key, which is
        // handed in only when the callback is called.
        preparation.makeBody = [](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest(
                {.items = {coffee()},
                 .quote = quote(),
                 .payment = {{{ZeltoConnectedSalePaymentMethod::cash, 1160, 2000, {}, {}}}, {}, false},
                 .idempotencyKey = key});
        };
        return journal.prepare(preparation);
    }

    // 1.60 in cash with the order, 10.00 on the register's Clip terminal.
    Journal::Entry prepareCard()
    {
        Journal::Preparation preparation{kDraft, owner(), "shift-1", 1160, 160, quoteReply(),
                                         Journal::PaymentPlan{"mixed", 160, 0, {}}, false, std::nullopt, nullptr, std::nullopt};
        // The terminal's 1000 and the 160 in cash make up the 1160 of the quote. The same 1000
        // stands in the body as the card payment and as terminalCardCents, so the three must stay
        // equal.
        preparation.paymentPlan->terminal = Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, {}, false, {}, false, false};
        preparation.makeBody = [](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest(
                {.items = {coffee()},
                 .quote = quote(),
                 .payment = {{{ZeltoConnectedSalePaymentMethod::cash, 160, 160, {}, {}},
                              {ZeltoConnectedSalePaymentMethod::card, 1000, {}, {}, {}}},
                             {},
                             false},
                 .terminalCardCents = 1000,
                 .idempotencyKey = key});
        };
        return journal.prepare(preparation);
    }

    ZeltoConnectedSaleContext context()
    {
        ZeltoConnectedSaleContext context;
        context.transport = &*transport;
        // Service requests and terminal calls go through the same transport.
        context.terminal = &*transport;
        context.journal = journal;
        context.authorizeCash = [this](const ZeltoConnectedOwner&) { ++cashChecks; };
        // Only forwards to checkShift(), so the lambda itself is no coroutine. A coroutine lambda
        // would reach its captures through the lambda object, which may be gone when it resumes;
        // parameters live in the coroutine's own frame.
        context.activeShift = [this](ZeltoConnectedOwner, std::optional<QString> expected) {
            return checkShift(this, std::move(expected));
        };
        context.presentTerminal = [this](const Journal::Entry&, std::optional<ZeltoConnectedCheckoutTerminalPhase> phase,
                                         std::optional<QString> message) {
            // A missing message is kept as an empty string, while a missing phase stays
            // std::nullopt.
            shown.push_back({phase, message.value_or(QString())});
        };
        return context;
    }

    // What `task` ended with as the screen's sentence, "" when it succeeded;
    // its value, if any, in `value`.
    template <typename T>
    QString run(QCoro::Task<T> task, std::optional<T>* value = nullptr)
    {
        return describe([&] {
            // A failure leaves this block before the assignment, so `value` keeps what it held. T
            // cannot be void, as the result is stored in a variable.
            T result = answered(std::move(task));
            if (value)
                *value = std::move(result);
        });
    }

    // The owner's sale, in whatever state.
    Journal::Entry stored() const { return *journal.record(kDraft, owner()); }

    QTemporaryDir folder;
    // Declared after `folder`, which must exist before the path is formed and is removed only
    // after the journal is destroyed.
    Journal journal{folder.filePath("ventas.sqlite3")};
    std::optional<ZeltoConnectedAccountTransport> transport;
    std::optional<FakeServiceSales> sales;
    int cashChecks = 0;
    // Read at each check, so a test can close the shift between two steps.
    bool shiftClosed = false;
    // The shift each check expected, in call order; std::nullopt where the step named none.
    std::vector<std::optional<QString>> shiftChecks;
    std::vector<std::pair<std::optional<ZeltoConnectedCheckoutTerminalPhase>, QString>> shown;

    // Both prepare functions record under this draft, which is how stored() finds the sale.
    static inline const QUuid kDraft{"{0F9619FF-8B86-D011-B42D-00CF4FC964FF}"};
    static inline const QString kUnverified =
        "Zelto aún no pudo confirmar la venta. Recupera la operación original antes de registrar otro cobro.";
    static inline const QString kShiftRequired =
        "Verifica el turno de la caja. Debe estar abierto para registrar o recuperar este cobro.";

private:
    static QCoro::Task<void> checkShift(SaleStepsTest* test, std::optional<QString> expected)
    {
        // Recorded before the refusal, so a check that fails is listed too.
        test->shiftChecks.push_back(expected);
        if (test->shiftClosed)
            throw ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::shiftRequired);
        // Makes this function a coroutine even though it awaits nothing, so the refusal above is
        // delivered through the task when the step awaits it.
        co_return;
    }
};
