#include <QApplication>
#include <QTimer>

#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFirstFrameMark.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoRegisterOpener.h"
#include "app/ZeltoStartupWarmUp.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSessionBus.h"
#include "platform/ZeltoSettings.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoWheelRule.h"
#include "ui/ZeltoWindowFrame.h"

namespace {

// With ZELTO_SCREENSHOT naming a PNG file, the program writes a picture of its
// main window there once the start-up is over (the register window, or the
// card with its failure), then ends: exit status 0 when the register window
// was pictured. Used to picture the program for reviews and documentation.
void scheduleScreenshot(ZeltoMainWindow& window, const QString& path)
{
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, path] {
        const ContentView& content = window.content();
        const bool opened = content.screen() == ContentView::Screen::registerWindow;
        if (!opened && !content.startupError())
            return;
        poll->stop();
        // One more moment for the panes to lay themselves out.
        QTimer::singleShot(700, &window, [&window, path, opened] {
            const bool saved = window.grab().save(path, "PNG");
            QCoreApplication::exit(saved && opened ? 0 : 1);
        });
    });
    poll->start(100);
}

// The launch arguments as the application object will give them.
QStringList launchArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    // The environment is written before any thread starts: a variable added
    // can move the whole environment while another thread reads it (the font
    // configuration below reads it on its worker).
    ZeltoLocalization::prepare();
    ZeltoSessionBus::useSessionBusOnly();
    ZeltoStartupWarmUp::startBeforeApplication();
    ZeltoMemory::keepFreedMemoryForReuse();
    ZeltoQSettingsStore defaults;
    // The demonstration's file is made ready while the application object,
    // the window and its start-up card are made (under test each opening has
    // a file of its own). Its folders and tables are synced to disk on a
    // first start, which a busy disk can make longer than all of those.
    // Begun after this thread's first Qt object (the settings), so that Qt
    // takes this thread for the main one.
    if (const bool uiTesting = ZeltoSettings::isUITesting(launchArguments(argc, argv));
        !uiTesting && Quembino_ZeltoApp::storedMode(defaults, uiTesting) == ZeltoSettingsMode::demonstration)
        zeltoPrepareDemoRegister(std::nullopt);
    QApplication application(argc, argv);
    ZeltoLocalization::install();
    ZeltoWheelRule::install();
    ZeltoWindowFrame::install();
    ZeltoTabOrder::install();
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    QApplication::setApplicationVersion(QStringLiteral(ZELTO_VERSION));

    Quembino_ZeltoApp app(defaults, QCoreApplication::arguments(), zeltoOpenDemoRegister);
    // A start timed from outside ends at the register's first frame (the
    // start-up card before it does not count).
    ZeltoFirstFrameMark::markFromEnvironment(app.mainWindow(), [](const QWidget& painted) {
        for (const QObject* inside = &painted; inside; inside = inside->parent())
            if (inside->objectName() == QLatin1String("zelto-local-window"))
                return true;
        return false;
    });
    app.mainWindow().show();
    if (const QString screenshot = qEnvironmentVariable("ZELTO_SCREENSHOT"); !screenshot.isEmpty())
        scheduleScreenshot(app.mainWindow(), screenshot);
    return application.exec();
}
