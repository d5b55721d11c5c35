#include "app/ZeltoMainWindow.h"

#include <QAction>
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

    // The desktop has no application menu of its own: quitting (and, later,
    // the settings window) lives in the program's first menu. Quitting asks
    // the close coordinator like every other quit request.
    QMenu* programMenu = menuBar()->addMenu(QStringLiteral("Quembino Zelto"));
    QAction* quit = programMenu->addAction(QStringLiteral("Salir de Quembino Zelto"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_guideCommands = new ZeltoGuideCommands(menuBar());

    m_content = new ContentView(app, this);
    setCentralWidget(m_content);

    new ZeltoNativeCloseGuard(app.closeCoordinator(), app.connectedWrites(), this);
}
