#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

class QPushButton;

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedScope.h"
#include "ui/ZeltoCatalogReflectionColor.h"
#include "ui/ZeltoSection.h"
#include "ui/ZeltoStartupStage.h"

class QFrame;
class QMenu;
class QToolButton;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoConnectedRegisterWorkspace;
class ZeltoPOSSidebar;
class ZeltoProductPhotoCache;
class ZeltoSettingsNavigation;
class ZeltoSettingsStore;
class ZeltoQuickNumbers;
class ZeltoThermalPrinter;

// The connected mode's whole window. From the account's state and a little
// of its own it shows the start-up card while the saved session is restored,
// the sign-in card while there is no session context, and otherwise the
// sections beside the open register (or what asks for one). It owns the
// company, branch and register switcher with its popover, the account menu
// with the two ways out of the connected mode and the sign-out, and starts
// the restore when it is made (never under "--ui-testing").
class ZeltoConnectedWorkspace final : public QWidget {
    Q_OBJECT
public:
    enum class Screen { starting, signIn, connected };
    enum class Detail { none, registerWorkspace, support, loading, chooseRegister, restricted };

    using Action = std::function<void()>;

    // `navigation` may be null: section requests are then ignored and the
    // register may always change. `printer`, when given, names its route in
    // the register's status group. `photos` is the shared photo cache unless
    // given.
    ZeltoConnectedWorkspace(ZeltoConnectedAccount& account, Action onDemo, Action onLocal,
                            ZeltoSettingsNavigation* navigation, ZeltoSettingsStore& settings, bool uiTesting,
                            ZeltoClock& clock,
                            ZeltoThermalPrinter* printer = nullptr, QWidget* parent = nullptr,
                            ZeltoProductPhotoCache* photos = nullptr);
    ~ZeltoConnectedWorkspace() override;

    Screen screen() const { return m_screen; }
    Detail detail() const { return m_detail; }
    bool isStarting() const;
    // The name of the chosen register in the account's list, if listed.
    std::optional<QString> currentRegisterName() const;
    std::optional<ZeltoSection> section() const { return m_section; }
    void setSection(std::optional<ZeltoSection> section);
    bool showWorkspace() const { return m_showWorkspace; }
    void setShowWorkspace(bool show);
    // The open register, while the account has a scope.
    ZeltoConnectedRegisterWorkspace* registerWorkspace() const;
    // The colours the catalog publishes, shown by the order column's glass
    // and, while selling, the sidebar's; emptied on every change of scope.
    const ZeltoCatalogReflectionColors& catalogReflections() const { return m_catalogReflections; }
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);

    // The quick numbers every open register of this computer reads.
    void setQuickNumbers(ZeltoQuickNumbers* quickNumbers);

    // The sidebar's settings row.
    void setOpenSettings(Action openSettings) { m_openSettings = std::move(openSettings); }

    // Restores the saved session, marked as restoring meanwhile.
    void restoreSession();
    // Leaves for another mode at once; a browser sign-in under way is
    // cancelled in the background.
    void leave(const Action& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showScreen(Screen screen);
    QWidget* makeStarting();
    QWidget* makeConnected();
    QPushButton* makeDemoButton();
    QPushButton* makeLocalButton();
    QWidget* makeAlternatives();
    void refreshToolbar();
    void refreshDetail();
    void showCatalogReflections();
    void refreshMenu();
    void presentWorkspace();
    void followSettingsRequest();
    bool canChangeScope() const;
    static QCoro::Task<> runRestore(QPointer<ZeltoConnectedWorkspace> self, ZeltoConnectedAccount* account);

    ZeltoConnectedAccount& m_account;
    Action m_onDemo;
    Action m_onLocal;
    QPointer<ZeltoSettingsNavigation> m_navigation;
    // The stored settings the catalog keeps its layout and density in.
    ZeltoSettingsStore& m_settings;
    bool m_uiTesting;
    ZeltoClock& m_clock;
    ZeltoThermalPrinter* m_printer;
    QPointer<ZeltoQuickNumbers> m_quickNumbers;
    ZeltoProductPhotoCache* m_photos;

    bool m_restoring;
    std::optional<ZeltoSection> m_section;
    bool m_showWorkspace = false;
    ZeltoCatalogReflectionColors m_catalogReflections;
    // The scope last seen, to tell a change of it.
    std::optional<ZeltoConnectedScope> m_seenScope;
    // The stage the shown start-up card names, to redraw it when it moves.
    std::optional<ZeltoStartupStage> m_shownStage;
    Action m_openSettings;

    Screen m_screen = Screen::starting;
    bool m_screenShown = false;
    Detail m_detail = Detail::none;
    // What the shown placeholder says, to redraw it when that changes.
    std::optional<QString> m_detailText;

    QWidget* m_toolbar = nullptr;
    QToolButton* m_switcher = nullptr;
    QWidget* m_switcherGroup = nullptr;
    QToolButton* m_accountButton = nullptr;
    QMenu* m_accountMenu = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QWidget> m_current;
    ZeltoPOSSidebar* m_sidebar = nullptr;
    QWidget* m_detailHolder = nullptr;
    QPointer<QWidget> m_detailWidget;
    QPointer<ZeltoConnectedRegisterWorkspace> m_register;
    QPointer<QFrame> m_popover;
};
