#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The sidebar's line symbols, drawn like the catalog's so that every
// desktop shows the same ones in one colour. Known names: "cart",
// "clock.arrow.circlepath", "wallet.bifold", "shippingbox", "person.2",
// "lifepreserver", "questionmark.circle", "gearshape".
namespace ZeltoSectionSymbol {

// False for a name it does not draw.
bool paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// The symbol as a button icon of `size` points in `color`; an empty icon
// for a name it does not draw.
QIcon icon(const QString& name, int size, const QColor& color);

}  // namespace ZeltoSectionSymbol
