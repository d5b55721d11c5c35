#include "support/WheelCheck.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace {

QString valueOf(const QWidget* control)
{
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        return QStringLiteral("%1 %2").arg(QString::number(box->currentIndex()), box->currentText());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return spin->text();
    return QString::number(static_cast<const QAbstractSlider*>(control)->value());
}

bool holdsValue(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

QString nameOf(const QWidget* control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(control->metaObject()->className()), valueOf(control));
}

// The scroll area whose page holds the control, nearest first.
QAbstractScrollArea* pageOf(QWidget* control)
{
    for (QWidget* holder = control->parentWidget(); holder && !holder->isWindow(); holder = holder->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget());
            area && area->viewport() == holder)
            return area;
    return nullptr;
}

}  // namespace

namespace WheelCheck {

Outcome turnOver(QWidget& root)
{
    Outcome outcome;
    QWidget* window = root.window();
    // Nothing holds the focus: the page's window keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window)
        focused->clearFocus();
    for (QWidget* control : root.findChildren<QWidget*>()) {
        if (!holdsValue(control) || control->window() != window || !control->isVisibleTo(window))
            continue;
        const QString name = nameOf(control);
        outcome.turned << name;
        QAbstractScrollArea* page = pageOf(control);
        QScrollBar* bar = page ? page->verticalScrollBar() : nullptr;
        const bool scrolls = bar && bar->maximum() > bar->minimum() && bar->isVisibleTo(window);
        const int before = bar ? bar->value() : 0;
        const bool down = !bar || before < bar->maximum();
        const QString value = valueOf(control);
        const QPointF at = QRectF(control->rect()).center();
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
        if (valueOf(control) != value)
            outcome.changed << QStringLiteral("%1: %2 -> %3").arg(name, value, valueOf(control));
        if (scrolls && bar->value() == before)
            outcome.unscrolled << name;
    }
    return outcome;
}

}  // namespace WheelCheck
