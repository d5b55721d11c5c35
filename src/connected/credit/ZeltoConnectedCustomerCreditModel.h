#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/credit/ZeltoConnectedCustomerCreditJournal.h"
#include "connected/credit/ZeltoConnectedCustomerCreditMethod.h"
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"
#include "connected/credit/ZeltoConnectedCustomerCreditTransport.h"
#include "connected/session/ZeltoConnectedScope.h"

// One customer's account at the register: the statement, this operator's
// unresolved payment and confirmed receipts from the journal, the open
// shift, and payments on account taken exactly once. A payment is claimed
// in the journal before it is sent and confirmed only by a receipt that
// verifies against it; an unclear one stays pending until a look-up by its
// key settles it or, when the look-up finds nothing, the identical stored
// request is sent again (the service keeps one payment per key). Lives as
// long as its screen; main thread only.
class ZeltoConnectedCustomerCreditModel final : public QObject {
    Q_OBJECT
public:
    using Journal = ZeltoConnectedCustomerCreditJournal;
    using Method = ZeltoConnectedCustomerCreditMethod;
    using Statement = ZeltoConnectedCustomerCreditStatement;
    using Receipt = ZeltoConnectedCustomerCreditReceipt;

    struct State {
        std::optional<Statement> statement;
        std::optional<Journal::Pending> pending;
        // Another operator's or register's unresolved payment for this
        // customer on this computer: no payment here until it is settled.
        std::optional<Journal::Pending> otherPending;
        // Newest first.
        std::vector<Receipt> receipts;
        std::optional<QString> failure;
        std::optional<QString> message;
        std::optional<int64_t> changeCents;
        bool busy = false;
        std::optional<QString> shiftID;
        bool storageReady = false;
        // A look-up found no payment under the pending key: the stored
        // request may be sent again.
        bool resendable = false;

        bool canPay() const;
        bool operator==(const State&) const = default;
    };

    static constexpr const char* kApplied = "Abono aplicado en Quembino.";

    // `journal` none: the one in the user's data folder ("--ui-testing"
    // keeps its own).
    ZeltoConnectedCustomerCreditModel(QString customerID, ZeltoConnectedScope scope,
                                      ZeltoConnectedCustomerCreditTransport& transport, std::optional<Journal> journal,
                                      bool uiTesting = false, QObject* parent = nullptr);
    ~ZeltoConnectedCustomerCreditModel() override;

    const State& state() const { return m_state; }
    const QString& customerID() const { return m_customerID; }

    // Reloads everything; never throws (failures show in `failure`). Does
    // nothing while busy.
    QCoro::Task<> refresh();
    // Returns once the payment is confirmed. ZeltoConnectedCustomerCreditError
    // for the checks and the unclear outcomes; ZeltoConnectedSaleError::notSent
    // and ZeltoConnectedError::status for proofs that it was not applied,
    // which release the claim.
    QCoro::Task<> pay(int64_t amountCents, std::optional<int64_t> receivedCents, Method method, QString reference,
                      bool confirmed);
    // Looks the pending payment (this operator's, else another's) up by its
    // key and confirms a receipt that verifies; notFound when the service
    // has none yet.
    QCoro::Task<> recover();
    // Sends this operator's pending payment again, byte for byte, after a
    // look-up found nothing; settled as a first sending is.
    QCoro::Task<> resend();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    ZeltoConnectedCashOperator actor() const;
    Journal journal() const;
    QCoro::Task<Statement> fetchStatement(ZeltoConnectedOwner owner);
    QCoro::Task<QString> currentShift(ZeltoConnectedOwner owner);
    QCoro::Task<std::optional<Receipt>> lookup(Journal::Pending pending, ZeltoConnectedOwner owner);
    QCoro::Task<> confirm(Receipt receipt, Journal::Pending candidate, ZeltoConnectedCashOperator acting);
    QCoro::Task<> reloadAfterConfirmation(ZeltoConnectedCashOperator acting);
    // Sends `candidate`'s stored bytes and settles by the outcome.
    QCoro::Task<> submit(Journal::Pending candidate, ZeltoConnectedCashOperator acting);
    void release(const Journal::Pending& pending, const ZeltoConnectedOwner& owner);
    void begin(bool clearOutcome);

    const QString m_customerID;
    const ZeltoConnectedScope m_scope;
    ZeltoConnectedCustomerCreditTransport& m_transport;
    const std::optional<Journal> m_journal;
    const bool m_uiTesting;
    State m_state;
};
