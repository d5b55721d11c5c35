/*
 * Checks that shapes painted band by band come out pixel for pixel as the same shapes painted in
 * one go, and that painting them does not wait for Qt's fill threads. The pixel tests render a
 * widget or a plain drawing and compare it with a reference: drawn by hand for the register
 * surfaces, drawn directly for the plain shapes, or drawn by the widget itself with banding
 * switched off. The waiting tests prepare their widgets first, then occupy the pool and render.
 * QPixmapCache is shared by the whole process, so tests of cached drawings clear it before they
 * draw.
 */
#include <functional>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QScrollBar>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "support/BusyFillThreads.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogAddButton.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoScrollBarStyle.h"
#include "ui/ZeltoStartupView.h"

namespace {

using Surface = ZeltoRegisterStyle::Surface;
using Edge = ZeltoRegisterStyle::CatalogEdge;

// Multiplying a QSize rounds each side, so 331 × 701 at 1.25 becomes 414 × 876 pixels; with the
// ratio set, painters go on working in the widget's own units. The fill is needed because a new
// QImage holds undefined bytes, which the comparisons would pick up.
QImage transparentImage(QSize size, qreal ratio = 1)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Replaces the alpha the colour came with instead of scaling it: a half-transparent colour given
// 0.18 ends at 0.18, not at 0.09.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The surface and its border as each shape drawn whole gives them: one fill
// of the rounded outline per layer, the glows clipped to it, the border's
// outline stroked at once. With `throughCopy`, the surface is drawn aside
// first and then copied, as a part drawn again is.
QImage drawnWhole(const ZeltoRegisterSurface& surface, bool throughCopy, qreal ratio)
{
    QImage image = transparentImage(surface.size(), ratio);
    // The copy is made at the widget's own density, as the surface makes it.
    QImage aside = transparentImage(surface.size(), surface.devicePixelRatioF());
    QPainter painter(throughCopy ? &aside : &image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(surface.size()));
    QPainterPath outline;
    outline.addRoundedRect(area, ZeltoRegisterSurface::kCornerRadius, ZeltoRegisterSurface::kCornerRadius);
    const bool dark = ZeltoAppearances::isDark(surface.palette());
    if (surface.surface() == Surface::catalog) {
        painter.fillPath(outline, ZeltoRegisterStyle::catalogFill(dark));
    } else if (surface.isOpaqueGlass()) {
        painter.fillPath(outline, ZeltoRegisterStyle::panelFill(dark));
    } else {
        // Each translucent layer is blended over the one before, so the order of the window
        // colour, the panel fill and the glows decides the final pixels.
        painter.fillPath(outline, withOpacity(surface.palette().color(QPalette::Window), 0.55));
        painter.fillPath(outline, withOpacity(ZeltoRegisterStyle::panelFill(dark), dark ? 0.26 : 0.18));
        // The glow's centre and colours are read from the surface, so this reference tests how a
        // glow is painted and not which one was picked.
        const ZeltoRegisterSurface::Glow glow = surface.currentGlow();
        const qreal strength = dark ? 0.18 : 0.13;
        // drawGlow fills the full rectangle, so without the clip the gradient would also tint the
        // corners outside the rounded outline.
        painter.setClipPath(outline);
        const auto drawGlow = [&](const QColor& color, qreal opacity, qreal y) {
            QRadialGradient gradient(QPointF(area.width() * glow.centreX, area.height() * y),
                                     ZeltoRegisterSurface::glowRadius(area.size()));
            gradient.setColorAt(0, withOpacity(color, opacity));
            gradient.setColorAt(1, withOpacity(color, 0));
            painter.fillRect(area, gradient);
        };
        // In light appearance the secondary glow peaks at 0.8 × 0.13 = 0.104 and the primary at
        // 0.13; in dark they peak at 0.144 and 0.18. The primary comes second and so lies on top.
        drawGlow(glow.secondary, 0.8 * strength, 0.74);
        drawGlow(glow.primary, strength, 0.30);
        // The border runs along the same outline, and an antialiased clip would lower the coverage
        // of the corners' edge pixels a second time.
        painter.setClipping(false);
    }
    if (throughCopy) {
        // begin() fails on a painter that is still active, so the drawing aside has to end first.
        // The new begin() also resets the painter's state, which is why the antialiasing hint is
        // given again. Only the surface goes through the copy; the border is stroked straight onto
        // the result.
        painter.end();
        painter.begin(&image);
        painter.drawImage(0, 0, aside);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    // A stroke is centred on its path, so moving the path in by half the width keeps the border
    // inside the area. The radius shrinks by the same half so that its curve stays concentric with
    // the outline: a width of 1 gives an inset of 0.5 and a radius 0.5 smaller.
    const qreal half = surface.borderWidth() / 2;
    QPainterPath border;
    border.addRoundedRect(area.adjusted(half, half, -half, -half), ZeltoRegisterSurface::kCornerRadius - half,
                          ZeltoRegisterSurface::kCornerRadius - half);
    painter.setPen(QPen(ZeltoRegisterStyle::border(dark), surface.borderWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    return image;
}

}  // namespace

TEST(ZeltoPaintBands, TheRegisterSurfacesGiveThePixelsOfTheirShapesDrawnWhole)
{
    struct Case {
        const char* name;
        Surface surface;
        ZeltoAppearance appearance;
        bool increasedContrast;
        QSize size;
        // Density of the image rendered into; the widget keeps its own.
        qreal ratio;
    };
    const Case cases[] = {
        {"catalog", Surface::catalog, ZeltoAppearance::light, false, QSize(520, 700), 1},
        {"glass", Surface::glass, ZeltoAppearance::light, false, QSize(331, 701), 1},
        {"dark glass", Surface::glass, ZeltoAppearance::dark, false, QSize(300, 640), 1},
        {"opaque glass, wider border", Surface::glass, ZeltoAppearance::light, true, QSize(300, 640), 1},
        {"lower than two corners", Surface::glass, ZeltoAppearance::light, false, QSize(120, 21), 1},
        {"twice as dense", Surface::glass, ZeltoAppearance::light, false, QSize(331, 701), 2},
        {"a fractional density", Surface::glass, ZeltoAppearance::light, false, QSize(331, 701), 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoRegisterSurface surface(c.surface, Edge::leading, nullptr);
        surface.setPalette(ZeltoAppearances::palette(c.appearance));
        surface.setAccessibility({.increasedContrast = c.increasedContrast});
        surface.setCatalogReflections({{0.9, 0.5, 0.2}, {0.2, 0.6, 0.9}});
        surface.resize(c.size);
        // Must follow the setters above, because the reference reads the palette, size, glow and
        // border width from the surface.
        const QImage expected = drawnWhole(surface, false, c.ratio);

        QImage whole = transparentImage(c.size, c.ratio);
        // DrawChildren alone leaves out the window background, which the default flags would paint
        // behind the rounded corners.
        surface.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(whole, expected);

        // A part drawn again comes from the surface drawn whole aside.
        const QRect part(7, c.size.height() / 3, c.size.width() / 2, c.size.height() / 2);
        QImage partly = transparentImage(c.size, c.ratio);
        // render() puts the region's top left corner at the given offset, so passing the part's
        // own corner keeps the part where it stands in the widget.
        surface.render(&partly, part.topLeft(), QRegion(part), QWidget::DrawChildren);
        // Both products round to whole pixels: at 1.25 the part (7, 233) of 165 × 350 becomes (9,
        // 291) of 206 × 438. The pixels outside the part were never painted and are left out of
        // the comparison.
        const QRect pixels(part.topLeft() * c.ratio, part.size() * c.ratio);
        EXPECT_EQ(partly.copy(pixels), drawnWhole(surface, true, c.ratio).copy(pixels));

    }
}

TEST(ZeltoPaintBands, BandsGiveThePixelsOfTheDrawingWhole)
{
    const QSize size(211, 487);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 13, 13);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(200, 40, 90, 120));
    gradient.setColorAt(1, QColor(20, 140, 190, 60));
    const auto drawing = [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The colours are translucent so that a mistake shows: a pixel covered by two bands would
        // be blended twice and come out stronger.
        painter.fillPath(outline, QColor(250, 250, 255, 200));
        painter.setPen(QPen(QColor(60, 55, 115, 28), 1.5));
        painter.drawPath(outline);
        // Intersecting respects a clip already set on the painter, where replacing it would let
        // the gradient spill past that clip.
        painter.setClipPath(outline, Qt::IntersectClip);
        painter.fillRect(QRect(QPoint(), size), gradient);
    };
    QImage expected = transparentImage(size);
    {
        QPainter painter(&expected);
        drawing(painter);
    }
    QImage banded = transparentImage(size);
    QImage rounded = transparentImage(size);
    {
        QPainter painter(&banded);
        ZeltoPaintBands::draw(painter, QRect(QPoint(), size), [&] { drawing(painter); });
        QPainter corners(&rounded);
        // The outline's curve ends 13.5 rows from the edge (0.5 of inset and a radius of 13), so
        // corner pieces of 15 hold all of it.
        ZeltoPaintBands::drawRounded(corners, QRect(QPoint(), size), 15, [&](bool) { drawing(corners); });
    }
    EXPECT_EQ(banded, expected);
    EXPECT_EQ(rounded, expected);
}

// A part of a tall shape painted again (a count, a row) makes the bands
// that meet it and no other, with the pixels of the whole drawing.
TEST(ZeltoPaintBands, APartPaintedAgainDrawsOnlyTheBandsThatMeetIt)
{
    class Shape final : public QWidget {
    public:
        // Goes up once for each piece drawn, and keeps adding from one render to the next until it
        // is reset.
        int drawn = 0;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
            // The function draws the entire outline on every call and relies on drawRounded to
            // confine each call to its piece.
            ZeltoPaintBands::drawRounded(painter, rect(), 15, [&](bool) {
                ++drawn;
                painter.setPen(QPen(QColor(60, 55, 115, 90), 1));
                painter.drawPath(outline);
            });
        }
    };
    Shape shape;
    shape.resize(211, 487);
    QImage whole = transparentImage(shape.size());
    shape.render(&whole);
    // Two corners at the top, two at the bottom and the bands between.
    const int bands = (487 - 2 * 15 + ZeltoPaintBands::kRows - 1) / ZeltoPaintBands::kRows;
    // The division rounds up: 487 - 2 × 15 leaves 457 rows between the corners, and a remainder
    // smaller than kRows still costs one band.
    EXPECT_EQ(shape.drawn, 4 + bands);

    struct Case {
        const char* name;
        QRect part;
        int drawn;
    };
    // Bands start below the 15 corner rows. The first part begins 3 rows into the third band; the
    // second begins 5 rows before that band and is 10 high, so it has 5 rows on each side. The
    // last covers rows 477 to 486, within the bottom 15, and columns 150 to 189, right of the
    // middle of 211.
    const Case cases[] = {
        {"within one band", QRect(20, 15 + 2 * ZeltoPaintBands::kRows + 3, 80, 10), 1},
        {"across two bands", QRect(20, 15 + 2 * ZeltoPaintBands::kRows - 5, 80, 10), 2},
        {"the lower right corner", QRect(150, 487 - 10, 40, 10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape.drawn = 0;
        QImage partly = transparentImage(shape.size());
        shape.render(&partly, c.part.topLeft(), QRegion(c.part));
        EXPECT_EQ(shape.drawn, c.drawn);
        EXPECT_EQ(partly.copy(c.part), whole.copy(c.part));
    }
}

TEST(ZeltoPaintBands, TheSurfacesAndTheStartupCardArePaintedWithoutWaitingForQtsFillThreads)
{
    ZeltoRegisterSurface catalog(Surface::catalog, Edge::leading, nullptr);
    catalog.resize(520, 700);
    ZeltoRegisterSurface glass(Surface::glass, Edge::leading, nullptr);
    glass.resize(331, 701);
    ZeltoStartupView card(ZeltoStartupStage::demonstration, std::nullopt);
    card.resize(1024, 700);
    // As wide as the card and as high as the glass, so none of the shapes is cut off. Its content
    // is not compared.
    QImage image = transparentImage(QSize(1024, 701));
    // Laid out and measured first, so that only the painting happens while
    // the pool is busy.
    card.grab();

    BusyFillThreads pool;
    catalog.render(&image);
    glass.render(&image);
    // A partial repaint goes through the copy drawn aside, so it is tried separately from the
    // whole one.
    glass.render(&image, QPoint(10, 200), QRegion(10, 200, 150, 300));
    card.render(&image);
    EXPECT_TRUE(pool.released());
}

namespace {

// A scroll bar of the program's style over Fusion, two thirds in view, at
// its start or its end.
QImage scrollBarPicture(Qt::Orientation orientation, QSize size, ZeltoAppearance appearance, bool atEnd, qreal ratio)
{
    // QWidget::setStyle takes no ownership, so the style is declared before the bar and outlives
    // it.
    ZeltoScrollBarStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    QScrollBar bar(orientation);
    bar.setStyle(&style);
    bar.setPalette(ZeltoAppearances::palette(appearance));
    bar.resize(size);
    // The thumb's share is the page step over range plus page step: 400 / (200 + 400), or two
    // thirds.
    bar.setRange(0, 200);
    bar.setPageStep(400);
    // The value is clamped to the range in force. Set before the range, 200 would stop at the
    // default maximum of 99.
    bar.setValue(atEnd ? 200 : 0);
    QImage image = transparentImage(size, ratio);
    bar.render(&image);
    return image;
}

QImage addButtonPicture(bool circular, bool canAdd, ZeltoAppearance appearance)
{
    ZeltoCatalogAddButton button({});
    button.setPalette(ZeltoAppearances::palette(appearance));
    ZeltoCatalogItem item;
    item.name = QStringLiteral("Café americano");
    button.setItem(item, canAdd);
    button.setLook(QStringLiteral("zelto-catalog-add-product"), circular);
    QImage image = transparentImage(button.size());
    button.render(&image);
    return image;
}

QImage shiftBadgePicture(ZeltoRegisterShiftStatus status, ZeltoAppearance appearance)
{
    QWidget window;
    window.setPalette(ZeltoAppearances::palette(appearance));
    // The window owns the badge and hands its palette down to it.
    auto* badge = new ZeltoRegisterShiftBadge(&window);
    badge->setStatus(status);
    badge->resize(badge->sizeHint());
    QImage image = transparentImage(badge->size());
    badge->render(&image);
    return image;
}

}  // namespace

// The shapes that would wait for Qt's fill threads drawn whole (a scroll
// bar's track, its edges and its thumb, a card's add button, the shift
// badge's capsule and symbol) are drawn in bands with the same pixels.
TEST(ZeltoPaintBands, TheScrollBarsTheAddButtonsAndTheShiftBadgeGiveThePixelsOfTheirDrawingWhole)
{
    using ZeltoAppearance::dark;
    using ZeltoAppearance::light;
    struct Case {
        const char* name;
        // Builds its widget anew on each call, so both runs start from the same state.
        std::function<QImage()> picture;
    };
    const Case cases[] = {
        {"upright bar at its start", [] { return scrollBarPicture(Qt::Vertical, QSize(14, 474), light, false, 1); }},
        {"upright bar at its end, dark", [] { return scrollBarPicture(Qt::Vertical, QSize(14, 331), dark, true, 1); }},
        {"upright bar drawn at twice its density", [] { return scrollBarPicture(Qt::Vertical, QSize(14, 301), light, false, 2); }},
        {"upright bar, a fractional density",
         [] { return scrollBarPicture(Qt::Vertical, QSize(14, 301), light, true, 1.25); }},
        {"lying bar", [] { return scrollBarPicture(Qt::Horizontal, QSize(420, 14), light, true, 1); }},
        {"round add button", [] { return addButtonPicture(true, true, light); }},
        {"square add button, dark", [] { return addButtonPicture(false, true, dark); }},
        {"add button that cannot add", [] { return addButtonPicture(true, false, light); }},
        {"shift open", [] { return shiftBadgePicture(ZeltoRegisterShiftStatus::open, light); }},
        {"shift closed, dark", [] { return shiftBadgePicture(ZeltoRegisterShiftStatus::closed, dark); }},
        {"shift unconfirmed", [] { return shiftBadgePicture(ZeltoRegisterShiftStatus::unavailable, light); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawings kept by their look would be taken from the first run.
        QPixmapCache::clear();
        const QImage banded = c.picture();
        QImage whole;
        {
            // Shapes are drawn whole while this object lives; the block ends it before the next
            // case draws its bands.
            const ZeltoPaintBands::WholeForTesting drawnWhole;
            // Without this second clearing the whole run could be handed the banded drawing, and
            // the comparison would hold a picture against itself.
            QPixmapCache::clear();
            whole = c.picture();
        }
        // Two null images compare equal, so a picture that failed to draw has to be ruled out
        // first.
        ASSERT_FALSE(banded.isNull());
        EXPECT_EQ(banded, whole);
    }
}

TEST(ZeltoPaintBands, TheScrollBarTheAddButtonAndTheShiftBadgeArePaintedWithoutWaitingForQtsFillThreads)
{
    ZeltoScrollBarStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    bar.resize(14, 474);
    bar.setRange(0, 200);
    bar.setPageStep(400);
    ZeltoCatalogAddButton button({});
    button.setItem(ZeltoCatalogItem(), true);
    // A drawing cached by an earlier test would be reused without any filling, and the busy pool
    // would prove nothing.
    QPixmapCache::clear();
    QImage image = transparentImage(QSize(300, 474));

    BusyFillThreads pool;
    bar.render(&image);
    button.render(&image);
    // Its symbol is drawn as its status is set.
    ZeltoRegisterShiftBadge badge;
    badge.setStatus(ZeltoRegisterShiftStatus::open);
    badge.resize(badge.sizeHint());
    badge.render(&image);
    // No render follows: changing the status must itself get by without the pool.
    badge.setStatus(ZeltoRegisterShiftStatus::closed);
    EXPECT_TRUE(pool.released());
}
