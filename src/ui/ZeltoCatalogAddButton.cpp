#include "ui/ZeltoCatalogAddButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCatalogTileText.h"
#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterStyle.h"

ZeltoCatalogAddButton::ZeltoCatalogAddButton(OnAdd onAdd, QWidget* parent) : QPushButton(parent), m_onAdd(std::move(onAdd))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-add-product"));
    setFixedSize(kSide, kSide);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        // The action may hand this button another article: it gets a copy.
        const ZeltoCatalogItem chosen = m_item;
        if (m_onAdd)
            m_onAdd(chosen);
    });
}

void ZeltoCatalogAddButton::setItem(const ZeltoCatalogItem& item, bool canAdd)
{
    m_item = item;
    setAccessibleName(QStringLiteral("Agregar ") + item.name);
    // What the tile draws beside it, its price and what is left, is heard
    // after its name.
    QStringList drawn{item.price, item.availability()};
    if (item.quantityInOrder > 0)
        drawn << item.quantityLabel();
    drawn.removeAll(QString());
    setAccessibleDescription(drawn.join(QStringLiteral(", ")));
    setEnabled(canAdd && item.allowsAddition());
    setToolTip(item.addHelp(canAdd));
}

void ZeltoCatalogAddButton::setLook(const QString& identifier, bool circular)
{
    ZeltoAccessibility::identify(this, identifier);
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
    const QColor symbolColor = isEnabled() ? tint : palette().color(QPalette::PlaceholderText);
    const bool focused = hasFocus();
    const QString key = QStringLiteral("zelto-add:%1:%2:%3:%4")
                            .arg(fill.name(QColor::HexArgb), symbolColor.name(QColor::HexArgb))
                            .arg(m_circular)
                            .arg(focused);
    // A screenful of tiles draws the same few buttons: each look is drawn once.
    QPainter painter(this);
    painter.drawPixmap(0, 0, ZeltoCatalogTileText::cachedDrawing(key, size(), devicePixelRatioF(), [&](QPainter& canvas) {
        const qreal radius = m_circular ? kSide / 2.0 : 8.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        // A corner at a time: the round shape whole would wait for Qt's fill threads.
        ZeltoPaintBands::drawRounded(canvas, rect(), int(radius) + 2, [&](bool) {
            canvas.fillPath(shape, fill);
            if (focused) {
                QColor ring = tint;
                ring.setAlphaF(0.6f);
                canvas.setPen(QPen(ring, 1.5));
                canvas.drawPath(shape);
                canvas.setPen(Qt::NoPen);
            }
        });
        // 13-point semibold "plus": a 13-pixel cross with thicker strokes.
        const QRectF symbol(rect().center().x() - 6.0, rect().center().y() - 6.0, 13, 13);
        ZeltoCatalogSymbol::paint(canvas, QStringLiteral("plus"), symbol, symbolColor, 1.4);
    }));
}
