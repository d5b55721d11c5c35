#include "ui/ZeltoWheelRule.h"

#include <optional>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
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

// Set on a control the person chose, by a click or the keyboard.
constexpr const char* kChosen = "zeltoWheelChosen";

// The control holding a value that `object` is, or is part of (a spin box's
// text field), within its window.
QWidget* valueControlOf(QObject* object)
{
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (holdsValue(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

// What the focus coming to a control says about the person's choice: the
// focus a click or a key brought chooses it; the focus a window gives as it
// opens or comes to the front again, or a closed popup gives back, leaves the
// choice as it was (none, in a window just opened); the program moving it
// chooses nothing.
std::optional<bool> choiceBy(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        return std::nullopt;
    default:
        return false;
    }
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
        switch (event->type()) {
        case QEvent::FocusIn:
            if (holdsValue(watched))
                if (const std::optional<bool> chosen = choiceBy(static_cast<const QFocusEvent*>(event)->reason()))
                    watched->setProperty(kChosen, *chosen);
            return false;
        case QEvent::FocusOut:
        case QEvent::Hide:
            // The choice ends when the person goes on to another control of
            // the window, whatever moved the focus there, or when the control
            // is hidden (a sheet opened again is not chosen again); a popup
            // of its own or another window in front leaves it.
            if (holdsValue(watched) && watched->property(kChosen).toBool()) {
                const QWidget* next = QApplication::focusWidget();
                const auto* control = static_cast<QWidget*>(watched);
                if (event->type() == QEvent::Hide || (next && next != control && next->window() == control->window()))
                    watched->setProperty(kChosen, false);
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            // A click on the control that already had the focus, or a key
            // typed into it, chooses it as well.
            if (QWidget* control = valueControlOf(watched))
                control->setProperty(kChosen, true);
            return false;
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        if (!holdsValue(watched))
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus() && control->property(kChosen).toBool())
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
