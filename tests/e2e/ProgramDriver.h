#pragma once

#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QWidget>

#include "app/Quembino_ZeltoApp.h"
#include "platform/ZeltoSettings.h"
#include "support/SkippingClock.h"

class ShopFake;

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
// Triggers the entry `action` of the menu behind the tool button `button`,
// as the menu is when it opens.
void chooseFromMenu(const char* button, const char* action);
// Chooses the item of the named picker that reads `text`, as a person does.
void pick(const char* name, const QString& text);
// The visible button of `root` with this text.
QWidget* buttonLabelled(const QWidget& root, const QString& text);
// The value of a row of labels (its last label), as the row shows it.
QString rowValue(const QWidget* row);
// The value beside the label `title` inside `root`.
QString valueBeside(const QWidget& root, const QString& title);
// Whether a visible label of `root` reads `text`.
bool showsText(const QWidget& root, const QString& text);
// The text of a visible label of `root` that assistive technology describes
// as `title`: the caption of the value it shows.
QString labelNamed(const QWidget& root, const QString& title);

// Tells the test what a screen showed: one line "shown WHAT VALUE...".
void tell(const QString& what, const QStringList& values);

// Tells every window on screen (or `window` only) that does not show what
// it holds whole at 1,024 × 768, once its layout settled: "layout WHERE: FAULT".
void tellLayoutFaults(const QString& where, const QWidget* window = nullptr);

// Runs `walk` in a test child started as the program starts: the system's
// locale read as Mexican Spanish before the application is made (what Qt's
// own dialogs write their dates with), then the program's wheel rule and its
// rule that widens a dialog to its title.
int asTheProgram(const std::function<int()>& walk);

// The program as main() makes it, on the settings file of `folder`, in
// connected mode or in the free local one, its main window shown at
// 1,024 × 768.
struct Program {
    enum class Mode { connected, freeLocal };
    explicit Program(const QString& folder, Mode mode = Mode::connected);
    // The connected register's clock: the system's, which the day may move
    // on at once past a wait of the register.
    SkippingClock clock;
    ZeltoQSettingsStore defaults;
    Quembino_ZeltoApp app;
};
using ConnectedProgram = Program;

// Runs `day` in a test child, in the program made on the folder of
// arguments[0]; a fault is told ("fault WHAT", then the labels on screen)
// and ends the child with 1.
int runInProgram(const QStringList& arguments, const std::function<void(Program&)>& day,
                 Program::Mode mode = Program::Mode::connected);

// "Continuar en el navegador" (the service approves by itself), then the
// register `name`, until the register's workspace shows.
void signInTo(const QString& name);
inline void signInToCajaUno()
{
    signInTo(QStringLiteral("Caja 1"));
}

// A day's folder made ready for the program's runs: a browser that opens
// nothing, since the service approves the sign-in by itself.
void prepareDayFolder(const QString& folder);

// The environment of a program run on the day's `folder` against `fake`
// (none: a day without the service): its data, settings and cache in that
// folder, which its restarts share.
QProcessEnvironment dayEnvironment(const ShopFake* fake, const QString& folder);

// Starts the test child `name` on `folder`, pointed at `fake`. With
// `ownKeyring`, in a D-Bus session of its own whose keyring holds its
// session alone: two programs signed in at once as two operators cannot
// share the one session item of a keyring, nor may they replace the one a
// day's restarts take up again.
void startChild(QProcess& program, const ShopFake* fake, const QString& folder, const QString& name,
                const QStringList& arguments, bool ownKeyring = false);
// Reads the lines `children` tell into `told` until `until` holds or every
// child ended; false when neither came within `milliseconds`.
bool readChildren(const QList<QProcess*>& children, QStringList& told, const std::function<bool()>& until,
                  int milliseconds);
// A child's exit code once it ended, -2 when it crashed or still runs.
int exitCodeOf(const QProcess& program);

// Runs the test child `name` on `folder` until it ends, or until it says
// `stopAt` or `stopWhen` holds, where it is killed (SIGKILL). What it told
// is added to `told`. Returns its exit code, -1 when killed, -2 when it
// crashed or did not end within `milliseconds`.
int runChild(const ShopFake* fake, const QString& folder, const QString& name, const QStringList& arguments,
             QStringList& told, const char* stopAt = nullptr, const std::function<bool()>& stopWhen = {},
             int milliseconds = 240000);
// The same, for a child in `environment` (a local mode needs no service).
int runChild(const QProcessEnvironment& environment, const QString& folder, const QString& name,
             const QStringList& arguments, QStringList& told, const char* stopAt = nullptr,
             const std::function<bool()>& stopWhen = {}, int milliseconds = 240000);

// Tells `fault` and every text on screen, for the test to print; 1, the
// child's exit code.
int tellFault(const std::exception& fault);

}  // namespace ProgramDriver
