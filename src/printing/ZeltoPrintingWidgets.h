#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// Small pieces the printing screens share: the line that reports how a
// send went and the printer symbol.
namespace ZeltoPrintingWidgets {

// A wrapping label for a result, hidden while it has nothing to say.
QLabel* resultLabel(QWidget* parent = nullptr);
// Shows `text` in the secondary colour when it went well, in red when not;
// an empty text hides the label.
void showResult(QLabel* label, const QString& text, bool wentWell);

// A printer drawn in `ink`.
QIcon printerIcon(const QColor& ink);

}  // namespace ZeltoPrintingWidgets
