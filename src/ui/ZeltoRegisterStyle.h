#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The register's own colours, shared by the panes and sheets of every area.
// Each colour that changes with the appearance takes whether the dark look
// is on.
namespace ZeltoRegisterStyle {

// The two kinds of panel a register lays its panes on: the translucent
// glass, which glows with the catalog's colours along the edge facing the
// catalog, and the opaque panel of the catalog and the operation panes.
enum class Surface { glass, catalog };
// The edge of a glass panel that faces the catalog, in layout terms:
// leading and trailing swap sides in a right-to-left layout.
enum class CatalogEdge { leading, trailing };

// The tint of prominent buttons: sRGB (0.32, 0.19, 0.83).
QColor primaryAction();
// Behind every register window; the backdrop is the same colour.
QColor windowBackground(bool dark);
QColor backdrop(bool dark);
// The glass panel's own fill, and the whole of it when it turns opaque.
QColor panelFill(bool dark);
// The opaque fill of the catalog surface.
QColor catalogFill(bool dark);
// Placeholder symbols and selected tabs.
QColor accent(bool dark);
// Hairline border of fields and compact controls.
QColor border(bool dark);
// Fill of fields, compact controls and small artwork tiles.
QColor controlFill(bool dark);
// Fill of the catalog cards in the register look.
QColor cardFill(bool dark);
// The catalog's own accent: add buttons and artwork placeholders.
QColor catalogAccent(bool dark);

// Whether `widget` is drawn in the dark appearance (its window colour is dark).
bool isDark(const QWidget* widget);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);
// The prominent style of a primary button, tinted with primaryAction().
void makeProminent(QWidget* button);

}  // namespace ZeltoRegisterStyle
