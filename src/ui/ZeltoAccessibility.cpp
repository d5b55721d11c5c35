#include "ui/ZeltoAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>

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

// A screen reader on Linux takes a picker's title from the label that names
// it (its buddy) and speaks the choice shown as its name, whatever name it
// was given: a picker whose title is not on screen gets a label of its own,
// never shown, beside it wherever it is placed.
class PickerTitle final : public QObject {
public:
    explicit PickerTitle(QComboBox* picker) : QObject(picker), m_picker(picker)
    {
        setObjectName(QLatin1String(kName));
        picker->installEventFilter(this);
    }
    ~PickerTitle() override { delete m_label; }

    static PickerTitle& of(QComboBox* picker)
    {
        if (QObject* made = picker->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            return *static_cast<PickerTitle*>(made);
        return *new PickerTitle(picker);
    }

    void setTitle(const QString& title)
    {
        m_title = title;
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange)
            place();
        return false;
    }

private:
    static constexpr char kName[] = "zeltoPickerTitle";

    void place()
    {
        QWidget* parent = m_picker->parentWidget();
        if (!parent)
            return;
        if (!m_label) {
            m_label = new QLabel(parent);
            m_label->setBuddy(m_picker);
        } else if (m_label->parentWidget() != parent) {
            m_label->setParent(parent);
        }
        m_label->setText(m_title);
        m_label->hide();
    }

    QComboBox* m_picker;
    QPointer<QLabel> m_label;
    QString m_title;
};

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
        PickerTitle::of(picker).setTitle(label);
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
