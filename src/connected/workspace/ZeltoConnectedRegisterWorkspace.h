#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRegisterEvent.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "connected/workspace/ZeltoConnectedCounterSheet.h"
#include "entry/store/ZeltoQuickNumberItem.h"
#include "ui/ZeltoFileChooser.h"
#include "ui/ZeltoRegisterShiftStatus.h"
#include "ui/ZeltoSection.h"

class QStackedLayout;
class QUrl;
class ZeltoConnectedBusinessTaskBanner;
class ZeltoConnectedCounterActions;
class ZeltoConnectedRegisterStatusItem;
class ZeltoQuickNumbers;
class ZeltoConnectedSalesHub;
struct ZeltoConnectedKioskCheckout;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoConnectedRegisterEvents;
class ZeltoConnectedCashModel;
class ZeltoConnectedSaleModel;
class ZeltoConnectedServeDiscountClient;
class ZeltoConnectedDeliveryAccess;
class ZeltoConnectedDeliveryModel;
class ZeltoConnectedDocumentCheck;
class QDialog;
class ZeltoRegisterShiftBadge;
class ZeltoSellingLayout;
class ZeltoSettingsNavigation;
class ZeltoGuideHost;
class ZeltoSettingsStore;
class ZeltoConnectedCatalogView;
class ZeltoConnectedProofChooser;
class ZeltoThermalPrinter;
class ZeltoConnectedCustomersView;
class ZeltoConnectedInventoryView;
struct ZeltoConnectedDirectoryAdministration;

// One open connected register: made for one scope (company, company
// document, branch, register) and dropped, with every model it owns, when the
// account's scope changes in any of them. It owns the register's models for
// as long as it lives (the live-events client, the discount approval client,
// the sale model and the cash model; delivery joins here), keeps what its
// screens share (the two reload counters, the one-shot requests between
// sections), follows the live events into those counters and holds the
// settings window's lock on its scope while the open order may not change.
class ZeltoConnectedRegisterWorkspace final : public QWidget {
    Q_OBJECT
public:
    struct State {
        // Raised whenever catalog or stock data may have changed.
        int64_t catalogRevision = 0;
        // Raised on every payment event.
        int64_t paymentRevision = 0;
        bool openQuotesOnEntry = false;
        bool composeOnboardingQuote = false;
        bool createServiceRequest = false;
        bool createCustomerRequest = false;
        QUuid searchFocusRequest = QUuid::createUuid();
        // The profile whose first-task suggestion the person hid.
        std::optional<ZeltoConnectedBusinessProfile> hiddenBusinessProfile;
        // The sheet over the counter, and the order sheet that follows it
        // once it has closed.
        std::optional<ZeltoConnectedCounterSheet> counterSheet;
        std::optional<ZeltoConnectedCounterSheet> queuedLinkedOrder;
        // The last shift status the catalog reported.
        ZeltoRegisterShiftStatus shiftStatus = ZeltoRegisterShiftStatus::loading;
        // From the catalog's first answer on, the selling area takes input.
        bool initialRegisterSettled = false;
        // Whether the open order lets the register change, as the sale
        // model last said.
        bool canChangeWorkspace = true;

        bool operator==(const State&) const = default;
    };

    ZeltoConnectedRegisterWorkspace(ZeltoConnectedScope scope, ZeltoConnectedAccount& account,
                                    ZeltoConnectedContext context, ZeltoSection section, QString registerName,
                                    std::function<void(ZeltoSection)> selectSection,
                                    ZeltoSettingsNavigation* navigation, ZeltoClock& clock,
                                    ZeltoSettingsStore& settings, bool uiTesting,
                                    ZeltoThermalPrinter* printer = nullptr, QWidget* parent = nullptr);
    ~ZeltoConnectedRegisterWorkspace() override;

    const ZeltoConnectedScope& scope() const { return m_scope; }
    const QString& registerName() const { return m_registerName; }
    ZeltoSection section() const { return m_section; }
    const State& state() const { return m_state; }
    ZeltoConnectedRegisterEvents& events() const { return *m_events; }
    // Absent when no operator could be named for the scope at assembly.
    ZeltoConnectedServeDiscountClient* serveDiscountClient() const { return m_discounts.get(); }
    ZeltoConnectedSaleModel& sale() const { return *m_sale; }
    // The register's cash shift, read again on entering the cash section
    // and on every payment event while it is shown.
    ZeltoConnectedCashModel& cash() const { return *m_cash; }
    // The branch's delivery-platform orders, read while the register is shown.
    ZeltoConnectedDeliveryModel& delivery() const { return *m_delivery; }
    // The delivery polling's phase of the window: the application's state
    // until a caller sets one, which then holds.
    void setScenePhase(Qt::ApplicationState phase);
    Qt::ApplicationState scenePhase() const { return m_scenePhase; }
    // The order column beside the catalog.
    ZeltoConnectedSaleView& salePanel() const { return *m_salePanel; }

    // The section on screen; entering selling reloads the catalog.
    void setSection(ZeltoSection section);
    void setRegisterName(const QString& name);
    // The account's context as it is now; the models keep the one they were
    // made with.
    void setContext(const ZeltoConnectedContext& context);
    const ZeltoConnectedContext& context() const { return m_context; }
    // The sale model's answer; the settings window's lock follows it.
    void setCanChangeWorkspace(bool canChange);
    // "Nueva venta": ends the sale on screen; a register back at editing
    // reads its catalog and stock again, and the next sale starts with a
    // code.
    void finishSale();
    // The keyboard to the catalog's code field, when selling.
    void focusCode();
    // The "Producto rápido" sheet, over the register.
    void openQuickProduct();
    ZeltoConnectedCatalogView& catalog() const { return *m_catalog; }
    // The catalog beside the order column; it reports the catalog's colours.
    ZeltoSellingLayout* sellingLayout() const { return m_selling; }
    // The catalog's shift read, shown by the shift badge.
    void setShiftStatus(ZeltoRegisterShiftStatus status);
    // A live event of this register.
    void receive(ZeltoConnectedRegisterEvent event);
    // The catalog's folio look-up: opens, editable, the branch's sale whose
    // id or folio (ignoring case) a scanned or typed code names, and says
    // whether one opened. Throws the read's failure.
    static QCoro::Task<bool> openScannedOrder(QPointer<ZeltoConnectedRegisterWorkspace> self, QString text);

    // The branch's quick numbers on this computer; none refuses every lookup
    // as unreadable.
    void setQuickNumbers(ZeltoQuickNumbers* quickNumbers);
    // Opens an address in the browser; the desktop's when none is given.
    void setOpenURL(std::function<void(const QUrl&)> openURL);
    // Where the sales section's exports go: the system's save panel unless set.
    void setExportChooser(ZeltoFileChooser::ChooseExportPath choose) { m_exportChooser = std::move(choose); }
    // Where the inventory's article pictures are read from: the system's
    // open panel unless set.
    void setImportChooser(ZeltoFileChooser::ChooseImportPath choose) { m_importChooser = std::move(choose); }

    // The counter sheet: another identity replaces the one shown; none
    // closes it and brings up the order sheet a panel queued meanwhile.
    void setCounterSheet(std::optional<ZeltoConnectedCounterSheet> sheet);
    // "Mesas de Vivid" over the register, bound to the account, the
    // catalog and the sale; opened on `resumeAccount`, else on the table
    // the sale carries.
    QDialog* servePanel(const std::optional<QString>& resumeAccount);
    // A panel's request to open an order once its own sheet has closed.
    void queueLinkedOrder(const QString& orderID, bool readOnly);
    // A kiosk order handed to the counter: one that already has its service
    // order opens that order instead of being charged again. Throws the sale
    // model's refusal.
    void handOffKioskOrder(const ZeltoConnectedKioskCheckout& checkout);
    // What the kiosk orders window is built from, opening on `resumeFolio`.
    ZeltoConnectedKioskOrdersView::Inputs kioskOrders(std::optional<QString> resumeFolio);
    // "Agregar por número": only over the register, with no sheet shown and
    // an order that can change.
    void openQuickNumber();

    // The quick-number bar's checks and lookup for the order it was opened for.
    void validateQuickNumberOrder(const QUuid& orderID) const;
    QCoro::Task<ZeltoQuickNumberItem> lookupQuickNumber(int64_t number, const QUuid& orderID) const;

    // The in-app guide attached to this register.
    ZeltoGuideHost& guide() const { return *m_guide; }
    // Whether the guide may appear over the register now.
    bool guideCanPresent() const;

    // Whether the register is idle enough to suggest the first task.
    bool businessTaskEligible() const;
    // The task the banner offers now, if any.
    std::optional<ZeltoConnectedBusinessProfile::Task> businessTask() const;
    // Starts a suggested task; does nothing unless the register is eligible.
    void startBusinessTask(ZeltoConnectedBusinessProfile::Task task);
    // Hides the suggestion until the profile changes; focus goes to search.
    void dismissBusinessTask();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    void showSection();
    void updateGuide();
    // Reads the cash shift again for the cash section on screen, in place
    // of a reload still running for it.
    void refreshCash();
    QWidget* cashSection();
    // The customers section, over the branch's directory.
    QWidget* customersSection();
    // The inventory section, over the catalog and the directory.
    QWidget* inventorySection();
    // The back office as this register's operator may use it.
    ZeltoConnectedDirectoryAdministration directory() const;
    // Starts the live events for the acting operator, or stops them when
    // none can be named; a change of operator restarts them.
    void followOperator();
    std::optional<ZeltoConnectedOwner> actingOwner() const;
    void applyLock();
    // Hands the order column and the catalog what the sale holds now.
    void showSale();
    // The order panel's checkout sheet and customer picker, bound to the
    // sale through the panel's inputs.
    void bindSheets(ZeltoClock& clock, ZeltoThermalPrinter* printer);
    // The sales section's quotes tab: the register's order and its customer.
    ZeltoConnectedQuotesView::Inputs quotesInputs();
    // The help and support screen over the account, with the register's
    // live support refresh.
    QWidget* supportSection();
    ZeltoConnectedSaleView::Inputs panelInputs();
    // The counter-action row with the business task banner under it.
    QWidget* counterColumn(QWidget* parent);
    // Redraws the row, the status item and the banner from what they read.
    void showCounter();
    void showCounterSheet();
    void focusSearch();
    // Ends the running delivery polling and starts one for the section and
    // phase of now: in the register section a read at once, then, while
    // the window is active and the branch takes delivery orders, one every
    // 15 s.
    void restartDeliveryPolling();
    // A new phase of the window: the delivery polling restarts and the
    // table screen, if shown, follows it.
    void followScenePhase();
    static QCoro::Task<> pollDelivery(QPointer<ZeltoConnectedRegisterWorkspace> self, int64_t generation);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedAccount& m_account;
    ZeltoConnectedContext m_context;
    ZeltoSection m_section;
    QString m_registerName;
    std::function<void(ZeltoSection)> m_selectSection;
    QPointer<ZeltoSettingsNavigation> m_navigation;
    ZeltoClock& m_clock;
    // The register's receipt printer, if any: the cash close's ticket and
    // the order of a counter sheet print on it.
    QPointer<ZeltoThermalPrinter> m_printer;
    State m_state;

    std::unique_ptr<ZeltoConnectedRegisterEvents> m_events;
    std::shared_ptr<ZeltoConnectedServeDiscountClient> m_discounts;
    // Every PDF from the service is tried by the helper program before
    // anything in this process opens it.
    const std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    std::unique_ptr<ZeltoConnectedSaleModel> m_sale;
    std::unique_ptr<ZeltoConnectedCashModel> m_cash;
    std::unique_ptr<ZeltoConnectedDeliveryModel> m_delivery;
    ZeltoConnectedDeliveryAccess* m_deliveryAccess = nullptr;
    Qt::ApplicationState m_scenePhase = Qt::ApplicationActive;
    bool m_scenePhaseSet = false;
    // The polling in force; an older one stops at its next step.
    int64_t m_deliveryPolling = 0;
    // The cash reload of the cash section's visit; leaving it cancels.
    ZeltoCancelToken m_cashRefresh;
    std::optional<ZeltoConnectedOwner> m_listeningOwner;
    ZeltoCancelToken m_listening;

    ZeltoRegisterShiftBadge* m_shiftBadge = nullptr;
    QStackedLayout* m_stack = nullptr;
    ZeltoSellingLayout* m_selling = nullptr;
    ZeltoConnectedCatalogView* m_catalog = nullptr;
    QWidget* m_settling = nullptr;
    ZeltoConnectedSaleView* m_salePanel = nullptr;
    ZeltoConnectedCounterActions* m_counterActions = nullptr;
    ZeltoConnectedRegisterStatusItem* m_statusItem = nullptr;
    QWidget* m_bannerHolder = nullptr;
    QPointer<ZeltoConnectedBusinessTaskBanner> m_banner;
    std::optional<std::pair<ZeltoConnectedBusinessProfile::Task, bool>> m_bannerShown;
    QPointer<QDialog> m_sheet;
    QString m_sheetID;
    QPointer<ZeltoQuickNumbers> m_quickNumbers;
    std::function<void(const QUrl&)> m_openURL;
    ZeltoFileChooser::ChooseExportPath m_exportChooser;
    ZeltoFileChooser::ChooseImportPath m_importChooser;
    // What the order of a counter sheet attaches proofs with.
    std::shared_ptr<ZeltoConnectedProofChooser> m_proofChooser;
    bool m_uiTesting = false;
    ZeltoGuideHost* m_guide = nullptr;
    std::optional<ZeltoSection> m_shownSection;
    QWidget* m_sectionSlot = nullptr;
    QPointer<ZeltoConnectedCustomersView> m_customers;
    QPointer<ZeltoConnectedInventoryView> m_inventory;
    // The sales section while it is shown: the payment revision reaches its history.
    QPointer<ZeltoConnectedSalesHub> m_salesHub;
};

// The workspace's files each change the state through it.
template <typename Change>
void ZeltoConnectedRegisterWorkspace::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}
