#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "connected/sale/ZeltoConnectedTerminalCharge.h"
#include "connected/sale/checkout/ZeltoConnectedCheckoutForm.h"
#include "connected/sale/checkout/ZeltoConnectedProofChooser.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedSaleState.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedCheckoutReceipt;
class ZeltoConnectedPaymentInputs;
class ZeltoThermalPrinter;

// The window-modal sheet in which the cashier takes payment for the quoted
// order. It holds no sale: it shows what the sale screen hands it (`Inputs`,
// replaced after every change of the sale) and sends every action back
// through the callbacks, which the workspace binds to the sale model. It
// keeps only the typed payment, the loaded options and its busy flags; one
// `working` flag refuses any action while another runs.
class ZeltoConnectedSaleCheckout final : public QDialog {
    Q_OBJECT

public:
    using Method = ZeltoConnectedCheckoutMethod;
    using Tender = ZeltoConnectedCheckoutTender;
    using Action = std::function<QCoro::Task<>()>;

    static constexpr const char* kOptionsPending = "Espera a que Quembino confirme los métodos de pago.";
    // What the terminal panel says while Quembino does not answer about a
    // charge sent to the terminal.
    static constexpr const char* kChargeUnanswered = ZeltoConnectedTerminalCharge::kServiceSilent;

    // An absent callback hides or disables what would call it.
    struct Inputs {
        ZeltoConnectedSaleState state;
        // The order may be charged now.
        bool canCharge = false;
        // The sale screen is asking for a quote.
        bool quoteStarting = false;
        std::optional<QString> quoteFailure;
        std::optional<ZeltoConnectedCheckoutCustomer> customer;
        std::function<QString(int64_t cents)> formatMoney;
        std::function<void()> onQuote;
        // A cash sale of the quote: quote id and cash received. Used only
        // without onCompletePayment.
        std::function<QCoro::Task<>(const QString& quoteID, int64_t receivedCents)> onCharge;
        Action onReconcile;
        std::function<void()> onDone;
        // Throws to refuse; the discard button shows only when present.
        std::function<void()> onDiscardUnsent;
        std::optional<ZeltoConnectedCheckoutTerminalStatus> terminalStatus;
        // Why a charge in doubt cannot be left owing yet, until when, and
        // what can be done meanwhile; once it can, where to do it.
        std::optional<QString> terminalWait;
        std::function<QCoro::Task<>(const QString& quoteID, const ZeltoConnectedCheckoutInput& input)>
            onCompletePayment;
        std::function<QCoro::Task<ZeltoConnectedCheckoutOptions>()> onLoadPaymentOptions;
        // The proof's bytes as checked when chosen; answers its media id.
        std::function<QCoro::Task<int64_t>(ZeltoConnectedTransferAttachment attachment)> onUploadAttachment;
        std::function<QCoro::Task<>(const QString& quoteID, const ZeltoConnectedCheckoutInput& input,
                                    const ZeltoConnectedTerminal& terminal)>
            onStartTerminal;
        Action onCheckTerminal;
        Action onPollTerminal;
        Action onCancelTerminal;
        Action onRetryTerminal;
        std::optional<Method> initialMethod;
        std::optional<ZeltoConnectedReceiptActions> receiptActions;
    };

    // What the sheet keeps while it is shown.
    struct View {
        ZeltoConnectedCheckoutForm form;
        bool didApplyInitialMethod = false;
        std::optional<ZeltoConnectedCheckoutOptions> options;
        std::optional<QString> optionsFailure;
        bool loadingOptions = false;
        std::optional<ZeltoConnectedCardRoute> cardRoute;
        std::optional<QString> actionFailure;
        std::optional<QString> attachmentFailure;
        bool isSubmitting = false;
        bool isRecovering = false;
        bool isUploading = false;
        QString attachmentName;
        // The last poll or terminal action found Quembino unreachable.
        bool unanswered = false;
    };

    // `thermal` is the program's printer (none in a program without one);
    // `chooser` asks for the transfer proof.
    ZeltoConnectedSaleCheckout(Inputs inputs, ZeltoClock& clock, ZeltoThermalPrinter* thermal,
                               std::shared_ptr<ZeltoConnectedProofChooser> chooser, QWidget* parent = nullptr);
    ~ZeltoConnectedSaleCheckout() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    const View& view() const { return m_view; }

    // Derived rules.
    std::optional<QString> quoteID() const;
    bool sending() const;
    bool working() const;
    // The folio being polled: a pending or uncertain charge that may be checked.
    std::optional<QString> pendingTerminalFolio() const;
    // Whether Escape, the close button or the window manager may close it.
    bool dismissible() const;
    // The method picker's rule.
    static bool available(Method method, const ZeltoConnectedCheckoutOptions& options,
                          const std::optional<ZeltoConnectedCheckoutCustomer>& customer);
    // The payment as it would be submitted now; throws the reason it cannot.
    ZeltoConnectedCheckoutInput validated(const ZeltoConnectedSaleQuoteDisplay& quote) const;
    // The terminal the card share goes to, when the footer offers one.
    std::optional<ZeltoConnectedTerminal> footerTerminal(const ZeltoConnectedSaleQuoteDisplay& quote) const;

    // The sheet's actions, as its buttons run them.
    void loadOptions();
    void submit(const ZeltoConnectedSaleQuoteDisplay& quote, const std::optional<ZeltoConnectedTerminal>& terminal);
    void terminalAction(const Action& action);
    void chooseMethod(Method method);
    // Asks for the proof file and uploads what was read of it.
    void attachProof();

    // Refused while dismissal is.
    void reject() override;
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Content { none, quotation, payment, terminal, recovery, receipt };

    static QCoro::Task<> loadingOptions(QPointer<ZeltoConnectedSaleCheckout> sheet, uint64_t generation);
    static QCoro::Task<> submitting(QPointer<ZeltoConnectedSaleCheckout> sheet, QString quoteID,
                                    ZeltoConnectedCheckoutInput input, std::optional<ZeltoConnectedTerminal> terminal);
    static QCoro::Task<> acting(QPointer<ZeltoConnectedSaleCheckout> sheet, Action action);
    static QCoro::Task<> polling(QPointer<ZeltoConnectedSaleCheckout> sheet, uint64_t generation);
    static QCoro::Task<> uploading(QPointer<ZeltoConnectedSaleCheckout> sheet, QString path);

    void follow(const std::optional<QString>& previousQuote);
    void applyOptions(ZeltoConnectedCheckoutOptions options);
    void dismiss();
    void refresh();
    Content content() const;
    void showContent(Content kind);
    QWidget* quotationPanel();
    QWidget* paymentPanel();
    void updatePayment(const ZeltoConnectedSaleQuoteDisplay& quote);
    QWidget* terminalPanel(const ZeltoConnectedCheckoutTerminalStatus& status);
    QWidget* recoveryPanel(const QString& message);
    QWidget* receiptSummary(const ZeltoConnectedSaleReceiptDisplay& display);
    QWidget* discardButton(QWidget* parent);
    void confirmTerminalCancel();
    void fitToScreen();
    QWidget* amount(const QString& title, int64_t cents, bool emphasize, QWidget* parent);
    QString money(int64_t cents) const;

    Inputs m_inputs;
    ZeltoClock& m_clock;
    QPointer<ZeltoThermalPrinter> m_thermal;
    std::shared_ptr<ZeltoConnectedProofChooser> m_chooser;
    View m_view;
    bool m_closed = false;

    // The quote the options task ran for, and the folio being polled: a
    // newer one makes the older task's answer stale.
    uint64_t m_quoteGeneration = 0;
    uint64_t m_pollGeneration = 0;
    std::optional<QString> m_polledFolio;
    // The total of the last quote shown, which the cash typed was for.
    std::optional<int64_t> m_typedTotal;

    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    Content m_shown = Content::none;
    // The payment panel's parts, updated in place so typing keeps its field.
    struct Payment {
        QLabel* title = nullptr;
        QWidget* summaryHolder = nullptr;
        QScrollArea* scroll = nullptr;
        // The height the fields ask for; the screen may leave them less.
        int fieldsHeight = 0;
        QWidget* status = nullptr;
        QWidget* picker = nullptr;
        QLabel* unavailable = nullptr;
        ZeltoConnectedPaymentInputs* inputs = nullptr;
        QWidget* summary = nullptr;
        QLabel* failure = nullptr;
        QWidget* spinner = nullptr;
        QLabel* sending = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* terminal = nullptr;
        QPushButton* confirm = nullptr;
    } m_payment;
    QPointer<ZeltoConnectedCheckoutReceipt> m_receiptPanel;
    std::optional<ZeltoConnectedSaleReceiptDisplay> m_shownReceipt;
    QPushButton* m_done = nullptr;
};
