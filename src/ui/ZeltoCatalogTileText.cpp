/*
 * Sets and draws the texts of catalog tiles straight onto a QPainter, keeping no state of its own
 * beyond Qt's shared pixmap cache. Painting wrapped text and counting its lines rest on the same
 * split, so a caller can reserve height before it paints. Single lines shrink their font first and
 * are elided or clipped after that; the availability label builds on this and draws its symbol
 * through the cache.
 */
#include "ui/ZeltoCatalogTileText.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>
#include <QToolTip>

#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoTypography.h"

namespace ZeltoCatalogTileText {

namespace {

// Limits both the symbol and the text of the availability label, so the two stop shrinking at the
// same point.
constexpr qreal kAvailabilityScale = 0.85;
constexpr int kSymbolGap = 4;

// Lays out `text` in lines of `width`; the text of each line, the last one
// holding all the rest.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength() is read, as it decides how much text the line
        // takes.
        line.setLineWidth(width);
        // With maxLines 2, the second pass finds one line stored and takes all the text from there
        // on, which leaves the eliding to the caller. maxLines must be at least 1, or this never
        // matches and nothing caps the lines.
        if (lines.size() == maxLines - 1) {
            lines << text.mid(line.textStart()).trimmed();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// Moves down by the font's line spacing without looking at the height of the box, so the caller
// has to reserve enough room, for which lineCount() gives the number of lines.
void paintWrapped(QPainter& painter, const QRect& box, const QString& text, const QFont& font, const QColor& color,
                  int maxLines)
{
    const QFontMetrics metrics(font);
    const QStringList lines = wrappedLines(text, font, box.width(), maxLines);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    int top = box.top();
    for (const QString& line : lines) {
        const QString shown = metrics.elidedText(line, Qt::ElideRight, box.width());
        painter.drawText(QRect(box.left(), top, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
        top += metrics.lineSpacing();
    }
    painter.restore();
}

int lineCount(const QString& text, const QFont& font, int width, int maxLines)
{
    // Text that fits on one line needs no layout, which spares the costlier split for short names.
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return 1;
    return int(std::max<qsizetype>(1, wrappedLines(text, font, width, maxLines).size()));
}

void paintLine(QPainter& painter, const QRect& box, const QString& text, QFont font, const QColor& color,
               Qt::Alignment alignment, qreal minimumScale, Qt::TextElideMode elide)
{
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural > box.width() && natural > 0) {
        // A text 200 wide in a box of 180 gets scale 0.9; one 300 wide would need 0.6 and stops at
        // a minimumScale of 0.85, leaving the rest to eliding or clipping. The font must be sized
        // in points, since pointSizeF() is -1 for one sized in pixels.
        const qreal scale = std::max(minimumScale, qreal(box.width()) / natural);
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    const QFontMetrics metrics(font);
    const QString shown = elide == Qt::ElideNone ? text : metrics.elidedText(text, elide, box.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Intersecting keeps a clip the caller has already set; restore() brings it back unchanged.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawText(box, int(alignment | Qt::AlignVCenter), shown);
    painter.restore();
}

void paintAvailability(QPainter& painter, const QRect& box, const ZeltoCatalogItem& item, const QColor& color)
{
    const QString text = item.availability();
    QFont font = captionFont();
    const int side = QFontMetrics(font).height() - 3;
    const int room = box.width() - side - kSymbolGap;
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    qreal scale = 1;
    // With a side of 12 and a box 100 wide, room is 84; a text 96 wide gives scale 0.875 and a
    // symbol of int(10.5) = 10.
    if (natural > room && natural > 0)
        scale = std::max(kAvailabilityScale, qreal(room) / natural);
    const int symbolSide = int(side * scale);
    const QString icon = item.availabilityIcon();
    // The key holds the icon and the colour with its alpha, because cachedDrawing() adds just the
    // size and the pixel ratio.
    const QPixmap symbol = cachedDrawing(QStringLiteral("zelto-symbol:%1:%2").arg(icon, color.name(QColor::HexArgb)),
                                         QSize(symbolSide, symbolSide), painter.device()->devicePixelRatioF(),
                                         [&](QPainter& canvas) {
                                             ZeltoCatalogSymbol::paint(canvas, icon,
                                                                       QRectF(0, 0, symbolSide, symbolSide), color);
                                         });
    painter.drawPixmap(box.left(), box.center().y() - symbolSide / 2, symbol);
    // The text is passed in the unscaled font, as paintLine() works out its own scale from the
    // width left beside the symbol; scaling it here too would shrink it twice.
    paintLine(painter, box.adjusted(symbolSide + kSymbolGap, 0, 0, 0), text, font, color, Qt::AlignLeft,
              kAvailabilityScale, Qt::ElideRight);
}

int availabilityWidth(const ZeltoCatalogItem& item)
{
    // Adds up the same parts as paintAvailability() at full scale, so a box of this width needs no
    // shrinking. Change the two together.
    const QFontMetrics metrics(captionFont());
    return metrics.height() - 3 + kSymbolGap + metrics.horizontalAdvance(item.availability());
}

QFont nameFont()
{
    return ZeltoTypography::zelto(ZeltoTextStyle::headline);
}

QFont captionFont()
{
    return ZeltoTypography::zelto(ZeltoTextStyle::caption);
}

QFont captionStrongFont()
{
    return ZeltoTypography::zelto(ZeltoTextStyle::caption, QFont::DemiBold);
}

QFont priceFont(bool prominent)
{
    return prominent ? ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::Bold)
                     : ZeltoTypography::zelto(ZeltoTextStyle::title3, QFont::DemiBold);
}

QFont headerFont()
{
    return ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::DemiBold);
}

bool showHelp(QWidget* tile, QEvent* event, std::initializer_list<std::pair<QRect, QString>> parts)
{
    // The event must be a help event, as the cast is unchecked, and the parts must be in the
    // tile's own coordinates, like pos().
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    for (const auto& [part, text] : parts)
        if (part.contains(help->pos())) {
            // The first match ends the search even when its text is empty, so where parts overlap
            // their order matters.
            tip = text;
            break;
        }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, tile);
    }
    return true;
}

QPixmap cachedDrawing(const QString& key, QSize size, qreal pixelRatio, const std::function<void(QPainter&)>& draw)
{
    // A size of 12 by 12 at ratio 2 ends the key in "@12x12x2" and gives a pixmap of 24 by 24
    // device pixels, drawn in 12 by 12 logical units. Whatever else changes the drawing must be in
    // the caller's key, since a hit returns without calling draw.
    const QString fullKey = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(pixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(fullKey, &pixmap))
        return pixmap;
    pixmap = QPixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap starts with undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache and
        // returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    QPixmapCache::insert(fullKey, pixmap);
    return pixmap;
}

QColor divider(const QColor& text)
{
    // Replaces the alpha of the text colour rather than multiplying it.
    QColor line = text;
    line.setAlphaF(0.12f);
    return line;
}

}  // namespace ZeltoCatalogTileText
