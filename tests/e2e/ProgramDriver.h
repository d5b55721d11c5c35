#pragma once

#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QWidget>

// Drives the program's windows as a person would, by the controls' object
// names, from inside the program's process. Every wait is bounded: a step
// that does not come true throws ProgramDriver::Fault naming it.
namespace ProgramDriver {

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The longest any one step may take: a card charge settles within 3 s, a
// sign-in within 2 s; the rest answers at once on loopback.
constexpr int kStepMilliseconds = 30000;

// The visible widgets of every window named `name`.
QList<QWidget*> allNamed(const QString& name);

template <class T = QWidget>
T* shown(const char* name)
{
    for (QWidget* widget : allNamed(QString::fromLatin1(name)))
        if (auto* found = qobject_cast<T*>(widget))
            return found;
    return nullptr;
}

// Waits until `done`; throws naming `what` when it never comes.
void waitFor(const std::function<bool()>& done, const QString& what, int milliseconds = kStepMilliseconds);

template <class T = QWidget>
T* waitShown(const char* name)
{
    T* found = nullptr;
    waitFor([&] { return (found = shown<T>(name)) != nullptr; }, QString::fromLatin1(name) + QStringLiteral(" shown"));
    return found;
}

// Presses the named button once it is shown and enabled.
void click(const char* name);
// Replaces the named line's text by typing `text` into it.
void type(const char* name, const QString& text);
void type(QWidget* line, const QString& text);
// The visible button of `root` with this text.
QWidget* buttonLabelled(const QWidget& root, const QString& text);
// The value of a row of labels (its last label), as the row shows it.
QString rowValue(const QWidget* row);
// The value beside the label `title` inside `root`.
QString valueBeside(const QWidget& root, const QString& title);
// Whether a visible label of `root` reads `text`.
bool showsText(const QWidget& root, const QString& text);
// The text of a visible label of `root` named for assistive technology `name`.
QString labelNamed(const QWidget& root, const QString& accessibleName);

// Tells the test what a screen showed: one line "shown WHAT VALUE...".
void tell(const QString& what, const QStringList& values);

}  // namespace ProgramDriver
