/*
 * Turns a size class and an article into finished artwork inside the room a tile offers. metrics()
 * gives the fixed figures of the size, frame() centres that box in the room, and paint() draws
 * into it, through a cached drawing whose key is built from what was chosen before drawing. A
 * picture that is not null fills or fits the box. A null one leads to the background, an optional
 * gradient and a symbol.
 */
#include "ui/ZeltoCatalogArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCatalogTileText.h"
#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterStyle.h"

ZeltoCatalogArtwork::Metrics ZeltoCatalogArtwork::metrics(Size size)
{
    // The figures stand in the order of Metrics: width, height, corner radius, photo margin,
    // symbol size. The grid cards differ only in height, and their width of 0 makes frame() take
    // the whole room.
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
    // A 43 by 43 thumbnail in a room 51 wide and 61 high starts 4 to the right and 9 down. A room
    // smaller than the artwork gives a negative offset, so the box then sticks out evenly on both
    // sides instead of shrinking.
    return QRect(room.left() + (room.width() - width) / 2, room.top() + (room.height() - m.height) / 2, width,
                 m.height);
}

void ZeltoCatalogArtwork::paint(QPainter& painter, const QRect& room, const ZeltoCatalogItem& item,
                                const ZeltoCatalogPicture& picture, Size size, bool subdued, const QPalette& palette)
{
    const Metrics m = metrics(size);
    const QRect area = frame(room, size);
    if (area.isEmpty())
        return;
    const bool dark = ZeltoAppearances::isDark(palette);
    const QColor background = subdued ? ZeltoRegisterStyle::controlFill(dark) : palette.color(QPalette::Window);
    const QColor symbolColor =
        subdued ? palette.color(QPalette::PlaceholderText) : ZeltoRegisterStyle::catalogAccent(dark);
    // A remote photo is shown whole inside a margin; the local pictures fill
    // the frame and are cropped by it.
    const bool fit = item.image && item.image->kind == ZeltoCatalogImageSource::Kind::remote;
    // Whatever changes the drawing has to be part of the key, or one article would show another's
    // artwork. The symbol colour matters only to the placeholder, so the picture's key leaves it
    // out, and it names the picture by its identity, not by the article.
    const QString key = picture.isNull()
                            ? QStringLiteral("zelto-artwork-placeholder:%1:%2:%3:%4:%5")
                                  .arg(int(size))
                                  .arg(subdued)
                                  .arg(item.isService)
                                  .arg(background.name(QColor::HexArgb), symbolColor.name(QColor::HexArgb))
                            : QStringLiteral("zelto-artwork:%1:%2:%3:%4")
                                  .arg(picture.identity)
                                  .arg(int(size))
                                  .arg(fit)
                                  .arg(background.name(QColor::HexArgb));
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    const QPixmap drawn = ZeltoCatalogTileText::cachedDrawing(key, area.size(), pixelRatio, [&](QPainter& canvas) {
        const QRect local(QPoint(0, 0), area.size());
        QPainterPath clip;
        clip.addRoundedRect(local, m.cornerRadius, m.cornerRadius);
        canvas.setClipPath(clip);
        if (!picture.isNull()) {
            const QRect target =
                fit ? local.adjusted(m.photoMargin, m.photoMargin, -m.photoMargin, -m.photoMargin) : local;
            // Scaling is done in device pixels, to stay sharp on dense screens, and the result is
            // divided back to logical units for placing. At ratio 2, a remote 800 by 400 photo in
            // a 200 by 117 frame with margin 8 has a 184 by 101 target, becomes 368 by 184 pixels,
            // and is shown 184 by 92 with its top at 12.5.
            const QImage scaled =
                picture.image.scaled(target.size() * pixelRatio, fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding,
                                     Qt::SmoothTransformation);
            const QSizeF shown = QSizeF(scaled.size()) / pixelRatio;
            // A picture that was expanded is larger than the frame in one direction, so its offset
            // there is negative and the clip path cuts both sides equally.
            const QRectF placed(QPointF(target.left() + (target.width() - shown.width()) / 2,
                                        target.top() + (target.height() - shown.height()) / 2),
                                shown);
            ZeltoPaintBands::drawRounded(canvas, local, m.cornerRadius + 2, [&](bool) {
                canvas.fillRect(local, background);
                canvas.drawImage(placed, scaled);
            });
            // Leaves only the drawing function; the pixmap is still copied to the tile below.
            return;
        }
        canvas.fillRect(local, background);
        if (!subdued) {
            QColor from = ZeltoAppearances::accent();
            QColor to = from;
            from.setAlphaF(0.15f);
            to.setAlphaF(0.04f);
            QLinearGradient gradient(local.topLeft(), local.bottomRight());
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, to);
            canvas.fillRect(local, gradient);
        }
        // QRect::center() rounds down to a whole pixel, and the half added makes the symbol exact
        // in odd sizes: 43 pixels have their centre at 21, and 21.5 is the true middle.
        const QRectF symbol(local.center().x() - m.symbolSize / 2.0 + 0.5,
                            local.center().y() - m.symbolSize / 2.0 + 0.5, m.symbolSize, m.symbolSize);
        ZeltoCatalogSymbol::paint(canvas,
                                  item.isService ? QStringLiteral("wrench.and.screwdriver")
                                                 : QStringLiteral("shippingbox"),
                                  symbol, symbolColor);
    });
    painter.drawPixmap(area.topLeft(), drawn);
}
