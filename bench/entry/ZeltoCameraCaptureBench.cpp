// One 1280 × 720 NV12 camera frame through the capture's own path: the fake
// source's video sink, the worker thread, the luminance read in place,
// ZXing, the filter and, for a code, the event back on the main thread.
// Timed from the frame's hand-over until the main thread has the event (a
// code) or the worker has finished the frame (no code). The baseline in the
// same run is a bare ZXing::ReadBarcode over the same luminance with the same
// hints, on this thread.
//
// BM_ThirtyPerSecond hands over 90 frames without a code, one every 1/30 s
// as a camera does, and counts the frames the capture dropped because a
// newer one arrived before it could be decoded.

#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <ZXing/ReadBarcode.h>

#include "entry/camera/ZeltoCameraCapture.h"
#include "entry/camera/ZeltoCameraCodeReader.h"
#include "support/FakeCamera.h"

namespace {

// The sink passes a frame on only when it differs from the one before, as
// a camera's do: two pictures of each kind, handed over in turns.
const QVideoFrame& codedFrame(int64_t turn)
{
    static const QVideoFrame frames[] = {CameraFrames::nv12(ZXing::BarcodeFormat::EAN13, "7501031311309"),
                                         CameraFrames::nv12(ZXing::BarcodeFormat::EAN13, "7501031311309")};
    return frames[turn % 2];
}

const QVideoFrame& blankFrame(int64_t turn)
{
    static const QVideoFrame frames[] = {CameraFrames::blank(), CameraFrames::blank()};
    return frames[turn % 2];
}

struct Rig {
    FakeCameraSource* source = nullptr;
    std::unique_ptr<ZeltoCameraCapture> capture;
    int events = 0;
    bool coded = false;

    Rig()
    {
        auto made = std::make_unique<FakeCameraSource>();
        source = made.get();
        capture = std::make_unique<ZeltoCameraCapture>(std::move(made));
    }
    // A request, ready.
    void start()
    {
        const int before = events;
        capture->start(QUuid::createUuid(), [this](const ZeltoCameraCapture::Event& event) {
            ++events;
            coded = event.kind == ZeltoCameraCapture::Event::Kind::barcode;
        });
        while (events == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

void BM_CapturePath(benchmark::State& state)
{
    const bool withCode = state.range(0) == 1;
    Rig rig;
    rig.start();
    int64_t turn = 0;
    for (auto _ : state) {
        ++turn;
        if (withCode) {
            const int before = rig.events;
            rig.source->show(codedFrame(turn));
            while (rig.events == before)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!rig.coded)
                state.SkipWithError("no code read");
            state.PauseTiming();
            rig.start();
            state.ResumeTiming();
        } else {
            const int64_t before = rig.capture->decodedFrames();
            rig.source->show(blankFrame(turn));
            while (rig.capture->decodedFrames() == before)
                std::this_thread::yield();
        }
    }
    state.SetLabel(withCode ? "EAN-13" : "no code");
}
BENCHMARK(BM_CapturePath)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareReadBarcode(benchmark::State& state)
{
    const QVideoFrame& frame = state.range(0) == 1 ? codedFrame(0) : blankFrame(0);
    QVideoFrame mapped = frame;
    mapped.map(QVideoFrame::ReadOnly);
    const ZXing::ImageView luminance(mapped.bits(0), mapped.width(), mapped.height(), ZXing::ImageFormat::Lum,
                                     mapped.bytesPerLine(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZXing::ReadBarcode(luminance, ZeltoCameraCodeReader::hints()));
    mapped.unmap();
    state.SetLabel(state.range(0) == 1 ? "EAN-13" : "no code");
}
BENCHMARK(BM_BareReadBarcode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThirtyPerSecond(benchmark::State& state)
{
    constexpr int kFrames = 90;
    Rig rig;
    rig.start();
    for (auto _ : state) {
        const int64_t dropped = rig.capture->droppedFrames();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kFrames; ++i) {
            // The camera's own pace: frame i leaves at (i + 1)/30 s, so the
            // first is 1/30 s behind the last of the iteration before.
            while (clock.nsecsElapsed() < int64_t(i + 1) * 1'000'000'000 / 30)
                std::this_thread::yield();
            rig.source->show(blankFrame(i));
        }
        state.counters["dropped"] = double(rig.capture->droppedFrames() - dropped);
        state.counters["frames"] = kFrames;
    }
}
BENCHMARK(BM_ThirtyPerSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
