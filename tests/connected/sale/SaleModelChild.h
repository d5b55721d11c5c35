#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/sale/ZeltoConnectedSaleCashCheck.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"

// A sale model as another process of the program opens one: on the
// register of `scope`, through `transport`, with its sale and cash journals
// and its working orders in `files`. `clock` outlives the model.
inline std::unique_ptr<ZeltoConnectedSaleModel> openSaleModel(ZeltoConnectedSaleTransport& transport,
                                                              ZeltoConnectedScope scope, const QString& files,
                                                              ZeltoClock& clock)
{
    ZeltoConnectedSaleModel::Dependencies dependencies;
    dependencies.transport = &transport;
    dependencies.journal = [files, &clock] { return ZeltoConnectedSaleJournal(files + "/ventas.sqlite3", &clock); };
    dependencies.authorizeCash = [files, &clock](const ZeltoConnectedOwner& who) {
        ZeltoConnectedSaleCashCheck::authorize(who, ZeltoConnectedCashJournal(files + "/turnos.sqlite3", clock));
    };
    dependencies.scope = std::move(scope);
    dependencies.draftStore = [files, &clock](const ZeltoConnectedOwner& who) {
        return ZeltoConnectedOrderDraftStore(files + "/Ordenes", who, clock);
    };
    dependencies.clock = &clock;
    auto model = std::make_unique<ZeltoConnectedSaleModel>(std::move(dependencies));
    model->restore();
    return model;
}

// A second instance of the program on the register of a SaleModelTest, for
// a TestChild: it restores the session the test saved in `sessionFolder`
// against the test's service and opens its own sale model on the working
// orders, sale journal and cash journal in `files`, its clock at `now`.
class SaleModelChild {
public:
    SaleModelChild(const QString& sessionFolder, const QString& files, const QUrl& origin, const QByteArray& certificatePem,
                   const QDateTime& now)
        : m_clock(now)
    {
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates(QSslCertificate::fromData(certificatePem));
        trust.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ZeltoConnectedHTTP::useForTesting(origin, trust, &m_transportClock);
        auto store = std::make_shared<ZeltoConnectedSessionKeychain>(
            std::make_shared<FakeKeyring>(sessionFolder + "/keyring"), sessionFolder + "/Connected Session", "id");
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", m_authClock);
        m_account = std::make_unique<ZeltoConnectedAccount>(store, ZeltoConnectedHTTP::send, std::move(auth),
                                                            [] { return QStringLiteral("device-1"); });
        ConnectedTest::await(m_account->restore());
        if (!m_account->scope())
            return;
        m_transport.emplace(*m_account);
        m_model = openSaleModel(*m_transport, *m_account->scope(), files, m_clock);
    }
    ~SaleModelChild()
    {
        m_model.reset();
        ZeltoConnectedHTTP::resetTesting();
    }
    SaleModelChild(const SaleModelChild&) = delete;
    SaleModelChild& operator=(const SaleModelChild&) = delete;

    // Null when the saved session did not restore.
    ZeltoConnectedSaleModel* model() const { return m_model.get(); }

private:
    FakeClock m_transportClock;
    FakeClock m_authClock;
    FakeClock m_clock;
    std::unique_ptr<ZeltoConnectedAccount> m_account;
    std::optional<ZeltoConnectedAccountTransport> m_transport;
    std::unique_ptr<ZeltoConnectedSaleModel> m_model;
};
