#include "ui/ZeltoTabOrder.h"

#include <QApplication>
#include <QScrollArea>

namespace ZeltoTabOrder {

void follow(QWidget* anchor, const std::vector<QWidget*>& parts)
{
    QWidget* previous = anchor;
    const auto chain = [&previous, anchor](QWidget* control) {
        if (!(control->focusPolicy() & Qt::TabFocus) || control->window() != anchor->window())
            return;
        QWidget::setTabOrder(previous, control);
        previous = control;
    };
    for (QWidget* part : parts) {
        if (!part)
            continue;
        chain(part);
        for (QWidget* control : part->findChildren<QWidget*>())
            chain(control);
    }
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
