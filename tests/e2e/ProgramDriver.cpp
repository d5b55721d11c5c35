/*
 * Acts on the program's widgets from inside its own process, finding them by object name, and
 * launches test children whose standard output carries results back. Name lookups go through
 * allNamed over the visible windows, and steps that need a screen to change poll through waitFor,
 * which keeps the event loop turning and throws Fault when time runs out. runInProgram catches
 * what a day throws and turns it into told lines and exit code 1. On the launching side, a folder
 * is readied by prepareDayFolder, dayEnvironment points the child at it, and runChild or
 * readChildren collects the child's lines.
 */
#include "e2e/ProgramDriver.h"

#include <cstdio>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QTest>

#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "e2e/ShopFake.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoWheelRule.h"
#include "ui/ZeltoWindowFrame.h"

namespace ProgramDriver {

// The search under each window is recursive, so a control in a dialog parented to another visible
// window is met under both and can be listed twice. Callers that take the first match are not
// affected.
QList<QWidget*> allNamed(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->objectName() == name)
            found << window;
        for (QWidget* widget : window->findChildren<QWidget*>(name))
            if (widget->isVisible())
                found << widget;
    }
    return found;
}

// The condition `done` runs on every poll, possibly many times, so it must bear being repeated.
// The message counts whole seconds: 30000 ms reads as "30 s".
void waitFor(const std::function<bool()>& done, const QString& what, int milliseconds)
{
    // The guide's tour, which the program offers a new shop by itself over
    // whatever it shows, is skipped as a person in a hurry skips it.
    const auto skippingTheTour = [&] {
        // The tour is skipped before `done` is asked, so the condition is judged on the screen
        // after the click.
        if (auto* skip = shown<QAbstractButton>("zelto-guide-skip"))
            skip->click();
        return done();
    };
    if (!QTest::qWaitFor(skippingTheTour, milliseconds))
        throw Fault(what.toStdString() + " did not happen within " + std::to_string(milliseconds / 1000) + " s");
}

void click(const char* name)
{
    QAbstractButton* button = nullptr;
    waitFor(
        [&] {
            // Looked up afresh on each poll, so the button pressed below is the one the last poll
            // found, not one a rebuilt screen has dropped.
            button = shown<QAbstractButton>(name);
            return button && button->isEnabled();
        },
        QString::fromLatin1(name) + QStringLiteral(" offered"));
    button->click();
}

// Real key events go to the line, so its validator and its edit signals act as they do for a
// keyboard. The selection makes one Backspace clear the whole old text; an empty `text` therefore
// leaves the line empty. `widget` must not be null.
void type(QWidget* widget, const QString& text)
{
    auto* line = qobject_cast<QLineEdit*>(widget);
    if (!line)
        throw Fault("not a line to type into: " + widget->objectName().toStdString());
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

void type(const char* name, const QString& text)
{
    type(waitShown(name), text);
}

void chooseFromMenu(const char* button, const char* action)
{
    QMenu* menu = nullptr;
    waitFor(
        [&] {
            auto* tool = shown<QToolButton>(button);
            // A disabled button counts as having no menu yet, which keeps the wait going until the
            // button can be used.
            menu = tool && tool->isEnabled() ? tool->menu() : nullptr;
            return menu != nullptr;
        },
        QString::fromLatin1(button) + QStringLiteral(" offered"));
    // The menu is never opened, so its signal is emitted by hand to let entries that are filled in
    // on opening appear before the search. The entry is looked up once: if it is absent, the wait
    // below runs to its limit and throws.
    Q_EMIT menu->aboutToShow();
    auto* entry = menu->findChild<QAction*>(QString::fromLatin1(action));
    waitFor([&] { return entry && entry->isEnabled(); }, QString::fromLatin1(action) + QStringLiteral(" offered"));
    entry->trigger();
}

void pick(const char* name, const QString& text)
{
    auto* box = waitShown<QComboBox>(name);
    int row = -1;
    // The row is searched again on each poll, since items may arrive late. findText matches the
    // whole text, case included, and gives -1 until the item is there.
    waitFor([&] { return box->isEnabled() && (row = box->findText(text)) >= 0; },
            QString::fromLatin1(name) + QStringLiteral(" offering ") + text);
    box->setCurrentIndex(row);
    // Setting the index from code does not emit activated, which Qt keeps for a person's choice,
    // so handlers of that signal need it emitted here.
    Q_EMIT box->activated(row);
}

// The text is compared as stored, mnemonic included: a button set to "&Guardar" is not found by
// "Guardar".
QWidget* buttonLabelled(const QWidget& root, const QString& text)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

QString rowValue(const QWidget* row)
{
    if (!row)
        return {};
    if (auto* label = qobject_cast<const QLabel*>(row))
        return label->text();
    // "Last" is the order of the child list, not the place on screen, and hidden labels count too.
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.last()->text();
}

// The title's parent is taken as the row: with labels "Total" and "$50.00" in it, "Total" gives
// "$50.00". If the title is the row's only label, the title itself comes back.
QString valueBeside(const QWidget& root, const QString& title)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == title)
            return rowValue(label->parentWidget());
    return {};
}

bool showsText(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

QString labelNamed(const QWidget& root, const QString& title)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->accessibleDescription() == title)
            return label->text();
    return {};
}

void tell(const QString& what, const QStringList& values)
{
    // `what` "paid" with the value "50" becomes "shown paid 50". Readers split on line ends, so a
    // value should hold no line break.
    const QByteArray line = (QStringLiteral("shown ") + what + QLatin1Char(' ') + values.join(QLatin1Char(' ')) + '\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Output to a pipe is buffered, and runChild may kill the child at any moment; without the
    // flush, told lines would come late or be lost.
    std::fflush(stdout);
}

void tellLayoutFaults(const QString& where, const QWidget* only)
{
    const auto windowFaults = [only] {
        QStringList found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (!only || window == only))
                found << LayoutCheck::faults(*window);
        return found;
    };
    // A window lays itself out again over a few turns of the event loop.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return windowFaults().isEmpty(); }, 2000);
    // Faults are gathered anew after the wait, so only those that outlast its 2 s are told,
    // whatever the wait returned.
    for (const QString& fault : windowFaults())
        tell(QStringLiteral("layout"), {where + QLatin1Char(':'), fault});
}

int asTheProgram(const std::function<int()>& walk)
{
    ZeltoLocalization::prepare();
    // QApplication keeps a reference to the count and the pointer to the values, so both must
    // outlive it; static storage ensures that.
    static int count = 1;
    static char name[] = "quembino-zelto";
    static char* values[] = {name, nullptr};
    QApplication application(count, values);
    ZeltoWheelRule::install();
    ZeltoWindowFrame::install();
    ZeltoTabOrder::install();
    return walk();
}

Program::Program(const QString& folder, Mode mode)
    : defaults(folder + QStringLiteral("/settings.ini")),
      app(defaults, {QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister)
{
    // The clock and the mode are set before the main window is asked for. Members are destroyed in
    // reverse order, so `app` goes before the settings and the clock it was given.
    app.useClock(clock);
    if (mode == Mode::connected)
        app.writeModeFlags(true, std::nullopt);
    else
        app.writeModeFlags(false, true);
    ZeltoMainWindow& window = app.mainWindow();
    window.resize(1024, 768);
    window.show();
}

int runInProgram(const QStringList& arguments, const std::function<void(Program&)>& day, Program::Mode mode)
{
    ZeltoLocalization::install();
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    // Made outside the try block, so the windows still stand when tellFault reads them.
    // `arguments` must hold at least the folder.
    Program program(arguments.at(0), mode);
    try {
        day(program);
    } catch (const std::exception& fault) {
        return tellFault(fault);
    }
    return 0;
}

int tellFault(const std::exception& fault)
{
    tell(QStringLiteral("fault"), {QString::fromUtf8(fault.what())});
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                tell(QStringLiteral("screen"), {label->objectName(), label->text().simplified()});
    return 1;
}

void signInTo(const QString& name)
{
    click("zelto-connected-sign-in");
    // Either screen may follow the sign-in. When selling shows without a choice of register,
    // `name` is not used.
    waitFor([] { return shown("zelto-connected-choose-register") || shown("zelto-connected-selling"); },
            QStringLiteral("the register choice after signing in"));
    if (shown("zelto-connected-choose-register")) {
        click("zelto-connected-choose-register");
        pick("zelto-connected-register", name);
    }
    waitShown("zelto-connected-register-workspace");
}

void prepareDayFolder(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile browser(folder + QStringLiteral("/bin/xdg-open"));
    if (!browser.open(QIODevice::WriteOnly) || browser.write("#!/bin/sh\nexit 0\n") < 0)
        throw Fault("the day's browser could not be written in " + folder.toStdString());
    browser.close();
    // A newly written file has no execute permission, and without it the script could not be run
    // in place of the system's xdg-open.
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment dayEnvironment(const ShopFake* fake, const QString& folder)
{
    QProcessEnvironment made = QProcessEnvironment::systemEnvironment();
    if (fake)
        made = fake->pointedAt(made);
    // The test program points its children's data, settings and cache
    // folders into this one.
    made.insert(QStringLiteral("ZELTO_TEST_HOME"), folder);
    // The day's folder comes first, so its xdg-open is found before the system's: "/tmp/day" gives
    // "/tmp/day/bin:" followed by the old path.
    made.insert(QStringLiteral("PATH"), folder + QStringLiteral("/bin:") + made.value(QStringLiteral("PATH")));
    made.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return made;
}

void startChild(QProcess& program, const ShopFake* fake, const QString& folder, const QString& name,
                const QStringList& arguments, bool ownKeyring)
{
    program.setProcessEnvironment(dayEnvironment(fake, folder));
    if (!ownKeyring) {
        TestChild::start(program, name, QStringList{folder} + arguments);
        return;
    }
    // The keyring unlocked with a password made here, in the child's folder.
    static const QString script = QStringLiteral(
        "home=\"$ZELTO_TEST_HOME/keyring\"; mkdir -p \"$home/data\" \"$home/run\"; chmod 700 \"$home/run\"; "
        "head -c 18 /dev/urandom | base64 | env XDG_DATA_HOME=\"$home/data\" XDG_RUNTIME_DIR=\"$home/run\" "
        "HOME=\"$home\" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$@\"");
    // The "sh" after the script fills $0, so "$@" holds the test program and its arguments, and
    // exec puts that program in the shell's place. The keyring's folders are set for the daemon
    // alone, and its output is discarded so that it does not mix with the child's lines.
    program.setProgram(QStringLiteral("dbus-run-session"));
    program.setArguments(QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh"), QCoreApplication::applicationFilePath(),
                                     QString::fromLatin1(TestChild::kArgument), name, folder}
                         + arguments);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    program.waitForStarted();
}

// Also returns true when all the children ended without `until` holding, so a caller that needs
// the condition must check `told` itself. An empty list of children counts as ended.
bool readChildren(const QList<QProcess*>& children, QStringList& told, const std::function<bool()>& until,
                  int milliseconds)
{
    const bool came = QTest::qWaitFor(
        [&] {
            bool running = false;
            for (QProcess* child : children) {
                // Each child gets a short turn of 20 ms, so a quiet one does not hold up the
                // reading of the others.
                child->waitForReadyRead(20);
                while (child->canReadLine())
                    told << QString::fromUtf8(child->readLine()).trimmed();
                running = running || child->state() != QProcess::NotRunning;
            }
            return (until && until()) || !running;
        },
        milliseconds);
    // A last line without a line end is not offered by canReadLine, so what remains is taken once
    // the child has ended.
    for (QProcess* child : children)
        if (child->state() == QProcess::NotRunning)
            told << QString::fromUtf8(child->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return came;
}

int exitCodeOf(const QProcess& program)
{
    // The exit status means something only after the process ended, hence the state is tested
    // first.
    if (program.state() != QProcess::NotRunning || program.exitStatus() != QProcess::NormalExit)
        return -2;
    return program.exitCode();
}

int runChild(const ShopFake* fake, const QString& folder, const QString& name, const QStringList& arguments,
             QStringList& told, const char* stopAt, const std::function<bool()>& stopWhen, int milliseconds)
{
    return runChild(dayEnvironment(fake, folder), folder, name, arguments, told, stopAt, stopWhen, milliseconds);
}

int runChild(const QProcessEnvironment& environment, const QString& folder, const QString& name,
             const QStringList& arguments, QStringList& told, const char* stopAt, const std::function<bool()>& stopWhen,
             int milliseconds)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    TestChild::start(program, name, QStringList{folder} + arguments);
    bool stopped = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            program.waitForReadyRead(100);
            while (program.canReadLine()) {
                const QString line = QString::fromUtf8(program.readLine()).trimmed();
                // The whole trimmed line must match, with the "shown " that tell puts before it:
                // "shown paid 50", not "paid 50". The matching line is not added to `told`.
                if (stopAt && line == QLatin1String(stopAt))
                    stopped = true;
                else
                    told << line;
            }
            if (stopWhen && stopWhen())
                stopped = true;
            return stopped || program.state() == QProcess::NotRunning;
        },
        milliseconds);
    // A stop wins over an ending seen in the same poll, giving -1. Running out of time gives -2,
    // and the child is killed and waited for in both cases.
    if (!ended || stopped) {
        program.kill();
        program.waitForFinished();
        return stopped ? -1 : -2;
    }
    told << QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
}

}  // namespace ProgramDriver
