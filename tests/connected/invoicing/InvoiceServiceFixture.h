#pragma once

#include "InvoiceDrafts.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "support/FakeServiceInvoicing.h"

// The invoicing service of user-1 at branch-1 through the real account and
// its transport, against the loopback service's invoicing, with the fiscal
// journal in the test's folder and the branch's wall time on a test clock.
namespace InvoiceServiceFixture {

using namespace std::chrono_literals;
using Service = ZeltoConnectedInvoiceService;
using Journal = ZeltoConnectedInvoiceJournal;
using Error = ZeltoConnectedInvoiceError;
using Provider = ZeltoConnectedInvoiceProvider;
using Reply = FakeService::Reply;
using Fault = FakeService::ConnectionFault;
using Summary = ZeltoConnectedInvoiceSummary;

inline const QString kUnconfirmed = QStringLiteral("El proveedor aún no confirma un resultado único. La operación sigue pendiente.");
inline const QString kNotIssued = QStringLiteral("La factura no se emitió. Puedes emitirla de nuevo.");
inline const QString kPending = QStringLiteral("Consulta el resultado de la operación fiscal pendiente antes de iniciar otra.");
inline const QString kAlreadyIssued = QStringLiteral("Este folio ya fue emitido. Consulta su factura.");
inline const QString kNoConnection = QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");
inline const QString kNotSent = QStringLiteral("La sesión o caja cambió antes del envío. Vuelve a verificar el turno.");

// user-1's name, as the journal keeps it with each write.
inline const QString kUserName = QStringLiteral("Ana Ruiz");

inline QString newFolio()
{
    return QStringLiteral("ZL-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a failure says to the person, "" for success.
inline QString said(const std::function<void()>& body)
{
    try {
        body();
        return {};
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
}

class InvoiceServiceTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        invoicing = std::make_unique<FakeServiceInvoicing>(operations);
        setRole(role());
        open();
        transport = std::make_unique<ZeltoConnectedAccountTransport>(*account);
        service = std::make_unique<Service>(scope(), "user-1", kUserName, *transport, QTimeZone("America/Mexico_City"),
                                            [path = journalPath()] { return Journal(path); }, wallClock);
    }

    virtual QString role() const { return QStringLiteral("admin"); }
    QString journalPath() const { return folder.path() + "/Quembino Zelto/fiscal-v1.sqlite3"; }

    // What `task` gave; a request the service holds unanswered ends at the
    // transport's own time-out, reached on the test's clock.
    template <typename T>
    T answered(QCoro::Task<T> task)
    {
        const int held = service_().heldCount();
        ConnectedTest::Started<T> started(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&] { return started.done() || service_().heldCount() > held; }, 30000));
        while (!started.done() && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + 1ms);
            QCoreApplication::processEvents();
        }
        return started.result();
    }
    FakeService& service_() { return GatewayTest::service; }

    ZeltoConnectedInvoiceDraft priced(ZeltoConnectedInvoicePreview& preview, const QString& folio = newFolio())
    {
        auto draft = validDraft(folio);
        preview = ConnectedTest::await(service->preview(draft));
        return draft;
    }
    QString issue(const QString& folio = newFolio())
    {
        ZeltoConnectedInvoicePreview preview;
        auto draft = priced(preview, folio);
        return said([&] { answered(service->issue(draft, preview, Provider::facturama, false)); });
    }
    QString reconcile()
    {
        return said([&] { ConnectedTest::await(service->reconcile()); });
    }
    std::optional<Journal::Record> pending() { return service->pending(); }
    // user-1's issue of `folio` lost before it reached the provider, at
    // `at` on the wall clock, with a journal of its own named `file`: the
    // row it left pending, an issue.
    std::optional<Journal::Record> lostIssue(const QString& folio, const QString& file, const QDateTime& at)
    {
        wallClock.setNow(at);
        const QString path = folder.path() + QStringLiteral("/Quembino Zelto/") + file;
        service = std::make_unique<Service>(scope(), "user-1", kUserName, *transport, QTimeZone("America/Mexico_City"),
                                            [path] { return Journal(path); }, wallClock);
        invoicing->beforeIssue = Reply::drop();
        EXPECT_EQ(issue(folio), kNoConnection);
        const auto row = pending();
        return row && row->issue() ? row : std::nullopt;
    }
    int issues() const { return int(invoicing->invoices().size()); }

    FakeClock wallClock;
    std::unique_ptr<FakeServiceInvoicing> invoicing;
    std::unique_ptr<ZeltoConnectedAccountTransport> transport;
    std::unique_ptr<Service> service;
};


}  // namespace InvoiceServiceFixture
