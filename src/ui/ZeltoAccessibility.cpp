#include "ui/ZeltoAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

constexpr char kHidden[] = "zeltoAccessibilityHidden";

class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* hiddenInterface(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(kHidden).toBool())
        return new HiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

namespace ZeltoAccessibility {

void hide(QWidget* widget)
{
    // Installed once, before the first decorative widget is asked about.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenInterface);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kHidden, true);
}

}  // namespace ZeltoAccessibility
