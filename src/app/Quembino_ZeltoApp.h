#pragma once

#include <memory>

#include <QObject>
#include <QStringList>

#include "app/ZeltoNativeCloseCoordinator.h"
#include "app/ZeltoRegisterOpener.h"
#include "app/ZeltoSettingsMode.h"
#include "ui/ZeltoAppearance.h"

class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoMainWindow;
class ZeltoSettingsNavigation;
class ZeltoSettingsStore;
class ZeltoSettingsWorkspace;
class ZeltoThermalPrinter;

// The program itself: the stored appearance and mode flags, the objects every
// screen shares for the life of the process, the close coordinator and the
// main window. The mode is never stored as one value: it is the pair of
// flags, and the connected flag wins when both are set.
class Quembino_ZeltoApp : public QObject {
    Q_OBJECT
public:
    struct State {
        ZeltoAppearance appearance = ZeltoAppearance::system;
        bool showConnected = false;
        bool showFreeLocal = false;

        bool operator==(const State&) const = default;
    };

    // Shared with ordinary runs also under "--ui-testing".
    static constexpr const char* kAppearanceKey = "zelto.appearance";
    static constexpr const char* kConnectedKey = "zelto.workspace.connected";
    static constexpr const char* kFreeLocalKey = "zelto.workspace.freeLocal";
    static constexpr const char* kQuickNumbersKey = "zelto.quick-numbers.v1";
    // Under "--ui-testing" the quick numbers drop the version suffix.
    static constexpr const char* kUITestingQuickNumbersKey = "zelto.ui-testing.quick-numbers";

    // `defaults` holds the stored settings and must outlive the program
    // object; `arguments` are the launch arguments; `openRegister` is the
    // local register engine's opening of the demonstration.
    Quembino_ZeltoApp(ZeltoSettingsStore& defaults, const QStringList& arguments, ZeltoRegisterOpener openRegister,
                      QObject* parent = nullptr);
    ~Quembino_ZeltoApp() override;

    const State& state() const { return m_state; }
    // The stored settings, for the screens that keep their own choices.
    ZeltoSettingsStore& defaults() const { return m_defaults; }
    bool isUITesting() const { return m_uiTesting; }
    // connected when the connected flag is set, else local when the
    // free-local flag is set, else demonstration.
    ZeltoSettingsMode settingsMode() const;
    // The same from the flags stored in `defaults`, before a program object
    // is made.
    static ZeltoSettingsMode storedMode(const ZeltoSettingsStore& defaults, bool uiTesting);
    // Where the quick numbers of this run are stored.
    QString quickNumbersKey() const;

    void setAppearance(ZeltoAppearance appearance);
    // Writes the mode flags that are given, the connected one first, then
    // publishes the new state once.
    void writeModeFlags(std::optional<bool> showConnected, std::optional<bool> showFreeLocal);
    // The settings window's mode choice.
    void setMode(ZeltoSettingsMode mode);

    ZeltoNativeCloseCoordinator& closeCoordinator() { return *m_closeCoordinator; }
    // The connected account, for the life of the process.
    ZeltoConnectedAccount& connectedAccount() { return *m_account; }
    // Whether the connected account has a register-scoped write in flight.
    ZeltoWriteInFlight connectedWrites() const;
    const ZeltoRegisterOpener& registerOpener() const { return m_openRegister; }
    // The one receipt printer, its configuration restored from `defaults`.
    ZeltoThermalPrinter& thermalPrinter() { return *m_printer; }
    // Where the connected register takes its time and its waits from: the
    // system's clock, unless another was given before the main window was
    // made (a test that moves the register's time on by hand).
    ZeltoClock& clock() const { return *m_clock; }
    void useClock(ZeltoClock& clock) { m_clock = &clock; }

    // The one main window, made on first call with the appearance applied.
    ZeltoMainWindow& mainWindow();
    // The go-between of the settings window and the register windows.
    ZeltoSettingsNavigation& settingsNavigation() { return *m_navigation; }
    // The one settings window, made on first call; it follows the mode.
    ZeltoSettingsWorkspace& settingsWindow();
    // Shows the settings window on the section it showed last.
    void openSettings();

Q_SIGNALS:
    void changed();

private:
    QString flagKey(const char* key) const;

    ZeltoSettingsStore& m_defaults;
    bool m_uiTesting = false;
    ZeltoRegisterOpener m_openRegister;
    std::unique_ptr<ZeltoNativeCloseCoordinator> m_closeCoordinator;
    State m_state;
    std::unique_ptr<ZeltoConnectedAccount> m_account;
    std::unique_ptr<ZeltoThermalPrinter> m_printer;
    ZeltoClock* m_clock;
    std::unique_ptr<ZeltoSettingsNavigation> m_navigation;
    std::unique_ptr<ZeltoMainWindow> m_mainWindow;
    // Gone before the main window, whose register its panes edit.
    std::unique_ptr<ZeltoSettingsWorkspace> m_settingsWindow;
};
