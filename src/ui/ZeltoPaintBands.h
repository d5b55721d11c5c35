#pragma once

#include <functional>

#include <QRect>

class QPainter;

// Qt's raster engine hands a fill of more than about a hundred spans (the
// rows of a tall shape, mostly) to the shared thread pool in parts and waits
// for them. In a frame of a few tall, simple shapes (the register's surfaces
// and their borders, the start-up card's glow) waking those threads costs the
// painting thread more than the fills themselves. Drawn in bands of rows
// short enough to stay on the painting thread, the same shapes give the same
// pixels.
namespace ZeltoPaintBands {

// Rows of a band: a row of a shape's middle gives a span for each of its
// sides (a pixel a side half covers is a span of its own) and one for the
// run between them.
constexpr int kRows = 30;

// Calls draw once for each band of area's rows, with the painter clipped to
// that band within any clip it had; once, unclipped, when the painter's
// device transform puts the bands' edges between pixels.
void draw(QPainter& painter, const QRect& area, const std::function<void()>& draw);

// The same for a shape with rounded corners filling area: its `corner` rows
// at the top and at the bottom, where a row gives a span for each pixel the
// outline cuts, are drawn a corner at a time (draw(true), clipped to that
// corner's half of those rows); the rows between, where the shape's sides
// are straight, in bands (draw(false)). Under a device transform that puts
// the bands' edges between pixels, draw(true) once, unclipped.
void drawRounded(QPainter& painter, const QRect& area, int corner, const std::function<void(bool corner)>& draw);

}  // namespace ZeltoPaintBands
