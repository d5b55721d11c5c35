// A connected ticket with a receipt logo as heavy as the branding admits,
// 8,192 × 2,048 pixels brought down by rows to the paper's 384 dots, or a
// file of 2 MB, as the register prints it on the window's thread. In the
// same loop:
// - `bare_ms`: the same ticket without a logo, the baseline;
// - `small_ms`: with a logo of 384 × 96 pixels, as a small logo prints;
// - `first_ms`: with the heavy logo as no ticket printed it before (its
//   bytes differ in a private chunk each time), what every ticket cost
//   while nothing was kept;
// - the iteration's time: with the heavy logo again, as every ticket after
//   the first prints it.
// `x_bare` is the last over the baseline, `x_small` over the small logo's,
// `first_x_bare` the first ticket's over the baseline.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "SecondsOf.h"
#include "platform/ZeltoMemory.h"
#include "printing/ZeltoThermalTicket.h"
#include "support/TestPictures.h"

namespace {

using ZeltoThermalTicket::ConnectedOrder;

// A paid order of one line.
ConnectedOrder order()
{
    ConnectedOrder made;
    made.serverFolio = QStringLiteral("B-7");
    made.date = QDateTime(QDate(2026, 1, 9), QTime(18, 30), QTimeZone::utc());
    made.status = QStringLiteral("completed");
    made.subtotalCents = 9'000;
    made.totalCents = 9'000;
    made.paidCents = 9'000;
    made.remainingCents = 0;
    made.lines = {{QStringLiteral("Pozole grande"), std::nullopt, 2, 4'500, std::nullopt}};
    ConnectedOrder::Payment cash;
    cash.amountCents = 9'000;
    cash.method = QStringLiteral("cash");
    cash.methodTitle = QStringLiteral("Efectivo");
    made.payments = {cash};
    return made;
}

ZeltoThermalTicket::ConnectedBusiness business(const QByteArray& logo)
{
    ZeltoThermalTicket::ConnectedBusiness made;
    made.name = QStringLiteral("Tacos El Güero");
    made.branch = QStringLiteral("Sucursal Roma");
    made.timezone = QTimeZone("America/Mexico_City");
    if (!logo.isEmpty())
        made.logos = {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(logo.toBase64())};
    return made;
}

// The logo with a private chunk after its header holding `mark`: other
// bytes, the same picture.
QByteArray marked(const QByteArray& png, uint32_t mark)
{
    constexpr qsizetype kHeader = 8 + 25;
    return png.first(kHeader) + TestPictures::pngChunk("zeMk", TestPictures::bigEndian32(mark)) + png.mid(kHeader);
}

struct Kind {
    const char* name;
    TestPictures::PngShape shape;
    // Samples that do not deflate, for a file as heavy as the branding
    // admits (2 MiB), rather than the least file of that shape.
    bool textured = false;
};
const Kind kKinds[] = {
    {"RGBA 8-bit, Paeth", {8192, 2048, 6, 8, false, 4}},
    {"RGB 16-bit, Paeth", {8192, 2048, 2, 16, false, 4}},
    {"RGBA 16-bit, Paeth", {8192, 2048, 6, 16, false, 4}},
    {"RGBA 8-bit 720 x 720 of noise, 2 MB", {720, 720, 6, 8, false, 4}, true},
};

void BM_TicketWithHeavyLogo(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    const QByteArray heavy = kind.textured ? TestPictures::texturedPng(kind.shape, 1) : TestPictures::shapedPng(kind.shape);
    const ZeltoThermalProfile profile;
    const ConnectedOrder sold = order();
    const ZeltoThermalTicket::ConnectedBusiness bare = business({});
    const ZeltoThermalTicket::ConnectedBusiness small = business(TestPictures::shapedPng({384, 96, 6, 8, false, 4}));
    const ZeltoThermalTicket::ConnectedBusiness kept = business(heavy);
    const auto ticket = [&](const ZeltoThermalTicket::ConnectedBusiness& with) {
        return ZeltoThermalTicket::connectedReceipt(sold, profile, with, 0, 0, std::nullopt, std::nullopt);
    };
    const auto print = [&](const ZeltoThermalTicket::ConnectedBusiness& with) {
        benchmark::DoNotOptimize(ticket(with).constData());
    };
    // The logos printed once, as the first ticket of the day does: their
    // rasters, 384 dots wide, make the ticket longer.
    const qsizetype bareBytes = ticket(bare).size();
    if (ticket(kept).size() < bareBytes + 48 * 96 || ticket(small).size() < bareBytes + 48 * 96) {
        state.SkipWithError("a logo was left out");
        return;
    }
    double bareSeconds = 0;
    double smallSeconds = 0;
    double firstSeconds = 0;
    double keptSeconds = 0;
    static uint32_t mark = 0;
    for (auto _ : state) {
        const ZeltoThermalTicket::ConnectedBusiness fresh = business(marked(heavy, ++mark));
        firstSeconds += secondsOf([&] { print(fresh); });
        bareSeconds += secondsOf([&] { print(bare); });
        smallSeconds += secondsOf([&] { print(small); });
        const double seconds = secondsOf([&] { print(kept); });
        keptSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    state.counters["small_ms"] = smallSeconds / n * 1e3;
    state.counters["first_ms"] = firstSeconds / n * 1e3;
    state.counters["x_bare"] = keptSeconds / bareSeconds;
    state.counters["x_small"] = keptSeconds / smallSeconds;
    state.counters["first_x_bare"] = firstSeconds / bareSeconds;
    state.SetLabel(kind.name);
}

BENCHMARK(BM_TicketWithHeavyLogo)
    ->DenseRange(0, int(std::size(kKinds)) - 1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ZeltoMemory::keepFreedMemoryForReuse();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
