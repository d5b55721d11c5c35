#include "app/ZeltoMainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoNativeCloseGuard.h"
#include "ui/ZeltoTypography.h"

ZeltoMainWindow::ZeltoMainWindow(Quembino_ZeltoApp& app, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("zelto-main-window"));
    setWindowTitle(QStringLiteral("Quembino Zelto"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));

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

    m_content = new ContentView(app, this);
    setCentralWidget(m_content);

    new ZeltoNativeCloseGuard(app.closeCoordinator(), app.connectedWrites(), this);
}

void ZeltoMainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
