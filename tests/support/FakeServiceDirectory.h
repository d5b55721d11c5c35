#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceCatalog;
class FakeServiceOperations;

// The branch's back office behind the routes of FakeServiceOperations, as the
// service keeps it: CRM customers (created and updated, or held for
// approval, with their quotes), articles written into the catalog, the tax
// treatments and their batch, and the stock of each article with its manual
// movements. A movement is applied once per request id: the same body again
// gets the same receipt, another body 422. What was applied is counted by
// content, so a second application shows however it was asked for.
class FakeServiceDirectory {
public:
    using Fault = FakeServiceWriteFault;

    FakeServiceDirectory(FakeServiceOperations& operations, FakeServiceCatalog& catalog);

    QString tenantDocument = QStringLiteral("tdoc-1");
    QString branch = QStringLiteral("branch-1");
    QString actor = QStringLiteral("user-1");

    // ---- Customers, in the order they were made.
    std::vector<JsonValue> customers;
    // Quotes of each customer, as the service sends them.
    std::map<QString, JsonValue::Array> quotes;
    // Creates and updates are accepted and held, not applied.
    bool approvalRequired = false;
    // A customer with the keys the service always sends.
    static JsonValue customer(const QString& id, const QString& first, const QString& last,
                              JsonValue::Object extra = {});
    const JsonValue* findCustomer(const QString& id) const;
    // When set, what a customer's record shows beside what was written to
    // it (her balance and purchases, kept elsewhere), before it is sent.
    std::function<void(JsonValue& customer)> present;

    // ---- Tax treatments: {"documentId", "code", "name"}.
    JsonValue::Array treatments;
    // When set, the treatments are the ones the service keeps elsewhere (its
    // tax administration's), read in place of `treatments` by the list and
    // the batch alike.
    std::function<JsonValue::Array()> treatmentsKept;
    // Batches applied, each "treatment: id id …".
    QStringList batches;

    // When set, what the service adds to an article it saves (the numbers
    // of its category and subcategory), before it keeps it.
    std::function<void(JsonValue& article)> completeArticle;

    // ---- Stock: what a movement starts from (the article's listed stock
    // when it has none here), and what it writes back into the catalog.
    std::map<QString, int64_t> stock;
    // Movements applied, by content: "p-1 in 5 Compra".
    QStringList appliedMovements;

    // What the next write meets, once: a fault of the common set, a reply
    // given as it is (before anything applies), or its receipt changed.
    void failNextWrite(Fault fault) { m_fault = fault; }
    void answerNextWrite(FakeService::Reply reply) { m_reply = std::move(reply); }
    std::function<void(JsonValue& receipt)> alterNextReceipt;
    // Whatever one-shot reply, fault or change a write did not meet.
    void clearOneShots()
    {
        m_fault = Fault::none;
        m_reply.reset();
        alterNextReceipt = nullptr;
    }

private:
    FakeService::Reply customerList(const FakeService::Request& request) const;
    FakeService::Reply customerRead(const FakeService::Request& request) const;
    FakeService::Reply customerWrite(const FakeService::Request& request);
    FakeService::Reply productWrite(const FakeService::Request& request);
    JsonValue::Array currentTreatments() const { return treatmentsKept ? treatmentsKept() : treatments; }
    FakeService::Reply movement(const FakeService::Request& request);
    FakeService::Reply movementLookup(const FakeService::Request& request) const;
    // The one-shot reply or fault that ends a write before it applies.
    std::optional<FakeService::Reply> before();

    FakeServiceOperations& m_operations;
    FakeServiceCatalog& m_catalog;
    Fault m_fault = Fault::none;
    Fault m_pendingAfter = Fault::none;
    std::optional<FakeService::Reply> m_reply;
    int m_serial = 0;
    // Request id -> (body, receipt).
    std::map<QString, std::pair<QByteArray, JsonValue>> m_movements;
};
