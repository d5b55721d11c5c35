// The import of a Windows edition backup of the large business (1,000
// products, 500 customers, 10,000 sales of one tender each, 60 closed
// shifts), as the free local restore runs it, against a bare walk of the
// same bytes with the stream reader and the decoding of the imported
// document's own encoding.

#include <malloc.h>

#include <QFile>

#include <benchmark/benchmark.h>

#include "domain/ZeltoDemoState.h"
#include "migration/windows/ZeltoWindowsBackup.h"
#include "platform/JsonStreamReader.h"
#include "support/WindowsBackupWriter.h"

namespace {

const QByteArray& windowsFile()
{
    static const QByteArray bytes = WindowsBackupWriter::file(WindowsBackupWriter::largeBusiness(ZeltoClock::system()));
    return bytes;
}

// Every key, string and number text of a document, nothing kept.
void walk(JsonStreamReader::Value& value, size_t& touched)
{
    switch (value.type()) {
    case JsonValue::Type::Object:
        value.members([&](std::string_view key, JsonStreamReader::Value& member) {
            touched += key.size();
            walk(member, touched);
        });
        break;
    case JsonValue::Type::Array:
        value.elements([&](JsonStreamReader::Value& element) { walk(element, touched); });
        break;
    case JsonValue::Type::String:
        touched += value.string().size();
        break;
    case JsonValue::Type::Number:
        touched += value.numberText().size();
        break;
    case JsonValue::Type::Bool:
        touched += value.boolean();
        break;
    case JsonValue::Type::Null:
        touched += value.isNull();
        break;
    }
}

int64_t statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field).append(':')))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1'024;
    return -1;
}

void BM_Import(benchmark::State& run)
{
    const QByteArray& bytes = windowsFile();
    // The rise of resident memory over the process's first import, with the
    // file already read: memory the writer freed is handed back and the
    // kernel's peak mark reset first.
    static double peak = -1;
    if (peak < 0) {
        ::malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
            clear.close();
            const int64_t before = statusBytes("VmRSS");
            const ZeltoDemoState converted = ZeltoWindowsBackup::convert(bytes);
            benchmark::DoNotOptimize(converted.sales);
            peak = double(statusBytes("VmHWM") - before) / double(bytes.size());
        }
    }
    for (auto _ : run) {
        ZeltoDemoState state = ZeltoWindowsBackup::convert(bytes);
        benchmark::DoNotOptimize(state.sales);
    }
    run.counters["bytes"] = double(bytes.size());
    run.counters["peak_over_file"] = peak;
}

void BM_BaselineWalk(benchmark::State& run)
{
    const QByteArray& bytes = windowsFile();
    size_t touched = 0;
    for (auto _ : run) {
        JsonStreamReader reader(std::string_view(bytes.constData(), size_t(bytes.size())));
        walk(reader.root(), touched);
        reader.finish();
        benchmark::DoNotOptimize(touched);
    }
    run.counters["bytes"] = double(bytes.size());
}

void BM_DecodeImported(benchmark::State& run)
{
    const QByteArray encoded = ZeltoWindowsBackup::convert(windowsFile()).encode();
    for (auto _ : run) {
        ZeltoDemoState state = ZeltoDemoState::decode(encoded);
        benchmark::DoNotOptimize(state.sales);
    }
    run.counters["bytes"] = double(encoded.size());
}

}  // namespace

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImported)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
