#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QTest>

#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/DocumentChecks.h"
#include "support/FakeServiceOperations.h"

// The account on register reg-1 of branch-1, signed in at a loopback
// service that knows every operation of the gateway and refuses requests of
// the wrong form.
class GatewayTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // Tables call SetUp() once per row: what the last row sent is judged here.
        EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
        operations.reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
        AccountTest::TearDown();
    }

    // Signed in on reg-1 with the log emptied.
    void open()
    {
        ready();
        service.clearLog();
    }
    static ZeltoConnectedOwner owner(const QString& registerId = "reg-1")
    {
        return {destination(registerId), "device-1"};
    }
    // Signed in on reg-1 as `user`, the service's context naming the same.
    void openAs(const QString& user)
    {
        fake.userId = user;
        fake.context = FakeServiceAccount::makeContext(user, "tenant-1", "tdoc-1", "branch-1");
        saveSession(destination("reg-1", user));
        ConnectedTest::await(account->restore());
        ASSERT_TRUE(account->scope()) << failure().toStdString();
    }
    // The register's discount approvals for `who`, through the account.
    std::unique_ptr<ZeltoConnectedServeDiscountClient> discountClient(const ZeltoConnectedOwner& who, const ZeltoClock& clock)
    {
        return std::make_unique<ZeltoConnectedServeDiscountClient>(
            who,
            [this, who](ZeltoConnectedServeDiscountList list) {
                return ZeltoConnectedDiscountApprovals::serveDiscountApprovals(*account, list, who);
            },
            [this, who](ZeltoConnectedServeDiscountMutation mutation) {
                return ZeltoConnectedDiscountApprovals::serveDiscountMutation(*account, std::move(mutation), who);
            },
            clock);
    }
    // Company, branch and register as the service's context names them.
    void setRole(const QString& role, const std::optional<QString>& currency = std::nullopt)
    {
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        const_cast<JsonValue*>(context.find("user"))->set("role", role);
        if (currency)
            const_cast<JsonValue*>(context.find("tenant"))->set("currencyCode", *currency);
        fake.context = context;
    }
    // The requests that reached the service since open().
    int traffic() const { return int(service.requests().size()); }

    // What `task` gave. A request the service holds without answering ends
    // at the transport's own time-out, reached on the test's clock.
    template <typename T>
    T answered(QCoro::Task<T> task)
    {
        const int held = service.heldCount();
        ConnectedTest::Started<T> started(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&] { return started.done() || service.heldCount() > held; }, 30000));
        if (service.heldCount() > held)
            while (!started.done() && transportClock.nextDeadline()) {
                transportClock.advance(*transportClock.nextDeadline() + std::chrono::milliseconds(1));
                QCoreApplication::processEvents();
            }
        EXPECT_TRUE(started.done()) << "the transport gave up at its time-out";
        return started.result();
    }

    FakeServiceOperations operations{service, fake};
    // The service's sample PDF needs no helper program.
    InProcessDocumentCheck documents;
};

// What `body` ended with, as the text a screen shows; "" when it succeeded.
inline QString describe(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    } catch (const ZeltoError& error) {
        return error.description();
    } catch (const ZeltoCancelled&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

template <typename T>
QString outcome(QCoro::Task<T> task)
{
    return describe([&] { ConnectedTest::await(std::move(task)); });
}

// What a task gave, as `render` writes it, or what it failed with; a reply
// the JSON reader could not take reads "unreadable".
template <typename T, typename Render>
QString rendered(QCoro::Task<T> task, Render render)
{
    QString text;
    const QString failure = describe([&] {
        try {
            if constexpr (std::is_void_v<T>) {
                ConnectedTest::await(std::move(task));
                text = render();
            } else {
                text = render(ConnectedTest::await(std::move(task)));
            }
        } catch (const JsonError&) {
            text = QStringLiteral("unreadable");
        }
    });
    return failure.isEmpty() ? text : failure;
}

// A task started now whose outcome is read later.
template <typename T>
std::function<QString()> begin(QCoro::Task<T> task)
{
    auto started = std::make_shared<ConnectedTest::Started<T>>(std::move(task));
    return [started] { return describe([&] { started->result(); }); };
}
