#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "SecondsOf.h"
#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "platform/ZeltoMemory.h"
#include "support/TestPictures.h"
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

// The heaviest logo of each kind the gate admits: 8 192 × 2 048 pixels,
// the side and pixel limits, of every colour type and depth under each of
// the five row filters (every row the same filter), and two interlaced.
// Each file is the least that makes a decoder do that work (samples that
// deflate to nothing), so the file size limit never holds it back. Then two
// 16-bit gradients as a real encoder writes them, its filters mixed.
struct Heaviest {
    std::string name;
    TestPictures::PngShape shape;
    // Written by a real encoder rather than made to measure.
    bool written = false;
};

const std::vector<Heaviest>& heaviestKinds()
{
    static const std::vector<Heaviest> kinds = [] {
        struct Colour {
            const char* name;
            uint8_t type;
            std::vector<uint8_t> depths;
        };
        const Colour colours[] = {{"grey", 0, {1, 2, 4, 8, 16}},
                                  {"RGB", 2, {8, 16}},
                                  {"palette", 3, {1, 2, 4, 8}},
                                  {"grey and alpha", 4, {8, 16}},
                                  {"RGBA", 6, {8, 16}}};
        const char* filters[] = {"none", "Sub", "Up", "Average", "Paeth"};
        std::vector<Heaviest> list;
        for (const Colour& colour : colours)
            for (const uint8_t depth : colour.depths)
                for (uint8_t filter = 0; filter < 5; ++filter)
                    list.push_back({std::string(colour.name) + ' ' + std::to_string(depth) + "-bit, " + filters[filter],
                                    {8192, 2048, colour.type, depth, false, filter}});
        list.push_back({"RGBA 8-bit interlaced, none", {8192, 2048, 6, 8, true, 0}});
        list.push_back({"RGBA 16-bit interlaced, Paeth", {8192, 2048, 6, 16, true, 4}});
        list.push_back({"RGB 16-bit gradient, libpng's filters", {8192, 2048, 2, 16, false}, true});
        list.push_back({"RGBA 16-bit gradient, libpng's filters", {8192, 2048, 6, 16, false}, true});
        return list;
    }();
    return kinds;
}
const int kHeaviestCount = int(heaviestKinds().size());

// A logo as a real encoder writes it: a smooth 16-bit gradient saved by
// Qt's writer (libpng), which picks each row's filter itself.
QByteArray gradientLogo(const TestPictures::PngShape& shape)
{
    QImage picture(int(shape.width), int(shape.height),
                   shape.colorType == 6 ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = QRgba64::fromRgba64(quint16(x * 65535 / (picture.width() - 1)),
                                          quint16(y * 65535 / (picture.height() - 1)),
                                          quint16((x + y) * 65535 / (picture.width() + picture.height() - 2)),
                                          shape.colorType == 6 ? quint16(65535 - x * 32767 / (picture.width() - 1)) : 65535);
    }
    return TestPictures::encoded(picture, "png");
}

const QByteArray& heaviest(int which)
{
    static std::vector<QByteArray> files = std::vector<QByteArray>(size_t(kHeaviestCount));
    const Heaviest& kind = heaviestKinds()[size_t(which)];
    if (files[size_t(which)].isEmpty())
        files[size_t(which)] = kind.written ? gradientLogo(kind.shape) : TestPictures::shapedPng(kind.shape);
    return files[size_t(which)];
}

// The image data of a PNG, its chunks joined.
QByteArray imageData(const QByteArray& png)
{
    const auto byte = [&](qsizetype at) { return uint32_t(uint8_t(png[at])); };
    QByteArray data;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qsizetype(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, length);
        at += 12 + length;
    }
    return data;
}

// The heaviest logos' thumbnails as the worker makes them, each alternated
// in the same loop with its baseline: a bare zlib inflate of the same image
// data into a buffer made once, the least a zlib decoder of it does.
void BM_HeaviestAdmitted(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray& png = heaviest(which);
    const ZeltoLocalRaster::File file{ZeltoLocalRaster::Format::png, png};
    if (!ZeltoBrandingAdminWire::validatePNG(png)) {
        state.SkipWithError("refused by the gate");
        return;
    }
    const QByteArray data = imageData(png);
    // Room for the largest rows the limits allow: 8 bytes a pixel and a
    // filter byte a row of every pass.
    QByteArray inflated(qsizetype(8192) * 2048 * 8 + 8 * 2048 * 2, Qt::Uninitialized);
    uLongf inflatedSize = 0;
    double inflating = 0;
    for (auto _ : state) {
        const double thumbnail = secondsOf([&] {
            const QImage image = ZeltoLocalRaster::image(file, kThumbnail, ZeltoBrandingAdminWire::kLogoLimits);
            if (image.isNull())
                state.SkipWithError("no thumbnail");
            benchmark::DoNotOptimize(image.constBits());
        });
        inflating += secondsOf([&] {
            inflatedSize = uLongf(inflated.size());
            if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                           reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK)
                state.SkipWithError("no inflate");
            benchmark::DoNotOptimize(inflated.data());
        });
        state.SetIterationTime(thumbnail);
    }
    state.counters["inflate_ms"] = inflating / double(state.iterations()) * 1e3;
    state.counters["inflated_MB"] = double(inflatedSize) / 1e6;
    state.counters["file_KB"] = double(png.size()) / 1e3;
    state.SetLabel(heaviestKinds()[size_t(which)].name);
}

// The logo of 8 192 × 2 048 RGBA in 65 KB, its thumbnail made as it was
// while the gate still admitted it, before it bounded the decoding work:
// decoded whole by Qt's reader, reduced quickly to twice the frame and
// smoothly to it.
void BM_WholeDecode(benchmark::State& state)
{
    const QByteArray png = TestPictures::shapedPng({8192, 2048, 6, 8, false});
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError("no decode");
        const QSize target = image.size().scaled(kThumbnail, Qt::KeepAspectRatio);
        image = image.scaled(target * 2, Qt::KeepAspectRatio, Qt::FastTransformation)
                    .scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The first thumbnail a program makes, of the heaviest 16-bit logos (RGBA,
// RGB, grey and alpha; 8 192 × 2 048, every row under Paeth), each in a
// program started for it: this benchmark started again with
// --first-thumbnail FILE, which reads the logo, makes its thumbnail as the
// branding pane's worker makes it, then a second one, and prints both
// times. `first_ms` is the first, the time to check against the goal;
// `later_ms`, the second in the same program, is what every later thumbnail
// costs, and `x_later` the one over the other per repetition;
// `first_faults` the page faults the first one took. The child is
// started as the program's launcher starts the program (GLIBC_TUNABLES as
// there) unless the benchmark's own environment names ZELTO_BENCH_BARE_START.
void BM_FirstThumbnailInAFreshProgram(benchmark::State& state)
{
    static const TestPictures::PngShape shapes[] = {
        {8192, 2048, 6, 16, false, 4}, {8192, 2048, 2, 16, false, 4}, {8192, 2048, 4, 16, false, 4}};
    static const char* names[] = {"RGBA 16-bit, Paeth", "RGB 16-bit, Paeth", "grey and alpha 16-bit, Paeth"};
    const auto which = size_t(state.range(0));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("logo.png"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(TestPictures::shapedPng(shapes[which])) < 0) {
            state.SkipWithError("no logo file");
            return;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("ZELTO_BENCH_BARE_START")))
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    double first = 0;
    double later = 0;
    double faults = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-thumbnail"), file});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            state.SkipWithError("the child made no thumbnail");
            return;
        }
        const QList<QByteArray> times = child.readAllStandardOutput().trimmed().split(' ');
        if (times.size() != 3) {
            state.SkipWithError("the child said no times");
            return;
        }
        const double firstMs = times[0].toDouble();
        first += firstMs;
        later += times[1].toDouble();
        faults += times[2].toDouble();
        state.SetIterationTime(firstMs / 1e3);
    }
    state.counters["later_ms"] = later / double(state.iterations());
    state.counters["x_later"] = first / later;
    state.counters["first_faults"] = faults / double(state.iterations());
    state.SetLabel(names[which]);
}

// The child of BM_FirstThumbnailInAFreshProgram: its first thumbnail and a
// second, in milliseconds, on the worker thread the pane uses.
int firstThumbnail(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const ZeltoLocalRaster::File file{ZeltoLocalRaster::Format::png, in.readAll()};
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    double times[2] = {};
    const long before = faults();
    long firstFaults = 0;
    for (double& time : times) {
        auto made = QtConcurrent::run([&] {
            return secondsOf([&] {
                const QImage image = ZeltoLocalRaster::image(file, kThumbnail, ZeltoBrandingAdminWire::kLogoLimits);
                if (image.isNull())
                    std::exit(2);
                benchmark::DoNotOptimize(image.constBits());
            });
        });
        time = made.result() * 1e3;
        if (firstFaults == 0)
            firstFaults = faults() - before;
    }
    std::printf("%.3f %.3f %ld\n", times[0], times[1], firstFaults);
    return 0;
}

BENCHMARK(BM_HeaviestAdmitted)->DenseRange(0, kHeaviestCount - 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// One program a repetition: every first thumbnail is a figure of its own.
BENCHMARK(BM_FirstThumbnailInAFreshProgram)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeDecode)->Iterations(2)->Unit(benchmark::kMillisecond);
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
    if (argc == 3 && std::strcmp(argv[1], "--first-thumbnail") == 0) {
        QCoreApplication application(argc, argv);
        return firstThumbnail(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
