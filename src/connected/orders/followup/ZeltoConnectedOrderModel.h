#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/followup/ZeltoConnectedOrderJournal.h"
#include "connected/orders/followup/ZeltoConnectedOrderTransport.h"
#include "connected/orders/wire/ZeltoConnectedOrderDetail.h"
#include "connected/orders/wire/ZeltoConnectedOrderReceipt.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoClock;

// The follow-up of one service-side order: its detail, the receipts of its
// payments on account, the shift open on this register and the journal row
// of its unresolved write, and the writes themselves (payment on account,
// its recovery, cancellation). A write is claimed in the journal before it
// is sent and resolved only when the service's answer, or a read, proves it
// applied or not applied; everything else leaves the row and reports the
// write as uncertain. Lives as long as its screen; main thread only.
class ZeltoConnectedOrderModel final : public QObject {
    Q_OBJECT
public:
    using Journal = ZeltoConnectedOrderJournal;
    using Method = ZeltoConnectedOrderPaymentMethod;

    struct State {
        std::optional<ZeltoConnectedOrderDetail> detail;
        // In the service's order.
        std::vector<ZeltoConnectedOrderReceipt> receipts;
        // The order's unresolved write recorded under this owner.
        std::optional<Journal::Entry> pending;
        // The last load proved `pending` absent at the service, and it was
        // recorded long enough ago that it can no longer arrive.
        bool releasable = false;
        std::optional<QString> activeShiftID;
        bool canRegisterPayment = false;
        bool canAuthorizeCancellation = false;
        // The journal was read during the last load.
        bool storageReady = false;
        bool busy = false;
        std::optional<QString> failure;
        std::optional<QString> historyFailure;
        std::optional<QString> message;
        // For the customer after a confirmed cash payment.
        std::optional<int64_t> changeCents;
        // A card charge of this order that left this computer and was
        // confirmed neither way, its order left owing it: until the order
        // shows that payment, it may still have been taken.
        struct UnconfirmedCharge {
            int64_t amountCents = 0;
            // "Clip Caja 1", as the cashier chose it.
            QString terminal;
            QDateTime sentAt;
            // The order still owes: the balance is what must not be taken
            // before the terminal and the bank are checked. Otherwise it
            // was settled meanwhile, and a charge made would be one too many.
            bool owing = true;
            bool operator==(const UnconfirmedCharge&) const = default;
        };
        std::optional<UnconfirmedCharge> unconfirmedCharge;

        bool canPay() const;
        bool canCancel() const { return canPay() && canAuthorizeCancellation; }

        bool operator==(const State&) const = default;
    };

    static constexpr const char* kPaymentConfirmed = "Abono confirmado en Quembino.";
    static constexpr const char* kCancelled = "Pedido cancelado en Quembino.";
    static constexpr const char* kHistoryFailure = "No se pudo consultar el registro de pagos: ";
    static constexpr const char* kPaymentReleased = "Abono liberado. Puedes registrarlo de nuevo.";
    static constexpr const char* kCancellationReleased = "Cancelación liberada. Puedes cancelar de nuevo.";
    static constexpr const char* kStillInFlight = "Todavía puede llegar a Quembino. Verifica de nuevo en unos minutos.";
    // Kept in the journal with the released row.
    static constexpr const char* kPaymentAbsentReason = "El historial de pagos de Quembino no tiene el abono.";
    static constexpr const char* kCancellationAbsentReason = "Quembino muestra el pedido sin cancelar.";
    // A write absent from a read may still be travelling: the request
    // gives up after 15 s, but the service may take a request it received
    // late, or one queued behind a slow proxy, well after this register
    // stopped waiting. Ten minutes leaves a wide margin over both, and is
    // still short for a person waiting at the register.
    static constexpr std::chrono::minutes kInFlightWindow{10};
    // 2^53 − 1: the largest attachment id the service's numbers hold exactly.
    static constexpr int64_t kLargestAttachmentID = 9'007'199'254'740'991;

    // `journal` and `saleJournal` none: the ones in the user's data folder
    // ("--ui-testing" keeps its own). A read-only model reads the order and its receipts
    // only: no shift, no journal, no writes.
    ZeltoConnectedOrderModel(QString orderID, ZeltoConnectedScope scope, ZeltoConnectedOrderTransport& transport,
                             std::optional<Journal> journal, bool readOnly, bool uiTesting = false,
                             QObject* parent = nullptr, const ZeltoClock* clock = nullptr,
                             std::optional<ZeltoConnectedSaleJournal> saleJournal = std::nullopt);
    ~ZeltoConnectedOrderModel() override;

    const State& state() const { return m_state; }
    const QString& orderID() const { return m_orderID; }
    bool readOnly() const { return m_readOnly; }

    // Loads or reloads everything; true when the load proved a journalled
    // write applied and resolved it. Never throws: failures show in
    // `failure`. Does nothing while busy.
    QCoro::Task<bool> refresh();
    // A payment on account; returns once confirmed. ZeltoConnectedOrderError
    // for the checks and the uncertain outcomes, ZeltoConnectedError::status
    // for a first sending refused with 400, 401, 403, 404 or 422, and
    // ZeltoConnectedSaleError::notSent when nothing left; both of those
    // release the journal row.
    QCoro::Task<> pay(int64_t amountCents, Method method, std::optional<int64_t> receivedCents, QString reference,
                      std::optional<int64_t> attachmentID, bool receiptConfirmed);
    // Settles the pending payment: a read first, then, while its shift is
    // still open, the identical stored request again.
    QCoro::Task<> retryPayment();
    QCoro::Task<> cancel();
    // Settles the pending write by a read: completed when the read finds
    // it applied; with `release`, its row goes, with its reason kept, when
    // the read proves it absent and it is `releasable`; otherwise it stays
    // and `message` says to wait.
    QCoro::Task<> settlePending(bool release);
    // A proof of transfer for a later payment; the service's id. Neither
    // looks at nor raises `busy`.
    QCoro::Task<int64_t> uploadAttachment(ZeltoConnectedTransferAttachment attachment);

Q_SIGNALS:
    void changed();

private:
    struct Prepared {
        ZeltoConnectedOrderDetail detail;
        ZeltoConnectedCashOperator actor;
        QString shiftID;
    };

    template <typename Change>
    void update(Change&& change);
    ZeltoConnectedCashOperator actor() const;
    Journal journal() const;
    // The card charge left unconfirmed on this order, unless `detail` shows
    // its payment; none when the sale journal cannot be read.
    std::optional<State::UnconfirmedCharge> unconfirmedCharge(const ZeltoConnectedOrderDetail& detail,
                                                              const ZeltoConnectedOwner& reader) const;
    QCoro::Task<ZeltoConnectedOrderDetail> order(ZeltoConnectedOwner owner);
    QCoro::Task<std::vector<ZeltoConnectedOrderReceipt>> history(ZeltoConnectedOwner owner);
    QCoro::Task<QString> openShift(ZeltoConnectedOwner owner);
    QCoro::Task<bool> reload(ZeltoConnectedCashOperator actor);
    // A reload whose failure only means "not settled".
    QCoro::Task<bool> settles(ZeltoConnectedCashOperator actor);
    void finish(const Journal::Entry& entry, const ZeltoConnectedOwner& owner);
    // The row goes: the write proved not applied.
    void release(const Journal::Entry& entry, const ZeltoConnectedOwner& owner);
    QCoro::Task<Prepared> prepare(bool cancelling);
    QCoro::Task<> submit(Journal::Entry entry, ZeltoConnectedCashOperator actor, bool firstAttempt);
    // Raises `busy` for one write; the guard lowers it on every way out.
    void beginWrite(bool clearOutcome);
    void endWrite();

    const QString m_orderID;
    const ZeltoConnectedScope m_scope;
    ZeltoConnectedOrderTransport& m_transport;
    const std::optional<Journal> m_journal;
    const std::optional<ZeltoConnectedSaleJournal> m_saleJournal;
    const bool m_readOnly;
    const bool m_uiTesting;
    const ZeltoClock& m_clock;
    State m_state;
};
