/*
 * Plays a camera from a script and draws barcodes as video frames. The sources made by the factory
 * in devices() share one script, which decides how open() ends and counts opens and closes, while
 * failAtRuntime() calls the error callback that the latest open() stored. The frame builders start
 * from one grey picture, with or without a code in the middle, and convert it to a pixel format.
 */
#include "support/FakeCamera.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QImage>

#include <qcoro/qcorosignal.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

ZeltoCameraFrameSource::Opened FakeCameraSource::open(std::function<void()> runtimeError)
{
    ++m_script->opens;
    {
        std::lock_guard lock(m_script->mutex);
        m_script->runtimeError = std::move(runtimeError);
    }
    const Opened opened = m_script->opened;
    // An outcome other than running leaves the source marked as not open.
    m_script->open = opened == Opened::running;
    return opened;
}

void FakeCameraSource::close()
{
    ++m_script->closes;
    m_script->open = false;
}

void FakeCameraSource::failAtRuntime()
{
    std::function<void()> report;
    {
        std::lock_guard lock(m_script->mutex);
        // Copied under the lock and called after it, so a callback that leads back to open() does
        // not lock the mutex twice.
        report = m_script->runtimeError;
    }
    if (report)
        report();
}

QCoro::Task<bool> FakeCameraAccess::request()
{
    // Counted before the wait, so it shows while the answer is still pending.
    ++questions;
    const bool allowed = co_await qCoro(this, &FakeCameraAccess::answered);
    co_return allowed;
}

ZeltoCameraDevices FakeCamera::devices() const
{
    return {access, [script = script, last = last] {
                // The caller owns the source; *last only observes it and dangles once it is
                // destroyed.
                auto source = std::make_unique<FakeCameraSource>(script);
                *last = source.get();
                return std::unique_ptr<ZeltoCameraFrameSource>(std::move(source));
            }};
}

namespace CameraFrames {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The picture's luminance, row by row: white, the code in the middle.
std::vector<uint8_t> picture(std::optional<ZXing::BarcodeFormat> format, const std::string& text)
{
    std::vector<uint8_t> luma(size_t(kWidth) * kHeight, 0xF0);
    if (!format)
        return luma;
    const bool square = *format == ZXing::BarcodeFormat::QRCode || *format == ZXing::BarcodeFormat::DataMatrix ||
                        *format == ZXing::BarcodeFormat::Aztec;
    ZXing::MultiFormatWriter writer(*format);
    writer.setMargin(10);
    if (square)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix code = square ? writer.encode(text, 480, 480) : writer.encode(text, 700, 240);
    // A 480 by 480 code starts at 400, 120; a 700 by 240 one at 290, 240.
    const int left = (kWidth - code.width()) / 2;
    const int top = (kHeight - code.height()) / 2;
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            luma[size_t(top + y) * kWidth + size_t(left + x)] = code.get(x, y) ? 0x10 : 0xF0;
    return luma;
}

QVideoFrame nv12Of(const std::vector<uint8_t>& luma)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(kWidth, kHeight), QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    // Copied row by row, since a line of the frame can be longer than the picture is wide.
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(luma.data() + size_t(y) * kWidth, kWidth, frame.bits(0) + size_t(y) * frame.bytesPerLine(0));
    // The colour plane has half the rows, each with 640 pairs of bytes, so 1280 again; 0x80 in
    // both means no colour, which leaves grey.
    for (int y = 0; y < kHeight / 2; ++y)
        std::fill_n(frame.bits(1) + size_t(y) * frame.bytesPerLine(1), kWidth, uint8_t(0x80));
    frame.unmap();
    return frame;
}

}  // namespace

QVideoFrame nv12(ZXing::BarcodeFormat format, const std::string& text)
{
    return nv12Of(picture(format, text));
}

QVideoFrame blank()
{
    return nv12Of(picture(std::nullopt, {}));
}

QVideoFrame rgb(ZXing::BarcodeFormat format, const std::string& text)
{
    const std::vector<uint8_t> luma = picture(format, text);
    QVideoFrame frame(QVideoFrameFormat(QSize(kWidth, kHeight), QVideoFrameFormat::Format_RGBX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = frame.bits(0) + size_t(y) * frame.bytesPerLine(0);
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t value = luma[size_t(y) * kWidth + size_t(x)];
            // Equal red, green and blue give grey; the fourth byte carries no colour.
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
            row[4 * x + 3] = 0xFF;
        }
    }
    frame.unmap();
    return frame;
}

}  // namespace CameraFrames
