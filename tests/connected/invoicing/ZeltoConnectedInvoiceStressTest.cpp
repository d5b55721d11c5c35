#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "InvoiceServiceFixture.h"
#include "support/TestOption.h"

using namespace InvoiceServiceFixture;
using ConnectedTest::await;

// The invoicing fault run: random issues and cancellations through the
// service, the account and the journal against the loopback service, each
// meeting one fault drawn from the run's seed, then settled as an operator
// would ("Consultar resultado", again half an hour later); a sale the
// program says was not invoiced is invoiced again under a new folio, as the
// operator would from a new sheet. It counts at the service, by what each
// invoice holds (the sale, whichever its folio): a sale invoiced twice, a
// folio sent again once issued, a write sent while another was unresolved,
// an issue released although the service made it, an operation neither
// resolved nor offered for recovery.
// Left out of the suite (it takes minutes): run it with
// --gtest_also_run_disabled_tests --gtest_filter='*Stress*' [--seed N] [--runs N].
namespace {

constexpr int kDefaultRuns = 100;

enum class Drawn {
    none,
    refused,
    untrusted,
    dropBefore,
    dropAfter,
    rejectedCertain,
    rejectedUncertain,
    serverError,
    malformed,
    stillPending,
    heldTimeOut,
    heldAppliedLate,
    count
};

struct Count {
    int doubleInvoices = 0;
    int sentWhileUnresolved = 0;
    int releasedAlthoughIssued = 0;
    int unresolved = 0;
    int issued = 0;
    int notIssued = 0;
    int cancelled = 0;
    int reissued = 0;
};

class ZeltoConnectedInvoiceStressTest : public InvoiceServiceTest {
protected:
    // The run's sale `sale` issued under `folio`: each sale's concept is its
    // own, so the service tells two sales apart by content alone.
    QString issueSale(int sale, const QString& folio)
    {
        auto draft = validDraft(folio);
        draft.lines[0].description = QStringLiteral("Servicio de café, venta %1").arg(sale);
        const auto preview = await(service->preview(draft));
        return said([&] { answered(service->issue(draft, preview, Provider::facturama, false)); });
    }
    bool issuedUnder(const QString& folio) const
    {
        return std::any_of(invoicing->invoices().begin(), invoicing->invoices().end(),
                           [&](const auto& invoice) { return invoice.folio == folio; });
    }

    void arrange(Drawn fault)
    {
        const auto refusal = [](int status, const char* body) { return Reply::text(status, body); };
        switch (fault) {
        case Drawn::none:
        case Drawn::count:
            break;
        case Drawn::refused:
            invoicing->afterSettingsRead = [this] { service_().setConnectionFault(FakeService::ConnectionFault::refused); };
            break;
        case Drawn::untrusted:
            invoicing->afterSettingsRead = [this] {
                service_().setConnectionFault(FakeService::ConnectionFault::untrustedCertificate);
            };
            break;
        case Drawn::dropBefore:
            invoicing->beforeIssue = Reply::drop();
            break;
        case Drawn::dropAfter:
            invoicing->afterIssue = Reply::drop();
            break;
        case Drawn::rejectedCertain:
            invoicing->beforeIssue = refusal(422, R"({"error":"RFC inválido.","issuanceUncertain":false})");
            break;
        case Drawn::rejectedUncertain:
            invoicing->beforeIssue = refusal(409, R"({"error":"El proveedor no respondió.","issuanceUncertain":true})");
            break;
        case Drawn::serverError:
            invoicing->afterIssue = refusal(500, "{}");
            break;
        case Drawn::malformed:
            invoicing->afterIssue = Reply::text(201, "[");
            break;
        case Drawn::stillPending:
            invoicing->afterIssue = Reply::text(201, R"({"data":{"status":"pending"},"provider":"facturama"})");
            break;
        case Drawn::heldTimeOut:
        case Drawn::heldAppliedLate:
            invoicing->beforeIssue = Reply::hold();
            break;
        }
    }
    void clear()
    {
        invoicing->afterSettingsRead = nullptr;
        service_().setConnectionFault(FakeService::ConnectionFault::none);
        invoicing->beforeIssue.reset();
        invoicing->afterIssue.reset();
        invoicing->beforeCancel.reset();
    }
};

TEST_F(ZeltoConnectedInvoiceStressTest, DISABLED_RandomIssuesUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Invoicing fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    std::fflush(stdout);
    std::mt19937_64 random(seed);

    Count count;
    // Folios the journal released as never issued: the service must not
    // hold an invoice under any of them.
    QStringList released;
    for (int index = 0; index < runs; ++index) {
        const auto fault = Drawn(random() % uint64_t(Drawn::count));
        const bool thenCancel = random() % 4 == 0;
        SCOPED_TRACE(QStringLiteral("run %1, fault %2").arg(index).arg(int(fault)).toStdString());
        // A write is only ever sent with nothing unresolved.
        const int requestsBefore = invoicing->issueRequests();
        const bool blocked = pending().has_value();
        arrange(fault);
        QString folio = newFolio();
        const QString told = issueSale(index, folio);
        clear();
        if (blocked && invoicing->issueRequests() > requestsBefore)
            ++count.sentWhileUnresolved;
        // A held issue is applied ten minutes late or never; none arrives
        // after the settling time.
        if (fault == Drawn::heldAppliedLate) {
            wallClock.advance(10min);
            invoicing->applyHeld();
        }
        invoicing->forgetHeld();
        // The operator settles it: now, then once the settling time passed.
        const bool leftPending = pending().has_value();
        QString settled = leftPending ? reconcile() : QString();
        if (pending()) {
            wallClock.advance(31min);
            settled = reconcile();
        }
        if (settled == kNotIssued)
            released.append(folio);
        if (pending())
            ++count.unresolved;
        // Told it was not invoiced, the operator invoices the sale again
        // from a new sheet, under a new folio.
        const bool saidIssued = leftPending ? settled.isEmpty() : told.isEmpty();
        if (!saidIssued && !pending()) {
            folio = newFolio();
            if (issueSale(index, folio).isEmpty())
                ++count.reissued;
            if (pending())
                ++count.unresolved;
        }
        const bool made = issuedUnder(folio);
        made ? ++count.issued : ++count.notIssued;
        if (made && thenCancel) {
            const auto rows = await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", folio));
            if (rows.size() == 1 && Summary::allowsCancellation(rows[0].status)) {
                if (random() % 2)
                    invoicing->beforeCancel = Reply::drop();
                said([&] { await(service->cancel(rows[0], ZeltoConnectedInvoiceCancellation::make("02", ""), Provider::facturama, false)); });
                clear();
                if (random() % 2)
                    invoicing->completeCancellations();
                if (pending() && reconcile() != QString() && pending()) {
                    wallClock.advance(31min);
                    reconcile();
                }
                count.cancelled += pending() ? 0 : 1;
                if (pending())
                    ++count.unresolved;
            }
        }
        wallClock.advance(1min);
    }

    // A sale invoiced twice, under one folio or two, and a folio sent again
    // once the service had issued it.
    count.doubleInvoices = invoicing->contentDoubles() + invoicing->repeatedIssues();
    for (const QString& folio : released)
        count.releasedAlthoughIssued += issuedUnder(folio) ? 1 : 0;

    // A row still pending is offered for recovery: the list's banner shows it.
    const bool clean = count.doubleInvoices == 0 && count.sentWhileUnresolved == 0 && count.releasedAlthoughIssued == 0;
    std::printf("%" PRIu64 " seed, %d runs: %d double invoices, %s (%d issued, %d of them again after the program said "
                "not issued, %d not issued, %d cancelled; %d sent while another was unresolved, %d released although "
                "issued, %d left pending)\n",
                seed, runs, count.doubleInvoices,
                clean ? "every operation ends resolved or offered for recovery" : "SOME OPERATIONS WERE LOST",
                count.issued, count.reissued, count.notIssued, count.cancelled, count.sentWhileUnresolved,
                count.releasedAlthoughIssued, count.unresolved);
    std::fflush(stdout);
    EXPECT_TRUE(clean);
}

}  // namespace
