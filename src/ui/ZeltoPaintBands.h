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

// Rows of a band for a small symbol, whose rows each cross several strokes.
constexpr int kSymbolRows = 8;

// Calls draw once for each band of area's rows (`rows` of the device's rows
// a band), with the painter clipped to that band within any clip it had;
// once, unclipped, when the painter's device transform puts the bands' edges
// between pixels.
void draw(QPainter& painter, const QRect& area, const std::function<void()>& draw, int rows = kRows);

// Rows of a band on an image of its own (drawOpaque): a drawing there is
// mostly one span a row (a fill, a line, a picture).
constexpr int kImageRows = 90;

// For a drawing someone else makes (a style's), which may set clips of its
// own or draw lines past a clip's edge, and which covers `area` with opaque
// pixels: calls draw once for each band of area's rows with a painter on an
// image of that band alone, at the device's density, then copies the band
// into place. Every pixel of the area is the drawing's own, as drawn whole.
// Once, on `painter`, when its device transform puts the bands' edges
// between pixels or scales other than by the device's density.
void drawOpaque(QPainter& painter, const QRect& area, const std::function<void(QPainter& band)>& draw);

// The same for a shape with rounded corners filling area: its `corner` rows
// at the top and at the bottom, where a row gives a span for each pixel the
// outline cuts, are drawn a corner at a time (draw(true), clipped to that
// corner's half of those rows); the rows between, where the shape's sides
// are straight, in bands (draw(false)). Under a device transform that puts
// the bands' edges between pixels, draw(true) once, unclipped.
void drawRounded(QPainter& painter, const QRect& area, int corner, const std::function<void(bool corner)>& draw);

// While one lives on a thread, every drawing above on that thread is made
// whole, as under a fractional scale: what a test compares the bands with.
class WholeForTesting {
public:
    WholeForTesting();
    ~WholeForTesting();
    WholeForTesting(const WholeForTesting&) = delete;
    WholeForTesting& operator=(const WholeForTesting&) = delete;
};

}  // namespace ZeltoPaintBands
