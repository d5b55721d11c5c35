#include "ui/ZeltoAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

constexpr char kHidden[] = "zeltoAccessibilityHidden";
constexpr char kRole[] = "zeltoAccessibilityRole";
constexpr char kWidgetRows[] = "zeltoAccessibilityWidgetRows";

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

// The view of `row` when it is a row widget placed in a list of widget
// rows (it lies in the view's viewport).
QAbstractItemView* rowsViewOf(const QWidget& row)
{
    const QWidget* viewport = row.parentWidget();
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    return view && view->viewport() == viewport && view->property(kWidgetRows).toBool() ? view : nullptr;
}

// A list of widget rows: its children are the rows shown, top to bottom,
// not the cells, which speak nothing and hold no controls.
class WidgetRowsAccessible final : public QAccessibleWidget {
public:
    explicit WidgetRowsAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return int(rows().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = rows();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(rows().indexOf(child->object())) : -1;
    }

private:
    QList<QWidget*> rows() const
    {
        QList<QWidget*> shown;
        for (QObject* held : static_cast<QAbstractItemView*>(widget())->viewport()->children())
            if (auto* row = qobject_cast<QWidget*>(held); row && !row->isHidden() && rowsViewOf(*row))
                shown << row;
        std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return shown;
    }
};

// A widget given a role of its own; a row of a list of widget rows has the
// list as its parent, as the list has it as its child.
class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessibleInterface* parent() const override
    {
        if (QAbstractItemView* view = rowsViewOf(*widget()))
            return QAccessible::queryAccessibleInterface(view);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface* zeltoInterface(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(kHidden).toBool())
        return new HiddenAccessible(widget);
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->property(kWidgetRows).toBool())
        return new WidgetRowsAccessible(view);
    if (const QVariant role = widget->property(kRole); role.isValid())
        return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    return nullptr;
}

// Installed once, before the first widget it describes is asked about.
// Qt makes a widget's interface as soon as the widget reports a change (a
// label does as its text is set, in its constructor), before `widget` was
// marked here: that one is dropped, so the next question comes here.
void describeAgain(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(zeltoInterface);
        return true;
    }();
    Q_UNUSED(installed);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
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
    widget->setProperty(kHidden, true);
    describeAgain(widget);
}

void window(QWidget* window)
{
    window->setProperty(kRole, int(QAccessible::Window));
    describeAgain(window);
}

void widgetRows(QAbstractItemView* view)
{
    view->setProperty(kWidgetRows, true);
    describeAgain(view);
}

void row(QWidget* row, const QString& name)
{
    row->setProperty(kRole, int(QAccessible::ListItem));
    row->setAccessibleName(name);
    describeAgain(row);
}

}  // namespace ZeltoAccessibility
