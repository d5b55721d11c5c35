/*
 * Holds the last application state it was given and emits a signal when a different one arrives.
 * The shared instance is built on the first call of application(), from the current state, so the
 * application object must exist by then.
 */
#include "ui/ZeltoScenePhase.h"

#include <QGuiApplication>

ZeltoScenePhase::ZeltoScenePhase(Qt::ApplicationState state, QObject* parent) : QObject(parent), m_state(state) {}

ZeltoScenePhase& ZeltoScenePhase::application()
{
    // Owned by the application object, so it goes with it.
    static ZeltoScenePhase* phase = [] {
        auto* made = new ZeltoScenePhase(QGuiApplication::applicationState(), qApp);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, made, &ZeltoScenePhase::setState);
        return made;
    }();
    return *phase;
}

void ZeltoScenePhase::setState(Qt::ApplicationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}
