/*
 * Walks the widgets of one window and reports controls whose spoken name is empty or starts with
 * the identifier prefix. The list is narrowed by visibility, window, kind and place in a composite
 * before the accessible name is looked up. No state is kept, so a result describes the widgets at
 * the moment of the call.
 */
#include "support/SpokenNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

bool SpokenNames::isControl(const QWidget& widget)
{
    // Scroll bars derive from QAbstractSlider and headers from QAbstractItemView, so the casts
    // below would accept both if this came later.
    if (qobject_cast<const QScrollBar*>(&widget) || qobject_cast<const QHeaderView*>(&widget))
        return false;
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QLineEdit*>(&widget)
        || qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget)
        || qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget)
        || qobject_cast<const QAbstractItemView*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget);
}

bool SpokenNames::insideComposite(const QWidget& widget)
{
    // Starts at the parent: a combo box is not inside itself and is still checked.
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QCalendarWidget*>(up) || qobject_cast<const QLineEdit*>(up))
            return true;
        // A picker's open list lives in a popup window of its own, recognised by the class name of
        // Qt's private container. The walk stops at the first window, so a dialog opened from a
        // composite does not count as part of it.
        if (up->isWindow())
            return up->inherits("QComboBoxPrivateContainer");
    }
    return false;
}

QString SpokenNames::of(QWidget& control)
{
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&control);
    if (!spoken)
        return {};
    QString name = qobject_cast<QComboBox*>(&control) ? QString() : spoken->text(QAccessible::Name).trimmed();
    // The first label with text that is not blank wins; with none the name stays empty.
    if (name.isEmpty())
        for (const auto& [label, relation] : spoken->relations(QAccessible::Label))
            if (label && !(name = label->text(QAccessible::Name).trimmed()).isEmpty())
                break;
    return name;
}

QStringList SpokenNames::faults(const QWidget& root)
{
    QStringList found;
    const QWidget* window = root.window();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren leaves out the root, which may be a control itself.
    widgets.prepend(const_cast<QWidget*>(&root));
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != window || !isControl(*widget) || insideComposite(*widget))
            continue;
        const QString name = of(*widget);
        if (!name.isEmpty() && !name.startsWith(QLatin1String("zelto-")))
            continue;
        const QString who = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                             : widget->objectName();
        found << (name.isEmpty() ? QStringLiteral("%1: nothing to speak").arg(who)
                                 : QStringLiteral("%1: speaks its identifier “%2”").arg(who, name));
    }
    return found;
}
