#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"
#include "admin/settings/ZeltoCameraStatusSource.h"
#include "app/ZeltoSettingsMode.h"
#include "app/ZeltoSettingsSection.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "entry/ZeltoCameraDevices.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoSettingsNavigation.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoSettingsStore;

// The settings window ("zelto-settings"): a searchable sidebar of sections
// and the pane of the chosen one under its header. Which pane a section
// shows depends on the mode and on the local register window on screen (the
// store the settings navigation holds): the local modes edit that store's
// sales preferences, receipt identity and categories here. Panes of sections
// once shown stay alive, hidden and disabled, so a section comes back as it
// was left; a pane built for another mode or another store is built afresh.
//
// The window never reads the navigation's pending request: it only sends
// requests to the register window (open()) and reads which store is shown.
class ZeltoSettingsWorkspace : public QWidget {
    Q_OBJECT
public:
    // Makes a pane another area supplies, such as the printer settings.
    using PaneFactory = std::function<QWidget*()>;

    struct Actions {
        // Asks the program to switch mode (it stores the choice).
        std::function<void(ZeltoSettingsMode)> onModeChange;
        // Shows the register window and brings it to the front.
        std::function<void()> showRegisterWindow;
        // The "Impresora" pane; without one that place says it is coming.
        PaneFactory printerPane;
        // The migration sheet "Llevar datos a Quembino" over `parent`, whose
        // "Abrir Cuenta conectada" calls `openConnected` once it closed;
        // without one the button says it is coming.
        std::function<QDialog*(QWidget* parent, std::function<void()> openConnected)> migrationSheet;
        // The program's connected account; without one there is never a
        // connected session.
        ZeltoConnectedAccount* account = nullptr;
        // What the panes' timers run on; the system clock when none.
        ZeltoClock* clock = nullptr;
        // "--ui-testing": the panes' files are kept apart from the real ones.
        bool uiTesting = false;
        // The program's theme, read and set for every window at once.
        std::function<ZeltoAppearance()> appearance;
        std::function<void(ZeltoAppearance)> setAppearance;
        // The stored settings "Este equipo" keeps the catalog's look in.
        ZeltoSettingsStore* settings = nullptr;
        // This computer's cameras; the system's when none is given.
        ZeltoCameraStatusSource* camera = nullptr;
        // What the camera test opens; the system's camera when empty.
        ZeltoCameraDevices cameraDevices;
        // Whether the program's thermal printer is sending a ticket.
        std::function<bool()> printerBusy;
    };

    // Everything a connected pane is built from.
    struct Session {
        ZeltoConnectedContext context;
        ZeltoConnectedScope scope;
        ZeltoConnectedOwner owner;
        bool operator==(const Session&) const = default;
    };
    // Who a connected pane was built for: a pane of another identity is
    // built afresh.
    struct Identity {
        ZeltoConnectedScope scope;
        QString userID;
        QString role;
        bool operator==(const Identity&) const = default;
    };

    ZeltoSettingsWorkspace(ZeltoSettingsMode mode, ZeltoSettingsNavigation& navigation, Actions actions,
                           QWidget* parent = nullptr);

    ZeltoSettingsMode mode() const { return m_mode; }
    // Follows the program's mode; a section no longer listed gives way to
    // the first section whose pane is built.
    void setMode(ZeltoSettingsMode mode);

    // The sections listed in this mode, in sidebar order.
    std::vector<ZeltoSettingsSection> sections() const;
    // The listed sections that answer the search text.
    std::vector<ZeltoSettingsSection> filteredSections() const;
    // The section picked last while it is listed, else the first listed
    // section whose pane is built in this mode (not a place that says it is
    // coming), which the window opens on.
    ZeltoSettingsSection currentSection() const;
    void setSection(ZeltoSettingsSection section);
    const std::set<ZeltoSettingsSection>& visited() const { return m_visited; }

    const QString& query() const { return m_query; }
    // As typed in the search field: the list narrows, and the selection moves
    // to the first match when the section shown does not answer it.
    void setQuery(const QString& query);

    // The pane kept for a section, or null.
    QWidget* pane(ZeltoSettingsSection section) const;

    // The installer guard of "Este equipo": false while the account runs an
    // action, while an order holds the register's scope, while the local
    // register's order has lines or while the printer is busy.
    bool canOpenInstaller() const;

    // The account's session while the program is connected, has a context
    // and a register, and the account names who operates it; else none.
    std::optional<Session> connected() const;
    static Identity identity(const Session& session);
    // The session is still the account's: same mode, scope, user and role.
    // Panes ask before they apply what they read for it.
    bool isCurrent(const Session& session) const;
    // The session's user is an administrator (ZeltoConnectedRole): the
    // team, the branding, the tax settings and the move of a business into
    // the account are theirs.
    static bool isAdministrator(const Session& session);
    // The administration transport of the tax and branding panes: a relative
    // target is checked and sent for the session's operator through the
    // account; a write refused before sending (target, allow-list, operator,
    // context) is ZeltoConnectedSaleError's notSent, a read keeps the
    // refusal's own error.
    static ZeltoTaxAdminTransport adminTransport(QPointer<ZeltoConnectedAccount> account, Session session);
    // Makes `registerID` the account's register for the organization pane;
    // throws ZeltoError with the reason when it cannot (an order open in
    // the session's scope, the session gone, the account's own failure).
    QCoro::Task<> selectRegister(QString registerID, Session session);

    // Sends the register window to a place and brings it forward; it does
    // not wait for the request to be taken.
    void open(const ZeltoSettingsNavigation::Destination& destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a section's pane is built from: its variant and the store it
    // edits. A kept pane whose key changed is built afresh.
    struct PaneKey {
        PaneKey(int variant = 0, QObject* store = nullptr, std::optional<Identity> identity = std::nullopt,
                std::optional<ZeltoSettingsMode> mode = std::nullopt)
            : variant(variant), store(store), identity(std::move(identity)), mode(mode)
        {
        }
        int variant = 0;
        QObject* store = nullptr;
        // The identity a connected pane was built for.
        std::optional<Identity> identity;
        // The mode a pane whose offers depend on it was built for.
        std::optional<ZeltoSettingsMode> mode;
        bool operator==(const PaneKey&) const = default;
    };
    struct KeptPane {
        QWidget* widget = nullptr;
        PaneKey key;
    };

    QObject* localStore() const;
    PaneKey keyFor(ZeltoSettingsSection section) const;
    bool isBuilt(ZeltoSettingsSection section) const;
    QWidget* makePane(ZeltoSettingsSection section);
    QPushButton* cashButton();
    QWidget* localSalesPane();
    QWidget* shiftShortcutPane();
    QWidget* printingPane(bool withReceiptData);
    // "Impresora" and "Marca" for an administrator's session.
    QWidget* brandingPrintingPane(const Session& session);
    QWidget* catalogPane();
    QWidget* taxCatalogPane(const Session& session);
    QWidget* dataPane();
    QWidget* printerPane();
    QWidget* kioskPane(const Session& session);
    QWidget* organizationPane(const Session& session);
    QWidget* connectedOperationsPane(const Session& session);
    // "Cuenta y sucursal", and the invitation to connect that the panes
    // needing a connected session show without one.
    QWidget* accountPane();
    QWidget* connectHint();
    QWidget* devicePane();
    // Asks the program for `mode`, then brings the register window forward
    // on its register section.
    void switchMode(ZeltoSettingsMode mode);

    void refresh();
    // A session of another identity, or none: only the account pane and
    // the current one stay; the others are built afresh when visited.
    void followIdentity();
    void rebuildSidebar();
    void syncPanes();

    ZeltoSettingsMode m_mode;
    ZeltoSettingsNavigation& m_navigation;
    Actions m_actions;

    std::optional<ZeltoSettingsSection> m_section;
    std::set<ZeltoSettingsSection> m_visited;
    std::optional<Identity> m_identity;
    QString m_query;
    std::map<ZeltoSettingsSection, KeptPane> m_panes;

    QLineEdit* m_search = nullptr;
    QWidget* m_rowsScroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QLabel* m_noResults = nullptr;
    QLabel* m_header = nullptr;
    QStackedLayout* m_paneArea = nullptr;
    // The system's cameras, made when the program gives none.
    ZeltoCameraStatusSource* m_camera = nullptr;
};
