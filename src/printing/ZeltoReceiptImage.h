#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

// A logo given as text (a data URL or plain Base64, the way business logos
// are stored and exchanged), admitted only when its size, read from the
// picture's header before any pixel is decoded, is 1 to 4,096 pixels a side
// and at most 4,194,304 pixels in all; a PNG, which is brought down by rows
// and never decoded whole, up to what the receipt branding admits of a
// logo, 8,192 pixels a side and 16,777,216 in all, so that every logo the
// company saved prints. Also the program's own three receipt logos.
class ZeltoReceiptImage {
public:
    static constexpr qsizetype kMaxTextBytes = 4'000'000;
    static constexpr int kMaxSide = 4096;
    static constexpr int64_t kMaxPixels = 4'194'304;
    static constexpr int kMaxPngSide = 8192;
    static constexpr int64_t kMaxPngPixels = 16'777'216;
    // 384 dots wide (48 bytes a row), 94 rows.
    static constexpr qsizetype kRaster384Bytes = 4'512;

    // Nothing for text over 4,000,000 bytes, a payload that is not strict
    // Base64, data that is no readable picture, or a picture too large.
    static std::optional<ZeltoReceiptImage> from(const QString& text);

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    // The picture scaled down (never up) so its longer side is at most
    // `maximumPixels`, keeping its proportions; null when it cannot be
    // decoded. A PNG is brought down by rows, never decoded whole.
    QImage thumbnail(int maximumPixels) const;

    // The packaged logos: Base64 of the PNG receipt logo and of the PNG
    // thermal logo, and the 384-dot thermal raster (most significant bit
    // leftmost, a set bit a printed dot), absent when the raster is not
    // exactly 4,512 bytes.
    static const std::optional<QString>& localLogoData();
    static const std::optional<QString>& localThermalLogoData();
    static const std::optional<QByteArray>& localThermalRaster384();

private:
    ZeltoReceiptImage(int width, int height, QByteArray data);

    int m_width;
    int m_height;
    QByteArray m_data;
};
