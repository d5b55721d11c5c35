#include "support/FocusCheck.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QWidget>

#include "support/AccessibilityCheck.h"
#include "support/SpokenNames.h"

namespace {

// The widget that takes the focus when `widget` is given it.
QWidget* taker(QWidget* widget)
{
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

// A stop inside a picker or a number field is that control to a person.
QWidget* control(QWidget* stop)
{
    for (QWidget* up = stop->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up))
            return up;
    return stop;
}

}  // namespace

namespace FocusCheck {

QList<QWidget*> tabStops(QWidget& window)
{
    QList<QWidget*> stops;
    for (QWidget* next = window.nextInFocusChain(); next && next != &window; next = next->nextInFocusChain()) {
        if (next->window() != &window)
            continue;
        QWidget* takes = taker(next);
        // Tab goes into a compound control through its proxy once, not
        // again through each of its parts.
        if (takes != next && takes->isAncestorOf(next))
            continue;
        const bool canTake = takes->isEnabled() && (takes->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (canTake && next->isVisibleTo(&window) && next->isEnabled() && !stops.contains(takes))
            stops << takes;
    }
    return stops;
}

QStringList unnamedStops(QWidget& window)
{
    QStringList found;
    for (QWidget* stop : tabStops(window))
        if (SpokenNames::of(*control(stop)).isEmpty())
            found << AccessibilityCheck::who(*stop) + QStringLiteral(": a Tab stop with nothing to speak");
    return found;
}

QString openingFocus(QWidget& window)
{
    const QList<QWidget*> stops = tabStops(window);
    if (stops.isEmpty())
        return {};
    QWidget* focus = window.focusWidget();
    if (!focus || focus == &window || !focus->isVisible())
        return AccessibilityCheck::who(window) + QStringLiteral(": opens with the focus nowhere");
    if (SpokenNames::of(*control(focus)).isEmpty())
        return AccessibilityCheck::who(*focus) + QStringLiteral(": the window opens with the focus on it, which speaks nothing");
    return {};
}

}  // namespace FocusCheck
