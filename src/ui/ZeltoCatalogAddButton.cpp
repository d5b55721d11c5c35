#include "ui/ZeltoCatalogAddButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoRegisterStyle.h"

ZeltoCatalogAddButton::ZeltoCatalogAddButton(const QString& identifier, bool circular, QWidget* parent)
    : QPushButton(parent), m_circular(circular)
{
    setObjectName(identifier);
    setAccessibleName(identifier);
    setFixedSize(kSide, kSide);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void ZeltoCatalogAddButton::setItem(const ZeltoCatalogItem& item, bool canAdd)
{
    ZeltoAccessibility::identify(this, objectName(), QStringLiteral("Agregar ") + item.name);
    setEnabled(canAdd && item.allowsAddition());
    setToolTip(item.addHelp(canAdd));
}

void ZeltoCatalogAddButton::setCircular(bool circular)
{
    if (circular == m_circular)
        return;
    m_circular = circular;
    update();
}

void ZeltoCatalogAddButton::paintEvent(QPaintEvent*)
{
    const bool dark = ZeltoAppearances::isDark(palette());
    const QColor tint = m_circular ? ZeltoRegisterStyle::accent(dark) : ZeltoRegisterStyle::catalogAccent(dark);
    QColor fill;
    if (isEnabled()) {
        fill = tint;
        fill.setAlphaF(isDown() ? 0.23f : 0.13f);
    } else {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_circular ? kSide / 2.0 : 8.0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        QColor ring = tint;
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(shape);
    }
    // 13-point semibold "plus": a 13-pixel cross with thicker strokes.
    const QRectF symbol(rect().center().x() - 6.0, rect().center().y() - 6.0, 13, 13);
    ZeltoCatalogSymbol::paint(painter, QStringLiteral("plus"), symbol,
                              isEnabled() ? tint : palette().color(QPalette::PlaceholderText), 1.4);
}
