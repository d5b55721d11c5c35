#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/orders/serve/ZeltoConnectedServeClient.h"
#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "printing/ZeltoThermalPrinter.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedPDFSheet;
class ZeltoConnectedServeDiscountClient;
class ZeltoConnectedServeDiscountPanel;
class ZeltoProgressRing;

// "Mesas de Vivid": the branch's open table accounts beside the selected
// one, its rounds, the pre-check block (portion, tip, table discount), the
// priced pre-check with its PDF, ticket and hand-off to checkout, and the
// payments already recorded. The list is read again every 15 s while the
// window is active and the screen idle. Nothing outlives the sheet.
class ZeltoConnectedServeView final : public QDialog {
    Q_OBJECT

public:
    enum class Mode { full, guest, items, equalShares, amount };

    struct Options {
        Mode mode = Mode::full;
        int64_t selectedGuest = 0;
        std::map<QString, int64_t> unitParts;
        QString parts = QStringLiteral("2");
        QString amount;
        QString tip;
        QString discount;
        std::optional<ZeltoConnectedCheckoutCustomer> customer;

        bool operator==(const Options&) const = default;
    };

    struct PreviewJob {
        QUuid id;
        ZeltoServeAccount account;
        ZeltoServeSelection selection;
        QString method;
        int64_t tip = 0;
        std::optional<int64_t> discount;
        Options options;

        bool operator==(const PreviewJob&) const = default;
    };

    struct Inputs {
        ZeltoConnectedScope scope;
        QString branchName;
        std::optional<QString> currency;
        std::optional<QString> locale;
        ZeltoConnectedServeClient::Request request;
        ZeltoConnectedServeClient::LoadProducts loadProducts;
        ZeltoConnectedServeClient::QuoteServe quoteServe;
        std::shared_ptr<ZeltoConnectedServeDiscountClient> discountClient;
        // Hands a portion to the sale; throws its refusal. Absent: no checkout.
        std::function<void(const ZeltoConnectedServePrepared&)> onCheckout;
        std::optional<ZeltoConnectedReceiptActions> receiptActions;
        std::function<void(const QString& orderID)> onOpenOrder;
        std::function<std::optional<ZeltoConnectedCheckoutCustomer>(const QString& accountID)> customerForAccount;
        // The customer search of "Cliente fiscal"; absent, no customer is chosen here.
        std::function<QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>>(QString query)> searchCustomers;
        std::optional<QString> checkoutAccountID;
        std::optional<QString> resumeAccountID;
        // Whether the window is active: the list is polled only then.
        std::function<bool()> isActive;
        // Where the approvals inbox dates its requests.
        QTimeZone timeZone;
    };

    struct State {
        std::optional<ZeltoServeAccounts> accounts;
        std::optional<QString> selectedID;
        std::optional<ZeltoServeAccount> detail;
        QString query;
        bool loading = true;
        bool refreshing = false;
        bool polling = false;
        std::optional<QString> listError;
        std::optional<QString> detailError;
        Options options;
        std::optional<PreviewJob> previewJob;
        std::optional<ZeltoConnectedServePrepared> preview;
        std::optional<Options> previewOptions;
        std::optional<PreviewJob> previewRecipe;
        QString previewMethod;
        std::optional<QString> previewError;
        bool preparingDocument = false;
        bool confirmPrint = false;
        std::optional<ZeltoThermalPrinter::Outcome> ticketOutcome;
        // The discount approval that the approval panel obtained for `preview`.
        std::optional<ZeltoConnectedServeDiscountGrant> discountGrant;
        bool showingDocument = false;
    };

    static constexpr int kPollSeconds = 15;

    ZeltoConnectedServeView(Inputs inputs, ZeltoClock& clock, ZeltoThermalPrinter* printer, QWidget* parent = nullptr);
    ~ZeltoConnectedServeView() override;

    const State& state() const { return m_state; }
    static QString title(Mode mode);

    // The list read again; a quiet one keeps its failures to itself.
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedServeView> self, bool quiet);
    void select(const std::optional<QString>& accountID);
    void setOptions(const Options& options);
    // "Calcular precuenta" for the selected account.
    void requestPreview();
    void invalidatePreview();
    bool isCurrent(const ZeltoConnectedServePrepared& prepared) const;
    bool hasRequiredApproval(const ZeltoConnectedServePrepared& prepared) const;
    void continueToCheckout(const ZeltoConnectedServePrepared& prepared);
    // The customer picker's choice: the same customer keeps the pre-check,
    // another one (or the general public) clears it.
    void chooseCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer);
    // The window became active or inactive: coming back reads the list at once.
    void setActive(bool active);
    static QCoro::Task<> preparePDF(QPointer<ZeltoConnectedServeView> self, ZeltoConnectedServePrepared prepared);
    static QCoro::Task<> printPrecheck(QPointer<ZeltoConnectedServeView> self, ZeltoConnectedServePrepared prepared);
    // Read again and prepared again: the account and pre-check must be the
    // same as shown, else "La mesa o la precuenta cambió…".
    static QCoro::Task<ZeltoServeAccount> validatedPrecheck(QPointer<ZeltoConnectedServeView> self,
                                                             ZeltoConnectedServePrepared prepared);
    QString money(int64_t cents) const;
    std::optional<ZeltoServeAccount> selectedAccount() const;
    bool working() const;
    std::vector<ZeltoServeAccount> filteredAccounts() const;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void changed();

private:
    ZeltoConnectedServeClient client() const;
    template <typename Change>
    void update(Change&& change);
    static QCoro::Task<> refreshSelection(QPointer<ZeltoConnectedServeView> self, std::optional<QString> id);
    static QCoro::Task<> prepare(QPointer<ZeltoConnectedServeView> self, PreviewJob job);
    // `wait`: the first round waits its 15 s (the screen's first load is
    // under way) rather than reading at once.
    static QCoro::Task<> poll(QPointer<ZeltoConnectedServeView> self, int64_t generation, bool wait);
    // The busy flag of a PDF or ticket run, and its end with its failure.
    void beginDocument();
    void endDocument(const std::optional<QString>& failure);
    void render();
    void renderList();
    void renderAccount();
    void renderResult();
    // Below 525 wide the account panel is compact: tighter spacings, the
    // portion choice as a grid of tiles and the pre-check's actions in a
    // column.
    void arrange();
    void placeTiles();
    void placeActions();
    QWidget* amountRow(const QString& title, const QString& value, QWidget* parent, const QString& name = {});

    Inputs m_inputs;
    ZeltoClock& m_clock;
    QPointer<ZeltoThermalPrinter> m_printer;
    State m_state;
    ZeltoCancelToken m_closing;
    QString m_shownAccount;

    // Beside "Actualizar" while the list is read again on request.
    ZeltoProgressRing* m_refreshing = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_inbox = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QLabel* m_disabled = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    // What the list's rows show now, and whose they are.
    QStringList m_listedRows;
    QStringList m_listedIDs;
    QLabel* m_listEmpty = nullptr;
    QStackedWidget* m_panel = nullptr;
    QLabel* m_panelNotice = nullptr;
    QWidget* m_account = nullptr;
    QVBoxLayout* m_accountLayout = nullptr;
    QWidget* m_controls = nullptr;
    QButtonGroup* m_modes = nullptr;
    QComboBox* m_guest = nullptr;
    QWidget* m_units = nullptr;
    QLineEdit* m_parts = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_tip = nullptr;
    QLineEdit* m_discount = nullptr;
    QPushButton* m_precheck = nullptr;
    // After "Calcular precuenta" while its job runs.
    ZeltoProgressRing* m_precheckProgress = nullptr;
    // Why the whole account cannot be priced yet.
    QWidget* m_pendingRounds = nullptr;
    QPushButton* m_customer = nullptr;
    QPointer<QDialog> m_customers;
    QLabel* m_error = nullptr;
    QWidget* m_result = nullptr;
    QPointer<ZeltoConnectedPDFSheet> m_document;
    QPointer<ZeltoConnectedServeDiscountPanel> m_discountPanel;
    QByteArray m_discountIdentity;
    bool m_rendering = false;
    bool m_compact = false;
    QPointer<QWidget> m_modeTiles;
    QPointer<QWidget> m_actions;
    // The polling in force; an older one stops at its next step.
    int64_t m_polling = 0;
    bool m_active = true;
};

// The screen's files each change the state through it.
template <typename Change>
void ZeltoConnectedServeView::update(Change&& change)
{
    change(m_state);
    render();
    Q_EMIT changed();
}
