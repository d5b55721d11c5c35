#include "e2e/EveryScreenLeaving.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include "e2e/ProgramDriver.h"
#include "e2e/ScreenWalks.h"
#include "e2e/ShopDaySteps.h"

using namespace ProgramDriver;

namespace {

using ScreenWalks::Start;

// Triggers the enabled entry named `name` of a menu of any window; false
// when no such entry is offered.
bool trigger(const QString& name)
{
    // A menu fills itself as it is about to show.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QMenu* menu : window->findChildren<QMenu*>())
            Q_EMIT menu->aboutToShow();
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAction* action : window->findChildren<QAction*>(name))
            if (action->isEnabled() && action->isVisible()) {
                action->trigger();
                return true;
            }
    return false;
}

// What the walks never press, less `allowed`.
QStringList leavingBut(const QStringList& allowed)
{
    QStringList never = ScreenWalks::leaving();
    for (const QString& each : allowed)
        never.removeAll(each);
    return never;
}

// The free edition's panel of its copies, from "Respaldos y negocio local…".
QWidget* backupPanel(QWidget& window)
{
    if (!shown("zelto-free-panel") && !trigger(QStringLiteral("zelto-local-manage")))
        return nullptr;
    waitShown("zelto-free-panel");
    return &window;
}

}  // namespace

namespace EveryScreenLeaving {

void walkBackups(QWidget& window, const QString& where, const QString& folder)
{
    const QString backup = folder + QStringLiteral("/respaldo.json");
    backupPanel(window);
    ShopDaySteps::answerFilePanelWith(backup);
    click("zelto-free-save-backup");
    waitFor([&] { return QFileInfo::exists(backup) && shown<QLabel>("zelto-free-message"); },
            QStringLiteral("the backup saved"));
    // The restore replaces the business: its sheet is walked, its
    // confirmation never pressed.
    const ScreenWalker::Options options = ScreenWalks::options(
        leavingBut({QStringLiteral("Respaldos y negocio local…")}) << QStringLiteral("zelto-free-restore-confirm"));
    const auto panel = [window = QPointer<QWidget>(&window)]() -> QWidget* {
        return window ? backupPanel(*window) : nullptr;
    };
    const auto restoring = [window = QPointer<QWidget>(&window), backup]() -> QWidget* {
        if (!window || !backupPanel(*window))
            return nullptr;
        ShopDaySteps::answerFilePanelWith(backup);
        click("zelto-free-restore-backup");
        return waitShown("zelto-free-restore-confirmation")->window();
    };
    ScreenWalks::walk({Start{QStringLiteral("Respaldos y negocio local…"), panel},
                       Start{QStringLiteral("Restaurar respaldo"), restoring}},
                      where, options);
}

void walkModeChange(QWidget& window, const QString& where, const QString& action, const QString& title)
{
    // The start leaves the register for another mode's first screen; the
    // walk there presses nothing that leaves it again.
    const auto changed = [window = QPointer<QWidget>(&window), action]() -> QWidget* {
        if (!window)
            return nullptr;
        trigger(action);
        return window;
    };
    ScreenWalks::walk({Start{title, changed}}, where);
}

void walkSignOut(QWidget& window, const QString& where)
{
    const auto signedOut = [window = QPointer<QWidget>(&window)]() -> QWidget* {
        if (!window)
            return nullptr;
        trigger(QStringLiteral("zelto-workspace-sign-out"));
        return window;
    };
    ScreenWalks::walk({Start{QStringLiteral("Cerrar sesión de Quembino"), signedOut}}, where);
}

}  // namespace EveryScreenLeaving
