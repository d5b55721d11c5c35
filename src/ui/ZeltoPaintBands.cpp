#include "ui/ZeltoPaintBands.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace ZeltoPaintBands {

namespace {

thread_local int wholeForTesting = 0;

// Bands meet without a gap or an overlap only where their edges fall on
// whole pixels of the device: under a fractional scale a row would be drawn
// twice or not at all, so the drawing is made whole there.
bool onWholePixels(const QPainter& painter)
{
    if (wholeForTesting > 0)
        return false;
    const QTransform transform = painter.deviceTransform();
    const auto whole = [](qreal value) { return value == std::round(value); };
    return transform.type() <= QTransform::TxScale && whole(transform.m11()) && whole(transform.m22())
           && whole(transform.dx()) && whole(transform.dy());
}

// Where the painter can still leave pixels, in its own coordinates: the
// part of a widget Qt asked to paint again (its engine's system clip, in the
// device's pixels) within any clip of the painter's own. A band outside it
// leaves none, but would still make its paths, gradients and copies: a
// small part of a tall surface (a count, a row) asks for one or two bands.
QRect reachable(const QPainter& painter, const QRect& area)
{
    QRect reach = area;
    const QPaintEngine* engine = painter.paintEngine();
    if (engine && !engine->systemClip().isEmpty()) {
        bool invertible = false;
        const QTransform toPainter = painter.deviceTransform().inverted(&invertible);
        if (invertible)
            reach &= toPainter.mapRect(QRectF(engine->systemClip().boundingRect())).toAlignedRect();
    }
    if (painter.hasClipping())
        reach &= painter.clipBoundingRect().toAlignedRect();
    return reach;
}

void clipped(QPainter& painter, const QRect& clip, const std::function<void()>& draw, const QRect& reach)
{
    if (clip.isEmpty() || !clip.intersects(reach))
        return;
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    draw();
    painter.restore();
}

// A band's rows on a denser device: as many of the device's rows as given.
int rowsOnDevice(const QPainter& painter, int rows)
{
    return std::max(1, int(rows / std::max(qreal(1), std::abs(painter.deviceTransform().m22()))));
}

void bands(QPainter& painter, const QRect& area, const std::function<void()>& draw, const QRect& reach,
           int rows = kRows)
{
    rows = rowsOnDevice(painter, rows);
    for (int row = area.top(); row <= area.bottom(); row += rows)
        clipped(painter, QRect(area.left(), row, area.width(), std::min(rows, area.bottom() + 1 - row)), draw,
                reach);
}

}  // namespace

void draw(QPainter& painter, const QRect& area, const std::function<void()>& draw, int rows)
{
    if (!onWholePixels(painter)) {
        draw();
        return;
    }
    bands(painter, area, draw, reachable(painter, area), rows);
}

void drawOpaque(QPainter& painter, const QRect& area, const std::function<void(QPainter& band)>& draw)
{
    // The band's image stands for the device only at the device's own
    // density: a style reads the density of the device it draws on.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 0;
    const QTransform transform = painter.deviceTransform();
    if (!onWholePixels(painter) || transform.m11() != ratio || transform.m22() != ratio) {
        draw(painter);
        return;
    }
    const int rows = rowsOnDevice(painter, kImageRows);
    const QRect reach = reachable(painter, area);
    for (int row = area.top(); row <= area.bottom(); row += rows) {
        const QRect band(area.left(), row, area.width(), std::min(rows, area.bottom() + 1 - row));
        if (!band.intersects(reach))
            continue;
        // Whatever the drawing leaves uncovered stays transparent and shows
        // what was under it.
        QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter onBand(&image);
            onBand.translate(-band.topLeft());
            draw(onBand);
        }
        painter.drawImage(band.topLeft(), image);
    }
}

void drawRounded(QPainter& painter, const QRect& area, int corner, const std::function<void(bool corner)>& draw)
{
    if (!onWholePixels(painter)) {
        draw(true);
        return;
    }
    // A shape lower than its two corners has no straight rows: its upper
    // and its lower half are drawn a corner at a time.
    const int upper = std::min(corner, (area.height() + 1) / 2);
    const int lower = std::min(corner, area.height() - upper);
    const int leftWidth = area.width() / 2;
    const QRect reach = reachable(painter, area);
    const auto corners = [&](int top, int rows) {
        clipped(painter, QRect(area.left(), top, leftWidth, rows), [&] { draw(true); }, reach);
        clipped(painter, QRect(area.left() + leftWidth, top, area.width() - leftWidth, rows), [&] { draw(true); },
                reach);
    };
    corners(area.top(), upper);
    bands(painter, QRect(area.left(), area.top() + upper, area.width(), area.height() - upper - lower),
          [&] { draw(false); }, reach);
    corners(area.bottom() + 1 - lower, lower);
}

WholeForTesting::WholeForTesting()
{
    ++wholeForTesting;
}

WholeForTesting::~WholeForTesting()
{
    --wholeForTesting;
}

}  // namespace ZeltoPaintBands
