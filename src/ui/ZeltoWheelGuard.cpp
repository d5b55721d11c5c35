#include "ui/ZeltoWheelGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWheelEvent>
#include <QWidget>

namespace {

class WheelFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* picker = static_cast<QWidget*>(watched);
        if (picker->hasFocus())
            return false;
        // Offered to what holds the picker, nearest first, until one takes
        // it (the scroll area's viewport does): handed on here rather than
        // left to the application, which hands on only the wheels the
        // window system sent.
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        for (QWidget* holder = picker->parentWidget(); holder; holder = holder->parentWidget()) {
            QWheelEvent handed(holder->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source());
            handed.ignore();
            QCoreApplication::sendEvent(holder, &handed);
            if (handed.isAccepted() || holder->isWindow())
                break;
        }
        event->accept();
        return true;
    }
};

}  // namespace

namespace ZeltoWheelGuard {

void protect(QWidget* picker)
{
    // A wheel gives no focus; a click or a tab does.
    picker->setFocusPolicy(Qt::StrongFocus);
    picker->installEventFilter(new WheelFilter(picker));
}

}  // namespace ZeltoWheelGuard
