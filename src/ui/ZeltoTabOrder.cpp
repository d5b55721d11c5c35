#include "ui/ZeltoTabOrder.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>

namespace ZeltoTabOrder {

namespace {

// Marks a scroll area already kept in sight.
constexpr const char* kKept = "zeltoFocusKeptInSight";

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

// Sees every widget as it is polished for its first show, and hands the
// scroll areas to keepFocusInSight.
class ScrollAreaWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto* area = qobject_cast<QScrollArea*>(watched);
        if (area && !area->property(kKept).toBool())
            keepFocusInSight(area);
        return false;
    }
};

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
    area->setProperty(kKept, true);
    area->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now, 0, 0);
    });
}

void install()
{
    qApp->installEventFilter(new ScrollAreaWatch(qApp));
}

}  // namespace ZeltoTabOrder
