/*
 * Keeps the listing of delivery orders and sends one action at a time to them. Every edit of the
 * state goes through update() or updateOrders(), which emit changed() only when something differs.
 * An action runs in a fixed order: read the listing, compare the order with it, lock the order in
 * `verifying`, submit, judge the reply, then read the listing once more. The coroutines hold the
 * model through a QPointer, because it may be destroyed while they are suspended, and they give up
 * once it is gone.
 */
#include "connected/orders/ZeltoConnectedDeliveryModel.h"

#include <algorithm>
#include <set>
#include <utility>


#include "connected/orders/wire/ZeltoConnectedDeliveryError.h"
#include "connected/orders/wire/ZeltoConnectedDeliveryWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/JsonValue.h"

using Model = ZeltoConnectedDeliveryModel;
using Order = ZeltoConnectedDeliveryOrder;
using DeliveryError = ZeltoConnectedDeliveryError;

namespace {

[[noreturn]] void invalid()
{
    throw DeliveryError(DeliveryError::Case::invalidResponse);
}

QString outcome(const Order& order)
{
    return order.reference + QStringLiteral(" · ") + Order::title(order.status);
}

}  // namespace

Model::ZeltoConnectedDeliveryModel(Load load, Submit submit, QObject* parent)
    : QObject(parent), m_load(std::move(load)), m_submit(std::move(submit))
{
}

Model::~ZeltoConnectedDeliveryModel() = default;

template <typename Change>
void Model::update(Change&& change)
{
    // The orders are set aside while `change` runs and put back after it, so an edit it made to
    // them would be lost. The false answer keeps `listing` where it is.
    updateOrders([&](State& state) {
        std::vector<Order> orders = std::exchange(state.orders, {});
        change(state);
        state.orders = std::move(orders);
        return false;
    });
}

template <typename Change>
void Model::updateOrders(Change&& change)
{
    // Taking the orders out first means that the copy of the state and the comparison below both
    // work on empty vectors. A change to the orders is therefore known only from what `change`
    // answers; a wrong false there would leave the screens untold.
    std::vector<Order> orders = std::exchange(m_state.orders, {});
    State next = m_state;
    next.orders = std::move(orders);
    const bool ordersChanged = change(next);
    if (ordersChanged)
        ++next.listing;
    orders = std::exchange(next.orders, {});
    const bool same = !ordersChanged && next == m_state;
    if (!same)
        m_state = std::move(next);
    // The orders go back even when nothing changed, and before changed() is emitted, so a slot
    // that reads state() finds the full listing.
    m_state.orders = std::move(orders);
    if (!same)
        Q_EMIT changed();
}

int Model::pendingCount() const
{
    return int(std::count_if(m_state.orders.begin(), m_state.orders.end(),
                             [](const Order& order) { return order.status == Order::Status::pending; }));
}

QCoro::Task<> Model::reload(QPointer<Model> self)
{
    auto loading = self->m_load();
    const QByteArray body = co_await loading;
    // Throwing here lets act() and reconcile() leave without touching a model that is gone.
    if (!self)
        throw ZeltoCancelled();
    // The reply is decoded whole before apply() runs, so one that throws here leaves the earlier
    // listing in place.
    auto [enabled, read] = ZeltoConnectedDeliveryWire::listing(body);
    self->apply(enabled, std::move(read));
}

void Model::apply(bool enabled, std::vector<Order> orders)
{
    updateOrders([&](State& state) {
        // Compared before the move below, which replaces the old orders.
        const bool listed = orders != state.orders;
        state.enabled = enabled;
        state.orders = std::move(orders);
        // A listing that was read also lifts the block that a failure puts on canAct().
        state.failure.reset();
        // An order seen in another status than when its action left has
        // its outcome; one listed unchanged, or not listed, stays locked.
        for (const Order& order : state.orders) {
            const auto found = state.verifying.find(order.id);
            if (found != state.verifying.end() && found->second != order.status) {
                state.verifying.erase(found);
                // When one listing settles several orders, the last of them in listing order gives
                // the notice.
                state.notice = outcome(order);
            }
        }
        return listed;
    });
}

void Model::reportReadFailure(const std::exception& error)
{
    const auto* connected = dynamic_cast<const ZeltoConnectedError*>(&error);
    // For these two kinds the orders are dropped and the model is disabled. After any other
    // failure the old orders stay on show, but the failure makes canAct() refuse them. `verifying`
    // is kept in both cases.
    const bool elsewhere = connected
        && (connected->kind() == ZeltoConnectedError::Case::scopeChanged
            || connected->kind() == ZeltoConnectedError::Case::accountChanged);
    const QString shown = ZeltoDescribedError::shown(error);
    updateOrders([&](State& state) {
        // Taken before the clear, so a listing that was already empty does not move `listing` on.
        const bool cleared = elsewhere && !state.orders.empty();
        if (elsewhere) {
            state.enabled = false;
            state.orders.clear();
        }
        state.failure = shown;
        return cleared;
    });
}

QCoro::Task<> Model::reconcile(QPointer<Model> self)
{
    // Failures of the read end up in the state instead of reaching the caller, so refresh() and
    // act() can go on to clear their flags.
    try {
        auto reloading = reload(self);
        co_await reloading;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (self)
            self->reportReadFailure(error);
    }
}

QCoro::Task<> Model::refresh()
{
    // A call made while busy returns at once and queues no later read.
    if (busy())
        co_return;
    QPointer<Model> self(this);
    // Set before the first suspension, so that busy() turns away a second refresh or an action
    // while this one waits.
    update([](State& state) { state.reading = true; });
    auto reconciling = reconcile(self);
    co_await reconciling;
    if (self)
        self->update([](State& state) { state.reading = false; });
}

bool Model::canAct(const Order& order, Action action) const
{
    const std::vector<Action> offered = Order::actions(order.status);
    // The whole order is compared, not only its id, so a row drawn from an older listing is
    // refused when any of its fields has moved since.
    return m_state.enabled && !busy() && !m_state.failure && !isVerifying(order.id)
        && std::find(offered.begin(), offered.end(), action) != offered.end()
        && std::find(m_state.orders.begin(), m_state.orders.end(), order) != m_state.orders.end();
}

QCoro::Task<> Model::act(Order order, Action action)
{
    if (!canAct(order, action))
        co_return;
    QPointer<Model> self(this);
    update([](State& state) {
        state.acting = true;
        state.notice.reset();
    });
    // Each later exit with the model still alive has to run this; otherwise `acting` stays true
    // and busy() refuses every refresh and action from then on.
    const auto finish = [self] {
        if (self)
            self->update([](State& state) { state.acting = false; });
    };

    // The order is judged again on a fresh listing: nothing leaves for an
    // order that changed meanwhile.
    try {
        auto reloading = reload(self);
        co_await reloading;
    } catch (const ZeltoCancelled&) {
        finish();
        co_return;
    } catch (const std::exception& error) {
        if (self)
            self->reportReadFailure(error);
        finish();
        co_return;
    }
    const State& now = self->m_state;
    const auto current = std::find_if(now.orders.begin(), now.orders.end(),
                                      [&](const Order& listed) { return listed.id == order.id; });
    const std::vector<Action> offered = current != now.orders.end() ? Order::actions(current->status)
                                                                     : std::vector<Action>();
    if (!now.enabled || current == now.orders.end() || *current != order
        || std::find(offered.begin(), offered.end(), action) == offered.end()) {
        self->update([](State& state) { state.notice = DeliveryError(DeliveryError::Case::changed).description(); });
        finish();
        co_return;
    }
    // A copy, because its id is still needed after the later reads have replaced the listing that
    // `current` points into.
    const Order sent = *current;
    // Locked before the first byte can leave; only a proof unlocks it.
    self->update([&](State& state) { state.verifying[sent.id] = sent.status; });

    std::optional<Order> confirmed;
    // `no` also stands for any failure not recognised below, so an unclassified error keeps the
    // order locked.
    enum class Unlock { no, notSent, refused } unlock = Unlock::no;
    try {
        auto submitting = self->m_submit(sent.id, action);
        const QByteArray body = co_await submitting;
        if (!self)
            throw ZeltoCancelled();
        Order replied = ZeltoConnectedDeliveryWire::answered(body);
        // The reply counts as proof only for the same id and reference and with a status this
        // action can lead to. Otherwise invalid() throws and `confirmed` stays empty.
        if (!replied.valid() || replied.id != sent.id || replied.reference != sent.reference
            || !acceptsConfirmation(action, replied.status))
            invalid();
        confirmed = std::move(replied);
    } catch (const ZeltoConnectedSaleError& error) {
        if (error.kind() == ZeltoConnectedSaleError::Case::notSent)
            unlock = Unlock::notSent;
    } catch (const ZeltoConnectedError& error) {
        // Only these codes are taken to mean that the action was turned down. Any other, such as
        // 500, leaves its outcome open and the order locked.
        static const std::set<int64_t> kRefusals{400, 401, 403, 404, 409};
        if (error.kind() == ZeltoConnectedError::Case::status && kRefusals.contains(error.code()))
            unlock = Unlock::refused;
    } catch (const std::exception&) {
        // Time-outs, cuts, a changed scope after sending, a reply that does
        // not prove the action: the order stays locked until a listing
        // shows what became of it.
    }
    if (!self)
        co_return;
    self->updateOrders([&](State& state) {
        bool edited = false;
        if (confirmed) {
            const auto listed = std::find_if(state.orders.begin(), state.orders.end(),
                                             [&](const Order& item) { return item.id == confirmed->id; });
            // The confirmed order is shown before the next listing arrives; a row that already
            // equals it does not count as an edit.
            if (listed != state.orders.end() && *listed != *confirmed) {
                *listed = *confirmed;
                edited = true;
            }
            state.verifying.erase(sent.id);
            state.notice = outcome(*confirmed);
        } else if (unlock == Unlock::notSent) {
            state.verifying.erase(sent.id);
            state.notice = QString::fromUtf8(kNotSent);
        } else if (unlock == Unlock::refused) {
            state.verifying.erase(sent.id);
            state.notice = QString::fromUtf8(kRefused);
        } else {
            state.notice = DeliveryError(DeliveryError::Case::unconfirmed).description();
        }
        return edited;
    });

    // Runs after every outcome. For an unproven action, apply() can release the lock here if the
    // order now shows another status.
    auto reconciling = reconcile(self);
    co_await reconciling;
    if (!self)
        co_return;
    const auto after = std::find_if(self->m_state.orders.begin(), self->m_state.orders.end(),
                                    [&](const Order& listed) { return listed.id == sent.id; });
    // Replaces a notice of doubt or refusal when the listing shows a status that the action leads
    // to.
    if (after != self->m_state.orders.end() && acceptsConfirmation(action, after->status)) {
        const QString text = outcome(*after);
        self->update([&](State& state) { state.notice = text; });
    }
    finish();
}
