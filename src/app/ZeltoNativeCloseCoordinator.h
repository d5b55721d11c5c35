#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>

class QSessionManager;
class QWidget;

// What the close guard reads of the connected account: true while a
// register-scoped write is on its way to the service. An empty function
// stands for no account, and then nothing is guarded. The function must
// answer false once the account it reads is gone.
using ZeltoWriteInFlight = std::function<bool()>;

// Decides whether a window may close or the program may quit: never while a
// connected write is in flight. A refusal beeps and shows the one notice
// "Guardando en Quembino" as a sheet of the window; while that notice is up,
// further attempts are refused without a sound. It watches the quit requests
// of the application (QCoreApplication::quit, the last window closing, the
// session manager); the guard of each window asks it before the window closes.
class ZeltoNativeCloseCoordinator : public QObject {
    Q_OBJECT
public:
    using Beep = std::function<void()>;

    // `beep` plays the system alert sound; tests pass their own to hear it.
    explicit ZeltoNativeCloseCoordinator(Beep beep = {}, QObject* parent = nullptr);
    ~ZeltoNativeCloseCoordinator() override;

    // Every guard hands over the account it guards.
    void setAccount(ZeltoWriteInFlight posWriting);
    // The guards tell which windows they sit in; the first one still shown
    // stands in for the main window when a quit comes with no active window.
    void addWindow(QWidget* window);

    // True when closing `window` (or quitting, with the window to tell the
    // user on, possibly none) may go on.
    bool mayClose(QWidget* window);
    // The answer to a quit request, told on the active window, else the main
    // window.
    bool applicationShouldTerminate();

    bool showingNotice() const { return m_showingNotice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitData(QSessionManager& manager);
    QWidget* quitWindow() const;

    Beep m_beep;
    ZeltoWriteInFlight m_account;
    bool m_showingNotice = false;
    QList<QPointer<QWidget>> m_windows;
};
