#include "ui/ZeltoCatalogArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoRegisterStyle.h"

ZeltoCatalogArtwork::Metrics ZeltoCatalogArtwork::metrics(Size size)
{
    switch (size) {
    case Size::card:
        return {0, 117, 9, 8, 28};
    case Size::registerCard:
        return {0, 139, 9, 8, 28};
    case Size::denseCard:
        return {0, 96, 9, 8, 28};
    case Size::thumbnail:
        return {43, 43, 7, 3, 16};
    case Size::denseThumbnail:
        return {33, 33, 7, 8, 28};
    }
    return {};
}

QRect ZeltoCatalogArtwork::frame(const QRect& room, Size size)
{
    const Metrics m = metrics(size);
    const int width = m.width > 0 ? m.width : room.width();
    return QRect(room.left() + (room.width() - width) / 2, room.top() + (room.height() - m.height) / 2, width,
                 m.height);
}

void ZeltoCatalogArtwork::paint(QPainter& painter, const QRect& room, const ZeltoCatalogItem& item,
                                const ZeltoCatalogPicture& picture, Size size, bool subdued, const QPalette& palette)
{
    const Metrics m = metrics(size);
    const QRect area = frame(room, size);
    const bool dark = ZeltoAppearances::isDark(palette);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(area, m.cornerRadius, m.cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(area, subdued ? ZeltoRegisterStyle::controlFill(dark) : palette.color(QPalette::Window));

    if (!picture.isNull()) {
        // A remote photo is shown whole inside a margin; the local pictures
        // fill the frame and are cropped by it.
        const bool fit = item.image && item.image->kind == ZeltoCatalogImageSource::Kind::remote;
        const QRect target = fit ? area.adjusted(m.photoMargin, m.photoMargin, -m.photoMargin, -m.photoMargin) : area;
        const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = target.size() * scale;
        if (m_scaledIdentity != picture.identity || m_scaledSize != pixels || m_scaled.isNull()) {
            const QImage scaled = picture.image.scaled(
                pixels, fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_scaled = QPixmap::fromImage(scaled);
            m_scaled.setDevicePixelRatio(scale);
            m_scaledIdentity = picture.identity;
            m_scaledSize = pixels;
        }
        const QSizeF shown = m_scaled.deviceIndependentSize();
        const QPointF corner(target.left() + (target.width() - shown.width()) / 2,
                             target.top() + (target.height() - shown.height()) / 2);
        painter.drawPixmap(corner, m_scaled);
    } else {
        if (!subdued) {
            QColor from = ZeltoAppearances::accent();
            QColor to = from;
            from.setAlphaF(0.15f);
            to.setAlphaF(0.04f);
            QLinearGradient gradient(area.topLeft(), area.bottomRight());
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, to);
            painter.fillRect(area, gradient);
        }
        const QColor symbolColor =
            subdued ? palette.color(QPalette::PlaceholderText) : ZeltoRegisterStyle::catalogAccent(dark);
        const QRectF symbol(area.center().x() - m.symbolSize / 2.0 + 0.5, area.center().y() - m.symbolSize / 2.0 + 0.5,
                            m.symbolSize, m.symbolSize);
        ZeltoCatalogSymbol::paint(painter, item.isService ? QStringLiteral("wrench.and.screwdriver")
                                                          : QStringLiteral("shippingbox"),
                                  symbol, symbolColor);
    }
    painter.restore();
}
