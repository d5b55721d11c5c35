/*
 * Moves the real keyboard focus through the window with simulated Tab presses and notes where it
 * lands. The tables to try are gathered first, then two trips are made from each one still there:
 * forward and back again, and straight backwards. The focus changes along the way, so the starting
 * place is remembered before the first trip and restored after the last.
 */
#include "support/TableTabCheck.h"

#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace {

QString nameOf(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// The window's focus after Tab, with `modifiers` (Shift: backwards), pressed
// where the focus is.
QWidget* after(QWidget& window, Qt::KeyboardModifiers modifiers)
{
    // With no focus widget no key is sent, and the null result is later reported as "nothing".
    if (QWidget* focused = window.focusWidget())
        QTest::keyClick(focused, Qt::Key_Tab, modifiers);
    return window.focusWidget();
}

bool inside(const QWidget* table, const QWidget* widget)
{
    // Focus on a child, such as a cell's editor or the viewport, still counts as being in the
    // table.
    return widget && (widget == table || table->isAncestorOf(widget));
}

}  // namespace

namespace TableTabCheck {

QStringList faults(QWidget& window)
{
    // Guarded pointers, since handlers that run on a focus change may delete a view; its entry
    // then reads as null.
    QList<QPointer<QAbstractItemView>> tables;
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
        if ((qobject_cast<QTableView*>(view) || qobject_cast<QTreeView*>(view)) && view->window() == &window
            && view->isVisible() && view->isEnabled() && (view->focusPolicy() & Qt::TabFocus))
            tables << view;
    if (tables.isEmpty())
        return {};
    const QPointer<QWidget> before = window.focusWidget();
    QStringList faults;
    for (const QPointer<QAbstractItemView>& table : tables) {
        if (!table || !table->isVisible())
            continue;
        const QString name = nameOf(table);
        table->setFocus(Qt::TabFocusReason);
        QWidget* next = after(window, Qt::NoModifier);
        if (inside(table, next)) {
            faults << QStringLiteral("Tab stays in the table ") + name;
        } else if (QWidget* back = after(window, Qt::ShiftModifier); back != table) {
            faults << QStringLiteral("Shift+Tab from %1 goes to %2, not back to the table %3")
                          .arg(nameOf(next), nameOf(back), name);
        }
        if (!table)
            continue;
        // The first trip may have ended elsewhere, so the second starts from the table again.
        table->setFocus(Qt::TabFocusReason);
        if (inside(table, after(window, Qt::ShiftModifier)))
            faults << QStringLiteral("Shift+Tab stays in the table ") + name;
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focused = window.focusWidget())
        focused->clearFocus();
    return faults;
}

}  // namespace TableTabCheck
