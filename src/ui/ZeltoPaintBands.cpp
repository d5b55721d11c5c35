#include "ui/ZeltoPaintBands.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace ZeltoPaintBands {

namespace {

// Bands meet without a gap or an overlap only where their edges fall on
// whole pixels of the device: under a fractional scale a row would be drawn
// twice or not at all, so the drawing is made whole there.
bool onWholePixels(const QPainter& painter)
{
    const QTransform transform = painter.deviceTransform();
    const auto whole = [](qreal value) { return value == std::round(value); };
    return transform.type() <= QTransform::TxScale && whole(transform.m11()) && whole(transform.m22())
           && whole(transform.dx()) && whole(transform.dy());
}

void clipped(QPainter& painter, const QRect& clip, const std::function<void()>& draw)
{
    if (clip.isEmpty())
        return;
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    draw();
    painter.restore();
}

void bands(QPainter& painter, const QRect& area, const std::function<void()>& draw)
{
    for (int row = area.top(); row <= area.bottom(); row += kRows)
        clipped(painter, QRect(area.left(), row, area.width(), std::min(kRows, area.bottom() + 1 - row)), draw);
}

}  // namespace

void draw(QPainter& painter, const QRect& area, const std::function<void()>& draw)
{
    if (!onWholePixels(painter)) {
        draw();
        return;
    }
    bands(painter, area, draw);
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
    const auto corners = [&](int top, int rows) {
        clipped(painter, QRect(area.left(), top, leftWidth, rows), [&] { draw(true); });
        clipped(painter, QRect(area.left() + leftWidth, top, area.width() - leftWidth, rows), [&] { draw(true); });
    };
    corners(area.top(), upper);
    bands(painter, QRect(area.left(), area.top() + upper, area.width(), area.height() - upper - lower),
          [&] { draw(false); });
    corners(area.bottom() + 1 - lower, lower);
}

}  // namespace ZeltoPaintBands
