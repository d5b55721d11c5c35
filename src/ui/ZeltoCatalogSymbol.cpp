#include "ui/ZeltoCatalogSymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace ZeltoCatalogSymbol {

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, qreal weight)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * side, square.top() + y * side); };
    auto span = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * side, h * side)); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max<qreal>(1.0, side * 0.085) * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (name == QLatin1String("plus")) {
        painter.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        painter.drawLine(at(0.15, 0.5), at(0.85, 0.5));
    } else if (name == QLatin1String("shippingbox")) {
        QPainterPath lid;
        lid.moveTo(at(0.12, 0.32));
        lid.lineTo(at(0.24, 0.14));
        lid.lineTo(at(0.76, 0.14));
        lid.lineTo(at(0.88, 0.32));
        lid.closeSubpath();
        painter.drawPath(lid);
        painter.drawRoundedRect(span(0.12, 0.32, 0.76, 0.54), side * 0.05, side * 0.05);
        painter.drawLine(at(0.5, 0.14), at(0.5, 0.46));
    } else if (name == QLatin1String("wrench.and.screwdriver")) {
        // A screwdriver from the top left, a wrench from the top right.
        painter.drawLine(at(0.2, 0.2), at(0.58, 0.58));
        QPen handle = pen;
        handle.setWidthF(pen.widthF() * 2.4);
        painter.setPen(handle);
        painter.drawLine(at(0.62, 0.62), at(0.82, 0.82));
        painter.setPen(pen);
        painter.drawLine(at(0.72, 0.28), at(0.2, 0.8));
        painter.drawArc(span(0.64, 0.1, 0.26, 0.26), 200 * 16, 270 * 16);
    } else if (name == QLatin1String("checkmark.circle") || name == QLatin1String("minus.circle")) {
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        if (name == QLatin1String("minus.circle")) {
            painter.drawLine(at(0.32, 0.5), at(0.68, 0.5));
        } else {
            QPainterPath check;
            check.moveTo(at(0.32, 0.52));
            check.lineTo(at(0.45, 0.64));
            check.lineTo(at(0.68, 0.38));
            painter.drawPath(check);
        }
    } else if (name == QLatin1String("square.grid.2x2")) {
        for (const qreal x : {0.14, 0.56})
            for (const qreal y : {0.14, 0.56})
                painter.drawRoundedRect(span(x, y, 0.3, 0.3), side * 0.05, side * 0.05);
    } else if (name == QLatin1String("list.bullet")) {
        for (const qreal y : {0.25, 0.5, 0.75}) {
            painter.drawPoint(at(0.18, y));
            painter.drawLine(at(0.36, y), at(0.86, y));
        }
    }
    painter.restore();
}

QIcon icon(const QString& name, int size)
{
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), QGuiApplication::palette().color(QPalette::ButtonText));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace ZeltoCatalogSymbol
