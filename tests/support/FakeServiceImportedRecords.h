#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The records a migrated free local business left in the service, behind
// the routes of FakeServiceOperations: read a page of 50 at a time (by type
// when asked), each with its migration archive, and claimed by a register: a
// record is adopted once, by the first claim that reaches it; a claim of a
// record already adopted answers 409. What it applied is counted by record
// and register, so a second adoption shows however it was asked.
class FakeServiceImportedRecords {
public:
    using Fault = FakeServiceWriteFault;

    explicit FakeServiceImportedRecords(FakeServiceOperations& operations);

    // No records, nothing applied, no fault: as after the routes' reset.
    void reset();
    // Opens the page route, with no records yet.
    void serve();
    // Kept by its "documentId"; a later one of the same id replaces it.
    void put(const JsonValue& record);
    // The bytes the record's migration archive answers, as they are.
    void putArchive(const QString& id, const QByteArray& bytes);
    // What the next claim meets, once.
    void failNextClaim(Fault fault) { m_fault = fault; }
    // The next claim waits unanswered, before it applies.
    void holdNextClaimUnapplied() { m_holdUnapplied = true; }
    // Runs after each claim applied, before its reply is sent.
    std::function<void()> onApplied;

    // The record as the service holds it now.
    JsonValue record(const QString& id) const;
    // Every claim applied, oldest first: "rec-1 reg-1".
    const QStringList& applied() const { return m_applied; }
    int claims() const { return m_claims; }

private:
    FakeService::Reply claim(const QString& id, const FakeService::Request& request);
    FakeService::Reply page(const FakeService::Request& request) const;

    FakeServiceOperations& m_operations;
    Fault m_fault = Fault::none;
    bool m_holdUnapplied = false;
    std::map<QString, JsonValue> m_records;
    // The order records were first put in, which pages follow.
    QStringList m_order;
    QStringList m_applied;
    int m_claims = 0;
};
