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

}  // namespace

int main(int argc, char** argv)
{
    ZeltoStartupWarmUp::startBeforeApplication();
    ZeltoLocalization::prepare();
    ZeltoMemory::keepFreedMemoryForReuse();
    ZeltoSessionBus::useSessionBusOnly();
    QApplication application(argc, argv);
    ZeltoLocalization::install();
    ZeltoWheelRule::install();
    ZeltoWindowFrame::install();
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    QApplication::setApplicationVersion(QStringLiteral(ZELTO_VERSION));

    ZeltoQSettingsStore defaults;
    Quembino_ZeltoApp app(defaults, QCoreApplication::arguments(), zeltoOpenDemoRegister);
    // The demonstration's file is made ready while the window is built and
    // its start-up card drawn (under test each opening has a file of its own).
    if (app.settingsMode() == ZeltoSettingsMode::demonstration && !app.isUITesting())
        zeltoPrepareDemoRegister(std::nullopt);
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
