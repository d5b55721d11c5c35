#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

// Finding and pressing the guide's controls by their identifiers.
namespace GuideTest {

inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

template <class T = QWidget>
T* named(const QObject& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// Whether `root` shows a widget of this name: present and not hidden.
inline bool shows(const QWidget& root, const QString& name)
{
    QWidget* found = root.findChild<QWidget*>(name);
    return found && found->isVisibleTo(root.window());
}

inline bool press(const QObject& root, const QString& name)
{
    auto* button = root.findChild<QAbstractButton*>(name);
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    button->click();
    drain();
    return true;
}

inline QString text(const QObject& root, const QString& name)
{
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

}  // namespace GuideTest
