#pragma once

#include <memory>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"

// In a test's child process: the account of the session the parent saved
// in the folder arguments[0], against the loopback service at arguments[1]
// trusting the certificate arguments[2], restored as the program restores
// it at start. Its requests time out on `transportClock`.
struct ChildAccount {
    explicit ChildAccount(const QStringList& arguments)
    {
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates(QSslCertificate::fromData(arguments.at(2).toLatin1()));
        trust.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ZeltoConnectedHTTP::useForTesting(QUrl(arguments.at(1)), trust, &transportClock);
        auto store = std::make_shared<ZeltoConnectedSessionKeychain>(
            std::make_shared<FakeKeyring>(arguments.at(0) + "/keyring"), arguments.at(0) + "/Connected Session", "id");
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", authClock);
        account = std::make_unique<ZeltoConnectedAccount>(store, ZeltoConnectedHTTP::send, std::move(auth),
                                                         [] { return QStringLiteral("device-1"); });
        ConnectedTest::await(account->restore());
    }

    FakeClock transportClock;
    FakeClock authClock;
    std::unique_ptr<ZeltoConnectedAccount> account;
};
