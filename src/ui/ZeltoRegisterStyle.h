#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The register's own colours, shared by the panes and sheets of every area.
// Each colour that changes with the appearance takes whether the dark look
// is on.
namespace ZeltoRegisterStyle {

// The tint of prominent buttons: sRGB (0.32, 0.19, 0.83).
QColor primaryAction();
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
