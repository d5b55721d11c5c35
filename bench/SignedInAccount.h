/*
 * Builds a connected account from a saved session, with no login step. The constructor points the
 * HTTP layer at the loopback service, sets what the fake account holds, writes a session into a
 * keyring in a fresh temporary folder and then awaits the account's restore. The object owns the
 * account and lends it out through its operators and get().
 */
#pragma once

#include <memory>

#include <QTemporaryDir>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"

// An account signed in on reg-1 ("Caja 1") of branch-1 at the loopback
// service, as a program that restored its session from a keyring of its
// own: where the connected benchmarks start. With `role`, the session's
// user has that role.
class SignedInAccount {
public:
    SignedInAccount(FakeService& service, FakeServiceAccount& fake, const char* role = nullptr)
    {
        ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &m_transportClock);
        auto store = std::make_shared<ZeltoConnectedSessionKeychain>(
            std::make_shared<FakeKeyring>(m_folder.path() + "/keyring"), m_folder.path() + "/Connected Session", "id");
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", m_authClock);
        m_account = std::make_unique<ZeltoConnectedAccount>(store, ZeltoConnectedHTTP::send, std::move(auth),
                                                            [] { return QStringLiteral("device-1"); });
        fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1")});
        // Without a role the fake keeps the context it already has.
        if (role) {
            JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
            // The cast only lifts the const of the pointer find() gives; `context` itself is a
            // mutable local, so writing through it is allowed.
            const_cast<JsonValue*>(context.find("user"))->set("role", role);
            fake.context = context;
        }
        const ZeltoConnectedDestination where{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"};
        // Must come before restore(). The token is the fake's own, and branch-1 and reg-1 match
        // the register set above.
        store->replace(store->load(), ZeltoConnectedSavedSession::make(fake.refreshToken, "device-1", where));
        ConnectedTest::await(m_account->restore());
    }

    ZeltoConnectedAccount& operator*() const { return *m_account; }
    ZeltoConnectedAccount* operator->() const { return m_account.get(); }
    ZeltoConnectedAccount* get() const { return m_account.get(); }

private:
    QTemporaryDir m_folder;
    FakeClock m_transportClock;
    FakeClock m_authClock;
    // Declared last, so it is destroyed first, ahead of the clocks and the folder its store was
    // given paths in.
    std::unique_ptr<ZeltoConnectedAccount> m_account;
};
