#pragma once

#include <QObject>
#include <QPointer>

#include "app/ZeltoNativeCloseCoordinator.h"

class QWidget;

// Sits in a top-level window and asks the coordinator before the window
// closes; the window's own answer still counts when the coordinator agrees.
// It lives as long as the window (its parent) and, with it, its watch.
class ZeltoNativeCloseGuard : public QObject {
    Q_OBJECT
public:
    ZeltoNativeCloseGuard(ZeltoNativeCloseCoordinator& coordinator, ZeltoWriteInFlight account, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ZeltoNativeCloseCoordinator> m_coordinator;
    QPointer<QWidget> m_window;
};
