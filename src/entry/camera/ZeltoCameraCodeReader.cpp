/*
 * Turns a video frame into at most one product code. read() has withLuminance() present the frame
 * as a grey image, runs ZXing over it with the shared hints() and passes the texts found to
 * firstAcceptable(). The views point straight into frame or image memory, so they hold only while
 * the callback runs.
 */
#include "entry/camera/ZeltoCameraCodeReader.h"

#include <QImage>
#include <QVideoFrame>

#include <ZXing/ReadBarcode.h>

namespace ZeltoCameraCodeReader {

const ZXing::DecodeHints& hints()
{
    // Built on the first call and shared from then on; C++ makes this initialization thread-safe.
    static const ZXing::DecodeHints kHints = [] {
        using ZXing::BarcodeFormat;
        ZXing::DecodeHints made;
        made.setFormats(BarcodeFormat::EAN8 | BarcodeFormat::EAN13 | BarcodeFormat::UPCE | BarcodeFormat::Code39 |
                        BarcodeFormat::Code93 | BarcodeFormat::Code128 | BarcodeFormat::ITF | BarcodeFormat::Codabar |
                        BarcodeFormat::QRCode | BarcodeFormat::DataMatrix | BarcodeFormat::PDF417 |
                        BarcodeFormat::Aztec);
        made.setMaxNumberOfSymbols(1);
        return made;
    }();
    return kHints;
}

std::optional<QString> firstAcceptable(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        const QString trimmed = QString::fromStdString(text).trimmed();
        // The length is checked after trimming and in UTF-8 bytes, not characters: "ñ" counts as
        // 2, and 640 bytes pass where 641 do not. A refused text is skipped and the next one
        // tried.
        if (trimmed.isEmpty() || trimmed.contains(QChar(u'\0')) || trimmed.toUtf8().size() > kMaxBytes)
            continue;
        return trimmed;
    }
    return std::nullopt;
}

bool withLuminance(const QVideoFrame& frame, const std::function<void(const ZXing::ImageView&)>& use)
{
    // map() is not const; the copy shares the frame's data, so no pixels are duplicated.
    QVideoFrame mapped = frame;
    if (!mapped.isValid() || !mapped.map(QVideoFrame::ReadOnly))
        return false;
    const int width = mapped.width();
    const int height = mapped.height();
    switch (mapped.pixelFormat()) {
    // In these formats plane 0 holds one brightness byte per pixel, and the colour planes are
    // ignored. Rows may be padded, hence bytesPerLine() rather than the width.
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        use(ZXing::ImageView(mapped.bits(0), width, height, ZXing::ImageFormat::Lum, mapped.bytesPerLine(0)));
        break;
    case QVideoFrameFormat::Format_YUYV:
        // The bytes run Y U Y V, so brightness is every second byte from 0: pixel 3 is at byte 6.
        use(ZXing::ImageView(mapped.bits(0), width, height, ZXing::ImageFormat::Lum, mapped.bytesPerLine(0), 2));
        break;
    case QVideoFrameFormat::Format_UYVY:
        // Here the order is U Y V Y, so the view starts one byte later and pixel 3 is at byte 7.
        use(ZXing::ImageView(mapped.bits(0) + 1, width, height, ZXing::ImageFormat::Lum, mapped.bytesPerLine(0), 2));
        break;
    default: {
        // The direct mapping is given up first, as toImage() does its own reading of the frame.
        mapped.unmap();
        const QImage image = frame.toImage().convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull())
            return false;
        use(ZXing::ImageView(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                             static_cast<int>(image.bytesPerLine())));
        return true;
    }
    }
    mapped.unmap();
    return true;
}

std::optional<QString> read(const QVideoFrame& frame)
{
    std::vector<std::string> texts;
    // The result can be ignored: an unreadable frame leaves `texts` empty, which yields no code.
    withLuminance(frame, [&](const ZXing::ImageView& luminance) {
        for (const ZXing::Result& result : ZXing::ReadBarcodes(luminance, hints()))
            if (result.isValid())
                texts.push_back(result.text());
    });
    return firstAcceptable(texts);
}

}  // namespace ZeltoCameraCodeReader
