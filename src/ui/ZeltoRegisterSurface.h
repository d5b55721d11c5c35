#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "ui/ZeltoCatalogReflectionColor.h"
#include "ui/ZeltoRegisterStyle.h"

class QPainter;
class QVariantAnimation;

// The panel a register pane is laid on: a rounded rectangle behind the
// content and a hairline border over it. The catalog surface is opaque;
// the glass surface is translucent and glows with the colours of the
// catalog's pictures along the edge that faces the catalog, and turns
// opaque without glow under reduced transparency or increased contrast.
class ZeltoRegisterSurface final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 14;

    // The desktop's accessibility settings that change the surface. This
    // system offers none of them yet: all are off unless set.
    struct Accessibility {
        bool reduceTransparency = false;
        bool increasedContrast = false;
        bool reduceMotion = false;

        bool operator==(const Accessibility&) const = default;
    };

    // The two colours of the glow and where it is centred across the
    // surface (0 its left side, 1 its right side).
    struct Glow {
        QColor primary;
        QColor secondary;
        qreal centreX = 0;

        bool operator==(const Glow&) const = default;
    };

    // Lays `content` (taken, may be null) over the surface, edge to edge.
    ZeltoRegisterSurface(ZeltoRegisterStyle::Surface surface, ZeltoRegisterStyle::CatalogEdge edge,
                         QWidget* content, QWidget* parent = nullptr);

    ZeltoRegisterStyle::Surface surface() const { return m_surface; }
    ZeltoRegisterStyle::CatalogEdge catalogEdge() const { return m_edge; }

    // The colours of the catalog's pictures, in the catalog's order; the
    // glass moves its glow to them, the catalog surface ignores them.
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);
    const ZeltoCatalogReflectionColors& catalogReflections() const { return m_reflections; }

    void setAccessibility(const Accessibility& accessibility);
    const Accessibility& accessibility() const { return m_accessibility; }

    // Whether the glass is drawn as an opaque panel without glow.
    bool isOpaqueGlass() const;
    qreal borderWidth() const;
    // The glow the current colours give, and the one drawn now, which
    // trails it while a change of colours is animated.
    Glow targetGlow() const;
    Glow currentGlow() const;

    // The glow `colors` give on an edge, under a layout direction and look.
    static Glow glow(const ZeltoCatalogReflectionColors& colors, ZeltoRegisterStyle::CatalogEdge edge,
                     bool rightToLeft, bool dark);
    // How far the glow reaches on a surface of `size`.
    static qreal glowRadius(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the surface is drawn from.
    struct Look {
        QSize size;
        qreal ratio = 1;
        bool dark = false;
        bool glass = false;
        QColor window;
        Glow glow;

        bool operator==(const Look&) const = default;
    };

    bool isDark() const;
    void drawWhole(QPainter& painter, const Look& look) const;

    ZeltoRegisterStyle::Surface m_surface;
    ZeltoRegisterStyle::CatalogEdge m_edge;
    ZeltoCatalogReflectionColors m_reflections;
    Accessibility m_accessibility;
    QWidget* m_border = nullptr;
    QVariantAnimation* m_change = nullptr;
    Glow m_from;
    // The surface as last drawn whole, and the look it was drawn for.
    QPixmap m_drawn;
    Look m_drawnLook;
};
