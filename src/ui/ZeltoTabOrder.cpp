#include "ui/ZeltoTabOrder.h"

#include <algorithm>

#include <QApplication>
#include <QScrollArea>

namespace ZeltoTabOrder {

namespace {

// Chains `control` after `previous`, then the controls inside it in the
// order they were made; a window inside it (a sheet) keeps its own chain.
void chainTree(QWidget*& previous, QWidget* control)
{
    if (control->focusPolicy() & Qt::TabFocus) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    for (QObject* child : control->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            chainTree(previous, static_cast<QWidget*>(child));
}

// The last control chainTree() puts in order in `control`'s tree, or none.
QWidget* lastStop(QWidget* control)
{
    const QObjectList& children = control->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->isWidgetType() && !static_cast<QWidget*>(*child)->isWindow())
            if (QWidget* stop = lastStop(static_cast<QWidget*>(*child)))
                return stop;
    return control->focusPolicy() & Qt::TabFocus ? control : nullptr;
}

}  // namespace

void follow(QWidget* anchor, const std::vector<QWidget*>& parts, size_t from)
{
    const auto inWindow = [anchor](QWidget* part) { return part && part->window() == anchor->window(); };
    QWidget* previous = anchor;
    for (size_t index = std::min(from, parts.size()); index > 0; --index) {
        QWidget* stop = inWindow(parts[index - 1]) ? lastStop(parts[index - 1]) : nullptr;
        if (stop) {
            previous = stop;
            break;
        }
    }
    for (size_t index = from; index < parts.size(); ++index)
        if (inWindow(parts[index]))
            chainTree(previous, parts[index]);
}

void keepFocusInSight(QScrollArea* area)
{
    area->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now, 0, 0);
    });
}

}  // namespace ZeltoTabOrder
