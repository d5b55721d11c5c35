#pragma once

#include <QSignalSpy>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "support/FakeClock.h"
#include "support/FakeServiceCash.h"

// A cash model of register reg-1 on the real account and a cash journal of
// the test's own, against the loopback service over TLS; the service's
// cash shifts are FakeServiceCash's, dated by the same test clock.
class CashModelTest : public GatewayTest {
public:
    using Model = ZeltoConnectedCashModel;
    using Kind = ZeltoConnectedCashState::Kind;
    using Journal = ZeltoConnectedCashJournal;
    using Movement = ZeltoConnectedCashMovement;

    void SetUp() override
    {
        GatewayTest::SetUp();
        clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
        serviceClock.setNow(clock.now());
        cash.emplace(operations, fake, serviceClock);
        signIn();
        transport.emplace(*account);
        model = makeModel();
    }
    void TearDown() override
    {
        model.reset();
        GatewayTest::TearDown();
    }

    // A cashier, who may not authorise; suites sign in others.
    virtual void signIn()
    {
        setRole("cajero");
        cash->role = "cajero";
        open();
    }
    // Signed in again as `user` with `role`; the model stays.
    void signInAs(const QString& user, const QString& role)
    {
        ConnectedTest::await(account->signOut());
        fake.userId = user;
        JsonValue context = FakeServiceAccount::makeContext(user, "tenant-1", "tdoc-1", "branch-1");
        const_cast<JsonValue*>(context.find("user"))->set("role", role);
        fake.context = context;
        cash->role = role;
        saveSession(destination("reg-1", user));
        ConnectedTest::await(account->restore());
        ASSERT_TRUE(account->scope());
    }

    std::unique_ptr<Model> makeModel()
    {
        return std::make_unique<Model>(*transport, *account->scope(), [this] { return journal(); }, clock);
    }
    Journal journal() const { return Journal(folder.path() + "/Conectado/" + journalFile, clock); }

    void refresh() { ConnectedTest::await(model->refresh()); }
    // Both clocks on by `seconds`.
    void pass(int seconds)
    {
        clock.setNow(clock.now().addSecs(seconds));
        serviceClock.setNow(serviceClock.now().addSecs(seconds));
    }
    // What an operation ended with, "" when it succeeded.
    template <typename T>
    QString run(QCoro::Task<T> task)
    {
        return outcome(std::move(task));
    }
    const ZeltoConnectedCashState& state() const { return model->state(); }
    QString shift() const { return state().shift ? state().shift->documentID : QString(); }
    // The register's pending entry, whoever wrote it.
    std::optional<Journal::Entry> pending() const { return journal().registerPending(owner()); }

    static QString cashMessage(ZeltoConnectedCashError::Case kind)
    {
        return ZeltoConnectedCashError::make(kind).description();
    }

    FakeClock clock;
    // The service's own clock, which dates its audit events.
    FakeClock serviceClock;
    QString journalFile = "turnos.sqlite3";
    std::optional<FakeServiceCash> cash;
    std::optional<ZeltoConnectedAccountTransport> transport;
    std::unique_ptr<Model> model;
};
