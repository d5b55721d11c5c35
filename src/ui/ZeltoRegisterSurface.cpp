#include "ui/ZeltoRegisterSurface.h"

#include <algorithm>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoPaintBands.h"

namespace {

using Surface = ZeltoRegisterStyle::Surface;
using CatalogEdge = ZeltoRegisterStyle::CatalogEdge;

constexpr int kChangeMilliseconds = 240;
// The rows a rounded corner spans, and one more.
constexpr int kCornerRows = int(ZeltoRegisterSurface::kCornerRadius) + 2;
// With fewer than two pictures the lower glow keeps this blue.
const QColor kSecondaryFallback = QColor::fromRgbF(0.42f, 0.58f, 0.88f);

QPainterPath shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, ZeltoRegisterSurface::kCornerRadius, ZeltoRegisterSurface::kCornerRadius);
    return path;
}

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The hairline over the content; it takes no clicks.
class SurfaceBorder final : public QWidget {
public:
    explicit SurfaceBorder(ZeltoRegisterSurface* surface) : QWidget(surface), m_surface(surface)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ZeltoAccessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal line = m_surface->borderWidth();
        // Drawn inside the outline.
        const qreal half = line / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                            ZeltoRegisterSurface::kCornerRadius - half, ZeltoRegisterSurface::kCornerRadius - half);
        // Between the corners, the outline's two straight sides alone give
        // the same pixels when they cover whole pixels.
        QPainterPath sides;
        sides.moveTo(half, 0);
        sides.lineTo(half, height());
        sides.moveTo(width() - half, 0);
        sides.lineTo(width() - half, height());
        QPen pen(ZeltoRegisterStyle::border(ZeltoAppearances::isDark(palette())), line);
        pen.setCapStyle(Qt::FlatCap);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        const bool wholePixels = line == 1;
        ZeltoPaintBands::drawRounded(painter, rect(), kCornerRows, [&](bool corner) {
            painter.drawPath(corner || !wholePixels ? path : sides);
        });
    }

private:
    ZeltoRegisterSurface* m_surface;
};

}  // namespace

ZeltoRegisterSurface::ZeltoRegisterSurface(Surface surface, CatalogEdge edge, QWidget* content, QWidget* parent)
    : QWidget(parent), m_surface(surface), m_edge(edge)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    m_border = new SurfaceBorder(this);
    m_border->raise();
    m_change = new QVariantAnimation(this);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(kChangeMilliseconds);
    m_change->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_change, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ZeltoRegisterSurface::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    if (colors == m_reflections)
        return;
    const Glow shown = currentGlow();
    m_reflections = colors;
    m_change->stop();
    const bool animates = m_surface == Surface::glass && !isOpaqueGlass() && !m_accessibility.reduceMotion &&
                          isVisible();
    if (animates) {
        m_from = shown;
        m_change->start();
    }
    update();
}

void ZeltoRegisterSurface::setAccessibility(const Accessibility& accessibility)
{
    m_accessibility = accessibility;
    if (m_accessibility.reduceMotion || isOpaqueGlass())
        m_change->stop();
    update();
    m_border->update();
}

bool ZeltoRegisterSurface::isOpaqueGlass() const
{
    return m_accessibility.reduceTransparency || m_accessibility.increasedContrast;
}

qreal ZeltoRegisterSurface::borderWidth() const
{
    return m_accessibility.increasedContrast ? 1.5 : 1.0;
}

ZeltoRegisterSurface::Glow ZeltoRegisterSurface::targetGlow() const
{
    return glow(m_reflections, m_edge, isRightToLeft(), isDark());
}

ZeltoRegisterSurface::Glow ZeltoRegisterSurface::currentGlow() const
{
    Glow target = targetGlow();
    if (m_change->state() != QAbstractAnimation::Running)
        return target;
    const qreal t = m_change->currentValue().toReal();
    // The glow keeps its side: only the colours move.
    target.primary = mix(m_from.primary, target.primary, t);
    target.secondary = mix(m_from.secondary, target.secondary, t);
    return target;
}

ZeltoRegisterSurface::Glow ZeltoRegisterSurface::glow(const ZeltoCatalogReflectionColors& colors, CatalogEdge edge,
                                                      bool rightToLeft, bool dark)
{
    // The tiles nearest the panel lead: beside a leading edge those are the
    // catalog's last ones.
    ZeltoCatalogReflectionColors samples = colors;
    if (edge == CatalogEdge::leading)
        std::reverse(samples.begin(), samples.end());
    const bool right = (edge == CatalogEdge::trailing) != rightToLeft;
    Glow result;
    result.centreX = right ? 1.06 : -0.06;
    result.primary = samples.isEmpty() ? ZeltoRegisterStyle::accent(dark) : samples[0].light(dark);
    result.secondary = samples.size() < 2 ? kSecondaryFallback : samples[1].light(dark);
    return result;
}

qreal ZeltoRegisterSurface::glowRadius(const QSizeF& size)
{
    return std::max({200.0, 0.85 * size.width(), 0.39 * size.height()});
}

bool ZeltoRegisterSurface::isDark() const
{
    return ZeltoAppearances::isDark(palette());
}

void ZeltoRegisterSurface::paintEvent(QPaintEvent* event)
{
    // What a change leaves to draw is often a few small parts of the panel
    // (a count, a scroll bar, the total): they are copied from the surface as
    // last drawn whole, which is drawn again only when its look changes.
    const bool glass = m_surface == Surface::glass && !isOpaqueGlass();
    const Look look{size(), devicePixelRatioF(), isDark(), glass, palette().color(QPalette::Window),
                    glass ? currentGlow() : Glow()};
    const bool drawnNow = !m_drawn.isNull() && look == m_drawnLook;
    // (QRegion::contains tells an overlap, not a cover.)
    if (!drawnNow && (QRegion(rect()) - event->region()).isEmpty()) {
        // Drawn whole anyway (the first frame, a new look): straight onto
        // the window, without first filling a copy as large as the surface
        // and then copying it over. The copy waits for a paint of a part.
        m_drawn = QPixmap();
        QPainter painter(this);
        drawWhole(painter, look);
        return;
    }
    if (!drawnNow) {
        m_drawn = QPixmap(size() * look.ratio);
        m_drawn.setDevicePixelRatio(look.ratio);
        m_drawn.fill(Qt::transparent);
        QPainter whole(&m_drawn);
        drawWhole(whole, look);
        m_drawnLook = look;
    }
    QPainter painter(this);
    ZeltoPaintBands::draw(painter, rect(), [&] { painter.drawPixmap(0, 0, m_drawn); });
}

void ZeltoRegisterSurface::drawWhole(QPainter& painter, const Look& look) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(look.size));
    const QPainterPath path = shape(area);
    const Glow& shown = look.glow;
    const qreal strength = look.dark ? 0.18 : 0.13;
    const qreal radius = glowRadius(area.size());
    const qreal x = area.width() * shown.centreX;
    const auto drawGlow = [&](const QColor& color, qreal opacity, qreal y) {
        QRadialGradient gradient(QPointF(x, area.height() * y), radius);
        gradient.setColorAt(0, withOpacity(color, opacity));
        gradient.setColorAt(1, withOpacity(color, 0));
        painter.fillRect(area, gradient);
    };
    // Between its corners the shape covers whole rows: filled as a
    // rectangle there, with the same pixels. Every layer of a part before
    // the next part: each pixel takes the layers in the same order.
    ZeltoPaintBands::drawRounded(painter, area.toAlignedRect(), kCornerRows, [&](bool corner) {
        const auto fill = [&](const QColor& color) {
            if (corner)
                painter.fillPath(path, color);
            else
                painter.fillRect(area, color);
        };
        if (m_surface == Surface::catalog) {
            fill(ZeltoRegisterStyle::catalogFill(look.dark));
            return;
        }
        if (!look.glass) {
            fill(ZeltoRegisterStyle::panelFill(look.dark));
            return;
        }
        // No blur here: the window's own colour, half see-through, stands for
        // the frosted material.
        fill(withOpacity(look.window, 0.55));
        fill(withOpacity(ZeltoRegisterStyle::panelFill(look.dark), look.dark ? 0.26 : 0.18));
        if (corner)
            painter.setClipPath(path, Qt::IntersectClip);
        drawGlow(shown.secondary, 0.8 * strength, 0.74);
        drawGlow(shown.primary, strength, 0.30);
    });
}

void ZeltoRegisterSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
    m_border->raise();
}

void ZeltoRegisterSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        update();
}
