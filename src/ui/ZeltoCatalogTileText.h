#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QEvent;
class QPainter;
class QWidget;
struct ZeltoCatalogItem;

// How the catalog tiles set their texts: made when a tile is painted, so a
// long catalog formats nothing for the tiles off screen.
namespace ZeltoCatalogTileText {

// Word-wrapped into at most `maxLines` lines from the top of `box`, the last
// one elided when the text does not fit.
void paintWrapped(QPainter& painter, const QRect& box, const QString& text, const QFont& font, const QColor& color,
                  int maxLines);
// How many lines `text` takes at `width` (at most `maxLines`).
int lineCount(const QString& text, const QFont& font, int width, int maxLines);

// One line, shrunk down to `minimumScale` of the font before it is elided
// (`elide` Qt::ElideNone: clipped instead, as amounts never elide).
void paintLine(QPainter& painter, const QRect& box, const QString& text, QFont font, const QColor& color,
               Qt::Alignment alignment, qreal minimumScale, Qt::TextElideMode elide);

// The availability label: its symbol and text in the caption style, in the
// secondary colour, shrinking to 85 % before it is elided.
void paintAvailability(QPainter& painter, const QRect& box, const ZeltoCatalogItem& item, const QColor& color);
// The width the availability label wants.
int availabilityWidth(const ZeltoCatalogItem& item);

// The fonts of the tiles.
QFont nameFont();
QFont captionFont();
QFont captionStrongFont();
QFont priceFont(bool prominent);
QFont headerFont();

// Answers a tile's help event with the text of the first part under the
// pointer (the name, the SKU, the availability, the add button: a disabled
// button has no help of its own, so the tile gives it); none hides any help
// shown. Always handles the event.
bool showHelp(QWidget* tile, QEvent* event, std::initializer_list<std::pair<QRect, QString>> parts);

// A drawing that many tiles repeat (a card's surface, a placeholder),
// made once into a pixmap of `size` and kept under `key`: copying a pixmap
// costs far less than filling and stroking antialiased shapes again.
QPixmap cachedDrawing(const QString& key, QSize size, qreal pixelRatio, const std::function<void(QPainter&)>& draw);

// The colour of the thin lines between parts of a tile and between rows.
QColor divider(const QColor& text);

}  // namespace ZeltoCatalogTileText
