#include "ui/ZeltoWheelRule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace {

bool holdsValue(const QObject* object)
{
    // A scroll bar holds no value of the person's: it is what the wheel is
    // meant to move.
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
           || (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

class WheelRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && holdsValue(watched)) {
            // A wheel gives a control of the wheel focus policy the focus
            // before anything sees the wheel; a click or a tab still does.
            auto* control = static_cast<QWidget*>(watched);
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !holdsValue(watched))
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus())
            return false;
        // Offered to what holds the control, nearest first, until one takes
        // it (the scroll area's viewport does): handed on here rather than
        // left to the application, which hands on only the wheels the
        // window system sent.
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        for (QWidget* holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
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

namespace ZeltoWheelRule {

void install()
{
    static const char* const kName = "zelto-wheel-rule";
    auto* application = QCoreApplication::instance();
    if (!application || application->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return;
    auto* rule = new WheelRule(application);
    rule->setObjectName(QLatin1String(kName));
    application->installEventFilter(rule);
}

}  // namespace ZeltoWheelRule
