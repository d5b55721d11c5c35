#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "ui/ZeltoAccessibility.h"

// What the help and ticket screens build their controls with.
namespace ZeltoSupportWidgets {

// The widget, identified for automation by `name`.
template <class Widget>
Widget* named(Widget* widget, const QString& name)
{
    ZeltoAccessibility::identify(widget, name);
    return widget;
}

// The service's texts are shown as written, never as markup: a label would
// render HTML and load the sources of its images.
inline QLabel* plain(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace ZeltoSupportWidgets
