#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutMethod.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedDiscountMark.h"
#include "connected/sale/wire/ZeltoConnectedDraftQuote.h"
#include "connected/sale/wire/ZeltoConnectedPendingSale.h"
#include "connected/sale/wire/ZeltoConnectedSaleLine.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuoteDisplay.h"
#include "connected/sale/wire/ZeltoConnectedSaleState.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/sale/wire/ZeltoConnectedTerminal.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "platform/ZeltoClock.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVBoxLayout;
class ZeltoConnectedRegisterEvents;
class ZeltoConnectedSaleCartRow;
class ZeltoConnectedServeDiscountClient;

// The order panel of the connected register: the order under work, its
// customer, lines, notices and footer, from which the cashier opens the
// checkout. It owns no business data: the workspace builds it once and hands
// it the values and actions of the moment (`Inputs`) after every change of
// the sale; the panel keeps only what is on screen (open sheets, typed
// texts, the last failure and the live amounts). Every change of the order
// leaves through an action, which throws to refuse it.
class ZeltoConnectedSaleView final : public QWidget {
    Q_OBJECT

public:
    using Customer = ZeltoConnectedCheckoutCustomer;

    // An action that is absent hides or disables the control that would
    // call it. Asynchronous actions are awaited in tasks of the panel.
    struct Inputs {
        // The open counter order's lines, else the working order's.
        std::vector<ZeltoConnectedSaleLine> lines;
        ZeltoConnectedSaleState state;
        bool canEdit = false;
        // The order can be priced and charged now.
        bool canQuote = false;
        std::optional<QString> unavailableReason;
        std::optional<QString> currencyCode;
        std::optional<QString> localeIdentifier;
        // Line id and quantity; 0 removes the line.
        std::function<void(const QString& id, int64_t quantity)> onSetQuantity;
        std::function<QCoro::Task<>()> onQuote;
        std::function<QCoro::Task<>(const QString& quoteID, int64_t receivedCents)> onCharge;
        std::function<QCoro::Task<>()> onReconcile;
        std::function<void()> onDone;
        std::function<void()> onDiscardUnsent;
        std::optional<ZeltoConnectedCheckoutTerminalStatus> terminalStatus;
        // The register's unresolved sale and its ways out.
        std::optional<ZeltoConnectedPendingSale> pendingSale;
        std::function<QCoro::Task<>()> onSearchPending;
        std::function<void(const QString& reason)> onAbandonPending;
        std::function<void()> onEndPendingSale;
        // Ends a card sale leaving its order owing the card part; answers
        // the sentence that names the order.
        std::function<QCoro::Task<QString>(const QString& reason)> onLeaveUnpaid;
        std::function<QCoro::Task<>(const std::optional<QString>& customerID)> onQuoteForCustomer;
        std::function<QCoro::Task<std::vector<Customer>>(const QString& text)> onSearchCustomers;
        std::function<QCoro::Task<>(const QString& quoteID, const ZeltoConnectedCheckoutInput& input)>
            onCompletePayment;
        std::function<QCoro::Task<ZeltoConnectedCheckoutOptions>()> onLoadPaymentOptions;
        // The proof's bytes as checked when chosen; answers its media id.
        std::function<QCoro::Task<int64_t>(ZeltoConnectedTransferAttachment attachment)> onUploadAttachment;
        std::function<QCoro::Task<>(const QString& quoteID, const ZeltoConnectedCheckoutInput& input,
                                    const ZeltoConnectedTerminal& terminal)>
            onStartTerminal;
        std::function<QCoro::Task<>()> onCheckTerminal;
        std::function<QCoro::Task<>()> onPollTerminal;
        std::function<QCoro::Task<>()> onCancelTerminal;
        std::function<QCoro::Task<>()> onRetryTerminal;
        // The service's amounts of the order for a customer id (none: the general public).
        std::function<QCoro::Task<ZeltoConnectedSaleQuoteDisplay>(const std::optional<QString>& customerID)>
            onPreviewOrder;
        // The catalog beside the panel is the section on screen.
        bool catalogActive = false;
        int64_t catalogRevision = 0;
        int64_t draftRevision = 0;
        std::function<void(const std::optional<QString>& customerID)> onCustomerSelection;
        std::optional<Customer> storedCustomer;
        std::function<void(const std::optional<Customer>& customer)> onStoreCustomer;
        std::function<void(const QString& id, int64_t quantity, int64_t unitPriceCents,
                           const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment)>
            onEditLine;
        std::function<QCoro::Task<std::vector<ZeltoConnectedServiceStaff>>()> onLoadServiceStaff;
        // The branch's zone for every date and time the panel shows; the
        // default branch zone when absent.
        std::optional<QTimeZone> branchTimeZone;
        std::optional<ZeltoConnectedOrderDiscount> discount;
        QString discountReason;
        std::optional<QString> discountStatus;
        // Stores the discount once judged; throws to refuse it.
        std::function<QCoro::Task<>(const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason)>
            onApplyDiscount;
        // Asks for approval of the stored discount; answers the text to show.
        std::function<QCoro::Task<QString>()> onRequestDiscount;
        // The order's discount beyond the operator's own limit: the order
        // is not charged while it is marked.
        std::optional<ZeltoConnectedDiscountMark> discountMark;
        // Reads the discount rules and the stored approval's state again.
        std::function<QCoro::Task<>()> onReadDiscountRules;
        // The register's discount approvals, which "Autorizaciones" opens,
        // and the live events that say when they changed.
        std::shared_ptr<ZeltoConnectedServeDiscountClient> discountClient;
        QPointer<const ZeltoConnectedRegisterEvents> registerEvents;
        QString draftNote;
        // Shared with the model's document: the view copies no held order.
        ZeltoConnectedHeldDrafts heldDrafts;
        std::vector<ZeltoConnectedHeldCounterOrder> heldCounters;
        std::function<void(const ZeltoConnectedHeldCounterOrder& order)> onOpenCounter;
        // A held counter order's id: its kind, ":" and its reference.
        std::function<void(const QString& id)> onRemoveHeldCounter;
        std::function<void()> onPauseCounter;
        bool quoteOnly = false;
        bool stockException = false;
        std::function<void()> onToggleStockException;
        std::optional<QString> draftStorageError;
        std::function<void()> onReloadDrafts;
        std::function<void()> onPause;
        std::function<void(const QUuid& id)> onResume;
        std::function<void(const QString& note)> onSaveNote;
        std::function<void()> onToggleQuoteOnly;
        std::function<void()> onOpenQuotes;
        std::function<void()> onClearOrder;
        // The quote the working order produced: the same articles may be
        // charged there, so the order says so and its charge asks first.
        std::optional<ZeltoConnectedDraftQuote> draftQuote;
        // Present while a table or kiosk order is open.
        std::optional<QString> counterTitle;
        bool counterAllowsCustomer = false;
        std::optional<Customer> serveCustomer;
        std::function<void()> onEditServeCustomer;
        std::function<void()> onLeaveCounter;
    };

    // Everything the live amounts depend on: a preview answers exactly one.
    struct PreviewRequest {
        std::vector<ZeltoConnectedSaleLine> lines;
        std::optional<QString> customerID;
        std::optional<QString> counterTitle;
        int64_t catalogRevision = 0;
        int64_t draftRevision = 0;
        bool operator==(const PreviewRequest&) const = default;
    };

    // The checkout sheet, made by its owner over this panel: it reads the
    // panel's inputs and state, quotes through beginQuote() and ends the
    // sale through finishSale(). Closing it closes the checkout.
    using CheckoutSheet = std::function<QDialog*(ZeltoConnectedSaleView& panel)>;
    // The customer picker shown in the customer popover: the current
    // choice, the search and the choice to make.
    using CustomerPicker = std::function<QWidget*(
        const std::optional<Customer>& selection, const decltype(Inputs::onSearchCustomers)& search,
        const std::function<void(const std::optional<Customer>&)>& choose, QWidget* parent)>;

    // The sheet that creates a customer of the branch's directory, made by
    // its owner; `choose` puts the saved customer on the order and reaches
    // this panel only while it exists.
    using NewCustomerSheet =
        std::function<QDialog*(std::function<void(const Customer& customer)> choose, QWidget* parent)>;

    static constexpr int kMaximumLines = 200;

    explicit ZeltoConnectedSaleView(QWidget* parent = nullptr, ZeltoClock& clock = ZeltoClock::system());
    ~ZeltoConnectedSaleView() override;

    // The values and actions of the moment; the panel keeps its own state.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    void setCheckoutSheet(CheckoutSheet sheet) { m_checkoutSheet = std::move(sheet); }
    void setCustomerPicker(CustomerPicker picker) { m_customerPicker = std::move(picker); }
    // "Nuevo cliente" shows under the picker only when the operator may
    // manage the directory's customers.
    void setNewCustomerSheet(NewCustomerSheet sheet, bool canManageCustomers)
    {
        m_newCustomerSheet = std::move(sheet);
        m_canManageCustomers = canManageCustomers;
    }

    // Derived rules.
    static bool allowsCartChanges(const ZeltoConnectedSaleState& state);
    bool canChangeLines() const;
    std::optional<Customer> checkoutCustomer() const;
    bool canOpenCheckout() const;
    PreviewRequest previewRequest() const;
    std::optional<PreviewRequest> previewWhileActive() const;
    std::optional<ZeltoConnectedSaleQuoteDisplay> currentPreview() const;
    // The sum of the line amounts; nothing when one cannot be trusted.
    static std::optional<int64_t> itemAmount(const std::vector<ZeltoConnectedSaleLine>& lines);
    QString moneyCurrencyCode() const;
    QString formatMoney(int64_t cents) const;

    // Presentation state.
    bool checkoutPresented() const { return m_checkoutPresented; }
    const std::optional<ZeltoConnectedCheckoutMethod>& checkoutMethod() const { return m_checkoutMethod; }
    bool quoteStarting() const { return m_quoteStarting; }
    const std::optional<QString>& quoteFailure() const { return m_quoteFailure; }
    const std::optional<QString>& cartFailure() const { return m_cartFailure; }
    bool recovering() const { return m_recovering; }

    // Runs one change of the order: a refusal becomes the failure line; a
    // success clears it, the quote failure and the live amounts.
    void editDraft(const std::function<void()>& change);
    void clearOrder();
    // Closes the checkout and hands the end of the sale to the owner.
    void finishSale();
    // Asks the service for the order's tax quote (once at a time).
    void beginQuote();
    void openCheckout(const std::optional<ZeltoConnectedCheckoutMethod>& method);
    void chooseCustomer(const std::optional<Customer>& customer);

Q_SIGNALS:
    // The panel's inputs or state changed (an open checkout follows it).
    void changed();

private:
    struct Parts;

    void build();
    void render();
    void renderHeading();
    void renderCounter();
    void renderCustomer();
    void renderFunctions();
    void renderLines();
    void renderFooter();
    void renderSheets();
    void buildMoreRows();
    void placeRows();
    void openLineEditor(const ZeltoConnectedSaleLine& line);
    void setQuantity(const ZeltoConnectedSaleLine& line, int64_t quantity);
    void openCustomerPopover();
    void openHeldOrders();
    void openNoteEditor();
    void openDiscount();
    void foldSaleFunctions();
    // The discount approvals inbox over the register's client.
    void openApprovals();
    // The discount rules and the approval's state read again, unwatched.
    void readDiscountRules();
    static QCoro::Task<> quietly(std::function<QCoro::Task<>()> action);
    // The discount mark's button: the approval asked for, or its state read again.
    void actOnDiscountMark();
    static QCoro::Task<> markActing(QPointer<ZeltoConnectedSaleView> view, std::function<QCoro::Task<>()> action);
    void confirmClearOrder();
    // The working order's quote, while the order shows it, and how it is named.
    const ZeltoConnectedDraftQuote* shownDraftQuote() const;
    static QString quoteName(const ZeltoConnectedDraftQuote& quote);
    // Before charging an order whose articles are in a quote: charged
    // anyway, emptied or left as it is.
    void confirmChargingQuoted(const std::optional<ZeltoConnectedCheckoutMethod>& method);
    void startCheckout(const std::optional<ZeltoConnectedCheckoutMethod>& method);
    void confirmDiscard();
    // The sheet that says what happens and asks why before a pending sale
    // is given up, or its order left owing its card part (`unpaid`).
    void confirmEnding(bool unpaid);
    // What the order says of its charge's wait: asking the service, why it
    // could not, or until when, with the control to consult it.
    std::optional<QString> pendingWaitText() const;
    void presentCheckout();
    void updatePreviewTask();
    void recoverFromCart();
    void searchFromCart();
    void pause();
    static QCoro::Task<> previewing(QPointer<ZeltoConnectedSaleView> view, uint64_t generation);
    static QCoro::Task<> quoting(QPointer<ZeltoConnectedSaleView> view);
    static QCoro::Task<> recovering(QPointer<ZeltoConnectedSaleView> view, std::function<QCoro::Task<>()> action);
    static QCoro::Task<> leaving(QPointer<ZeltoConnectedSaleView> view, QPointer<QDialog> sheet, QString reason);
    // The charge read again before the sheet says what the service holds
    // of it; a sheet whose way out went meanwhile closes.
    static QCoro::Task<> checkingBeforeLeaving(QPointer<ZeltoConnectedSaleView> view, QPointer<QDialog> sheet);

    ZeltoClock& m_clock;
    Inputs m_inputs;
    CheckoutSheet m_checkoutSheet;
    CustomerPicker m_customerPicker;
    NewCustomerSheet m_newCustomerSheet;
    bool m_canManageCustomers = false;

    bool m_checkoutPresented = false;
    std::optional<ZeltoConnectedCheckoutMethod> m_checkoutMethod;
    std::optional<std::pair<PreviewRequest, ZeltoConnectedSaleQuoteDisplay>> m_preview;
    // Why the last preview could not be had, when the session is to blame.
    std::optional<std::pair<PreviewRequest, QString>> m_previewRefusal;
    bool m_quoteStarting = false;
    std::optional<QString> m_quoteFailure;
    std::optional<QString> m_cartFailure;
    bool m_recovering = false;
    // The running recovery is a search of the sales list.
    bool m_searching = false;
    std::optional<Customer> m_customer;
    std::optional<Customer> m_kioskCustomer;
    bool m_showSaleFunctions = false;
    // The discount mark's button is at work; what it was refused, with the
    // mark it was pressed on.
    bool m_markWorking = false;
    std::optional<std::pair<QString, QString>> m_markFailure;
    std::optional<ZeltoConnectedHeldCounterOrder> m_heldCounterToOpen;
    QString m_noteInput;

    // The live amounts' task: its key and the generation it runs under.
    std::optional<PreviewRequest> m_previewKey;
    uint64_t m_previewGeneration = 0;

    std::unique_ptr<Parts> m_parts;
};
