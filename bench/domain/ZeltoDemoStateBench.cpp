// Encoding and decoding the whole local business document, which the local
// register rewrites on every change and reads when it opens: a business of
// 1 000 products, 500 customers and 10 000 sales.

#include <optional>
#include <utility>

#include <benchmark/benchmark.h>

#include "BaselineWalk.h"
#include "SecondsOf.h"

#include "domain/ZeltoDemoState.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"

namespace {

const ZeltoDemoState& sharedBusiness()
{
    static const ZeltoDemoState state = largeBusiness(ZeltoClock::system());
    return state;
}

void BM_Encode(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    QByteArray bytes;
    for (auto _ : run) {
        bytes = state.encode();
        benchmark::DoNotOptimize(bytes.constData());
    }
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

// Decoding as a register does when it reloads: the new document replaces the
// one it holds, which the register hands to the release worker (`deferred`)
// or, as it did before, frees on the spot. The decode pays whatever the
// worker's freeing costs it meanwhile. Memory has been used once already (the
// first decode of a process also pays for fresh memory). Each decode is
// followed in the same loop by its baseline, the walk of the same bytes, so
// that both see the same load of the machine.
void decodeReplacing(benchmark::State& run, bool deferred)
{
    const QByteArray bytes = sharedBusiness().encode();
    BaselineWalker walker(bytes);
    walker.once();
    ZeltoDemoState held = ZeltoDemoState::decode(bytes);
    double decoding = 0;
    double releasing = 0;
    double walking = 0;
    for (auto _ : run) {
        std::optional<ZeltoDemoState> read;
        const double decoded = secondsOf([&] { read = ZeltoDemoState::decode(bytes); });
        const double released = secondsOf([&] {
            if (deferred)
                ZeltoDeferredRelease::release(std::exchange(held, std::move(*read)));
            else
                held = std::move(*read);
        });
        benchmark::DoNotOptimize(held.sales);
        run.SetIterationTime(decoded + released);
        decoding += decoded;
        releasing += released;
        walking += secondsOf([&] { benchmark::DoNotOptimize(walker.once()); });
    }
    ZeltoDeferredRelease::settle();
    const double n = double(run.iterations());
    run.counters["release_ms"] = releasing * 1'000 / n;
    run.counters["walk_ms"] = walking * 1'000 / n;
    run.counters["x_walk"] = (decoding + releasing) / walking;
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

void BM_Decode(benchmark::State& run)
{
    decodeReplacing(run, true);
}

void BM_DecodeReleasingInline(benchmark::State& run)
{
    decodeReplacing(run, false);
}

void BM_EncodeDecode(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    qsizetype size = 0;
    for (auto _ : run) {
        const QByteArray bytes = state.encode();
        ZeltoDemoState read = ZeltoDemoState::decode(bytes);
        size = bytes.size();
        benchmark::DoNotOptimize(read.sales);
    }
    run.counters["bytes"] = double(size);
}

// The baseline of decoding: the same bytes walked with simdjson on demand,
// reading every key, every string and the exact text of every number, and
// keeping nothing. Decoding does this much and builds the records.
void BM_BaselineWalk(benchmark::State& run)
{
    const QByteArray bytes = sharedBusiness().encode();
    BaselineWalker walker(bytes);
    walker.once();
    for (auto _ : run)
        benchmark::DoNotOptimize(walker.once());
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

// The whole-document comparison the store makes to skip unchanged writes.
void BM_Compare(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    const ZeltoDemoState copy = state;
    for (auto _ : run)
        benchmark::DoNotOptimize(copy == state);
}

}  // namespace

BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeReleasingInline)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
