/*
 * Draws the program's small symbols as vector strokes, chosen by name, and wraps them as icons.
 * paint() fits a square into the box it is given, maps fractions of that square to painter
 * coordinates and runs the branch for the name. Both icon() overloads prepare a transparent pixmap
 * at the screen's pixel ratio and hand it to paint(); they differ in where the colour comes from
 * and in what an unknown name gives.
 */
#include "ui/ZeltoCatalogSymbol.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace ZeltoCatalogSymbol {

// Returns false, with nothing drawn, for a name it does not know. The painter gets its own pen,
// brush and hints back in either case, so a caller can go on drawing with it.
bool paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, qreal weight)
{
    // The largest square centred in the box, so symbols keep their proportions: a box of 30 × 20
    // at the origin gives a side of 20 starting at x = 5.
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Takes fractions of the square, y growing downwards. In that 30 × 20 box, (0.5, 0.5) becomes
    // (15, 10).
    auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * side, square.top() + y * side); };
    // The first two numbers are the top left corner, the last two a width and a height, not a
    // second corner.
    auto span = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * side, h * side)); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the symbol but has a floor of 1 before `weight` applies: a side of 20
    // gives 1.7, a side of 10 would give 0.85 and gets 1. The round cap is also what makes
    // drawPoint() leave a round dot as wide as the stroke.
    QPen pen(color, std::max<qreal>(1.0, side * 0.085) * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Stays true unless the chain of names falls through to its last branch, so a new symbol needs
    // just its own branch.
    bool drawn = true;
    if (name == QLatin1String("plus")) {
        painter.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        painter.drawLine(at(0.15, 0.5), at(0.85, 0.5));
    } else if (name == QLatin1String("shippingbox")) {
        // The lid narrows from the full width of the box to 0.24–0.76 at the top. Its lower edge
        // lies on the top edge of the box below, at 0.32.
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
        // The handle is the same stroke 2.4 times as wide, 4.08 for a side of 20. The common pen
        // must come back before the wrench, or that would be as thick.
        QPen handle = pen;
        handle.setWidthF(pen.widthF() * 2.4);
        painter.setPen(handle);
        painter.drawLine(at(0.62, 0.62), at(0.82, 0.82));
        painter.setPen(pen);
        painter.drawLine(at(0.72, 0.28), at(0.2, 0.8));
        // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock. This one
        // runs from 200 to 470, that is 110, and leaves a quarter open at the upper left as the
        // jaw.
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
        // Cells span 0.14–0.44 and 0.56–0.86 both ways, which leaves equal margins of 0.14 and a
        // gap of 0.12.
        for (const qreal x : {0.14, 0.56})
            for (const qreal y : {0.14, 0.56})
                painter.drawRoundedRect(span(x, y, 0.3, 0.3), side * 0.05, side * 0.05);
    } else if (name == QLatin1String("list.bullet")) {
        for (const qreal y : {0.25, 0.5, 0.75}) {
            painter.drawPoint(at(0.18, y));
            painter.drawLine(at(0.36, y), at(0.86, y));
        }
    } else if (name == QLatin1String("cart")) {
        QPainterPath basket;
        // One open stroke from the handle round the basket. It ends at (0.24, 0.3), practically on
        // the sloping back edge, which passes x = 0.235 at that height.
        basket.moveTo(at(0.06, 0.16));
        basket.lineTo(at(0.2, 0.16));
        basket.lineTo(at(0.32, 0.64));
        basket.lineTo(at(0.8, 0.64));
        basket.lineTo(at(0.9, 0.3));
        basket.lineTo(at(0.24, 0.3));
        painter.drawPath(basket);
        // The brush is set after the basket on purpose: Qt fills an open path as if it were
        // closed, so the basket would turn solid. The wheels are given by centre and radius.
        painter.setBrush(color);
        painter.drawEllipse(at(0.36, 0.82), side * 0.06, side * 0.06);
        painter.drawEllipse(at(0.74, 0.82), side * 0.06, side * 0.06);
    } else if (name == QLatin1String("number")) {
        painter.drawLine(at(0.42, 0.14), at(0.32, 0.86));
        painter.drawLine(at(0.68, 0.14), at(0.58, 0.86));
        painter.drawLine(at(0.18, 0.38), at(0.86, 0.38));
        painter.drawLine(at(0.14, 0.62), at(0.82, 0.62));
    } else if (name == QLatin1String("clock")) {
        painter.drawEllipse(span(0.12, 0.12, 0.76, 0.76));
        painter.drawLine(at(0.5, 0.5), at(0.5, 0.28));
        painter.drawLine(at(0.5, 0.5), at(0.66, 0.6));
    } else if (name == QLatin1String("clock.arrow.circlepath")) {
        // A clock whose rim turns back on itself.
        painter.drawArc(span(0.12, 0.12, 0.76, 0.76), 150 * 16, -300 * 16);
        // The rim starts at 150 degrees, about (0.17, 0.31), and sweeps 300 degrees clockwise,
        // leaving 60 open on the left. The middle point of this head sits at that start.
        QPainterPath head;
        head.moveTo(at(0.04, 0.22));
        head.lineTo(at(0.17, 0.33));
        head.lineTo(at(0.3, 0.2));
        painter.drawPath(head);
        painter.drawLine(at(0.5, 0.5), at(0.5, 0.3));
        painter.drawLine(at(0.5, 0.5), at(0.64, 0.6));
    } else if (name == QLatin1String("wallet.bifold")) {
        painter.drawRoundedRect(span(0.1, 0.22, 0.8, 0.6), side * 0.1, side * 0.1);
        // The clasp ends at 0.9, flush with the right edge of the wallet.
        painter.drawRoundedRect(span(0.56, 0.42, 0.34, 0.2), side * 0.06, side * 0.06);
        painter.drawLine(at(0.2, 0.22), at(0.68, 0.12));
    } else if (name == QLatin1String("person.2")) {
        painter.drawEllipse(span(0.12, 0.16, 0.3, 0.3));
        painter.drawArc(span(0.02, 0.54, 0.5, 0.5), 0, 180 * 16);
        painter.drawEllipse(span(0.56, 0.2, 0.26, 0.26));
        // The second person's shoulders stop 30 degrees short on the left, at about x = 0.53, just
        // clear of the first person's, which reach 0.52.
        painter.drawArc(span(0.5, 0.56, 0.44, 0.44), 0, 150 * 16);
    } else if (name == QLatin1String("lifepreserver")) {
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        painter.drawEllipse(span(0.32, 0.32, 0.36, 0.36));
        // The four bands between the rims.
        for (const qreal degrees : {45.0, 135.0, 225.0, 315.0}) {
            const qreal radians = degrees * M_PI / 180;
            const qreal cosine = std::cos(radians);
            const qreal sine = std::sin(radians);
            // The radii 0.18 and 0.4 are those of the two rims, so the bands touch both. The sine
            // is subtracted because y grows downwards: 45 degrees runs from about (0.63, 0.37) to
            // (0.78, 0.22), up and to the right.
            painter.drawLine(at(0.5 + 0.18 * cosine, 0.5 - 0.18 * sine), at(0.5 + 0.4 * cosine, 0.5 - 0.4 * sine));
        }
    } else if (name == QLatin1String("questionmark.circle")) {
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        QPainterPath mark;
        mark.moveTo(at(0.38, 0.38));
        // arcTo() takes whole degrees, unlike drawArc(). The arc begins at 180 degrees, exactly
        // the point moved to, so no joining line appears; it goes clockwise over the top to about
        // (0.56, 0.48), and the stem follows from there.
        mark.arcTo(span(0.38, 0.26, 0.24, 0.24), 180, -240);
        mark.lineTo(at(0.5, 0.58));
        painter.drawPath(mark);
        // Filled for the dot alone, once the open hook has been drawn.
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.71), side * 0.035, side * 0.035);
    } else if (name == QLatin1String("gearshape")) {
        painter.drawEllipse(span(0.36, 0.36, 0.28, 0.28));
        painter.drawEllipse(span(0.2, 0.2, 0.6, 0.6));
        // Eight teeth, 45 degrees apart, from the outer circle's radius of 0.3 out to 0.42; the
        // first lies at three o'clock.
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal radians = tooth * M_PI / 4;
            const qreal cosine = std::cos(radians);
            const qreal sine = std::sin(radians);
            painter.drawLine(at(0.5 + 0.3 * cosine, 0.5 - 0.3 * sine), at(0.5 + 0.42 * cosine, 0.5 - 0.42 * sine));
        }
    } else if (name == QLatin1String("calendar")) {
        painter.drawRoundedRect(span(0.12, 0.18, 0.76, 0.68), side * 0.08, side * 0.08);
        painter.drawLine(at(0.12, 0.38), at(0.88, 0.38));
        painter.drawLine(at(0.32, 0.1), at(0.32, 0.26));
        painter.drawLine(at(0.68, 0.1), at(0.68, 0.26));
    } else if (name == QLatin1String("arrow.clockwise")) {
        painter.drawArc(span(0.16, 0.16, 0.68, 0.68), 80 * 16, -320 * 16);
        QPainterPath head;
        // The arc leaves 40 degrees open at the top, between 80 and 120. The head lies beside its
        // 80-degree end, near (0.56, 0.17), and points right, which is clockwise there.
        head.moveTo(at(0.46, 0.04));
        head.lineTo(at(0.6, 0.17));
        head.lineTo(at(0.46, 0.3));
        painter.drawPath(head);
    } else if (name == QLatin1String("list.bullet.rectangle") || name == QLatin1String("doc.text")) {
        if (name == QLatin1String("doc.text"))
            painter.drawRoundedRect(span(0.2, 0.08, 0.6, 0.84), side * 0.06, side * 0.06);
        else
            painter.drawRoundedRect(span(0.08, 0.16, 0.84, 0.68), side * 0.08, side * 0.08);
        // Both symbols share these three rows. The bulleted one starts its lines at 0.38 instead
        // of 0.32 to make room for the dots.
        for (const qreal y : {0.36, 0.5, 0.64}) {
            if (name == QLatin1String("list.bullet.rectangle"))
                painter.drawPoint(at(0.24, y));
            painter.drawLine(at(name == QLatin1String("doc.text") ? 0.32 : 0.38, y), at(0.68, y));
        }
    } else if (name == QLatin1String("arrow.left.arrow.right")) {
        painter.drawLine(at(0.12, 0.34), at(0.86, 0.34));
        painter.drawLine(at(0.12, 0.34), at(0.26, 0.2));
        painter.drawLine(at(0.12, 0.34), at(0.26, 0.48));
        painter.drawLine(at(0.14, 0.66), at(0.88, 0.66));
        painter.drawLine(at(0.88, 0.66), at(0.74, 0.52));
        painter.drawLine(at(0.88, 0.66), at(0.74, 0.8));
    } else if (name == QLatin1String("checkmark.seal")) {
        QPainterPath seal;
        for (int point = 0; point < 16; ++point) {
            const qreal radians = point * M_PI / 8;
            // Sixteen corners, 22.5 degrees apart, alternate between the two radii and give eight
            // blunt points.
            const qreal radius = point % 2 ? 0.36 : 0.42;
            const QPointF corner = at(0.5 + radius * std::cos(radians), 0.5 - radius * std::sin(radians));
            // The first corner has to be a move: a path begins at the painter's origin, and a line
            // would drag a stroke from there.
            point == 0 ? seal.moveTo(corner) : seal.lineTo(corner);
        }
        seal.closeSubpath();
        painter.drawPath(seal);
        QPainterPath check;
        check.moveTo(at(0.34, 0.52));
        check.lineTo(at(0.46, 0.63));
        check.lineTo(at(0.66, 0.4));
        painter.drawPath(check);
    } else if (name == QLatin1String("clock.badge.exclamationmark")) {
        // The face is centred at (0.42, 0.48) rather than in the square, which frees the right
        // side for the exclamation mark at 0.86.
        painter.drawEllipse(span(0.08, 0.14, 0.68, 0.68));
        painter.drawLine(at(0.42, 0.48), at(0.42, 0.3));
        painter.drawLine(at(0.42, 0.48), at(0.54, 0.56));
        painter.drawLine(at(0.86, 0.1), at(0.86, 0.3));
        painter.drawPoint(at(0.86, 0.42));
    } else if (name == QLatin1String("exclamationmark.shield") || name == QLatin1String("person.badge.shield.checkmark")) {
        QPainterPath shield;
        shield.moveTo(at(0.5, 0.08));
        shield.lineTo(at(0.84, 0.2));
        // The two curves meet in the point at the bottom; closing the path adds the upper left
        // edge.
        shield.quadTo(at(0.84, 0.72), at(0.5, 0.92));
        shield.quadTo(at(0.16, 0.72), at(0.16, 0.2));
        shield.closeSubpath();
        painter.drawPath(shield);
        if (name == QLatin1String("exclamationmark.shield")) {
            painter.drawLine(at(0.5, 0.3), at(0.5, 0.56));
            painter.drawPoint(at(0.5, 0.7));
        } else {
            QPainterPath check;
            check.moveTo(at(0.34, 0.5));
            check.lineTo(at(0.46, 0.62));
            check.lineTo(at(0.66, 0.38));
            painter.drawPath(check);
        }
    } else if (name == QLatin1String("xmark")) {
        painter.drawLine(at(0.24, 0.24), at(0.76, 0.76));
        painter.drawLine(at(0.76, 0.24), at(0.24, 0.76));
    } else if (name == QLatin1String("checkmark")) {
        QPainterPath check;
        check.moveTo(at(0.18, 0.54));
        check.lineTo(at(0.4, 0.76));
        check.lineTo(at(0.84, 0.26));
        painter.drawPath(check);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        painter.setBrush(color);
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        // The check takes a white copy of the pen, since one in `color` would vanish on the disc.
        // Its points are those of the outlined circle's check, so switching between the two does
        // not shift the mark.
        QPen mark = pen;
        mark.setColor(Qt::white);
        painter.setPen(mark);
        QPainterPath check;
        check.moveTo(at(0.32, 0.52));
        check.lineTo(at(0.45, 0.64));
        check.lineTo(at(0.68, 0.38));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else if (name == QLatin1String("magnifyingglass") || name == QLatin1String("doc.text.magnifyingglass")) {
        if (name == QLatin1String("doc.text.magnifyingglass")) {
            painter.drawRoundedRect(span(0.16, 0.08, 0.5, 0.72), side * 0.05, side * 0.05);
            painter.drawEllipse(span(0.46, 0.46, 0.3, 0.3));
            painter.drawLine(at(0.72, 0.72), at(0.88, 0.88));
        } else {
            painter.drawEllipse(span(0.14, 0.14, 0.5, 0.5));
            // The handle starts on the rim: the lens has its centre at 0.39 and a radius of 0.25,
            // which at 45 degrees reaches 0.567.
            painter.drawLine(at(0.57, 0.57), at(0.86, 0.86));
        }
    } else if (name == QLatin1String("info.circle")) {
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        painter.drawPoint(at(0.5, 0.31));
    } else if (name == QLatin1String("exclamationmark.circle")) {
        painter.drawEllipse(span(0.1, 0.1, 0.8, 0.8));
        painter.drawLine(at(0.5, 0.28), at(0.5, 0.56));
        painter.drawPoint(at(0.5, 0.7));
    } else if (name == QLatin1String("arrow.forward")) {
        painter.drawLine(at(0.16, 0.5), at(0.84, 0.5));
        painter.drawLine(at(0.58, 0.24), at(0.84, 0.5));
        painter.drawLine(at(0.58, 0.76), at(0.84, 0.5));
    } else if (name == QLatin1String("arrow.counterclockwise")) {
        // A positive span runs counterclockwise, from 120 degrees through 400, that is 40, and
        // leaves 80 degrees open at the top.
        painter.drawArc(span(0.16, 0.16, 0.68, 0.68), 120 * 16, 280 * 16);
        painter.drawLine(at(0.26, 0.14), at(0.32, 0.33));
        painter.drawLine(at(0.32, 0.33), at(0.12, 0.36));
    } else if (name == QLatin1String("book.closed")) {
        painter.drawRoundedRect(span(0.2, 0.1, 0.6, 0.8), side * 0.06, side * 0.06);
        painter.drawLine(at(0.32, 0.1), at(0.32, 0.9));
    } else if (name == QLatin1String("creditcard")) {
        painter.drawRoundedRect(span(0.08, 0.22, 0.84, 0.56), side * 0.07, side * 0.07);
        painter.drawLine(at(0.08, 0.38), at(0.92, 0.38));
        painter.drawLine(at(0.2, 0.62), at(0.4, 0.62));
    } else if (name == QLatin1String("sparkles")) {
        QPainterPath star;
        star.moveTo(at(0.42, 0.12));
        // The control points lie 0.04 from the star's centre at (0.42, 0.5) on both axes, which
        // pulls the sides inwards between the four tips.
        star.quadTo(at(0.46, 0.46), at(0.76, 0.5));
        star.quadTo(at(0.46, 0.54), at(0.42, 0.88));
        star.quadTo(at(0.38, 0.54), at(0.08, 0.5));
        star.quadTo(at(0.38, 0.46), at(0.42, 0.12));
        painter.drawPath(star);
        painter.drawLine(at(0.8, 0.1), at(0.8, 0.3));
        painter.drawLine(at(0.7, 0.2), at(0.9, 0.2));
    } else if (name == QLatin1String("cup.and.saucer")) {
        painter.drawRoundedRect(span(0.2, 0.24, 0.46, 0.42), side * 0.08, side * 0.08);
        // Starts at the bottom and turns counterclockwise to the top, so just the right half of
        // the circle shows as the handle.
        painter.drawArc(span(0.6, 0.32, 0.22, 0.22), -90 * 16, 180 * 16);
        painter.drawLine(at(0.1, 0.82), at(0.86, 0.82));
    } else if (name == QLatin1String("externaldrive")) {
        painter.drawRoundedRect(span(0.08, 0.3, 0.84, 0.4), side * 0.08, side * 0.08);
        painter.drawPoint(at(0.76, 0.5));
    } else {
        drawn = false;
    }
    // Undoes whatever pen, brush or hint a branch left behind. A branch that returned early would
    // skip this and leave the painter's saved state unbalanced.
    painter.restore();
    return drawn;
}

// A null icon for an unknown name, so a caller can tell with isNull(). The strokes are 6% heavier
// than at weight 1.
QIcon icon(const QString& name, int size, const QColor& color)
{
    // Without an application object there is no screen ratio to ask for, and 1 is used.
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * scale);
    // Set before painting so that drawing stays in logical units: size 16 at ratio 2 has 32 × 32
    // pixels but is still painted as a 16 × 16 box.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap holds undefined pixels, which would show around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const bool drawn = paint(painter, name, QRectF(0, 0, size, size), color, 1.06);
    // Painting has to end before the pixmap is handed to the icon, as it may not be shared while a
    // painter is active on it.
    painter.end();
    return drawn ? QIcon(pixmap) : QIcon();
}

// Takes the palette's button text colour at the time of the call. The colour is fixed in the
// pixmap, so a later change of palette needs a new icon. An unknown name gives a blank icon here,
// not a null one.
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
