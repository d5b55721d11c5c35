// Cost of keeping each service quote for offline preparations, which the
// sale model does on the main thread after every quote of its order.
//
// BM_Record: `record` of a 200-line order with a manual price (so the
// offline estimate with the quoted items and the rules fingerprint run,
// and the verified pricing is kept) on a preparation file near its cap of
// 12 MiB: 50 preparations of 200 lines, then rules and rates. It reads,
// decodes and verifies the whole file under its lock and writes it back.
// BM_Baseline, in the same run: `ZeltoFiles::read` of that file, a bare
// simdjson walk of its bytes and one SHA-256 of them. Goal: within 4 times.
//
// BM_Estimate: the offline estimate of a 200-line order (the most an order
// holds) from the downloaded rules; BM_BareSum a plain 128-bit sum of its
// line amounts.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"

namespace {

using namespace OfflineSamples;
using Store = ZeltoOfflinePreparationStore;

constexpr int kLines = 200;
constexpr int kPreparations = 50;

// A clock that stands still: every estimate falls inside the rules' window.
class StillClock final : public ZeltoClock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc()); }
    std::chrono::nanoseconds monotonic() const override { return {}; }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

Draft bigOrder(const ZeltoClock& clock, int serial)
{
    std::vector<Draft::Line> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(line({serial * 1000 + i + 1, 1'000 + i}, 1 + i % 5));
    return order(clock, lines);
}

std::vector<ZeltoConnectedSaleItem> itemsOf(const Draft& made)
{
    std::vector<ZeltoConnectedSaleItem> items;
    for (const Draft::Line& one : made.lines)
        items.push_back(item(one, one.unitPriceOverride));
    return items;
}

ZeltoConnectedSaleQuote quoteOf(const Draft& made, const Snapshot::Totals& totals)
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = totals.subtotalCents;
    quote.taxCents = totals.taxCents;
    quote.totalCents = totals.total();
    quote.quoteHash = QString(64, 'a');
    for (const Draft::Line& one : made.lines)
        quote.lines.push_back({*one.product.numericID, 0, 0, 0, std::nullopt});
    return quote;
}

struct Fixture {
    StillClock clock;
    QTemporaryDir folder;
    Store store{folder.path() + "/Preparaciones", owner()};
    Snapshot rules = snapshot(clock.now());
    Draft manual;
    std::vector<ZeltoConnectedSaleItem> items;
    ZeltoConnectedSaleQuote quote;

    Fixture()
    {
        for (int p = 0; p < kPreparations; ++p) {
            const Draft made = bigOrder(clock, p + 1);
            store.record(made, quoteOf(made, rules.estimate(made, std::nullopt, clock.now())), itemsOf(made), clock.now());
            store.prepare(made, clock.now());
        }
        // Rules and rates of other categories fill the file up to its cap,
        // leaving room for the verified pricing.
        const qsizetype prepared = QFileInfo(store.dataPath()).size();
        const qsizetype each = writeJsonBytes(toJson(rules.rules[0])).size() + writeJsonBytes(toJson(rules.rates[0])).size() + 16;
        const qsizetype room = Store::kLargestFile - prepared - 300'000;
        const int extra = int(std::min<qsizetype>(room / each, 19'998));
        for (int i = 0; i < extra; ++i) {
            const QString id = QStringLiteral("other-%1").arg(i);
            rules.categories.push_back(QStringLiteral("cat-%1").arg(i));
            rules.rates.push_back(rate("rate-" + id, "0.08"));
            rules.rules.push_back(rule("rule-" + id, "rate-" + id, 1, false, QStringLiteral("cat-%1").arg(i)));
        }
        store.saveRules(rules);
        manual = bigOrder(clock, 99);
        manual.lines[0].unitPriceOverride = 777;
        items = itemsOf(manual);
        quote = quoteOf(manual, rules.estimate(manual, items, clock.now()));
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

void BM_Record(benchmark::State& run)
{
    Fixture& f = fixture();
    for (auto _ : run)
        f.store.record(f.manual, f.quote, f.items, f.clock.now());
    run.counters["bytes"] = double(QFileInfo(f.store.dataPath()).size());
    if (!f.store.estimate(f.manual, f.clock.now().addSecs(1)))
        run.SkipWithError("the pricing was not kept");
}

void BM_Baseline(benchmark::State& run)
{
    Fixture& f = fixture();
    simdjson::ondemand::parser parser;
    for (auto _ : run) {
        const QByteArray bytes = *ZeltoFiles::read(f.store.dataPath(), Store::kLargestFile);
        const simdjson::padded_string text(bytes.constData(), size_t(bytes.size()));
        size_t touched = 0;
        simdjson::ondemand::document document = parser.iterate(text).value();
        baselineWalk(document.get_value().value(), touched);
        benchmark::DoNotOptimize(touched);
        benchmark::DoNotOptimize(ZeltoCrypto::sha256(bytes));
    }
    run.counters["bytes"] = double(QFileInfo(f.store.dataPath()).size());
}

void BM_Estimate(benchmark::State& run)
{
    Fixture& f = fixture();
    const Draft plain = bigOrder(f.clock, 98);
    for (auto _ : run)
        benchmark::DoNotOptimize(f.rules.estimate(plain, std::nullopt, f.clock.now()));
}

void BM_BareSum(benchmark::State& run)
{
    Fixture& f = fixture();
    const Draft plain = bigOrder(f.clock, 98);
    for (auto _ : run) {
        unsigned __int128 sum = 0;
        for (const Draft::Line& one : plain.lines)
            sum += (unsigned __int128)one.product.priceCents * (unsigned __int128)one.quantity;
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Estimate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSum)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
