#pragma once

#include <functional>

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

// Small pieces the printing screens share: the line that reports how a
// send went and the printer symbol.
namespace ZeltoPrintingWidgets {

// A wrapping label for a result, hidden while it has nothing to say.
QLabel* resultLabel(QWidget* parent = nullptr);
// Shows `text` in the secondary colour when it went well, in red when not;
// an empty text hides the label.
void showResult(QLabel* label, const QString& text, bool wentWell);

// What a question before sending again says and how tests find it.
struct RepeatQuestion {
    QString objectName;
    QString title;
    QString detail;
    QString sendTitle;
    QString sendObjectName;
};

// Opens, window-modal over `parent`, the question asked before something
// that may already be on paper is sent again; Cancel is the default. Calls
// `answered` with whether sending was chosen, then the box goes.
QMessageBox* askToRepeat(QWidget* parent, const RepeatQuestion& question, std::function<void(bool send)> answered);

// A printer drawn in `ink`.
QIcon printerIcon(const QColor& ink);

}  // namespace ZeltoPrintingWidgets
