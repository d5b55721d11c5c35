#pragma once

#include <optional>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"

// An account wired to the loopback service through the real transport, with
// the saved session in an in-memory keyring and a lock folder of its own.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cases run together share the process's data folder: a change one
        // case left pending in the settings' change journals must not block
        // the next.
        const QString product = ZeltoPaths::applicationSupport() + QLatin1Char('/') +
                                QLatin1String(ZeltoPaths::kProductFolder);
        for (const QString& journals : {QStringLiteral("/Configuration"), QStringLiteral("/Conectado/Administración")})
            QDir(product + journals).removeRecursively();
        // Nor may the catalog's codes a register kept answer the next case's
        // first scans.
        QDir connected(product + QStringLiteral("/Conectado"));
        for (const QString& kept : connected.entryList({QStringLiteral("indice-catalogo-*")}, QDir::Files))
            connected.remove(kept);
        ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &transportClock);
        store = std::make_shared<ZeltoConnectedSessionKeychain>(keyring, folder.path() + "/Connected Session", "id");
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send,
            [this](const QUrl& url) {
                opened.append(url);
                return browserWorks;
            },
            "1.0.0", authClock);
        account = std::make_unique<ZeltoConnectedAccount>(store, ZeltoConnectedHTTP::send, std::move(auth),
                                                          [] { return QStringLiteral("device-1"); });
        fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1"),
                                                    FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    }
    void TearDown() override
    {
        // Let nothing of this test run on into the next.
        QTest::qWait(0);
        ZeltoConnectedHTTP::resetTesting();
        if (processData)
            qputenv("XDG_DATA_HOME", *processData);
    }

    // Gives the case a data folder of its own, for the journals and stores
    // it leaves there, which the next case run in the same process would
    // otherwise find. A child process the case starts keeps the process's
    // folder: it is handed the paths it needs.
    void useOwnDataFolder()
    {
        processData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
    }

    static ZeltoConnectedDestination destination(const QString& registerId = "reg-1", const QString& user = "user-1")
    {
        return {user, "tenant-1", "tdoc-1", "branch-1", registerId};
    }
    // A saved session as a previous run left it, with the service's current refresh token.
    ZeltoConnectedSavedSession saveSession(std::optional<ZeltoConnectedDestination> where = std::nullopt)
    {
        const auto session = ZeltoConnectedSavedSession::make(fake.refreshToken, "device-1", where);
        store->replace(store->load(), session);
        return session;
    }
    std::optional<ZeltoConnectedSavedSession> stored() { return store->load(); }
    QString failure() const { return account->state().failure.value_or(QString()); }

    // Signed in, context shown and register reg-1 chosen.
    void ready()
    {
        saveSession(destination());
        ConnectedTest::await(account->restore());
        ASSERT_TRUE(account->scope()) << failure().toStdString();
    }
    ZeltoConnectedScope scope() const { return *account->scope(); }

    FakeService service;
    FakeServiceAccount fake{service};
    FakeClock transportClock;
    FakeClock authClock;
    QTemporaryDir folder;
    // The process's data folder, given back after a case that had its own.
    std::optional<QByteArray> processData;
    // In a file, so that a second process can reach the same saved session.
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>(folder.path() + "/keyring");
    std::shared_ptr<ZeltoConnectedSessionKeychain> store;
    QList<QUrl> opened;
    bool browserWorks = true;
    std::unique_ptr<ZeltoConnectedAccount> account;
};
