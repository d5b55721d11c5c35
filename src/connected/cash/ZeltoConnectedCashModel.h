#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashAudit.h"
#include "connected/cash/ZeltoConnectedCashHistory.h"
#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/cash/ZeltoConnectedCashRevision.h"
#include "connected/cash/ZeltoConnectedCashSales.h"
#include "connected/cash/ZeltoConnectedCashState.h"
#include "connected/cash/ZeltoConnectedCashThresholds.h"
#include "connected/cash/ZeltoConnectedCashTransport.h"
#include "connected/session/ZeltoCancelToken.h"
#include "printing/ZeltoThermalCashClose.h"

class ZeltoClock;

// The connected register's cash shift: reads it from the service and the
// cash journal, and performs every cash write exactly once (journalled and
// the register locked before the one send, confirmed only on a checked
// reply, settled from the audit trail otherwise; nothing is ever resent).
// One action at a time; `changed()` tells every change of what it shows.
class ZeltoConnectedCashModel final : public QObject {
    Q_OBJECT

public:
    using Journal = ZeltoConnectedCashJournal;
    using OpenJournal = std::function<Journal()>;

    // The open shift's figures as last read.
    struct Preview {
        QString id;
        int64_t opening = 0;
        ZeltoConnectedCashSales sales;
        ZeltoConnectedCashThresholds thresholds;
        // Opening plus cash sales plus net movements.
        int64_t expected = 0;

        ZeltoConnectedCashSummary summary(bool canAuthorize) const;
        bool operator==(const Preview&) const = default;
    };

    static constexpr int kLargestHistory = 200;
    // How long an unanswered write waits before it may be given up, and the
    // clock difference its audit event is granted.
    static constexpr int kToleranceSeconds = 300;

    ZeltoConnectedCashModel(ZeltoConnectedCashTransport& transport, ZeltoConnectedScope scope, OpenJournal journal,
                            const ZeltoClock& clock, QObject* parent = nullptr);
    ~ZeltoConnectedCashModel() override;

    const ZeltoConnectedCashState& state() const { return m_state; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& recoveryMessage() const { return m_recoveryMessage; }
    bool busy() const { return m_busy; }
    // The pending write may be settled (or given up) by this operator: its
    // own, or another operator's for one who may authorise.
    bool canSettle() const { return m_canSettle; }
    const std::optional<Preview>& preview() const { return m_preview; }
    const std::optional<ZeltoConnectedCashClosure>& latestClosure() const { return m_latestClosure; }
    const ZeltoConnectedScope& scope() const { return m_scope; }

    // Reloads unless an action runs; a cancelled reload changes nothing.
    QCoro::Task<> refresh(ZeltoCancelToken cancel = {});
    // Forgets the notice of the last act: it answers that act while the
    // cashier stays, and a later visit shows the shift as it is.
    void dismissNotice() { setNotice(std::nullopt); }

    QCoro::Task<> open(int64_t openingCashCents, QString note);
    QCoro::Task<> recordMovement(QString sessionID, ZeltoConnectedCashMovement movement);
    // The shift's saved count as the service sends it; empty when none.
    QCoro::Task<std::vector<ZeltoCashDenomination>> savedDenominations(QString sessionID);
    QCoro::Task<> saveDenominations(QString sessionID, std::vector<ZeltoCashDenomination> items);
    QCoro::Task<> close(QString sessionID, int64_t countedCents, QString note,
                        std::optional<std::vector<ZeltoCashDenomination>> denominations,
                        std::optional<ZeltoConnectedCashBankDeposit> deposit);
    QCoro::Task<> decide(QString sessionID, bool approved, QString reason,
                         std::optional<ZeltoConnectedCashBankDeposit> deposit);

    // The last shift closed on `day`, nothing when none.
    QCoro::Task<std::optional<ZeltoConnectedCashHistory>> closedHistory(QString day);
    QCoro::Task<> reviseClose(ZeltoConnectedCashHistory history, ZeltoConnectedCashRevision revision, QString reason);
    QCoro::Task<ZeltoConnectedCashAudit> currentAudit();

    // The events that may settle the register's pending write, and whether
    // it may be given up; unavailableEvidence without a pending write.
    QCoro::Task<ZeltoConnectedCashAudit> reconciliationAudit();
    // Settles the pending write from the audit event `evidenceID` (absent:
    // the only candidate); nothing happens without a pending write.
    QCoro::Task<> reconcile(std::optional<QString> evidenceID, std::optional<QUuid> pendingID);
    // Gives up the pending write `pendingID` as never applied, once the
    // audit trail leaves no room for it (releasable); nothing is resent.
    QCoro::Task<> releaseUnapplied(QUuid pendingID);

    // The ticket of a closed shift; changes nothing here.
    QCoro::Task<ZeltoThermalCashClose> thermalReport(QString sessionID, ZeltoThermalCashClose::Identity identity);

Q_SIGNALS:
    void changed();

private:
    struct PendingWrite;
    using Verify = std::function<QCoro::Task<QString>(const ZeltoConnectedResponse&)>;

    QCoro::Task<> reload(ZeltoCancelToken cancel);
    QCoro::Task<> operation(std::function<QCoro::Task<>()> action);
    QCoro::Task<> sendOnce(ZeltoConnectedCashJournalCommand command, ZeltoConnectedCashWrite write, QByteArray body,
                           ZeltoConnectedOwner owner, Verify verify);

    QCoro::Task<std::optional<ZeltoConnectedCashSession>> current(ZeltoConnectedOwner owner);
    QCoro::Task<Preview> fetchPreview(ZeltoConnectedCashSession session, ZeltoConnectedOwner owner);
    QCoro::Task<Preview> loadPreview(QString sessionID, ZeltoConnectedOwner owner);
    QCoro::Task<std::optional<ZeltoConnectedCashSession>> closedSession(QString day, ZeltoConnectedOwner owner);
    QCoro::Task<std::vector<ZeltoConnectedCashEvent>> events(QString sessionID, ZeltoConnectedOwner owner);
    QCoro::Task<> saveCountIfNeeded(std::vector<ZeltoCashDenomination> items, int64_t total, QString sessionID,
                                    ZeltoConnectedOwner owner);
    QCoro::Task<PendingWrite> pendingWrite();
    QCoro::Task<std::pair<QString, std::vector<ZeltoConnectedCashEvent>>> matchingEvidence(Journal::Entry entry,
                                                                                          ZeltoConnectedOwner owner,
                                                                                          const Journal& journal);
    QCoro::Task<bool> releasable(Journal::Entry entry, ZeltoConnectedOwner owner, const Journal& journal);

    bool scopeCompatible(const ZeltoConnectedCashSession& session, bool strict) const;
    bool canDecide(const ZeltoConnectedCashOperator& actor, const ZeltoConnectedCashSettlement& settlement) const;
    bool canRevise(const ZeltoConnectedCashSession& session, const ZeltoConnectedCashOperator& actor) const;
    std::optional<ZeltoConnectedCashClosure> closure(const ZeltoConnectedCashSession& session) const;
    bool expectedPending(const ZeltoConnectedCashSession& session, const QString& id, int64_t counted,
                         const QString& userID) const;

    // Setters that tell `changed()`: on a change only, except the state and
    // the latest closure, told on every assignment.
    void setState(ZeltoConnectedCashState state);
    void setLatestClosure(std::optional<ZeltoConnectedCashClosure> closure, std::optional<QString> sessionID);
    void setNotice(std::optional<QString> notice);
    void setRecovery(std::optional<QString> message, bool canSettle);
    void setBusy(bool busy);
    void setPreview(std::optional<Preview> preview);

    ZeltoConnectedCashTransport& m_transport;
    ZeltoConnectedScope m_scope;
    OpenJournal m_journal;
    const ZeltoClock& m_clock;

    ZeltoConnectedCashState m_state;
    std::optional<QString> m_notice;
    std::optional<QString> m_recoveryMessage;
    bool m_canSettle = false;
    bool m_busy = false;
    std::optional<Preview> m_preview;
    std::optional<ZeltoConnectedCashClosure> m_latestClosure;
    std::optional<QString> m_closedSessionID;
    std::optional<ZeltoConnectedCashSession> m_requestedClose;
    std::optional<ZeltoConnectedCashSettlement> m_decisionTarget;
    // Cancels what is still running when the model goes.
    ZeltoCancelToken m_life;
};
