#pragma once

#include <map>
#include <vector>

#include <QString>
#include <QUuid>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;
class FakeServiceSales;

// The branch's kiosk (Zuzud) devices and orders as the service keeps them,
// behind the kiosk routes of FakeServiceOperations. Devices and capacity are
// stateful; a pairing is kept by its command id (the same command again is
// the same pairing); a revocation applies once. Orders are listed in pages
// of 30 and read by folio or document id; a claim applies to a pending
// order (the same claim id again answers as before, another on a claimed
// order is 409). What applied is counted by content, not by key, so a
// second claim or pairing shows however it was sent. Review rows answer
// the review list.
class FakeServiceKiosk {
public:
    using Fault = FakeServiceWriteFault;

    explicit FakeServiceKiosk(FakeServiceOperations& operations);

    // A pending order of "branch-1" ("kiosk-<n>", "K-<n>" in six digits)
    // with two lines, p-1 × 2 and p-2 × 1.
    static JsonValue order(int number);
    // An active device of "branch-1" bound to "reg-1", paired by `actor`.
    static JsonValue device(const QString& id, const QString& actor);

    std::vector<JsonValue> orders;
    std::vector<JsonValue> devices;
    int64_t additionalSlots = 0;
    // The operator the claims are made by (the signed-in user).
    QString actor = QStringLiteral("user-1");
    // Rows of the register's review list, in the service's form.
    JsonValue::Array reviews;

    // The service's sales link the kiosk order a sale names in its
    // "kioskHandoff" to that sale, which completes it (once, when made).
    void linkSalesOf(FakeServiceSales& sales);

    // What the next claim, pairing or revocation meets, once.
    void failNextWrite(Fault fault) { m_fault = fault; }

    // Claims applied, by order document id and claim id.
    const std::vector<std::pair<QString, QUuid>>& claims() const { return m_claims; }
    // Pairings opened, by command id, with their code.
    const std::map<QUuid, QString>& pairings() const { return m_pairings; }
    int pairingRequests() const { return m_pairingRequests; }
    int revocations() const { return m_revocations; }
    JsonValue* find(const QString& documentID);

private:
    FakeService::Reply list(const JsonValue& body);
    FakeService::Reply read(const JsonValue& body);
    FakeService::Reply claim(const JsonValue& body);
    FakeService::Reply status();
    FakeService::Reply pair(const JsonValue& body);
    FakeService::Reply revoke(const JsonValue& body);

    FakeServiceOperations& m_operations;
    Fault m_fault = Fault::none;
    std::vector<std::pair<QString, QUuid>> m_claims;
    std::map<QUuid, QString> m_pairings;
    int m_pairingRequests = 0;
    int m_revocations = 0;
};
