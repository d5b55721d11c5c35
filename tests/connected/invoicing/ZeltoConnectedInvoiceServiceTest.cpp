/*
 * Runs invoicing from end to end against a fake service, with a real journal file and a clock the
 * tests move by hand. A write reads the configuration, stores its pending row, sends its request,
 * and then either clears the row or leaves it; reconcile later reads the provider's data to decide
 * what became of it. The tests place a fault, a cancel, a second operator or a killed process at
 * one point of that path, then check what the person is told, what stays pending and what the
 * service applied. The fake's counters run on through a test, so loops compare with values taken
 * beforehand.
 */
#include <csignal>

#include <QProcess>

#include "InvoiceServiceFixture.h"
#include "support/TestChild.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using namespace InvoiceServiceFixture;

namespace {

// Each fault of an issue through the real service, account and journal:
// what the person is told, whether the row is left pending, what the
// service applied, what an early reconciliation says and what one past the
// settling time says. No folio is ever issued twice.
TEST_F(InvoiceServiceTest, IssueFaults)
{
    const auto refusal = [](int status, const char* body) { return Reply::text(status, body); };
    // An empty told means success or, when the row stays pending, that some message is expected
    // without fixing which. early and late matter just for pending cases; an empty early means
    // that the first reconcile already finds the invoice.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString told;
        bool pendingAfter;
        int applied;
        QString early;
        QString late;
    };
    // beforeIssue answers in place of applying the issue, afterIssue once it is applied. The two
    // connection faults are set as the configuration is read, so they hit the send itself; nothing
    // leaves and no row stays. After a send, the row goes when the reply is a matching success or
    // carries issuanceUncertain false. A missing flag, an unreadable body, a pending status, or a
    // reply for another folio or provider keeps it. A 500 with the flag false frees the branch,
    // though its own text is not shown.
    const Case cases[] = {
        {"answered", [] {}, {}, false, 1, {}, {}},
        {"connection refused", [&] { invoicing->afterSettingsRead = [&] { service_().setConnectionFault(Fault::refused); }; },
         kNoConnection, false, 0, {}, {}},
        {"TLS refused", [&] { invoicing->afterSettingsRead = [&] { service_().setConnectionFault(Fault::untrustedCertificate); }; },
         "No se pudo verificar la identidad del servicio de Quembino, así que no se envió nada. Volver a intentarlo no "
         "lo resolverá: revisa la fecha y hora de este equipo o consulta a quien administra tu red.",
         false, 0, {}, {}},
        {"dropped before the service applied it", [&] { invoicing->beforeIssue = Reply::drop(); }, kNoConnection, true, 0,
         kUnconfirmed, kNotIssued},
        {"issued, then dropped", [&] { invoicing->afterIssue = Reply::drop(); }, kNoConnection, true, 1, {}, {}},
        {"409 that says nothing was issued",
         [&] { invoicing->beforeIssue = refusal(409, R"({"error":"El RFC no existe en el SAT.","issuanceUncertain":false})"); },
         "El RFC no existe en el SAT.", false, 0, {}, {}},
        {"422 that may have issued",
         [&] { invoicing->beforeIssue = refusal(422, R"({"error":"El proveedor no respondió.","issuanceUncertain":true})"); },
         "El proveedor no respondió.", true, 0, kUnconfirmed, kNotIssued},
        {"422 without a word on issuance", [&] { invoicing->beforeIssue = refusal(422, R"({"error":"Revisa los datos."})"); },
         "Revisa los datos.", true, 0, kUnconfirmed, kNotIssued},
        {"500 that says nothing was issued",
         [&] { invoicing->beforeIssue = refusal(500, R"({"error":"Falla","issuanceUncertain":false})"); },
         "Quembino no pudo completar la consulta.", false, 0, {}, {}},
        {"500", [&] { invoicing->beforeIssue = refusal(500, "{}"); }, "Quembino no pudo completar la consulta.", true, 0,
         kUnconfirmed, kNotIssued},
        {"503 without a body", [&] { invoicing->beforeIssue = Reply::empty(503); }, "Quembino no pudo completar la consulta.",
         true, 0, kUnconfirmed, kNotIssued},
        {"422 without a body", [&] { invoicing->beforeIssue = Reply::empty(422); }, "Quembino no pudo completar la consulta.",
         true, 0, kUnconfirmed, kNotIssued},
        {"issued, malformed 2xx", [&] { invoicing->afterIssue = Reply::text(201, "{\"data\":"); }, kUnconfirmed, true, 1, {}, {}},
        {"issued, status pending",
         [&] { invoicing->afterIssue = Reply::text(201, R"({"data":{"status":"pending","uuid":"6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f"},"provider":"facturama"})"); },
         kUnconfirmed, true, 1, {}, {}},
        {"issued, another folio in the reply",
         [&] { invoicing->afterIssue = Reply::text(201, R"({"data":{"status":"stamped","folio":"ZL-otro","raw":{"id":12345}},"provider":"facturama"})"); },
         kUnconfirmed, true, 1, {}, {}},
        {"issued, reply from another provider",
         [&] { invoicing->afterIssue = Reply::text(201, R"({"data":{"status":"stamped","raw":{"id":12345}},"provider":"ecofactura"})"); },
         kUnconfirmed, true, 1, {}, {}},
        {"held until the transport's time-out", [&] { invoicing->beforeIssue = Reply::hold(); },
         QString(), true, 0, kUnconfirmed, kNotIssued},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = issues();
        const int requestsBefore = invoicing->issueRequests();
        c.arrange();
        const QString folio = newFolio();
        const QString told = issue(folio);
        // This hook and the connection fault stay set until cleared, and would otherwise disturb
        // the reconcile below and the next case.
        invoicing->afterSettingsRead = nullptr;
        service_().setConnectionFault(Fault::none);
        if (!c.told.isEmpty()) {
            EXPECT_EQ(told, c.told);
        } else if (c.pendingAfter) {
            EXPECT_FALSE(told.isEmpty());
        }
        EXPECT_EQ(pending().has_value(), c.pendingAfter);
        EXPECT_EQ(issues() - before, c.applied);
        // Refused and dropped connections give the same text; the row tells them apart. With no
        // row left, the service must not have seen an issue request.
        if (c.told == kNoConnection && !c.pendingAfter) {
            EXPECT_EQ(invoicing->issueRequests(), requestsBefore) << "nothing reached the service";
        }
        if (c.pendingAfter) {
            // Settled by the provider's data: found once applied, else
            // waiting until no request of it can still arrive.
            EXPECT_EQ(reconcile(), c.early);
            // A non-empty early answer means that the issue is not settled yet. The row still
            // blocks the branch, so another issue is refused, and 31 minutes take the clock past
            // the half-hour settling time.
            if (!c.early.isEmpty()) {
                EXPECT_TRUE(pending());
                EXPECT_EQ(issue(), kPending) << "the branch waits for it";
                wallClock.advance(31min);
                EXPECT_EQ(reconcile(), c.late);
            }
            EXPECT_FALSE(pending());
        }
        // An applied issue, whether confirmed by its reply or by reconcile, must leave its folio
        // marked, so a second attempt is refused.
        if (c.applied) {
            EXPECT_EQ(issue(folio), kAlreadyIssued);
        }
        EXPECT_EQ(invoicing->repeatedIssues(), 0) << "no folio left twice";
    }
    EXPECT_EQ(operations.refusals, QStringList());
}

// A pending issue is released only once the list is read at least half an
// hour after the row was written, and an issue the service applies late is
// found and completed instead.
TEST_F(InvoiceServiceTest, SettlingTimeAndLateIssues)
{
    // Dropped before the service applied it, so the list does not show the folio. At 29 minutes
    // that proves nothing yet; at 31 it does.
    invoicing->beforeIssue = Reply::drop();
    EXPECT_EQ(issue(), kNoConnection);
    wallClock.advance(29min);
    EXPECT_EQ(reconcile(), kUnconfirmed);
    EXPECT_TRUE(pending());
    wallClock.advance(2min);
    EXPECT_EQ(reconcile(), kNotIssued);
    EXPECT_FALSE(pending());
    // Read through a new Journal on the same file, so the reason is known to be stored and not
    // just returned.
    EXPECT_EQ(Journal(journalPath()).releasedReasons(scope()), QStringList{kNotIssued});

    invoicing->beforeIssue = Reply::hold();
    const QString folio = newFolio();
    EXPECT_FALSE(issue(folio).isEmpty());
    wallClock.advance(10min);
    // The held request is applied ten minutes after it was sent, which is the delay that the
    // settling time allows for. Had the row been released before this, the same folio could have
    // been issued a second time.
    invoicing->applyHeld();
    EXPECT_EQ(reconcile(), QString());
    EXPECT_FALSE(pending());
    EXPECT_EQ(issue(folio), kAlreadyIssued);
    // The first issue was dropped before it was applied, so this late one is the single invoice
    // counted.
    EXPECT_EQ(issues(), 1);
    EXPECT_EQ(invoicing->repeatedIssues(), 0);

    // An invoice under the folio that is not this issue's proves nothing.
    invoicing->beforeIssue = Reply::drop();
    const QString third = newFolio();
    EXPECT_EQ(issue(third), kNoConnection);
    // The folio matches, but the total is one cent and the receiver is another. The folio is in
    // the list, so the issue cannot be called absent; the invoice is not this one, so it cannot be
    // called issued either. The row therefore stays even past the half hour.
    invoicing->issueElsewhere({"branch-1", "facturama", {}, {}, {}, third, "2026-03-14T10:00:00", "Otro", "XAXX010101000", 1});
    wallClock.advance(31min);
    EXPECT_EQ(reconcile(), kUnconfirmed);
    EXPECT_TRUE(pending());
}

// An issue lost on its way, then an invoice listed under its folio: only
// one with the issue's serie, total to the cent and receiver is the issued
// one, whatever its status since and whatever day the provider stamped it;
// any other proves nothing, and the row stays pending for good.
TEST_F(InvoiceServiceTest, AListedInvoiceUnderTheFolioIsTheIssuedOneOnlyWithItsContent)
{
    struct Case {
        const char* name;
        std::function<void(FakeServiceInvoicing::Invoice&)> change;
        bool issued;
    };
    // The lost issue has no serie, so a listed serie of A is a mismatch. A listed status of
    // pending also prevents a match, while cancelled does not, since an invoice must have been
    // issued before it can be cancelled.
    const Case cases[] = {
        {"as issued", [](auto&) {}, true},
        {"cancelled since at the provider", [](auto& i) { i.status = "cancelled"; }, true},
        {"stamped the next day", [](auto& i) { i.issuedAt = "2026-03-15T09:00:00"; }, true},
        {"a cent more", [](auto& i) { ++i.totalCents; }, false},
        {"a cent less", [](auto& i) { --i.totalCents; }, false},
        {"another receiver", [](auto& i) { i.customerRfc = "XAXX010101000"; }, false},
        {"under a serie", [](auto& i) { i.serie = "A"; }, false},
        {"not yet stamped", [](auto& i) { i.status = "pending"; }, false},
    };
    // Each case moves the clock on by a day, so every lost issue is given this same start; the
    // check on the row's date depends on it.
    const QDateTime start = wallClock.now();
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One journal file per case: a row that cannot be settled stays pending and would block
        // the cases after it.
        const QString path = folder.path() + QStringLiteral("/Quembino Zelto/fiscal-%1.sqlite3").arg(++file);
        const QString folio = newFolio();
        const auto row = lostIssue(folio, QStringLiteral("fiscal-%1.sqlite3").arg(file), start);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->issue()->date, "2026-03-14");
        // The total comes from the row itself, so the one change a case makes is what decides the
        // match.
        FakeServiceInvoicing::Invoice listed{"branch-1", "facturama", {}, {}, {}, folio, "2026-03-14T10:15:00",
                                             "Ñandú & Hijos", "ÑAH010203AB1", row->issue()->totalCents};
        c.change(listed);
        invoicing->issueElsewhere(listed);
        // Past the settling time, on the provider's next day.
        wallClock.advance(24h);
        EXPECT_EQ(reconcile(), c.issued ? QString() : kUnconfirmed);
        EXPECT_EQ(pending().has_value(), !c.issued);
        // A matched folio is refused by the mark it left; an unmatched one is refused because its
        // row still blocks the branch.
        EXPECT_EQ(issue(folio), c.issued ? kAlreadyIssued : kPending);
        EXPECT_EQ(Journal(path).releasedReasons(scope()), QStringList()) << "never released as not issued";
    }
}

// An issue lost on its way, then listed: an invoice of the same serie,
// total and receiver under another folio, which the provider's search by
// the folio also finds, is not the issue. Alone, it leaves the folio
// absent from the list, so the issue is released as never made once no
// request of it can arrive; beside the issue's own, the issue's own settles
// it.
TEST_F(InvoiceServiceTest, AnInvoiceUnderAnotherFolioIsNotThePendingIssue)
{
    struct Case {
        const char* name;
        bool ownFolio;
        bool anotherFolio;
        QString told;
        bool issued;
    };
    const Case cases[] = {
        {"under its own folio", true, false, {}, true},
        {"under another folio the search also finds", false, true, kNotIssued, false},
        {"under both", true, true, {}, true},
    };
    const QDateTime start = wallClock.now();
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folio = newFolio();
        const auto row = lostIssue(folio, QStringLiteral("otro-folio-%1.sqlite3").arg(++file), start);
        ASSERT_TRUE(row);
        const FakeServiceInvoicing::Invoice listed{"branch-1", "facturama", {}, {}, {}, folio, "2026-03-14T10:15:00",
                                                   "Ñandú & Hijos", "ÑAH010203AB1", row->issue()->totalCents};
        if (c.anotherFolio) {
            FakeServiceInvoicing::Invoice another = listed;
            // The added 0 makes a longer folio that contains the pending one, as ZL-70 contains
            // ZL-7, so a search for the shorter finds both. The match has to be on the whole
            // folio.
            another.folio = folio + QStringLiteral("0");
            invoicing->issueElsewhere(another);
        }
        if (c.ownFolio)
            invoicing->issueElsewhere(listed);
        // Past the half hour, so that the case without the issue's own invoice can be released;
        // sooner, it would still be unconfirmed.
        wallClock.advance(31min);
        EXPECT_EQ(reconcile(), c.told);
        EXPECT_FALSE(pending());
        // A folio issued keeps its mark; one released may be issued again.
        EXPECT_EQ(issue(folio), c.issued ? kAlreadyIssued : QString());
    }
}

// Takes one issued invoice through a definite refusal, an unclear one and an accepted request.
// Just the definite refusal clears the row at once: even an accepted cancellation waits until the
// provider shows the invoice as cancelled.
TEST_F(InvoiceServiceTest, CancelFaults)
{
    ASSERT_EQ(issue(), QString());
    const auto listed = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
    ASSERT_EQ(listed.size(), 1u);
    const auto reason = ZeltoConnectedInvoiceCancellation::make("02", "");

    // This code says that the cancellation was turned down, so nothing is left to settle and the
    // row is removed.
    invoicing->beforeCancel = Reply::text(409, R"({"error":"El SAT rechazó la cancelación.","code":"INVOICE_CANCEL_REJECTED"})");
    EXPECT_EQ(said([&] { await(service->cancel(listed[0], reason, Provider::facturama, false)); }),
              QStringLiteral("El SAT rechazó la cancelación."));
    EXPECT_FALSE(pending());

    // The status is 409 again but the code differs: the code in the body, not the status, decides
    // whether the row goes.
    invoicing->beforeCancel = Reply::text(409, R"({"error":"Intenta más tarde.","code":"PROVIDER_BUSY"})");
    EXPECT_EQ(said([&] { await(service->cancel(listed[0], reason, Provider::facturama, false)); }), QStringLiteral("Intenta más tarde."));
    EXPECT_TRUE(pending()) << "another refusal may have reached the provider";
    wallClock.advance(29min);
    EXPECT_EQ(reconcile(), kUnconfirmed) << "a cancellation waits for the provider to show it";
    // 29 and 1 make exactly 30 minutes, so the settling time includes its limit. The invoice is
    // still not cancelled, and the row is released with a text that invites a new request.
    wallClock.advance(1min);
    EXPECT_EQ(reconcile(), QStringLiteral("El proveedor aún no muestra la factura cancelada. Puedes solicitar la "
                                          "cancelación de nuevo."));
    EXPECT_FALSE(pending());

    EXPECT_EQ(said([&] { await(service->cancel(listed[0], reason, Provider::facturama, false)); }), QString());
    const auto record = pending();
    ASSERT_TRUE(record);
    // The row names the invoice by its displayed folio, while the service records the cancellation
    // by document id.
    EXPECT_EQ(record->reference, listed[0].displayFolio());
    EXPECT_EQ(reconcile(), kUnconfirmed);
    EXPECT_EQ(issue(), kPending);
    invoicing->completeCancellations();
    EXPECT_EQ(reconcile(), QString());
    EXPECT_FALSE(pending());
    // The two refused attempts left nothing at the service, so the id appears once.
    EXPECT_EQ(invoicing->cancellations(), QStringList{*listed[0].documentID()});
}

TEST_F(InvoiceServiceTest, DecodedRejections)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString shown;
    };
    // Text from the service is shown for 400, 409 and 422, provided it has at most 250 units and
    // no line break or format character; otherwise a general message replaces it. A wrong type in
    // either field discards the whole body. One literal is split after the bytes of a zero-width
    // space, because a d right after the escape would be read as one more hex digit.
    const Case cases[] = {
        {"422 of 250 units", 422, R"({"error":")" + QByteArray(250, 'e') + R"("})", QString(250, u'e')},
        {"422 of 251 units", 422, R"({"error":")" + QByteArray(251, 'e') + R"("})", "Quembino no pudo completar la consulta."},
        {"422 with a line break", 422, R"({"error":"uno\ndos"})", "Quembino no pudo completar la consulta."},
        {"422 with a format character", 422, "{\"error\":\"uno\xE2\x80\x8B" "dos\"}", "Quembino no pudo completar la consulta."},
        {"400 with its message", 400, R"({"error":"Falta el RFC."})", "Falta el RFC."},
        {"409 whose error is a number", 409, R"({"error":5})", "Quembino no pudo completar la consulta."},
        {"422 whose flag is text", 422, R"({"error":"x","issuanceUncertain":"no"})", "Quembino no pudo completar la consulta."},
        {"500 with an error", 500, R"({"error":"Falla interna"})", "Quembino no pudo completar la consulta."},
        {"403", 403, "", "Tu cuenta no tiene acceso a esta operación."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Service::decodedRejection(c.body, c.status).description(), c.shown);
    }
    // A refused read arrives as its status: a 404 on one invoice.
    EXPECT_EQ(said([&] { await(service->detail("inv-404", Provider::facturama)); }),
              QStringLiteral("Quembino no pudo completar la consulta."));
}

TEST_F(InvoiceServiceTest, ReadsAndConfiguration)
{
    const auto categories = await(service->categories());
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[1].title(), QStringLiteral("IVA0"));
    ASSERT_EQ(issue(), QString());
    const auto rows = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
    ASSERT_EQ(rows.size(), 1u);
    // The list and the detail must give the same invoice, compared as whole values.
    EXPECT_EQ(await(service->detail(*rows[0].documentID(), Provider::facturama)), rows[0]);
    const auto pdf = await(service->file(rows[0], Provider::facturama, ZeltoConnectedInvoiceFormat::pdf));
    EXPECT_TRUE(pdf.data.startsWith("%PDF-"));
    EXPECT_EQ(said([&] { await(service->list(Provider::ecofactura, "2026-03-15", "2026-03-14", "")); }),
              QStringLiteral("Selecciona un intervalo válido."));
    EXPECT_EQ(said([&] { await(service->testConnection(Provider::manual, false, {})); }),
              QStringLiteral("Quembino devolvió datos de facturación que Zelto no pudo verificar."));
    // Accepted field names depend on the provider: token is refused for facturama here and
    // accepted for ecofactura below. For the length of a value, 2049 characters are refused and
    // 2048 pass.
    EXPECT_EQ(said([&] { await(service->configure(Provider::facturama, false, {{"token", "x"}})); }),
              QStringLiteral("Revisa los campos de conexión del proveedor."));
    EXPECT_EQ(said([&] { await(service->configure(Provider::facturama, false, {{"password", QString(2049, u'p')}})); }),
              QStringLiteral("Revisa los campos de conexión del proveedor."));
    EXPECT_EQ(said([&] { await(service->testConnection(Provider::facturama, true, {{"password", QString(2048, u'p')}, {"username", ""}})); }),
              QString());
    const QByteArray tested = service_().requests().last().body;
    EXPECT_FALSE(tested.contains("username")) << "an empty field keeps the stored credential";

    EXPECT_EQ(said([&] { await(service->configure(Provider::ecofactura, true, {{"token", "t"}})); }), QString());
    EXPECT_EQ(invoicing->activeProvider, QStringLiteral("ecofactura"));
    EXPECT_TRUE(invoicing->sandbox);

    // While a fiscal write is pending nothing is configured, nor by a supervisor.
    invoicing->beforeIssue = Reply::drop();
    ZeltoConnectedInvoicePreview preview;
    const auto draft = priced(preview);
    // Issues with the provider and sandbox flag configured just above; the dropped request leaves
    // the pending row that the next check needs.
    EXPECT_EQ(said([&] { answered(service->issue(draft, preview, Provider::ecofactura, true)); }), kNoConnection);
    // Counted after the failed issue, so equal traffic means that the pending row stopped the
    // configuration before anything was sent.
    const int sent = traffic();
    EXPECT_EQ(said([&] { await(service->configure(Provider::facturama, false, {})); }), kPending);
    EXPECT_EQ(traffic(), sent);
}

class SupervisorInvoiceServiceTest : public InvoiceServiceTest {
protected:
    // The fixture takes the account's role from this method, so tests of this class run as a
    // supervisor.
    QString role() const override { return QStringLiteral("supervisor"); }
};

// A supervisor invoices but configures nothing: the account refuses the
// change before a byte leaves.
TEST_F(SupervisorInvoiceServiceTest, ConfiguresNothing)
{
    EXPECT_EQ(issue(), QString());
    // Taken after the issue, whose own requests must not count.
    const int before = traffic();
    EXPECT_EQ(said([&] { await(service->configure(Provider::facturama, false, {})); }), kNotSent);
    EXPECT_EQ(said([&] { await(service->testConnection(Provider::facturama, false, {})); }), kNotSent);
    EXPECT_EQ(traffic(), before);
}

// The account's transport that cancels `token` as soon as a configuration
// read comes back: the last read a write makes before its row.
class CancelAfterSettings final : public ZeltoConnectedInvoiceTransport {
public:
    // inner is kept by reference and must outlive this object. The token is a copy that still
    // cancels the write holding the test's token.
    CancelAfterSettings(ZeltoConnectedInvoiceTransport& inner, ZeltoCancelToken token)
        : m_inner(inner), m_token(std::move(token))
    {
    }
    QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedInvoiceRequest request, ZeltoConnectedScope scope,
                                                       ZeltoCancelToken cancel) override
    {
        // Worked out before the request is moved into the inner call, after which its path can no
        // longer be relied on.
        const bool settings = request.path.endsWith(QLatin1String("/settings"));
        // Kept in a local so that the task lives until its reply has come back.
        auto sending = m_inner.invoiceRequest(std::move(request), std::move(scope), std::move(cancel));
        const ZeltoConnectedResponse reply = co_await sending;
        // The reply is still returned after the cancel, so the write itself has to notice the
        // token before it stores its row.
        if (settings)
            m_token.cancel();
        co_return reply;
    }

private:
    ZeltoConnectedInvoiceTransport& m_inner;
    ZeltoCancelToken m_token;
};

// A write given up before its journal row stores nothing and sends
// nothing: the folio stays free and the branch unblocked.
TEST_F(InvoiceServiceTest, CancelledBeforeItsRowNothingIsStoredOrSent)
{
    ASSERT_EQ(issue(), QString());
    const auto issued = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
    ASSERT_EQ(issued.size(), 1u);
    struct Case {
        const char* name;
        std::function<void(const ZeltoCancelToken&)> arrange;
        // Cancelled by the transport once the configuration is read.
        bool afterSettings;
    };
    // The three moments cover the stretch before the row: the token already cancelled, cancelled
    // inside the fake while it answers, and cancelled once the reply has reached the client.
    const Case cases[] = {
        {"before the call", [](const ZeltoCancelToken& token) { token.cancel(); }, false},
        {"while the configuration is read",
         [this](const ZeltoCancelToken& token) { invoicing->afterSettingsRead = [token] { token.cancel(); }; }, false},
        {"as the configuration read returns", [](const ZeltoCancelToken&) {}, true},
    };
    for (const Case& c : cases) {
        // Both kinds of write store a row before they send, so each moment is tried for both.
        for (const bool cancelling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cancelling ? ", cancelling an invoice" : ", issuing"));
            const ZeltoCancelToken token;
            // In the other cases the wrapper gets a token of its own, so its cancel after the
            // settings read does not touch the write.
            CancelAfterSettings cancels(*transport, c.afterSettings ? token : ZeltoCancelToken());
            // Built here to use the wrapped transport. It works on the same journal file as the
            // fixture, whose pending() and issue() then check what was left.
            const Service giving(scope(), "user-1", kUserName, cancels, QTimeZone("America/Mexico_City"),
                                 [path = journalPath()] { return Journal(path); }, wallClock);
            ZeltoConnectedInvoicePreview preview;
            const QString folio = newFolio();
            const auto draft = priced(preview, folio);
            const int requests = invoicing->issueRequests();
            const int applied = issues();
            c.arrange(token);
            Started<void> started(cancelling ? giving.cancel(issued[0], ZeltoConnectedInvoiceCancellation::make("02", ""),
                                                             Provider::facturama, false, token)
                                             : giving.issue(draft, preview, Provider::facturama, false, token));
            // The write must end as cancelled, not with one of the invoicing errors.
            EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(started));
            invoicing->afterSettingsRead = nullptr;
            EXPECT_FALSE(pending()) << "nothing stored";
            EXPECT_EQ(invoicing->issueRequests(), requests) << "nothing sent";
            EXPECT_EQ(invoicing->cancellations(), QStringList()) << "nothing sent";
            EXPECT_EQ(issues(), applied);
            // Issuing the same folio through the fixture's own service shows that the cancelled
            // attempt left no mark for it.
            if (!cancelling) {
                EXPECT_EQ(issue(folio), QString()) << "the folio is still free";
            }
        }
    }
}

// A write given up once its row is written leaves the row pending,
// whatever became of its request, and the provider's data settles it: one
// invoice, its folio never sent again.
TEST_F(InvoiceServiceTest, CancelledAfterItsRowStaysPendingUntilSettled)
{
    struct Case {
        const char* name;
        std::function<void(const ZeltoCancelToken&)> arrange;
        // Cancels once the service holds the request, and applies it later.
        bool held;
    };
    // Both cancels come after the row and the request. In the first, the service applies the issue
    // later; in the second it has just applied it, and the hook returns no reply of its own.
    const Case cases[] = {
        {"held by the service, applied after the cancel",
         [this](const ZeltoCancelToken&) { invoicing->beforeIssue = Reply::hold(); }, true},
        {"cancelled as the service applies it",
         [this](const ZeltoCancelToken& token) {
             invoicing->eachAfterIssue = [token]() -> std::optional<Reply> {
                 token.cancel();
                 return std::nullopt;
             };
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoCancelToken token;
        ZeltoConnectedInvoicePreview preview;
        const QString folio = newFolio();
        const auto draft = priced(preview, folio);
        const int applied = issues();
        c.arrange(token);
        Started<void> started(service->issue(draft, preview, Provider::facturama, false, token));
        if (c.held) {
            // Once the fake holds the request, the row is known to be written. A cancel sent
            // sooner could fall before the row and end with nothing stored.
            ASSERT_TRUE(QTest::qWaitFor([&] { return invoicing->heldWrites() == 1; }, 20000));
            token.cancel();
        }
        EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(started));
        // Cleared so that the issues below do not run the hook again.
        invoicing->eachAfterIssue = nullptr;
        const auto record = pending();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->reference, folio);
        EXPECT_EQ(issue(), kPending) << "the branch waits for it";
        if (c.held)
            invoicing->applyHeld();
        // The clock need not move: the invoice is already in the list, and the settling time
        // matters just for proving that one is absent.
        EXPECT_EQ(reconcile(), QString());
        EXPECT_FALSE(pending());
        EXPECT_EQ(issues() - applied, 1);
        EXPECT_EQ(issue(folio), kAlreadyIssued);
        EXPECT_EQ(invoicing->repeatedIssues(), 0);
    }
}

// Whoever another operator's pending write blocks is told whose it is,
// what it is and who settles it, by every operation it refuses; nothing is
// sent for them.
TEST_F(InvoiceServiceTest, ABlockedOperatorLearnsWhoseWriteBlocks)
{
    // The text takes what first and whose second, the reverse of the parameters, so the order in
    // arg() matters.
    const auto blocked = [](const char* whose, const char* what) {
        return QStringLiteral("Hay una %1 pendiente de confirmar de %2 en esta sucursal. Quien la inició o un administrador "
                              "debe consultar su resultado en Facturas.")
            .arg(QString::fromUtf8(what), QString::fromUtf8(whose));
    };
    ASSERT_EQ(issue(), QString());
    const auto issued = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
    ASSERT_EQ(issued.size(), 1u);
    struct Case {
        const char* name;
        QString operatorName;
        bool cancellation;
        QString told;
    };
    const Case cases[] = {
        {"an issue", kUserName, false, blocked("Ana Ruiz", "factura")},
        {"a cancellation", kUserName, true, blocked("Ana Ruiz", "cancelación de factura")},
        {"an operator without a name", QString(), false, blocked("otro operador", "factura")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operator's name is stored with the write, which is why each case builds the owner's
        // service with a name of its own. An empty name is shown to others as "otro operador".
        const Service own(scope(), "user-1", c.operatorName, *transport, QTimeZone("America/Mexico_City"),
                          [path = journalPath()] { return Journal(path); }, wallClock);
        if (c.cancellation) {
            invoicing->beforeCancel = Reply::drop();
            EXPECT_EQ(said([&] { await(own.cancel(issued[0], ZeltoConnectedInvoiceCancellation::make("02", ""),
                                                  Provider::facturama, false)); }),
                      kNoConnection);
        } else {
            invoicing->beforeIssue = Reply::drop();
            ZeltoConnectedInvoicePreview preview;
            const auto draft = priced(preview);
            EXPECT_EQ(said([&] { await(own.issue(draft, preview, Provider::facturama, false)); }), kNoConnection);
        }
        ASSERT_TRUE(pending());

        // No role is passed, so user-2 may not settle a write that belongs to user-1.
        const Service other(scope(), "user-2", "Beto Díaz", *transport, QTimeZone("America/Mexico_City"),
                            [path = journalPath()] { return Journal(path); }, wallClock);
        ZeltoConnectedInvoicePreview preview;
        const auto draft = priced(preview);
        // Counted after pricing, so it covers just the five refused calls below.
        const int sent = traffic();
        EXPECT_EQ(said([&] { other.pending(); }), c.told);
        EXPECT_EQ(said([&] { await(other.issue(draft, preview, Provider::facturama, false)); }), c.told);
        EXPECT_EQ(said([&] { await(other.cancel(issued[0], ZeltoConnectedInvoiceCancellation::make("02", ""),
                                                Provider::facturama, false)); }),
                  c.told);
        EXPECT_EQ(said([&] { await(other.reconcile()); }), c.told);
        EXPECT_EQ(said([&] { await(other.configure(Provider::facturama, false, {})); }), c.told);
        EXPECT_EQ(traffic(), sent) << "nothing sent for the blocked operator";

        // Its own operator settles it.
        if (c.cancellation)
            invoicing->completeCancellations();
        // The issue cases need the half hour to be released as never made; the cancellation is
        // found done. Either way the branch is free for the next case.
        wallClock.advance(31min);
        reconcile();
        EXPECT_FALSE(pending());
    }
}

// Beto's writes at the branch, and the other operators of its register,
// each with the role the account's context gives them.
class OperatorsInvoiceServiceTest : public InvoiceServiceTest {
protected:
    // as() uses the base fixture's transport, so the base SetUp goes first.
    void SetUp() override
    {
        InvoiceServiceTest::SetUp();
        beto.emplace(as("user-2", QStringLiteral("Beto Díaz")));
    }
    // The services made here share one scope, journal file and clock, so their writes compete for
    // the same pending slot. The default empty role does not count as an administrator's.
    Service as(const char* userID, const QString& name, const QString& role = {}) const
    {
        return Service(scope(), QString::fromLatin1(userID), name, *transport, QTimeZone("America/Mexico_City"),
                       [path = journalPath()] { return Journal(path); }, wallClock, role);
    }
    // Prices a draft under the given folio and issues it as that operator. Returns what the person
    // is told, empty on success.
    QString issueAs(const Service& who, const QString& folio)
    {
        ZeltoConnectedInvoicePreview preview;
        const auto draft = priced(preview, folio);
        return said([&] { answered(who.issue(draft, preview, Provider::facturama, false)); });
    }
    QString reconcileAs(const Service& who)
    {
        return said([&] { await(who.reconcile()); });
    }
    std::vector<Journal::Settlement> settlements() const { return Journal(journalPath()).settlements(scope()); }

    // An operator who may invoice but settles only his own writes.
    std::optional<Service> beto;
};

// An administrator settles a write its operator left pending as the owner
// would, by reading the provider's data and never sending it again: found
// issued, it completes with one invoice; proved absent half an hour after
// its row, it is released with its reason; absent but recent, it waits.
// The journal keeps who settled it.
TEST_F(OperatorsInvoiceServiceTest, AnAdministratorSettlesAnotherOperatorsWrite)
{
    ASSERT_EQ(issue(), QString());
    const auto listed = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
    ASSERT_EQ(listed.size(), 1u);
    const Service ana = as("user-1", kUserName, QStringLiteral("admin"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool cancellation;
        std::chrono::minutes later;
        QString told;
        bool pendingAfter;
        int applied;
        // Null when the write stays pending and no settlement is expected.
        const char* outcome;
    };
    // Issue cases arrange their fault before Beto's write. The cancellation case arranges its
    // completion afterwards, since there must first be a request to complete. applied counts
    // invoices, so a cancellation has 0.
    const Case cases[] = {
        {"issued, its reply lost", [&] { invoicing->afterIssue = Reply::drop(); }, false, 0min, {}, false, 1, "completed"},
        {"never reached the service, half an hour later", [&] { invoicing->beforeIssue = Reply::drop(); }, false, 31min,
         kNotIssued, false, 0, "released"},
        {"never reached the service, too recent", [&] { invoicing->beforeIssue = Reply::drop(); }, false, 29min,
         kUnconfirmed, true, 0, nullptr},
        {"a cancellation the provider completed", [&] { invoicing->completeCancellations(); }, true, 0min, {}, false, 0,
         "removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = issues();
        // The cases share one journal and its settlements pile up, so each case checks what it
        // added to the earlier list.
        const auto settledBefore = settlements();
        const QString folio = newFolio();
        if (c.cancellation) {
            EXPECT_EQ(said([&] { await(beto->cancel(listed[0], ZeltoConnectedInvoiceCancellation::make("02", ""),
                                                   Provider::facturama, false)); }),
                      QString());
        } else {
            c.arrange();
            EXPECT_EQ(issueAs(*beto, folio), kNoConnection);
        }
        const auto record = beto->pending();
        ASSERT_TRUE(record);
        EXPECT_EQ(ana.pending(), record) << "the administrator sees whose write blocks the branch";
        EXPECT_EQ(record->actorName, QStringLiteral("Beto Díaz"));
        if (c.cancellation)
            c.arrange();
        wallClock.advance(c.later);
        // Taken between Beto's write and Ana's reconcile, so the comparisons below concern her
        // call alone.
        const int requests = invoicing->issueRequests();
        const QStringList cancellations = invoicing->cancellations();

        EXPECT_EQ(reconcileAs(ana), c.told);
        EXPECT_EQ(invoicing->issueRequests(), requests) << "nothing sent again";
        EXPECT_EQ(invoicing->cancellations(), cancellations) << "nothing sent again";
        EXPECT_EQ(beto->pending().has_value(), c.pendingAfter);
        EXPECT_EQ(issues() - before, c.applied);
        auto expected = settledBefore;
        // The new entry comes last and names Beto as owner, Ana as settler and the ending of the
        // write.
        if (c.outcome)
            expected.push_back({record->reference, "user-2", "user-1", kUserName, c.outcome});
        EXPECT_EQ(settlements(), expected);
        // A message with no row left means a release, and the stored reason must be the text she
        // was told.
        if (!c.told.isEmpty() && !c.pendingAfter) {
            EXPECT_EQ(Journal(journalPath()).releasedReasons(scope()).constLast(), c.told);
        }
        if (c.applied) {
            EXPECT_EQ(issueAs(*beto, folio), kAlreadyIssued);
        }
        // 29 and 2 make 31 minutes, so the same row can now be released, which also frees the
        // branch for the next case.
        if (c.pendingAfter) {
            wallClock.advance(2min);
            EXPECT_EQ(reconcileAs(ana), kNotIssued);
            EXPECT_FALSE(beto->pending());
        }
        EXPECT_EQ(invoicing->repeatedIssues(), 0);
    }
    EXPECT_EQ(ana.pending(), std::nullopt);
}

// Any other role is refused with whose the write is and who settles it,
// sends nothing and changes nothing; every administrator's role settles
// it, the owner's too, read in any letter case, accents and spacing.
TEST_F(OperatorsInvoiceServiceTest, OnlyAnAdministratorSettlesAnotherOperatorsWrite)
{
    invoicing->beforeIssue = Reply::drop();
    const QString told = QStringLiteral("Hay una factura pendiente de confirmar de Beto Díaz en esta sucursal. Quien la "
                                        "inició o un administrador debe consultar su resultado en Facturas.");
    struct Case {
        const char* role;
        bool settles;
    };
    // The owner is an administrator, however the role is written.
    const Case cases[] = {{"supervisor", false},   {"contador", false}, {"ventas", false},
                          {"", false},             {"Administrador", true}, {"admin", true},
                          {"owner", true},         {"Propietario", true}, {" PROPIETÁRIO\n", true}};
    std::vector<Journal::Settlement> settled;
    std::optional<Journal::Record> record = beto->pending();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // Runs when there is no record yet or the last one was settled. The 31 minutes put the row
        // past the settling time, so a refusal comes from the role and not from a row that is too
        // recent.
        if (!record) {
            EXPECT_EQ(issueAs(*beto, newFolio()), kNoConnection);
            record = beto->pending();
            ASSERT_TRUE(record);
            wallClock.advance(31min);
        }
        const Service carla = as("user-3", QStringLiteral("Carla Soto"), QString::fromUtf8(c.role));
        const int sent = traffic();
        if (!c.settles) {
            EXPECT_EQ(said([&] { carla.pending(); }), told);
            EXPECT_EQ(reconcileAs(carla), told);
            EXPECT_EQ(traffic(), sent) << "nothing sent";
            // The row and the list of settlements must both be as before, so a refused attempt
            // leaves no trace.
            EXPECT_EQ(beto->pending(), record);
            EXPECT_EQ(settlements(), settled);
            continue;
        }
        // Filled inside said(), so that an error's text and the record returned can be checked
        // separately.
        std::optional<Journal::Record> seen;
        EXPECT_EQ(said([&] { seen = carla.pending(); }), QString());
        EXPECT_EQ(seen, record);
        EXPECT_EQ(reconcileAs(carla), kNotIssued);
        EXPECT_FALSE(beto->pending());
        settled.push_back({record->reference, "user-2", "user-3", QStringLiteral("Carla Soto"), "released"});
        EXPECT_EQ(settlements(), settled);
        record.reset();
        // beforeIssue serves a single issue, so it is set again for the write that the next case
        // makes.
        invoicing->beforeIssue = Reply::drop();
    }
}

// Invoicing days are the branch's: 23:59 in Tijuana is already the next
// day in UTC and in Mexico City.
TEST(InvoiceDateKeyTest, TheBranchsCalendarDay)
{
    // Tijuana is at UTC-7 on this date, so 23:59 there is 06:59 in UTC and 00:59 in Mexico City,
    // both on the 15th.
    const QDateTime lateEvening(QDate(2026, 3, 14), QTime(23, 59), QTimeZone("America/Tijuana"));
    EXPECT_EQ(Service::dateKey(lateEvening, QTimeZone("America/Tijuana")), QStringLiteral("2026-03-14"));
    EXPECT_EQ(Service::dateKey(lateEvening, QTimeZone("America/Mexico_City")), QStringLiteral("2026-03-15"));
    // A year below 1000 is padded to four digits, so keys keep one length and sort as text in date
    // order.
    EXPECT_EQ(Service::dateKey(QDateTime(QDate(987, 1, 2), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc()),
              QStringLiteral("0987-01-02"));
}

// An issue whose process dies right after its row was written: the next
// run finds the row, and the provider's data settles it.
ZELTO_TEST_CHILD(issueThenDie)
{
    // Answers just enough for an issue to reach its send, without a network.
    class Dying final : public ZeltoConnectedInvoiceTransport {
    public:
        QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedInvoiceRequest request, ZeltoConnectedScope,
                                                           ZeltoCancelToken) override
        {
            // The exact path tells the issue from the preview, whose path is longer. SIGKILL
            // cannot be caught, so no destructor or handler runs, and the parent finds what the
            // journal had already written when the request was about to leave.
            if (request.method == QLatin1String("POST") && request.path == QLatin1String("/api/accounting/invoicing"))
                ::raise(SIGKILL);
            // The amounts agree, 25000 + 4000 = 29000, since a preview that does not add up is
            // refused and the issue would not be reached.
            if (request.path.endsWith(QLatin1String("/preview")))
                co_return ZeltoConnectedResponse{R"({"subtotal":25000,"tax":4000,"total":29000,"snapshot":{"version":2,"total":29000}})", 200};
            // Other requests, the configuration read among them, get facturama as the active
            // provider, the one that the issue below names.
            co_return ZeltoConnectedResponse{
                R"({"data":{"config":{"activeProvider":"facturama","connections":{}}}})", 200};
        }
    } transport;
    // Must match the fixture's scope, since the parent looks for the row under it.
    const ZeltoConnectedScope scope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
    // No clock is passed, so the row is not dated by the parent's wallClock.
    Service service(scope, "user-1", kUserName, transport, QTimeZone("America/Mexico_City"),
                    [path = arguments.at(0)] { return Journal(path); });
    const auto draft = validDraft(arguments.at(1));
    const auto preview = ConnectedTest::await(service.preview(draft));
    ConnectedTest::await(service.issue(draft, preview, Provider::facturama, false));
    // Reached just if the send did not kill the process; the code differs from the -1 that the
    // parent expects.
    return 3;
}

TEST_F(InvoiceServiceTest, KilledAfterTheJournalBeforeTheSend)
{
    const QString folio = newFolio();
    EXPECT_EQ(TestChild::run("issueThenDie", {journalPath(), folio}), -1) << "the child died at its send";
    const auto record = pending();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reference, folio);
    // The child answered its requests within its own process, so the parent's fake service saw no
    // issue.
    EXPECT_EQ(invoicing->issueRequests(), 0);
    // The child dated the row without the parent's clock, so that clock is set from the row. One
    // minute after it, absence from the list proves nothing yet; the 30 added below make 31, which
    // is enough for a release.
    wallClock.setNow(record->preparedAt.addSecs(60));
    EXPECT_EQ(reconcile(), kUnconfirmed);
    wallClock.advance(30min);
    EXPECT_EQ(reconcile(), kNotIssued);
    EXPECT_FALSE(pending());
    EXPECT_EQ(issue(folio), QString()) << "the folio may be issued now";
}

}  // namespace
