#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

// The company's tax configuration as the service keeps it, behind
// "/api/mobile/tax/management": GET the whole configuration; POST, PUT and
// DELETE per resource answering {"ok":true}; POST "treatments" creating a
// treatment, its tax and its rule once per requestId. One-shot faults let a
// test meet every way a write can end.
class FakeServiceTax {
public:
    enum class Fault {
        none,
        dropBefore,    // the connection closes before the write applies
        dropAfter,     // the write applies, then the connection closes
        notConfirmed,  // the write applies, the reply is {"ok":false}
        notObject,     // the write applies, the reply is a JSON list
        serverError,   // 503, nothing applied
        hold,          // the write applies, the reply never comes
        refusal,       // `refusalStatus` with {error, code}, nothing applied
        twoRows,       // a creation applies twice: two matching records
    };

    explicit FakeServiceTax(FakeService& service);

    // The next write meets `fault`, once.
    void failNextWrite(Fault fault, int status = 422, QString code = {}, QString error = QStringLiteral("Rechazado"));

    // The next `count` reads answer `status` without a body.
    void failReads(int count, int status = 503)
    {
        m_failedReads = count;
        m_readStatus = status;
    }

    // {"settings":…, "categories":[…], "zones":[…], "rates":[…], "rules":[…]}.
    JsonValue configuration;
    // Writes that reached the service, and changes that applied.
    int writes() const { return m_writes; }
    int applied() const { return m_applied; }
    // Treatments created per requestId: more than one is a double.
    const std::map<QString, int>& treatmentsByRequest() const { return m_treatments; }

private:
    FakeService::Reply read(const FakeService::Request& request);
    FakeService::Reply write(const FakeService::Request& request);
    // Applies the write; its reply body, or a refusal.
    std::optional<FakeService::Reply> apply(const FakeService::Request& request, JsonValue& reply);
    JsonValue reference(const char* list, const QString& id) const;
    JsonValue row(const QString& resource, const QString& id, const JsonValue& body) const;
    JsonValue& list(const QString& resource);
    QString nextID(const QString& resource);

    FakeService& m_service;
    Fault m_fault = Fault::none;
    int m_status = 422;
    QString m_code;
    QString m_error;
    int m_failedReads = 0;
    int m_readStatus = 503;
    int m_writes = 0;
    int m_applied = 0;
    int m_sequence = 0;
    std::map<QString, int> m_treatments;
    std::map<QString, JsonValue> m_receipts;
};
