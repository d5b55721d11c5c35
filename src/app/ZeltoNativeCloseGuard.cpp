/*
 * Turns a window's close event into a question to the coordinator: a refusal swallows the event
 * before the window's own closeEvent sees it, while consent, or a coordinator already destroyed,
 * lets it pass on.
 */
#include "app/ZeltoNativeCloseGuard.h"

#include <QCloseEvent>
#include <QWidget>

ZeltoNativeCloseGuard::ZeltoNativeCloseGuard(ZeltoNativeCloseCoordinator& coordinator, ZeltoWriteInFlight account,
                                             QWidget* window)
    : QObject(window), m_coordinator(&coordinator), m_window(window)
{
    coordinator.setAccount(std::move(account));
    coordinator.addWindow(window);
    window->installEventFilter(this);
}

bool ZeltoNativeCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window && m_coordinator &&
        !m_coordinator->mayClose(m_window)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
