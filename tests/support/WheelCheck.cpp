/*
 * Turns a mouse wheel over controls that hold a value and reports which of them changed and which
 * kept the page around them from scrolling. turnOver() takes the visible controls under one
 * widget, gives each a notch down and a notch up through turn(), and compares the control's value
 * and the page's scroll bar around each notch. turnOverEachPage() clicks through a window's
 * navigation rows, runs turnOver() for each and joins the results under the page's name. The
 * events are delivered directly, so the effect can be read as soon as turn() returns.
 */
#include "support/WheelCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Only for a widget that holdsValue() accepts: whatever is neither a combo box nor a spin box is
// cast to a slider unchecked.
QString valueOf(const QWidget* control)
{
    // The index tells apart two entries with the same text.
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        return QStringLiteral("%1 %2").arg(QString::number(box->currentIndex()), box->currentText());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return spin->text();
    return QString::number(static_cast<const QAbstractSlider*>(control)->value());
}

// A scroll bar is a slider too, but its value is meant to move with the wheel, so it is left out.
bool holdsValue(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

QString nameOf(const QWidget* control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    // A spin box without an object name that shows 5 becomes: QSpinBox "5".
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(control->metaObject()->className()), valueOf(control));
}

// The scroll area whose page holds the control, nearest first.
QAbstractScrollArea* pageOf(QWidget* control)
{
    // An area counts only when the control is inside its viewport, the part that scrolls. The
    // search ends at the control's own window.
    for (QWidget* holder = control->parentWidget(); holder && !holder->isWindow(); holder = holder->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget());
            area && area->viewport() == holder)
            return area;
    return nullptr;
}

}  // namespace

namespace WheelCheck {

// A `delta` of 120 is one notch up, -120 one down. If the control ignores the event, Qt passes it
// on to the parents, which is how the page comes to scroll.
void turn(QWidget& control, int delta)
{
    const QPointF at = QRectF(control.rect()).center();
    QWheelEvent wheel(at, control.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&control, &wheel);
}

Outcome turnOver(QWidget& root)
{
    Outcome outcome;
    QWidget* window = root.window();
    // Nothing holds the focus: the page's window keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window)
        focused->clearFocus();
    // A value the wheel changed may rebuild the form under it.
    QList<QPointer<QWidget>> controls;
    for (QWidget* control : root.findChildren<QWidget*>())
        controls << control;
    for (const QPointer<QWidget>& control : controls) {
        // Skips controls deleted by an earlier turn, those of other windows such as child dialogs,
        // and those hidden within this one.
        if (!control || !holdsValue(control) || control->window() != window || !control->isVisibleTo(window))
            continue;
        // Taken before the wheel turns: the control may be gone afterwards, and a name made from
        // its value would differ.
        const QString name = nameOf(control);
        outcome.turned << name;
        QAbstractScrollArea* page = pageOf(control);
        const QPointer<QScrollBar> bar = page ? page->verticalScrollBar() : nullptr;
        // A page that fits has no room to scroll, so its controls are never reported as
        // unscrolled.
        const bool scrolls = bar && bar->maximum() > bar->minimum() && bar->isVisibleTo(window);
        // One notch down and one up: a control at either end of its values
        // moves one way, a page at either end of its room scrolls one way.
        const QString value = valueOf(control);
        QString changed;
        bool scrolled = false;
        for (const int delta : {-120, 120}) {
            const int before = bar ? bar->value() : 0;
            turn(*control, delta);
            // The wheel event itself deleted the control, so its value can no longer be read and
            // there is nothing left to turn.
            if (!control) {
                changed = name + QStringLiteral(": rebuilt");
                break;
            }
            // Checked after each notch, as the second can undo the first: a spin box going 5, 4, 5
            // is reported as "5 -> 4".
            if (changed.isEmpty() && valueOf(control) != value)
                changed = QStringLiteral("%1: %2 -> %3").arg(name, value, valueOf(control));
            // Compared within each notch for the same reason: a page that scrolls down and back up
            // ends where it began.
            scrolled = scrolled || (bar && bar->value() != before);
        }
        if (!changed.isEmpty())
            outcome.changed << changed;
        if (scrolls && !scrolled)
            outcome.unscrolled << name;
    }
    return outcome;
}

// Rows are found again by object name, so the names have to be unique in the window. Each pass
// covers the whole window, so controls outside the pane are turned again for every row.
Outcome turnOverEachPage(QWidget& window, const QString& rowPrefix)
{
    Outcome all;
    // By name: a page shown may rebuild what the last one held.
    QStringList rows;
    for (const QAbstractButton* row : window.findChildren<QAbstractButton*>())
        if (row->objectName().startsWith(rowPrefix) && row->isVisibleTo(&window))
            rows << row->objectName();
    for (const QString& name : rows) {
        // A row that disappeared when an earlier page was shown is passed over.
        auto* row = window.findChild<QAbstractButton*>(name);
        if (!row)
            continue;
        row->click();
        // A pane is built on the loop's next turn.
        QTest::qWait(0);
        // With the prefix "row_", a row named "row_taxes" puts "taxes: " before each of its
        // controls.
        const QString page = name.mid(rowPrefix.size()) + QStringLiteral(": ");
        const Outcome outcome = turnOver(window);
        for (const QString& control : outcome.turned)
            all.turned << page + control;
        for (const QString& control : outcome.changed)
            all.changed << page + control;
        for (const QString& control : outcome.unscrolled)
            all.unscrolled << page + control;
    }
    return all;
}

}  // namespace WheelCheck
