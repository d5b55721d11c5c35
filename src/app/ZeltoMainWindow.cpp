#include "app/ZeltoMainWindow.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoNativeCloseGuard.h"
#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideHost.h"
#include "ui/ZeltoTypography.h"

ZeltoMainWindow::ZeltoMainWindow(Quembino_ZeltoApp& app, QWidget* parent)
    : QMainWindow(parent),
      m_defaults(app.defaults()),
      m_geometryKey(ZeltoSettings::key(QString::fromLatin1(kGeometryKey), app.isUITesting()))
{
    setObjectName(QStringLiteral("zelto-main-window"));
    setWindowTitle(QStringLiteral("Quembino Zelto"));
    placeOnScreen();
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));

    // Before the menu bar, whose icon waits for the image plugins that the
    // start-up loads on a worker: the start-up card is laid out meanwhile.
    m_content = new ContentView(app, this);
    setCentralWidget(m_content);

    // The desktop has no application menu of its own: the settings window
    // and quitting live in the program's first menu. Quitting asks
    // the close coordinator like every other quit request.
    QMenu* programMenu = menuBar()->addMenu(QStringLiteral("Quembino Zelto"));
    QAction* quit = programMenu->addAction(QStringLiteral("Salir de Quembino Zelto"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QAction* settings = programMenu->addAction(QStringLiteral("Ajustes…"));
    settings->setObjectName(QStringLiteral("zelto-open-settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [&app] { app.openSettings(); });
    programMenu->insertAction(quit, settings);
    programMenu->insertSeparator(quit);
    m_guideCommands = new ZeltoGuideCommands(menuBar());
    // The register window on screen publishes its guide action to the menu.
    ZeltoGuideHost::setMenuPublisher([commands = QPointer<ZeltoGuideCommands>(m_guideCommands)](
                                         ZeltoGuideHost::Action action) {
        if (commands)
            commands->setGuideAction(std::move(action));
    });

    new ZeltoNativeCloseGuard(app.closeCoordinator(), app.connectedWrites(), this);
}

namespace {

// `place` made to fit `room`: no larger, and moved inside it.
QRect inside(QRect place, const QRect& room, const QSize& minimum)
{
    place.setSize(place.size().boundedTo(room.size()).expandedTo(minimum));
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    return place;
}

}  // namespace

void ZeltoMainWindow::placeOnScreen()
{
    const QRect free = screen()->availableGeometry();
    // A screen smaller than the minimum size still holds the whole window.
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).boundedTo(free.size()));
    // The window manager's frame is known only once the window is shown:
    // the window keeps room for a title bar above it.
    const QRect room = free.adjusted(0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    const QByteArray saved = m_defaults.value(m_geometryKey).toByteArray();
    if (!saved.isEmpty() && restoreGeometry(saved)) {
        // Qt keeps a saved place whose corner is on this screen, however far
        // past the screen it reaches.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            setGeometry(inside(geometry(), room, minimumSize()));
        return;
    }
    const QSize size(kDefaultWidth, kDefaultHeight);
    QRect place(QPoint(), size);
    place.moveCenter(room.center());
    setGeometry(inside(place, room, minimumSize()));
    // Without room for the default size, the window manager fits the window
    // to the screen, frame included.
    if (room.width() < size.width() || room.height() < size.height())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void ZeltoMainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_defaults.setValue(m_geometryKey, saveGeometry());
    Q_EMIT closed();
}
