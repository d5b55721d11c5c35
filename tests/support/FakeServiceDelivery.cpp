/*
 * Plays the service side of delivery orders: it lists them and moves one order from status to
 * status when an action is posted. put() stores an order and opens its action route, and act()
 * changes the stored JSON that the listing and the accessors read. m_orders holds the orders by
 * id, while m_order remembers the sequence in which they came. Faults for the next action or
 * listing are used once.
 */
#include "support/FakeServiceDelivery.h"

#include "support/FakeServiceOperations.h"

namespace {

const QString kPath = QStringLiteral("/api/mobile/pos/delivery/orders");

}  // namespace

FakeServiceDelivery::FakeServiceDelivery(FakeServiceOperations& operations) : m_operations(operations)
{
    m_operations.answer("GET", kPath, [this](const FakeService::Request&) { return listing(); });
}

// An empty reference is derived from the id, so "o-1" gets "UE-o-1".
JsonValue FakeServiceDelivery::order(const QString& id, const QString& status, const QString& reference)
{
    JsonValue line(JsonValue::Object{{"name", "Hamburguesa doble"}, {"quantity", 2}, {"notes", "Sin cebolla"}});
    return JsonValue(JsonValue::Object{{"id", id},
                                       {"reference", reference.isEmpty() ? QStringLiteral("UE-") + id : reference},
                                       {"status", status},
                                       {"receivedAt", "2026-03-14T17:55:00Z"},
                                       {"respondBy", "2026-03-14T18:05:00Z"},
                                       {"lines", JsonValue(JsonValue::Array{line})},
                                       {"payment", "external"}});
}

void FakeServiceDelivery::put(const JsonValue& order)
{
    const QString id = order.find("id")->toQString();
    // A known id keeps its place in the list and its route. The handler holds the id and not the
    // order, so it acts on whatever was put last.
    if (!m_orders.contains(id)) {
        m_order.push_back(id);
        m_operations.answer("POST", kPath + "/" + id + "/action", [this, id](const FakeService::Request& request) {
            return act(id, request.json().find("action")->toQString());
        });
    }
    m_orders[id] = order;
}

JsonValue FakeServiceDelivery::order(const QString& id) const
{
    const auto found = m_orders.find(id);
    return found == m_orders.end() ? JsonValue() : found->second;
}

std::vector<JsonValue> FakeServiceDelivery::all() const
{
    std::vector<JsonValue> listed;
    // The map iterates by id, so the sequence has to come from m_order.
    for (const QString& id : m_order)
        listed.push_back(m_orders.at(id));
    return listed;
}

FakeService::Reply FakeServiceDelivery::listing()
{
    // Counted before the fault is looked at, so a failed listing counts too.
    ++m_listings;
    if (m_listingFault) {
        FakeService::Reply reply = std::move(*m_listingFault);
        m_listingFault.reset();
        return reply;
    }
    JsonValue orders = JsonValue::emptyArray();
    // When disabled the list is empty, but the orders are kept and come back once enabled again.
    if (m_enabled)
        for (const QString& id : m_order)
            orders.push(m_orders.at(id));
    return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"enabled", m_enabled}, {"orders", std::move(orders)}}));
}

FakeService::Reply FakeServiceDelivery::act(const QString& id, const QString& action)
{
    // The fault is cleared before anything else, so an action refused with 409 uses it up as well.
    const Fault fault = m_fault;
    m_fault = Fault::none;
    if (std::optional<FakeService::Reply> refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    // A reference into the map, so setting the status below changes the stored order.
    JsonValue& order = m_orders.at(id);
    const QString status = order.find("status")->toQString();
    // Stays empty for an unknown action or an unsuitable status. A second accept, for example,
    // finds "accepting" instead of "pending" and gets 409.
    QString next;
    if (action == QLatin1String("accept") && status == QLatin1String("pending"))
        next = QStringLiteral("accepting");
    else if (action == QLatin1String("reject") && status == QLatin1String("pending"))
        next = QStringLiteral("rejected");
    else if (action == QLatin1String("handoff") && status == QLatin1String("ready"))
        next = QStringLiteral("handed_off");
    // The status forbids it: an answer already given is never given twice.
    if (next.isEmpty())
        return FakeService::Reply::empty(409);
    order.set("status", next);
    // Recorded before the after-fault is handed the reply, so the action counts whatever the
    // register receives.
    m_applied << action + " " + id;
    const JsonValue reply(JsonValue::Object{{"order", order}});
    return FakeServiceWriteFaults::after(fault, FakeService::Reply::json(200, reply));
}
