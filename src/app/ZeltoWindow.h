#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "entry/store/ZeltoQuickNumberItem.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoCatalogReflectionColor.h"
#include "ui/ZeltoSection.h"
#include "ui/ZeltoSheet.h"

class QFrame;
class QLabel;
class QMenu;
class QMessageBox;
class QStackedLayout;
class QToolButton;
class ZeltoBranchClock;
class ZeltoRegisterShiftBadge;
class ZeltoCatalogView;
class ZeltoCashView;
class ZeltoDemoOperatorProfile;
class ZeltoDemoRegister;
class ZeltoGuideHost;
struct ZeltoOrder;
class ZeltoPOSSidebar;
class ZeltoQuickNumbers;
class ZeltoSalesView;
class ZeltoSellingLayout;
class ZeltoSettingsNavigation;
struct ZeltoShift;
class ZeltoSettingsStore;
class ZeltoThermalPrinter;

// The register window of the two modes that keep the business on this
// computer, the demonstration and the free local business: a view over one
// local register store plus a little view state of its own. The sidebar
// chooses a section; the selling area (catalog and order panel) stays alive,
// hidden and disabled, under the operation pane of any other section, so the
// catalog keeps its search and scan state. Every change of business data is
// one store operation: those the window starts itself run through perform(),
// whose failure shows in the one alert "Revisa la operación"; sheets, the
// catalog's scan and the sales pane's cancellation show their own failures.
class ZeltoWindow : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // The quick-number store's lookup: the article id assigned to `number` in
    // the local scope of `installationID`, or in the demonstration's scope
    // when there is none; throws the store's own ZeltoError.
    using QuickNumberLookup = std::function<QString(int64_t number, const std::optional<QString>& installationID)>;

    // `settings` and `uiTesting` are the program's stored settings and test
    // switch, which the catalog's layout choice reads; `printer` is the
    // program's receipt printer, which receipts, cash reports and the
    // toolbar's printer symbol use. `onSwitchMode` leaves for the other local
    // mode; an empty `onConnected` means the host offers no way to the
    // connected account.
    ZeltoWindow(std::shared_ptr<ZeltoDemoRegister> store, ZeltoSettingsStore& settings, ZeltoThermalPrinter& printer,
                bool uiTesting, Action onSwitchMode, Action onConnected = {}, QWidget* parent = nullptr);
    ~ZeltoWindow() override;

    ZeltoDemoRegister& store() const { return *m_store; }

    // The section chosen in the sidebar; the section shown is the selling
    // section while nothing is chosen.
    std::optional<ZeltoSection> selection() const { return m_selection; }
    ZeltoSection section() const { return m_selection.value_or(ZeltoSection::register_); }
    void setSelection(std::optional<ZeltoSection> selection);

    bool showOrder() const { return m_showOrder; }
    // The colours the catalog publishes; the sidebar shows them while selling.
    const ZeltoCatalogReflectionColors& catalogReflections() const { return m_catalogReflections; }
    void setShowOrder(bool show);
    bool showWorkspace() const { return m_showWorkspace; }
    void setShowWorkspace(bool show);
    bool showClearConfirmation() const { return m_showClearConfirmation; }
    void setShowClearConfirmation(bool show);

    // At most one sheet: a value of another identity replaces the sheet on
    // screen, one of the same identity keeps it, no value closes it. A sheet
    // that closes itself leaves no sheet.
    const std::optional<ZeltoSheet>& sheet() const { return m_sheet; }
    void setSheet(std::optional<ZeltoSheet> sheet);
    QDialog* presentedSheet() const { return m_sheetDialog; }

    // The message of the last failed operation while its alert is up.
    const std::optional<QString>& failure() const { return m_failure; }

    // The failure alert's way back after another instance of the program
    // wrote the register's file (offered by the alert while the store says
    // so): closes any sheet, reads the file again and, when the order this
    // window was building is not in it, offers to keep that order on hold.
    void reloadFromFile();

    // Runs a store call; its failure becomes the alert's message and
    // nothing else changes. True when the call succeeded.
    bool perform(const std::function<void()>& action);

    // A scanned receipt folio opens that sale's receipt; false when the text
    // is no folio or no recorded sale has that number.
    bool openScannedOrder(const QString& text);

    // The catalog's "Agregar por número": the quick-number bar for the
    // current order, only in the selling section with no sheet, confirmation
    // or alert up.
    void requestQuickNumber();
    // Throws "Cambió la orden. Abre de nuevo Agregar por número." unless
    // `orderID` is still the current order.
    void validateQuickNumberOrder(const QUuid& orderID) const;
    // What the bar shows for `number`, bound to `orderID`.
    ZeltoQuickNumberItem resolveQuickNumber(const QUuid& orderID, int64_t number) const;
    // The application's quick-number store; without one no number is
    // assigned.
    void setQuickNumberLookup(QuickNumberLookup lookup) { m_quickNumbers = std::move(lookup); }
    // The program's quick-number store: the lookup reads it and the
    // inventory section shows and edits it.
    void setQuickNumbers(ZeltoQuickNumbers* store);
    // The settings navigation: while the window is on screen its store is the
    // local register the settings window edits, and it takes the requests
    // for a section of the register window.
    void setSettingsNavigation(ZeltoSettingsNavigation* navigation);
    // What the sidebar's "Ajustes" does: open the settings window.
    void setOpenSettings(Action open) { m_openSettings = std::move(open); }
    // The operator menu's way to the free local business's own options
    // (backups, opening it again); without one the menu has no such entry.
    void setManageLocal(Action manage) { m_onManageLocal = std::move(manage); }
    // The clock of the quotes and approvals sheets (validity days, expiry).
    void setClock(ZeltoClock& clock);

    // The in-app guide attached to this window.
    ZeltoGuideHost& guide() const { return *m_guide; }
    // Whether the guide may appear: no sheet, confirmation or alert is up.
    bool guideCanPresent() const;

    // "Zelto Ondravel" or "Demostración".
    QString modeTitle() const;
    // The business name, or "Centro" in the demonstration.
    QString businessTitle() const;
    // "Propietario" in the free local business, else the demonstration
    // role's title.
    QString roleTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makeSellingArea();
    QWidget* makeOperationPane(ZeltoSection section);
    void showSection();
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);
    void showSidebarReflections();
    void refresh();
    // The window's entries of the operator menu, read each time it opens.
    void addOperatorActions(QMenu* menu);
    void setFailure(const QString& message);
    // Shows the failure alert with its way back when another instance of
    // the program stored the business since this window last heard of it;
    // true when it did. Run when the window comes to the front and before a
    // sheet opens, so a window left behind says so before it is used.
    bool followOtherWrites();
    void offerLostOrder(const ZeltoOrder& order);
    void presentSheet();
    QDialog* sheetContent(const ZeltoSheet& sheet);
    QDialog* cashReport(const ZeltoShift& shift, const QString& reportName, QWidget* parent);
    void presentWorkspace();
    void presentClearConfirmation();
    void followSettingsRequest();
    void updateGuide();

    std::shared_ptr<ZeltoDemoRegister> m_store;
    ZeltoSettingsStore& m_settings;
    ZeltoThermalPrinter& m_printer;
    bool m_uiTesting = false;
    Action m_onSwitchMode;
    Action m_onConnected;
    Action m_onManageLocal;
    ZeltoClock* m_clock = &ZeltoClock::system();
    QuickNumberLookup m_quickNumbers;
    QPointer<ZeltoQuickNumbers> m_quickNumberStore;
    QPointer<ZeltoSettingsNavigation> m_navigation;
    Action m_openSettings;

    // View state.
    std::optional<ZeltoSection> m_selection = ZeltoSection::register_;
    bool m_showOrder = true;
    bool m_showWorkspace = false;
    bool m_showClearConfirmation = false;
    std::optional<ZeltoSheet> m_sheet;
    std::optional<QString> m_failure;

    // What shows it.
    ZeltoPOSSidebar* m_sidebar = nullptr;
    QStackedLayout* m_detail = nullptr;
    QWidget* m_sellingArea = nullptr;
    ZeltoSellingLayout* m_sellingLayout = nullptr;
    // The colours the catalog publishes, for the order column and the sidebar.
    ZeltoCatalogReflectionColors m_catalogReflections;
    ZeltoCatalogView* m_catalog = nullptr;
    QWidget* m_orderColumn = nullptr;
    QPointer<QWidget> m_operationPanel;
    std::optional<ZeltoSection> m_operationSection;
    QPointer<ZeltoSalesView> m_salesView;
    QPointer<ZeltoCashView> m_cashView;
    QToolButton* m_workspaceButton = nullptr;
    ZeltoRegisterShiftBadge* m_shiftBadge = nullptr;
    QLabel* m_modeLabel = nullptr;
    ZeltoBranchClock* m_branchClock = nullptr;
    ZeltoDemoOperatorProfile* m_operatorProfile = nullptr;
    QPointer<QFrame> m_workspacePopover;
    QPointer<QMessageBox> m_clearConfirmation;
    QPointer<QMessageBox> m_failureAlert;
    QPointer<QMessageBox> m_lostOrderAlert;
    QPointer<QDialog> m_sheetDialog;
    ZeltoGuideHost* m_guide = nullptr;
};
