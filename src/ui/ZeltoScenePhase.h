#pragma once

#include <QObject>

// Whether the program is the one the person works in now: active while one
// of its windows has the focus, not when the person is in another program or
// the windows are hidden. Work that only matters while someone looks (stock
// polls, inbox polls) follows it. The program's own follows the desktop;
// one made by hand only changes when its owner sets it (tests).
class ZeltoScenePhase final : public QObject {
    Q_OBJECT

public:
    explicit ZeltoScenePhase(Qt::ApplicationState state = Qt::ApplicationActive, QObject* parent = nullptr);

    // The program's phase, following QGuiApplication's application state.
    static ZeltoScenePhase& application();

    Qt::ApplicationState state() const { return m_state; }
    bool isActive() const { return m_state == Qt::ApplicationActive; }
    // Announced only when it differs.
    void setState(Qt::ApplicationState state);

Q_SIGNALS:
    void changed();

private:
    Qt::ApplicationState m_state;
};
