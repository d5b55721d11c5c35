#include "ui/ZeltoCatalogReflectionColor.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

namespace {

constexpr int kReflectionColorSide = 20;
// Pixels more transparent than this say nothing about the colour.
constexpr int kMinimumAlpha = 65;
// Pixels this close to grey are left out; a result this close is no colour.
constexpr double kPixelChroma = 0.12;
constexpr double kResultChroma = 0.1;
// Less saturated weight than this in the whole picture is no colour.
constexpr double kMinimumWeight = 0.15;

double chroma(double red, double green, double blue)
{
    return std::max({red, green, blue}) - std::min({red, green, blue});
}

}  // namespace

std::optional<ZeltoCatalogReflectionColor> ZeltoCatalogReflectionColor::sample(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    // Each pixel is the four bytes red, green, blue, alpha in memory whatever
    // the machine's byte order; ARGB32 would be blue first on this one.
    QImage canvas(kReflectionColorSide, kReflectionColorSide, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = picture.size().scaled(kReflectionColorSide, kReflectionColorSide, Qt::KeepAspectRatio);
        const QRect target((kReflectionColorSide - fitted.width()) / 2, (kReflectionColorSide - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter.drawImage(target, picture);
    }

    double sumRed = 0;
    double sumGreen = 0;
    double sumBlue = 0;
    double total = 0;
    for (int y = 0; y < kReflectionColorSide; ++y) {
        const uchar* line = canvas.constScanLine(y);
        for (int x = 0; x < kReflectionColorSide; ++x) {
            const uchar* pixel = line + 4 * x;
            const int alpha = pixel[3];
            if (alpha < kMinimumAlpha)
                continue;
            const double red = double(pixel[0]) / alpha;
            const double green = double(pixel[1]) / alpha;
            const double blue = double(pixel[2]) / alpha;
            const double c = chroma(red, green, blue);
            if (c <= kPixelChroma)
                continue;
            const double weight = c * c * alpha / 255.0;
            sumRed += red * weight;
            sumGreen += green * weight;
            sumBlue += blue * weight;
            total += weight;
        }
    }
    if (total < kMinimumWeight)
        return std::nullopt;
    const ZeltoCatalogReflectionColor candidate{sumRed / total, sumGreen / total, sumBlue / total};
    if (chroma(candidate.red, candidate.green, candidate.blue) <= kResultChroma)
        return std::nullopt;
    return candidate;
}

QColor ZeltoCatalogReflectionColor::light(bool dark) const
{
    const double t = dark ? 0.35 : 0.12;
    auto blend = [t](double component) { return float(t + component * (1 - t)); };
    return QColor::fromRgbF(blend(red), blend(green), blend(blue));
}
