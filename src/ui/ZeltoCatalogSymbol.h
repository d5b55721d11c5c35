#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The program's small line symbols, drawn rather than taken from an icon
// theme so they look alike on every desktop. Known names: "plus",
// "shippingbox", "wrench.and.screwdriver", "checkmark.circle",
// "minus.circle", "square.grid.2x2", "list.bullet", and the sidebar's
// "cart", "clock.arrow.circlepath", "wallet.bifold", "person.2",
// "lifepreserver", "questionmark.circle", "gearshape", and the cash
// screens' "calendar", "arrow.clockwise", "list.bullet.rectangle",
// "arrow.left.arrow.right", "doc.text", "checkmark.seal",
// "clock.badge.exclamationmark", "exclamationmark.shield",
// "person.badge.shield.checkmark", and the guide's "xmark", "checkmark",
// "checkmark.circle.fill", "magnifyingglass", "doc.text.magnifyingglass",
// "info.circle", "arrow.forward", "arrow.counterclockwise", "book.closed",
// "creditcard", "sparkles", "cup.and.saucer", "externaldrive", the scan
// quantity's "number" and the table screen's "clock".
namespace ZeltoCatalogSymbol {

// Draws `name` centred in `box` (a square is best) with strokes of `color`;
// `weight` thickens the strokes (1 regular, about 1.4 semibold).
// False, drawing nothing, for a name it does not know.
bool paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, qreal weight = 1);

// The symbol as an icon for a tool button, in the text colour of the
// application palette.
QIcon icon(const QString& name, int size = 16);
// The symbol in `color`; an empty icon for a name it does not know.
QIcon icon(const QString& name, int size, const QColor& color);

}  // namespace ZeltoCatalogSymbol
