#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/ZeltoRegisterOpener.h"

class QWindow;
class Quembino_ZeltoApp;
class ZeltoQuickNumbers;

// The root of the main window. On every change of the mode flags it shows
// exactly one of four screens: the connected workspace (connected flag), the
// free local start view (free-local flag), the register window over the
// demonstration register once that is open, or else the start-up card while
// the demonstration opens or after its opening failed.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { connectedWorkspace, freeLocal, registerWindow, startup };

    explicit ContentView(Quembino_ZeltoApp& app, QWidget* parent = nullptr);
    ~ContentView() override;

    Screen screen() const { return m_screen; }
    // The demonstration register once opened; it stays while another mode is
    // shown so that coming back shows the same register.
    const ZeltoOpenedRegister& demoRegister() const { return m_register; }
    const std::optional<QString>& startupError() const { return m_startupError; }
    int startupAttempt() const { return m_startupAttempt; }

    // The mode switches each screen is given; with the settings window's mode
    // choice they are the only writers of the two flags.
    void connectedOnDemo();
    void connectedOnLocal();
    void freeLocalOnDemo();
    void freeLocalOnConnected();
    void windowOnSwitchMode();
    void windowOnConnected();

    // "Reintentar": forgets the failure and opens once more.
    void retry();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Screen chosenScreen() const;
    void refresh();
    void showScreen(Screen screen);
    QWidget* makeScreen(Screen screen);
    void restartStartupTaskIfKeyChanged();
    // Opens the demonstration once the window shows its first frame (at once
    // when it is not on screen or has drawn already), or just before that
    // frame when the demonstration prepared from the start has opened.
    void openAfterFirstFrame(uint64_t generation);
    void openIfCurrent(uint64_t generation);
    void openRegister();

    Quembino_ZeltoApp& m_app;
    ZeltoOpenedRegister m_register;
    std::optional<QString> m_startupError;
    int m_startupAttempt = 0;
    // The quick numbers of this run, made on first use under
    // Quembino_ZeltoApp::quickNumbersKey() and handed to every screen.
    ZeltoQuickNumbers& quickNumbers();
    std::unique_ptr<ZeltoQuickNumbers> m_quickNumbers;

    Screen m_screen = Screen::startup;
    QPointer<QWidget> m_current;
    // What the shown start-up card says, to rebuild it when that changes.
    std::optional<QString> m_shownFailure;

    // The start-up task is keyed by the attempt, or by nothing while a flag is
    // set; a change of key cancels the pending run and starts another.
    bool m_taskStarted = false;
    std::optional<int> m_taskKey;
    uint64_t m_taskGeneration = 0;
    // The window whose first expose the opening waits for.
    QPointer<QWindow> m_awaitedWindow;
    uint64_t m_awaitedGeneration = 0;
};
