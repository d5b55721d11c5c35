// The check of a downloaded package before it is kept or installed: size
// and SHA-256 of a 256 MiB file (the largest a release may sign) on its
// worker, against a bare one-pass OpenSSL SHA-256 of the same file in the
// same run. While the check runs, a 1 ms timer on the main thread measures
// the event loop's longest stall.
#include <algorithm>
#include <cstring>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdates.h"
#include "platform/ZeltoCrypto.h"

namespace {

// Exactly 256 chunks of kChunk bytes, so the writing loop ends on the declared size without a
// partial chunk.
constexpr int64_t kSize = 268'435'456;
constexpr size_t kChunk = 1'048'576;

struct Package {
    QTemporaryDir folder;
    QString path;
    ZeltoMacRelease release;

    // Writes the file and hashes the same chunks in one pass, so the expected digest comes from
    // OpenSSL directly and not from the code being measured.
    Package()
    {
        path = folder.filePath(QStringLiteral("Quembino-Zelto-Linux_1.5.0_130_x86_64.deb"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
        uint32_t seed = 12345;
        for (int64_t written = 0; written < kSize; written += int64_t(kChunk)) {
            // Fills four bytes at a time, which fits because the chunk length is a multiple of
            // four. The unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same
            // file on every run.
            for (qsizetype i = 0; i < chunk.size(); i += 4) {
                seed = seed * 1664525u + 1013904223u;
                std::memcpy(chunk.data() + i, &seed, 4);
            }
            file.write(chunk);
            EVP_DigestUpdate(context, chunk.constData(), size_t(chunk.size()));
        }
        file.close();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        // The check compares the file with these values, so size and digest must describe exactly
        // the bytes written above.
        release.size = kSize;
        release.sha256 = QString::fromStdString(
            ZeltoCrypto::hex(QByteArray(reinterpret_cast<const char*>(digest), int(length))));
    }
};

// The file is made on the first call, which both benchmarks make before their timed loop, and it
// is deleted with its folder when the program ends.
Package& package()
{
    static Package made;
    return made;
}

// Turns the outcome into a flag and ends the loop on success and failure alike, so an exception
// cannot leave the caller waiting. The pointers refer to the caller's locals, which live until
// loop.exec() returns.
QCoro::Task<> verifyThenQuit(const Package& made, bool* ok, QEventLoop* loop)
{
    try {
        auto verifying = ZeltoMacUpdates::verify(made.path, made.release, {});
        co_await verifying;
        *ok = true;
    } catch (...) {
        *ok = false;
    }
    loop->quit();
}

void BM_VerifyPackage(benchmark::State& state)
{
    const Package& made = package();
    double longestStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The longest gap between two ticks, including the normal interval of about 1 ms.
            // Ticks at 1, 2 and 9 ms give 7 ms, which means that something held the main thread.
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        bool ok = false;
        verifyThenQuit(made, &ok, &loop);
        loop.exec();
        tick.stop();
        if (!ok)
            state.SkipWithError("the package did not verify");
        // Keeps the maximum over all iterations, converted from nanoseconds to milliseconds,
        // because an average would hide a single long stall.
        longestStall = std::max(longestStall, double(worst) / 1e6);
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_BareSha256(benchmark::State& state)
{
    const Package& made = package();
    std::vector<unsigned char> chunk(kChunk);
    for (auto _ : state) {
        const int descriptor = ::open(QFile::encodeName(made.path).constData(), O_RDONLY | O_CLOEXEC);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        ssize_t got = 0;
        // A read may return fewer bytes than asked for, so only the number received is hashed; 0
        // at the end of the file stops the loop.
        while ((got = ::read(descriptor, chunk.data(), chunk.size())) > 0)
            EVP_DigestUpdate(context, chunk.data(), size_t(got));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        ::close(descriptor);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// The baseline first, each repeated, so both read the same cached file.
BENCHMARK(BM_BareSha256)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    // The timer and the event loop need an application object, but nothing is drawn, so the core
    // one is enough.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
