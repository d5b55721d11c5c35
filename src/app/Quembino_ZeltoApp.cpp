/*
 * Holds what the screens share: the appearance, the two mode flags, the connected account, the
 * printer and the two windows. The constructor reads the stored values into m_state; later writes
 * go to the store first, then to m_state, and end with changed, from which the settings window
 * takes its mode. The windows are made on first request and reused afterwards. The mode is not
 * stored by itself but worked out from the two flags.
 */
#include "app/Quembino_ZeltoApp.h"

#include <QPointer>

#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "app/ZeltoStartupWarmUp.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "migration/ZeltoMacMigrationView.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoThermalSettings.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoTypography.h"

Quembino_ZeltoApp::Quembino_ZeltoApp(ZeltoSettingsStore& defaults, const QStringList& arguments,
                                     ZeltoRegisterOpener openRegister, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_uiTesting(ZeltoSettings::isUITesting(arguments)),
      m_openRegister(std::move(openRegister)),
      // First, so that no quit request gets past it.
      m_closeCoordinator(std::make_unique<ZeltoNativeCloseCoordinator>()),
      m_clock(&ZeltoClock::system())
{
    // First: the workers load while this thread builds the window.
    ZeltoStartupWarmUp::start();
    m_state.appearance =
        ZeltoAppearances::fromStored(m_defaults.stringValue(QString::fromLatin1(kAppearanceKey)));
    m_state.showConnected = m_defaults.boolValue(flagKey(kConnectedKey), false);
    m_state.showFreeLocal = m_defaults.boolValue(flagKey(kFreeLocalKey), false);
    // Once per process: the font database keeps what was added, and every
    // further registration would add the same faces again.
    static const bool fontsRegistered = (ZeltoTypography::registerFonts(), true);
    Q_UNUSED(fontsRegistered);
    m_account = ZeltoConnectedAccount::create(m_defaults);
    m_printer = std::make_unique<ZeltoThermalPrinter>(m_defaults);
    m_navigation = std::make_unique<ZeltoSettingsNavigation>();
    // The browser sign-in brings the register back to the front when it ends.
    m_account->setActivateApplication([this] {
        // Tests the pointer rather than calling mainWindow(), which would build a window just to
        // raise it.
        if (m_mainWindow) {
            m_mainWindow->raise();
            m_mainWindow->activateWindow();
        }
    });
}

Quembino_ZeltoApp::~Quembino_ZeltoApp()
{
    // Runs in the destructor's body, so the warm-up is finished before any member is destroyed.
    ZeltoStartupWarmUp::finish();
}

QString Quembino_ZeltoApp::flagKey(const char* key) const
{
    // Both mode flags are read and written through here, so a run finds its own writes again. The
    // appearance key does not pass through it and is the same under test.
    return ZeltoSettings::key(QString::fromLatin1(key), m_uiTesting);
}

namespace {

ZeltoSettingsMode modeOf(bool showConnected, bool showFreeLocal)
{
    // Connected wins when both flags are set, which does happen: going from the free local mode to
    // the connected one writes true for the first flag and leaves the second alone, so both are
    // true and the mode is connected.
    if (showConnected)
        return ZeltoSettingsMode::connected;
    if (showFreeLocal)
        return ZeltoSettingsMode::local;
    return ZeltoSettingsMode::demonstration;
}

}  // namespace

ZeltoSettingsMode Quembino_ZeltoApp::settingsMode() const
{
    return modeOf(m_state.showConnected, m_state.showFreeLocal);
}

ZeltoSettingsMode Quembino_ZeltoApp::storedMode(const ZeltoSettingsStore& defaults, bool uiTesting)
{
    // Builds the same keys with the same default of false as the constructor but needs no
    // instance, so a caller with only the store gets the mode the program would start in.
    const auto flag = [&](const char* key) {
        return defaults.boolValue(ZeltoSettings::key(QString::fromLatin1(key), uiTesting), false);
    };
    return modeOf(flag(kConnectedKey), flag(kFreeLocalKey));
}

QString Quembino_ZeltoApp::quickNumbersKey() const
{
    return QString::fromLatin1(m_uiTesting ? kUITestingQuickNumbersKey : kQuickNumbersKey);
}

void Quembino_ZeltoApp::setAppearance(ZeltoAppearance appearance)
{
    const std::string_view raw = rawValue(appearance);
    m_defaults.setValue(QString::fromLatin1(kAppearanceKey), QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    m_state.appearance = appearance;
    // Without a main window the choice waits in m_state, and mainWindow() applies it before
    // building the window.
    if (m_mainWindow)
        ZeltoAppearances::apply(appearance);
    Q_EMIT changed();
}

// An empty optional leaves that flag alone in both the store and m_state. The changed signal goes
// out once, after both flags are written, so a listener does not act on a half-made switch; it
// goes out even when neither value differs.
void Quembino_ZeltoApp::writeModeFlags(std::optional<bool> showConnected, std::optional<bool> showFreeLocal)
{
    if (showConnected) {
        m_defaults.setValue(flagKey(kConnectedKey), *showConnected);
        m_state.showConnected = *showConnected;
    }
    if (showFreeLocal) {
        m_defaults.setValue(flagKey(kFreeLocalKey), *showFreeLocal);
        m_state.showFreeLocal = *showFreeLocal;
    }
    Q_EMIT changed();
}

void Quembino_ZeltoApp::setMode(ZeltoSettingsMode mode)
{
    // Writes both flags, so whatever was set before, at most one is true afterwards; the
    // demonstration clears both.
    writeModeFlags(mode == ZeltoSettingsMode::connected, mode == ZeltoSettingsMode::local);
}

ZeltoWriteInFlight Quembino_ZeltoApp::connectedWrites() const
{
    // Read through a weak reference, so that a gone account guards nothing.
    return [account = QPointer<ZeltoConnectedAccount>(m_account.get())] {
        return account && account->hasInFlightWrite();
    };
}

ZeltoMainWindow& Quembino_ZeltoApp::mainWindow()
{
    if (!m_mainWindow) {
        ZeltoAppearances::apply(m_state.appearance);
        m_mainWindow = std::make_unique<ZeltoMainWindow>(*this);
    }
    return *m_mainWindow;
}

// The first call also connects to the main window's closed signal through mainWindow(), so asking
// for the settings builds the register window if there is none yet, without showing it.
ZeltoSettingsWorkspace& Quembino_ZeltoApp::settingsWindow()
{
    if (!m_settingsWindow) {
        ZeltoSettingsWorkspace::Actions actions;
        actions.onModeChange = [this](ZeltoSettingsMode mode) { setMode(mode); };
        actions.showRegisterWindow = [this] {
            ZeltoMainWindow& window = mainWindow();
            window.show();
            window.raise();
            window.activateWindow();
        };
        actions.printerPane = [this] { return new ZeltoThermalSettings(thermalPrinter()); };
        actions.printerBusy = [this] { return m_printer && m_printer->isBusy(); };
        actions.account = m_account.get();
        // Without an account migrationSheet stays empty, because its lambda dereferences
        // m_account.
        if (m_account) {
            actions.migrationSheet = [this](QWidget* parent, std::function<void()> openConnected) -> QDialog* {
                return new ZeltoMacMigrationView(
                    *m_account, std::move(openConnected),
                    ZeltoMacMigrationView::freeLocal(m_defaults, m_uiTesting,
                                                     ZeltoFreeLocalView::freeLocalRepository(m_uiTesting)),
                    {}, parent);
            };
        }
        actions.uiTesting = m_uiTesting;
        actions.appearance = [this] { return m_state.appearance; };
        actions.setAppearance = [this](ZeltoAppearance appearance) { setAppearance(appearance); };
        actions.settings = &m_defaults;
        m_settingsWindow = std::make_unique<ZeltoSettingsWorkspace>(settingsMode(), *m_navigation, std::move(actions));
        // A mode chosen in the settings window comes back this way too: onModeChange calls
        // setMode(), which writes the flags and emits changed.
        connect(this, &Quembino_ZeltoApp::changed, m_settingsWindow.get(),
                [this] { m_settingsWindow->setMode(settingsMode()); });
        // Closing the register window ends the program, settings included.
        connect(&mainWindow(), &ZeltoMainWindow::closed, m_settingsWindow.get(), &QWidget::close);
    }
    return *m_settingsWindow;
}

void Quembino_ZeltoApp::openSettings()
{
    ZeltoSettingsWorkspace& window = settingsWindow();
    window.show();
    window.raise();
    window.activateWindow();
}
