#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedDeliveryAction.h"
#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"

// The delivery-platform orders of one open register: the branch's listing,
// read whole and refused whole when any of it cannot be verified, and the
// answers to them (accept, reject, hand to the courier). An order whose
// action may have reached the service without a proof stays locked for
// verification until a listing shows it in another status, so it is never
// answered twice. It builds no request: the two operations it is given do.
// Main thread only.
class ZeltoConnectedDeliveryModel final : public QObject {
    Q_OBJECT
public:
    using Order = ZeltoConnectedDeliveryOrder;
    using Action = ZeltoConnectedDeliveryAction;
    // Reads the listing; posts one action. Both answer the 2xx reply body.
    using Load = std::function<QCoro::Task<QByteArray>()>;
    using Submit = std::function<QCoro::Task<QByteArray>(QString id, Action action)>;

    struct State {
        // Orders with an action whose outcome is not yet seen, with their
        // status when it was sent.
        std::map<QString, Order::Status> verifying;
        bool enabled = false;
        std::vector<Order> orders;
        // Moves on whenever `orders` change: a screen tells a new listing
        // by it without comparing thousands of orders.
        uint64_t listing = 0;
        bool reading = false;
        bool acting = false;
        std::optional<QString> failure;
        std::optional<QString> notice;
        bool operator==(const State&) const = default;
    };

    static constexpr const char* kNotSent = "Zelto no pudo enviar la acción. Revisa la sesión y vuelve a elegir el pedido.";
    static constexpr const char* kRefused = "Quembino rechazó la acción. Consulta el estado actualizado del pedido.";

    ZeltoConnectedDeliveryModel(Load load, Submit submit, QObject* parent = nullptr);
    ~ZeltoConnectedDeliveryModel() override;

    const State& state() const { return m_state; }
    bool busy() const { return m_state.reading || m_state.acting; }
    bool isVerifying(const QString& id) const { return m_state.verifying.contains(id); }
    int pendingCount() const;

    // One read of the listing, unless a read or an action runs.
    QCoro::Task<> refresh();
    // Whether the inbox may offer the action on this very order now.
    bool canAct(const Order& order, Action action) const;
    // Checks the order again against a fresh listing, sends the action and
    // verifies its outcome; what happened shows in `notice`.
    QCoro::Task<> act(Order order, Action action);

Q_SIGNALS:
    void changed();

private:
    // Applies `change` to the state and tells the screens when it changed
    // anything. The orders are the state's bulk and are never copied: here
    // the change sees none of them and must leave them alone; through
    // updateOrders() it edits them in place and answers whether it did.
    template <typename Change>
    void update(Change&& change);
    template <typename Change>
    void updateOrders(Change&& change);
    // Reads and verifies the listing and puts it in place; throws the read's
    // failure, ZeltoConnectedDeliveryError, or ZeltoCancelled when the
    // model went away meanwhile.
    static QCoro::Task<> reload(QPointer<ZeltoConnectedDeliveryModel> self);
    static QCoro::Task<> reconcile(QPointer<ZeltoConnectedDeliveryModel> self);
    void reportReadFailure(const std::exception& error);
    void apply(bool enabled, std::vector<Order> orders);

    Load m_load;
    Submit m_submit;
    State m_state;
};
