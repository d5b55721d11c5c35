#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedServeDiscountClient.h"

class ZeltoClock;
class ZeltoConnectedRegisterEvents;

// What the discount approvals inbox shows and does: one of the two lists of
// the branch's approval requests, read again while one is still pending and
// whenever the live channel reports a change, and the decision or the
// cancellation of one request at a time. Every request goes through the
// client, which checks what the service answers. Main thread only.
class ZeltoConnectedServeDiscountInboxModel final : public QObject {
    Q_OBJECT
public:
    using Client = ZeltoConnectedServeDiscountClient;
    using Approval = ZeltoConnectedServeDiscountApproval;
    using List = ZeltoConnectedServeDiscountList;
    using Decision = ZeltoConnectedServeDiscountDecision;

    // The request whose action sheet is open, as it was when its button was
    // pressed.
    struct Action {
        enum class Kind { decision, cancel };
        Kind kind = Kind::decision;
        Approval approval;
        // "decision-" or "cancel-" and the approval's id.
        QString identity() const;
        bool operator==(const Action&) const = default;
    };

    // What the list read answers: a change of either restarts the read.
    struct Query {
        List scope = List::mine;
        int64_t reload = 0;
        bool operator==(const Query&) const = default;
    };

    struct State {
        List scope = List::mine;
        int64_t reload = 0;
        std::optional<Client::Inbox> inbox;
        bool canApprove = false;
        bool loading = true;
        bool writing = false;
        std::optional<QString> readError;
        std::optional<QString> writeError;
        std::optional<Action> action;
        QString comment;
        bool operator==(const State&) const = default;
    };

    // While a listed request is pending, the list is read again this often.
    static constexpr std::chrono::seconds kQuietReload{10};

    // `events` may be absent (no live reloads). Nothing is read before start().
    ZeltoConnectedServeDiscountInboxModel(std::shared_ptr<Client> client, const ZeltoConnectedRegisterEvents* events,
                                          ZeltoClock& clock, QObject* parent = nullptr);
    ~ZeltoConnectedServeDiscountInboxModel() override;

    const State& state() const { return m_state; }
    Query query() const { return {m_state.scope, m_state.reload}; }
    const ZeltoClock& clock() const { return m_clock; }

    // The rows of the scope shown; never the other scope's, even before its
    // read ends.
    std::vector<Approval> approvals() const;
    // The reason, trimmed, is 3 to 500 UTF-16 units.
    bool validComment() const;
    // "Revisar": a pending request of another operator in "Por autorizar".
    bool offersReview(const Approval& approval) const;
    // "Cancelar solicitud": a pending request of one's own in "Mis solicitudes".
    bool offersCancel(const Approval& approval) const;

    // Starts the first visible read: "Mis solicitudes", or "Por autorizar"
    // when it holds a request this operator may decide.
    void start();
    void setScope(List scope);
    // A visible read of the current scope ("Actualizar", "Reintentar").
    void reload();
    // Opens the decision sheet with an empty reason.
    void review(const Approval& approval);
    // Opens the cancellation sheet.
    void askCancel(const Approval& approval);
    // "Volver": closes the action sheet.
    void dismissAction();
    void setComment(const QString& comment);
    // The open decision sheet's choice; nothing without a held list.
    void decide(Decision decision);
    // The open cancellation sheet's confirmation.
    void confirmCancel();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    void restart();
    static QCoro::Task<> run(QPointer<ZeltoConnectedServeDiscountInboxModel> self, Query query, int64_t generation);
    static QCoro::Task<bool> load(QPointer<ZeltoConnectedServeDiscountInboxModel> self, Query query, int64_t generation,
                                  bool quiet);
    // Shared by decisions and cancellations: one write at a time, its
    // failure shown, the sheet closed and the list read again afterwards.
    static QCoro::Task<> perform(QPointer<ZeltoConnectedServeDiscountInboxModel> self, std::function<QCoro::Task<>()> work);
    void followEvents();

    std::shared_ptr<Client> m_client;
    QPointer<const ZeltoConnectedRegisterEvents> m_events;
    ZeltoClock& m_clock;
    State m_state;
    // The read in force; a read of an older generation changes nothing.
    int64_t m_generation = 0;
    int64_t m_seenApprovalRevision = 0;
    // Until the first read: who may decide opens where requests wait.
    bool m_opening = false;
};
