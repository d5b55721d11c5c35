#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "connected/sale/checkout/ZeltoConnectedCheckoutForm.h"

class QVBoxLayout;

// The inputs of the chosen payment method under the checkout's method
// picker: cash received with exact and quick amounts and the change, the
// mixed split and what is left to allocate, the advance of a cash-on-delivery
// or credit sale, the card route and the transfer reference with its proof.
// It keeps nothing of its own: every edit is handed back as a new state,
// and the checkout shows whatever state it holds.
class ZeltoConnectedPaymentInputs final : public QWidget {
    Q_OBJECT

public:
    using Tender = ZeltoConnectedCheckoutTender;
    using FormatMoney = std::function<QString(int64_t cents)>;

    struct State {
        int64_t total = 0;
        ZeltoConnectedCheckoutForm form;
        ZeltoConnectedCheckoutOptions options;
        std::optional<QString> optionsFailure;
        std::optional<ZeltoConnectedCardRoute> cardRoute;
        std::optional<ZeltoConnectedCheckoutCustomer> customer;
        bool working = false;
        // The sale screen can reload options / upload a proof.
        bool canReloadOptions = false;
        bool canUploadAttachment = false;
        bool isUploading = false;
        QString attachmentName;
        std::optional<QString> attachmentFailure;

        bool operator==(const State&) const = default;
    };

    // "Cambio" or "Faltante" and its amount; no amount while the received
    // text is blank or not an amount.
    struct Difference {
        QString title;
        std::optional<int64_t> amount;
        bool shortfall = false;
    };

    // 500, 1,000 and 2,000 pesos, those above the total.
    static std::vector<int64_t> quickAmounts(int64_t total);
    static Difference cashDifference(const QString& received, int64_t assigned);
    // The mixed amounts of the tenders that may be used.
    static int64_t assigned(const State& state);
    // Cash and card halves, the odd cent to card; nothing else.
    static ZeltoConnectedCheckoutForm halves(const ZeltoConnectedCheckoutForm& form, int64_t total);
    // The cash share raised or lowered so the split meets the total, never
    // below 0.
    static ZeltoConnectedCheckoutForm completedInCash(const State& state);
    // Cash, card and transfer as the options enable them; never credit.
    static std::vector<Tender> depositTenders(const ZeltoConnectedCheckoutOptions& options);
    // "Clip · Caja 1 · Compartida".
    static QString terminalName(const ZeltoConnectedTerminal& terminal);
    static std::optional<ZeltoConnectedTerminal> selectedTerminal(const std::optional<ZeltoConnectedCardRoute>& route,
                                                                  const ZeltoConnectedCheckoutOptions& options);

    explicit ZeltoConnectedPaymentInputs(FormatMoney formatMoney, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    // Shows `state`; the field being typed in keeps its focus and cursor.
    void setState(const State& state);

Q_SIGNALS:
    // The cashier changed something; the checkout decides what to show.
    void edited(const ZeltoConnectedPaymentInputs::State& state);
    // "Actualizar terminales".
    void reloadOptionsRequested();
    // "Adjuntar foto o PDF (opcional)".
    void attachmentRequested();

private:
    void rebuild();
    void edit(const std::function<void(State&)>& change);
    void addCash(QVBoxLayout* column, const QString& title);
    void addCashInputs(QVBoxLayout* column);
    void addMixedInputs(QVBoxLayout* column);
    void addDepositInputs(QVBoxLayout* column);
    void addCardInputs(QVBoxLayout* column);
    void addTransferInputs(QVBoxLayout* column);
    void addAttachment(QVBoxLayout* column);

    FormatMoney m_formatMoney;
    State m_state;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
};
