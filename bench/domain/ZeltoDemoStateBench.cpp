// Encoding and decoding the whole local business document, which the local
// register rewrites on every change and reads when it opens: a business of
// 1 000 products, 500 customers and 10 000 sales.

#include <memory>
#include <optional>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include "domain/ZeltoDemoState.h"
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

// Decoding as a register does when it opens: into memory already used once
// (the first decode of a process also pays for fresh memory), and without
// counting the release of the previous document.
void BM_Decode(benchmark::State& run)
{
    const QByteArray bytes = sharedBusiness().encode();
    std::optional<ZeltoDemoState> state = ZeltoDemoState::decode(bytes);
    for (auto _ : run) {
        run.PauseTiming();
        state.reset();
        // The allocator merges the blocks a release freed at its next large
        // request: part of the release, so it happens here.
        benchmark::DoNotOptimize(std::make_unique<char[]>(1 << 20).get());
        run.ResumeTiming();
        state = ZeltoDemoState::decode(bytes);
        benchmark::DoNotOptimize(state->sales.data());
    }
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

void BM_EncodeDecode(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    qsizetype size = 0;
    for (auto _ : run) {
        const QByteArray bytes = state.encode();
        ZeltoDemoState read = ZeltoDemoState::decode(bytes);
        size = bytes.size();
        benchmark::DoNotOptimize(read.sales.data());
    }
    run.counters["bytes"] = double(size);
}

// The baseline of decoding: the same bytes walked with simdjson on demand,
// reading every key, every string and the exact text of every number, and
// keeping nothing. Decoding does this much and builds the records.
void BM_BaselineWalk(benchmark::State& run)
{
    const QByteArray bytes = sharedBusiness().encode();
    const simdjson::padded_string text(bytes.constData(), size_t(bytes.size()));
    simdjson::ondemand::parser parser;
    auto walkOnce = [&] {
        simdjson::ondemand::document document = parser.iterate(text).value();
        size_t touched = 0;
        baselineWalk(document.get_value().value(), touched);
        return touched;
    };
    walkOnce();
    for (auto _ : run)
        benchmark::DoNotOptimize(walkOnce());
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
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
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
