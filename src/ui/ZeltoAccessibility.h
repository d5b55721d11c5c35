#pragma once

#include <QString>
#include <QWidget>

// How the screens name their controls: automation finds a control by
// its identifier, which is both its object name and its accessible name; a
// spoken label, when there is one, goes to the accessible description.
namespace ZeltoAccessibility {

inline void identify(QWidget* widget, const QString& identifier, const QString& label = {})
{
    widget->setObjectName(identifier);
    widget->setAccessibleName(identifier);
    if (!label.isEmpty())
        widget->setAccessibleDescription(label);
}

// A control the spoken label is the only name of.
inline void label(QWidget* widget, const QString& label)
{
    widget->setAccessibleName(label);
}

// Leaves a purely decorative widget out of what assistive technology
// reads: it reports itself invisible and without a role.
void hide(QWidget* widget);

}  // namespace ZeltoAccessibility
