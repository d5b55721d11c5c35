#include "ui/ZeltoTabOrder.h"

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

}  // namespace

void follow(QWidget* anchor, const std::vector<QWidget*>& parts)
{
    QWidget* previous = anchor;
    for (QWidget* part : parts)
        if (part && part->window() == anchor->window())
            chainTree(previous, part);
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
