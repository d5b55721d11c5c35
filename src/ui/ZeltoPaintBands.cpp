#include "ui/ZeltoPaintBands.h"

#include <algorithm>

#include <QPainter>

namespace ZeltoPaintBands {

namespace {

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
    bands(painter, area, draw);
}

void drawRounded(QPainter& painter, const QRect& area, int corner, const std::function<void(bool corner)>& draw)
{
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
