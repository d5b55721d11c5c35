#include <random>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "platform/ZeltoMemory.h"
#include "ui/ZeltoLocalRasterImage.h"

namespace {

using Variant = ZeltoBrandingAdminVariant;

QByteArray bigEndian32(uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
    return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(uint32_t(crc));
}

// A logo as heavy as the limit allows: 720 × 720 RGBA pixels of noise,
// which deflate cannot shrink, padded with an ancillary chunk to exactly
// 2 MiB.
QByteArray heaviestLogo(uint32_t seed)
{
    constexpr uint32_t side = 720;
    std::mt19937 random(seed);
    QByteArray raw;
    for (uint32_t y = 0; y < side; ++y) {
        raw.append(char(0));
        for (uint32_t x = 0; x < side * 4; ++x)
            raw.append(char(random() & 0xFF));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 6);
    packed.resize(qsizetype(packedSize));
    QByteArray ihdr = bigEndian32(side) + bigEndian32(side);
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray head = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
    const QByteArray tail = chunk("IDAT", packed) + chunk("IEND", {});
    const qsizetype padding = ZeltoBrandingAdminWire::kMaxFileBytes - head.size() - tail.size() - 12;
    return head + chunk("zeLo", QByteArray(padding, 'z')) + tail;
}

const std::map<Variant, QByteArray>& logos()
{
    static const std::map<Variant, QByteArray> files{
        {Variant::light, heaviestLogo(1)}, {Variant::dark, heaviestLogo(2)}, {Variant::thermal, heaviestLogo(3)}};
    return files;
}

// The row's frame at a device pixel ratio of 2.
const QSize kThumbnail(116, 64);

void BM_Gate(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& [variant, png] : logos())
            benchmark::DoNotOptimize(ZeltoBrandingAdminWire::validatePNG(png));
}

void BM_Thumbnails(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& [variant, png] : logos()) {
            const QImage image = ZeltoLocalRaster::image(ZeltoLocalRaster::File{ZeltoLocalRaster::Format::png, png},
                                                         kThumbnail, ZeltoBrandingAdminWire::kLogoLimits);
            if (image.isNull())
                state.SkipWithError("no thumbnail");
            benchmark::DoNotOptimize(image.constBits());
        }
}

// Baseline: Qt's full decode of the same files.
void BM_BaselineDecode(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& [variant, png] : logos()) {
            const QImage image = QImage::fromData(png, "png");
            if (image.isNull())
                state.SkipWithError("no image");
            benchmark::DoNotOptimize(image.constBits());
        }
}

void BM_Body(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray body =
            ZeltoBrandingAdminWire::payload(QStringLiteral("#22262a"), QStringLiteral("#757d8a"), logos());
        benchmark::DoNotOptimize(body.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * ZeltoBrandingAdminWire::kMaxFileBytes);
}

// Baseline: a bare Base64 of the three files' 6 MiB.
void BM_BaselineBase64(benchmark::State& state)
{
    QByteArray all;
    for (const auto& [variant, png] : logos())
        all += png;
    for (auto _ : state) {
        const QByteArray encoded = all.toBase64();
        benchmark::DoNotOptimize(encoded.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * all.size());
}

BENCHMARK(BM_Gate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Thumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Body)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineBase64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
