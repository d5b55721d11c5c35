/*
 * Checks that a window is not closed, nor the program quit, while a write is running. A
 * ZeltoNativeCloseGuard links a window and a function that tells whether a write runs to a
 * ZeltoNativeCloseCoordinator; the coordinator answers a refused attempt with a beep and, if the
 * window is free, a notice on it. The tests flip the write flag between attempts. A quit that goes
 * through would end the test program, so that case runs in a child process.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "platform/ZeltoSettings.h"
#include "app/ZeltoNativeCloseCoordinator.h"
#include "app/ZeltoNativeCloseGuard.h"
#include "support/TestChild.h"

namespace {

QList<QMessageBox*> notices(const QWidget& window)
{
    // Only visible boxes count, since one already dismissed may still be a child of the window.
    QList<QMessageBox*> shown;
    for (QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible())
            shown.append(box);
    return shown;
}

void expectNotice(const QMessageBox& notice)
{
    EXPECT_EQ(notice.text(), QStringLiteral("Guardando en Quembino"));
    EXPECT_EQ(notice.informativeText(), QStringLiteral("Espera a que termine la operación para cerrar Zelto."));
    // On any other count this stops the helper, though not the test that called it, before front()
    // is used.
    ASSERT_EQ(notice.buttons().size(), 1);
    EXPECT_EQ(notice.buttons().front()->text(), QStringLiteral("Aceptar"));
    EXPECT_EQ(notice.windowModality(), Qt::WindowModal);
}

// Asks the application to quit the way QCoreApplication::quit() does inside
// the event loop; answers whether the request went through.
bool requestQuit()
{
    QEvent quit(QEvent::Quit);
    // Only a refused request is ever sent here: a granted one would end the
    // test program.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    // An event starts out accepted, so false means that it was refused on its way.
    return quit.isAccepted();
}

// Members are destroyed in reverse order: the window goes first, then the coordinator, and last
// the count and the flag that their functions read through this. Keep that order when adding
// members.
struct GuardedWindow {
    GuardedWindow()
        : coordinator([this] { ++beeps; })
    {
        window.resize(640, 480);
        new ZeltoNativeCloseGuard(coordinator, [this] { return writing; }, &window);
        window.show();
    }

    int beeps = 0;
    bool writing = true;
    ZeltoNativeCloseCoordinator coordinator;
    QMainWindow window;
};

class RefusingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST(ZeltoNativeCloseCoordinator, RefusesCloseAndQuitDuringAWriteWithOneNoticeAtATime)
{
    GuardedWindow guarded;

    EXPECT_FALSE(guarded.window.close());
    EXPECT_TRUE(guarded.window.isVisible());
    EXPECT_EQ(guarded.beeps, 1);
    ASSERT_EQ(notices(guarded.window).size(), 1);
    expectNotice(*notices(guarded.window).front());

    // While the notice is up every attempt is refused in silence.
    EXPECT_FALSE(guarded.window.close());
    EXPECT_FALSE(requestQuit());
    EXPECT_EQ(guarded.beeps, 1);
    EXPECT_EQ(notices(guarded.window).size(), 1);

    // After "Aceptar" the next attempt beeps and shows it again.
    notices(guarded.window).front()->buttons().front()->click();
    drainEvents();
    EXPECT_TRUE(notices(guarded.window).isEmpty());
    EXPECT_FALSE(guarded.coordinator.showingNotice());
    EXPECT_FALSE(requestQuit());
    EXPECT_EQ(guarded.beeps, 2);
    ASSERT_EQ(notices(guarded.window).size(), 1);
    EXPECT_TRUE(guarded.window.isVisible());

    // Once the write is over, the window closes at once and silently.
    notices(guarded.window).front()->buttons().front()->click();
    drainEvents();
    guarded.writing = false;
    EXPECT_TRUE(guarded.window.close());
    EXPECT_FALSE(guarded.window.isVisible());
    EXPECT_EQ(guarded.beeps, 2);
}

TEST(ZeltoNativeCloseCoordinator, AWindowBusyWithASheetOnlyBeeps)
{
    GuardedWindow guarded;
    auto* sheet = new QDialog(&guarded.window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();

    EXPECT_FALSE(guarded.window.close());
    EXPECT_FALSE(requestQuit());
    // One beep for the close and one for the quit: unlike the program's own notice, a sheet of
    // another kind does not silence later attempts.
    EXPECT_EQ(guarded.beeps, 2);
    EXPECT_TRUE(notices(guarded.window).isEmpty());
    EXPECT_FALSE(guarded.coordinator.showingNotice());
    sheet->reject();
}

TEST(ZeltoNativeCloseCoordinator, WithoutAWriteTheWindowsOwnAnswerCounts)
{
    int beeps = 0;
    bool writing = false;
    ZeltoNativeCloseCoordinator coordinator([&] { ++beeps; });
    RefusingWindow refusing;
    new ZeltoNativeCloseGuard(coordinator, [&] { return writing; }, &refusing);
    refusing.show();
    EXPECT_FALSE(refusing.close());
    EXPECT_TRUE(refusing.isVisible());

    // No account at all guards nothing.
    ZeltoNativeCloseCoordinator unguarded([&] { ++beeps; });
    QWidget plain;
    new ZeltoNativeCloseGuard(unguarded, {}, &plain);
    plain.show();
    EXPECT_TRUE(plain.close());
    // Neither window made a sound: the first refusal was the window's own, and an empty function
    // counts as no write.
    EXPECT_EQ(beeps, 0);
}

// A real event loop: quit() is refused during the write, with the notice on
// the window when there is one and only the sound when there is none, and
// goes through once the write is over.
ZELTO_TEST_CHILD(quitWaitsForTheWrite)
{
    const bool withWindow = arguments.value(0) == QStringLiteral("window");
    int beeps = 0;
    bool writing = true;
    ZeltoNativeCloseCoordinator coordinator([&] { ++beeps; });
    QMainWindow window;
    if (withWindow) {
        new ZeltoNativeCloseGuard(coordinator, [&] { return writing; }, &window);
        window.show();
    } else {
        // With no window there is no guard, so the coordinator is given the function directly.
        coordinator.setAccount([&] { return writing; });
    }

    bool refused = false;
    // Queued so that it runs inside exec(); a quit() called before the loop starts would have no
    // effect.
    QMetaObject::invokeMethod(
        &coordinator,
        [&] {
            QCoreApplication::quit();
            // With a window, the notice and the window must both be up; without one, neither. The
            // single beep is due in both cases.
            refused = beeps == 1 && coordinator.showingNotice() == withWindow && window.isVisible() == withWindow;
            writing = false;
            // In the window case the notice is still up, and this quit goes through all the same
            // because the write is over.
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    return refused && code == 0 && beeps == 1 && !window.isVisible() ? 0 : 1;
}

TEST(ZeltoNativeCloseCoordinator, QuitInTheEventLoopWaitsForTheWrite)
{
    for (const char* place : {"window", "none"}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(TestChild::run(QStringLiteral("quitWaitsForTheWrite"), {QString::fromLatin1(place)}), 0);
    }
}

TEST(ZeltoNativeCloseCoordinator, TheProgramsWindowWaitsForTheConnectedAccountsWrite)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    QWidget& window = app.mainWindow();
    window.show();

    // Here the connected account's flag plays the part of the writing variable in the tests above.
    app.connectedAccount().setPOSWriting(true);
    EXPECT_FALSE(window.close());
    ASSERT_EQ(notices(window).size(), 1);
    notices(window).front()->buttons().front()->click();
    drainEvents();

    app.connectedAccount().setPOSWriting(false);
    EXPECT_TRUE(window.close());
}
