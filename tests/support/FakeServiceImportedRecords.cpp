#include "support/FakeServiceImportedRecords.h"

#include <utility>

#include "support/FakeServiceOperations.h"

namespace {

const QString kPath = QStringLiteral("/api/mobile/zelto/imported-records/");

}  // namespace

FakeServiceImportedRecords::FakeServiceImportedRecords(FakeServiceOperations& operations) : m_operations(operations) {}

void FakeServiceImportedRecords::reset()
{
    m_fault = Fault::none;
    m_holdUnapplied = false;
    onApplied = {};
    m_records.clear();
    m_applied.clear();
    m_claims = 0;
}

void FakeServiceImportedRecords::put(const JsonValue& record)
{
    const QString id = record.find("documentId")->toQString();
    if (!m_records.contains(id))
        m_operations.answer("POST", kPath + id + "/claim",
                            [this, id](const FakeService::Request& request) { return claim(id, request); });
    m_records[id] = record;
}

JsonValue FakeServiceImportedRecords::record(const QString& id) const
{
    const auto found = m_records.find(id);
    return found == m_records.end() ? JsonValue() : found->second;
}

FakeService::Reply FakeServiceImportedRecords::claim(const QString& id, const FakeService::Request& request)
{
    ++m_claims;
    if (std::exchange(m_holdUnapplied, false))
        return FakeService::Reply::hold();
    const Fault fault = std::exchange(m_fault, Fault::none);
    if (std::optional<FakeService::Reply> refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    JsonValue& record = m_records.at(id);
    if (record.find("state")->toQString() != QLatin1String("recoverable"))
        return FakeService::Reply::empty(409);
    record.set("state", "adopted");
    m_applied << id + " " + request.json().find("registerDocumentId")->toQString();
    if (onApplied)
        onApplied();
    const JsonValue reply(JsonValue::Object{{"state", "adopted"}, {"data", record}});
    return FakeServiceWriteFaults::after(fault, FakeService::Reply::json(200, reply));
}
