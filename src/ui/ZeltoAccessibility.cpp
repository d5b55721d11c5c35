#include "ui/ZeltoAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

constexpr char kHidden[] = "zeltoAccessibilityHidden";
constexpr char kTitle[] = "zeltoAccessibilityTitle";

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

// A screen reader on Linux takes a picker's title from the label that names
// it (its buddy) and speaks the choice shown as its name, whatever name it
// was given: a picker whose title is not on screen gets a label of its own
// that is never shown.
void titlePicker(QComboBox* picker, const QString& title)
{
    QWidget* parent = picker->parentWidget();
    if (!parent)
        return;
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != picker)
            continue;
        if (label->property(kTitle).toBool())
            label->setText(title);
        return;
    }
    auto* named = new QLabel(title, parent);
    named->setProperty(kTitle, true);
    named->setBuddy(picker);
    named->hide();
}

}  // namespace

namespace ZeltoAccessibility {

void identify(QWidget* widget, const QString& identifier, const QString& label)
{
    widget->setObjectName(identifier);
    if (!label.isEmpty())
        ZeltoAccessibility::label(widget, label);
}

void label(QWidget* widget, const QString& label)
{
    if (qobject_cast<QLabel*>(widget)) {
        widget->setAccessibleDescription(label);
        return;
    }
    widget->setAccessibleName(label);
    if (auto* picker = qobject_cast<QComboBox*>(widget))
        titlePicker(picker, label);
}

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
