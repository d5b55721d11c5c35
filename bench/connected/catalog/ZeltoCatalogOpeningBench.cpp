// The connected register's scans at a catalog of 50,000 articles against the
// loopback service over TLS, every answer 30 ms after its request came, as
// a service across the internet answers: the full read of the register's
// opening, 500 pages one after another, and the scans around it. The
// lookup's schedule runs on a hand-driven clock; the pages take their real
// time.
//
// BM_FirstScan/1: a register opened and left until its opening read has
// ended (`read_s`, its time to be ready, which the goal puts under 60 s),
// then its first scan, a known barcode: timed, with the requests it sent
// (`requests`), alternated in the same loop with its baseline, one bare read
// of the same article through the same client (`bare_ms`). BM_FirstScan/0:
// what a first scan did before, a lookup never opened, whose first scan
// waits for the full read it starts, against the same baseline.
//
// BM_ScanWhileTheCatalogOpens: a scan right after the register opened (a
// second later on the hand-driven clock: the read began before it), which
// waits for the opening read: timed from the scan to its answer, with the
// requests sent meanwhile, the read's included, alternated with one bare
// full read of the catalog through the same client (`read_s`).
//
// BM_ScanAfterChoosing/S/K: a register chosen (its lookup made and opened,
// as the register's workspace does), and S seconds later (2, 10 or 60, in
// real time, the opening read running meanwhile) a scan of a known barcode,
// timed to its answer, alternated in the same loop with one bare read of the
// same article (`bare_ms`, `x_bare`); `scan_requests` counts what the scan
// itself sent (the article's own read or a search), the opening read's pages
// left out. K 1: the register kept the codes of an earlier full read (a file
// of the 50,000 articles' codes, as the program keeps it); K 0: it kept
// none, as before. The opening read is left to end before the next
// iteration.
//
// BM_HourOfSelling: the register opened and then selling for an hour of the
// hand-driven clock, a scan every 10 seconds and a sale every minute (which
// the service tells as a change of the catalog); counted at the service:
// `full_reads` (the opening's included), `requests`, and `scan_requests`,
// what each scan sent besides the full reads. Each 10 seconds begin once a
// read under way has become the index, as at a counter, where the pages
// take their time and the clock does not race. `x_full_read`: the hour's
// work against one bare full read in the same loop.
//
//   QT_QPA_PLATFORM=offscreen build/bench/ZeltoCatalogOpeningBench --benchmark_repetitions=5
// (needs port 443 on loopback, as the connected tests do).

#include <algorithm>
#include <chrono>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "SecondsOf.h"
#include "SignedInAccount.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceCatalog.h"

namespace {

using namespace std::chrono_literals;
using Lookup = ZeltoConnectedScanLookup;

constexpr int kArticles = 50'000;
constexpr int kPages = kArticles / 100;
constexpr auto kRoundTrip = 30ms;
// Long enough for a full read on a loaded machine; a hung run, not a
// measure, ends there.
constexpr int kLimitMilliseconds = 600'000;

const QString kProducts = QStringLiteral("/api/mobile/pos/products");

// A register signed in at a loopback service that keeps the branch's 50,000
// articles.
struct Bed {
    Bed()
    {
        catalog.products = FakeServiceCatalog::manyArticles(kArticles, 1, QStringLiteral("standard"));
        service.answerDelay = kRoundTrip;
    }

    ZeltoConnectedCatalogClient client() { return ZeltoConnectedCatalogClient::over(*account); }
    ZeltoConnectedScope scope() const { return *account->scope(); }
    int requests() const { return int(service.requests().size()); }
    // Full reads begun since the `from`th request: each asks for its first
    // page without a search.
    int fullReadsSince(int from) const
    {
        const auto sent = service.requests().mid(from);
        return int(std::count_if(sent.begin(), sent.end(), [](const FakeService::Request& request) {
            return request.path == kProducts && request.queryValue(QStringLiteral("q")).value_or(QString()).isEmpty()
                && request.queryValue(QStringLiteral("page")) == QStringLiteral("1");
        }));
    }

    // The codes of the catalog as an earlier run of the register kept them.
    const ZeltoConnectedKeptScanIndex& kept()
    {
        if (!keptCodes) {
            std::vector<ZeltoConnectedProduct> products;
            products.reserve(catalog.products.size());
            for (const JsonValue& object : catalog.products)
                products.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(object));
            keptCodes.emplace(keptFolder.filePath(QStringLiteral("indice.json")), scope());
            keptCodes->write(ZeltoConnectedScanIndex(std::move(products)));
        }
        return *keptCodes;
    }

    FakeService service;
    FakeServiceAccount fake{service};
    FakeServiceCatalog catalog{service, fake};
    SignedInAccount account{service, fake};
    QTemporaryDir keptFolder;
    std::optional<ZeltoConnectedKeptScanIndex> keptCodes;
};

Bed& bed()
{
    static Bed made;
    return made;
}

// A known article's barcode, a different one each time.
QString barcode(int iteration)
{
    const int n = 1 + (iteration * 7919) % kArticles;
    return QStringLiteral("75020") + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QString documentID(int iteration)
{
    const int n = 1 + (iteration * 7919) % kArticles;
    return QStringLiteral("art-") + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Runs the event loop until no full read of `lookup` is under way. The
// loop sleeps until its next event: a poll that sleeps between its looks
// would hold every page back.
void untilRead(const Lookup& lookup)
{
    if (!lookup.state().fullRead)
        return;
    QEventLoop loop;
    QObject::connect(&lookup, &Lookup::changed, &loop, [&] {
        if (!lookup.state().fullRead)
            loop.quit();
    });
    QTimer::singleShot(kLimitMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    if (lookup.state().fullRead)
        throw std::runtime_error("the full read did not end");
}

// A scan of a known article's code, which must find it.
void scanKnown(Lookup& lookup, const QString& code)
{
    const auto found = ConnectedTest::await(Lookup::find(&lookup, code), kLimitMilliseconds);
    if (!found)
        throw std::runtime_error("the scan found nothing");
}

// The baseline of a scan: one bare read of the article it names.
double readArticle(Bed& b, const ZeltoConnectedCatalogClient& client, int iteration)
{
    return secondsOf([&] {
        const auto article = ConnectedTest::await(client.product(b.scope(), documentID(iteration)));
        benchmark::DoNotOptimize(article.priceCents);
    });
}

// One bare full read of the catalog through `client`.
void readWhole(Bed& b, const ZeltoConnectedCatalogClient& client)
{
    const auto all = ConnectedTest::await(client.allProducts(b.scope(), QString(), std::nullopt, false),
                                          kLimitMilliseconds);
    benchmark::DoNotOptimize(all.size());
}

void BM_FirstScan(benchmark::State& state)
{
    const bool opened = state.range(0) == 1;
    Bed& b = bed();
    const ZeltoConnectedCatalogClient bare = b.client();
    double scanning = 0;
    double baseline = 0;
    double reading = 0;
    int sent = 0;
    int iteration = 0;
    for (auto _ : state) {
        FakeClock clock;
        Lookup lookup(b.client(), b.scope(), clock);
        if (opened) {
            reading += secondsOf([&] {
                lookup.open();
                untilRead(lookup);
            });
            if (!lookup.hasFreshIndex())
                throw std::runtime_error("the opening read failed");
            clock.advance(1min);
        }
        const QString code = barcode(++iteration);
        const int before = b.requests();
        const double scan = secondsOf([&] { scanKnown(lookup, code); });
        sent += b.requests() - before;
        baseline += readArticle(b, bare, iteration);
        scanning += scan;
        state.SetIterationTime(scan);
    }
    const double n = double(state.iterations());
    if (opened)
        state.counters["read_s"] = reading / n;
    state.counters["requests"] = double(sent) / n;
    state.counters["bare_ms"] = baseline / n * 1e3;
    state.counters["x_bare"] = scanning / baseline;
    state.SetLabel(opened ? "once the opening read has ended" : "before: never opened");
}
BENCHMARK(BM_FirstScan)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScanWhileTheCatalogOpens(benchmark::State& state)
{
    Bed& b = bed();
    const ZeltoConnectedCatalogClient bare = b.client();
    double waiting = 0;
    double baseline = 0;
    int sent = 0;
    int iteration = 0;
    for (auto _ : state) {
        FakeClock clock;
        Lookup lookup(b.client(), b.scope(), clock);
        const int before = b.requests();
        lookup.open();
        // The scan comes once the read has begun.
        clock.advance(1s);
        const QString code = barcode(++iteration);
        const double wait = secondsOf([&] { scanKnown(lookup, code); });
        sent += b.requests() - before;
        baseline += secondsOf([&] { readWhole(b, bare); });
        waiting += wait;
        state.SetIterationTime(wait);
    }
    const double n = double(state.iterations());
    state.counters["requests"] = double(sent) / n;
    state.counters["read_s"] = baseline / n;
    state.counters["x_read"] = waiting / baseline;
}
BENCHMARK(BM_ScanWhileTheCatalogOpens)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Runs the event loop for `duration`, whatever comes meanwhile.
void runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_ScanAfterChoosing(benchmark::State& state)
{
    const auto after = std::chrono::seconds(state.range(0));
    const bool keptCodes = state.range(1) == 1;
    Bed& b = bed();
    const ZeltoConnectedCatalogClient bare = b.client();
    double scanning = 0;
    double baseline = 0;
    int sent = 0;
    int iteration = 0;
    for (auto _ : state) {
        FakeClock clock;
        const auto chosen = std::chrono::steady_clock::now();
        Lookup lookup(b.client(), b.scope(), clock);
        if (keptCodes)
            lookup.keepIndexIn(b.kept());
        lookup.open();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(after - (std::chrono::steady_clock::now() - chosen)));
        // The lookup's own clock has seen that time pass too.
        clock.advance(after);
        const QString code = barcode(++iteration);
        const int before = b.requests();
        const double scan = secondsOf([&] { scanKnown(lookup, code); });
        const auto during = b.service.requests().mid(before);
        sent += int(std::count_if(during.begin(), during.end(), [](const FakeService::Request& request) {
            return request.path.startsWith(kProducts + u'/')
                || !request.queryValue(QStringLiteral("q")).value_or(QString()).isEmpty();
        }));
        untilRead(lookup);
        baseline += readArticle(b, bare, iteration);
        scanning += scan;
        state.SetIterationTime(scan);
    }
    const double n = double(state.iterations());
    state.counters["scan_requests"] = double(sent) / n;
    state.counters["bare_ms"] = baseline / n * 1e3;
    state.counters["x_bare"] = scanning / baseline;
    state.SetLabel(keptCodes ? "with the codes an earlier run kept" : "before: none kept");
}
BENCHMARK(BM_ScanAfterChoosing)
    ->ArgsProduct({{2, 10, 60}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HourOfSelling(benchmark::State& state)
{
    Bed& b = bed();
    const ZeltoConnectedCatalogClient bare = b.client();
    double selling = 0;
    double baseline = 0;
    int fullReads = 0;
    int sent = 0;
    int scans = 0;
    for (auto _ : state) {
        FakeClock clock;
        const int before = b.requests();
        const double hour = secondsOf([&] {
            Lookup lookup(b.client(), b.scope(), clock);
            lookup.open();
            // A scan at each 10 seconds of the hour. Each begins once a read
            // begun has become the index, as at the counter: the hand-driven
            // clock would otherwise race past the pages.
            for (int second = 0; second < 3600; second += 10) {
                untilRead(lookup);
                if (second > 0)
                    clock.advance(10s);
                if (second % 60 == 0)
                    lookup.catalogChanged();
                // Every third scan a code that names nothing.
                const bool unknown = second % 30 == 0;
                const QString code = unknown ? QStringLiteral("]E09999999999999") : barcode(second);
                const auto found = ConnectedTest::await(Lookup::find(&lookup, code), kLimitMilliseconds);
                if (found.has_value() == unknown)
                    throw std::runtime_error("a scan answered wrongly");
                ++scans;
            }
            untilRead(lookup);
        });
        fullReads += b.fullReadsSince(before);
        sent += b.requests() - before;
        baseline += secondsOf([&] { readWhole(b, bare); });
        selling += hour;
        state.SetIterationTime(hour);
    }
    const double n = double(state.iterations());
    state.counters["full_reads"] = double(fullReads) / n;
    state.counters["requests"] = double(sent) / n;
    // What the scans themselves sent, the full reads' pages left out.
    state.counters["scan_requests"] = (double(sent) - double(fullReads) * kPages) / double(scans);
    state.counters["read_s"] = baseline / n;
    state.counters["x_full_read"] = selling / baseline;
}
BENCHMARK(BM_HourOfSelling)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
