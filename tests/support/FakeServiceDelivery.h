#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

class FakeServiceOperations;

// The branch's delivery-platform orders as the service keeps them, behind
// the routes of FakeServiceOperations: the register's listing and one
// action on one order, applied only when the order's status allows it
// (accept and reject a pending order, hand off a ready one; else 409). What
// it applied is counted by order and status, so a second answer to one
// order shows however it was sent.
class FakeServiceDelivery {
public:
    // What the next action meets, once.
    enum class Fault {
        none,
        dropBefore,   // the connection closes before the action applies
        dropAfter,    // the action applies, then the connection closes
        conflict,     // 409, nothing applied
        serverError,  // 500, nothing applied
        malformed,    // the action applies, the reply is not JSON
        hold,         // the action applies, the reply never comes
    };

    explicit FakeServiceDelivery(FakeServiceOperations& operations);

    // An order in the service's JSON form: id, reference, status, a
    // receipt time, one line, paid through the platform.
    static JsonValue order(const QString& id, const QString& status, const QString& reference = QString());

    // Kept by its "id"; a later one of the same id replaces it in place.
    void put(const JsonValue& order);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // What an accepted order becomes: "accepting" (the platform confirms
    // later) or straight "accepted".
    void setAcceptedStatus(const QString& status) { m_acceptedStatus = status; }
    void failNextAction(Fault fault) { m_fault = fault; }
    // The next listing answers `reply` instead.
    void failNextListing(FakeService::Reply reply) { m_listingFault = std::move(reply); }

    JsonValue order(const QString& id) const;
    // Every action applied, oldest first: "accept o-1".
    const QStringList& applied() const { return m_applied; }
    int listings() const { return m_listings; }

private:
    FakeService::Reply listing();
    FakeService::Reply act(const QString& id, const QString& action);

    FakeServiceOperations& m_operations;
    bool m_enabled = true;
    QString m_acceptedStatus = QStringLiteral("accepting");
    Fault m_fault = Fault::none;
    std::optional<FakeService::Reply> m_listingFault;
    std::vector<QString> m_order;
    std::map<QString, JsonValue> m_orders;
    QStringList m_applied;
    int m_listings = 0;
};
