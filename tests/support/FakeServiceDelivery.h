#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The branch's delivery-platform orders as the service keeps them, behind
// the routes of FakeServiceOperations: the register's listing and one
// action on one order, applied only when the order's status allows it
// (accept a pending order, which then waits for the platform's confirmation,
// reject it, hand off a ready one; else 409). What
// it applied is counted by order and status, so a second answer to one
// order shows however it was sent.
class FakeServiceDelivery {
public:
    using Fault = FakeServiceWriteFault;

    explicit FakeServiceDelivery(FakeServiceOperations& operations);

    // An order in the service's JSON form: id, reference, status, a
    // receipt time, one line, paid through the platform.
    static JsonValue order(const QString& id, const QString& status, const QString& reference = QString());

    // Kept by its "id"; a later one of the same id replaces it in place.
    void put(const JsonValue& order);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // What the next action meets, once.
    void failNextAction(Fault fault) { m_fault = fault; }
    // The next listing answers `reply` instead.
    void failNextListing(FakeService::Reply reply) { m_listingFault = std::move(reply); }

    JsonValue order(const QString& id) const;
    // Every order as it stands now, in the order they were put.
    std::vector<JsonValue> all() const;
    // Every action applied, oldest first: "accept o-1".
    const QStringList& applied() const { return m_applied; }
    int listings() const { return m_listings; }

private:
    FakeService::Reply listing();
    FakeService::Reply act(const QString& id, const QString& action);

    FakeServiceOperations& m_operations;
    bool m_enabled = true;
    Fault m_fault = Fault::none;
    std::optional<FakeService::Reply> m_listingFault;
    std::vector<QString> m_order;
    std::map<QString, JsonValue> m_orders;
    QStringList m_applied;
    int m_listings = 0;
};
