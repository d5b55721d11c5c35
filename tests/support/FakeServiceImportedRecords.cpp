/*
 * Stores migrated records and answers the routes that list, claim and download them. put() files a
 * record and opens its claim route, page() lists the stored records, and claim() turns a
 * recoverable one into an adopted one. A map finds records by id and a list of ids gives the page
 * order, so both must change together. The handlers capture this, so the object must stay in place
 * while its routes can be called.
 */
#include "support/FakeServiceImportedRecords.h"

#include <utility>

#include "support/FakeServiceOperations.h"

namespace {

const QString kImportedRecordsPath = QStringLiteral("/api/mobile/zelto/imported-records/");

}  // namespace

FakeServiceImportedRecords::FakeServiceImportedRecords(FakeServiceOperations& operations) : m_operations(operations) {}

// Emptying m_records also lets the next put() of an id open its claim route again, a step it skips
// for ids it still holds.
void FakeServiceImportedRecords::reset()
{
    m_fault = Fault::none;
    m_holdUnapplied = false;
    onApplied = {};
    m_records.clear();
    m_order.clear();
    m_applied.clear();
    m_claims = 0;
}

void FakeServiceImportedRecords::serve()
{
    m_operations.answer("GET", kImportedRecordsPath.chopped(1), [this](const FakeService::Request& request) { return page(request); });
}

void FakeServiceImportedRecords::put(const JsonValue& record)
{
    serve();
    const QString id = record.find("documentId")->toQString();
    // The handler looks the record up when it is called, so a replaced record needs no new route
    // and keeps its place in the pages.
    if (!m_records.contains(id)) {
        m_operations.answer("POST", kImportedRecordsPath + id + "/claim",
                            [this, id](const FakeService::Request& request) { return claim(id, request); });
        m_order << id;
    }
    m_records[id] = record;
}

void FakeServiceImportedRecords::putArchive(const QString& id, const QByteArray& bytes)
{
    m_operations.answer("GET", kImportedRecordsPath + id + "/archive",
                        [bytes](const FakeService::Request&) { return FakeService::Reply::text(200, bytes); });
}

FakeService::Reply FakeServiceImportedRecords::page(const FakeService::Request& request) const
{
    const std::optional<QString> type = request.queryValue(QStringLiteral("type"));
    JsonValue::Array rows;
    for (const QString& id : m_order) {
        const JsonValue& record = m_records.at(id);
        if (!type || record.find("recordType")->toQString() == *type)
            rows.push_back(record);
    }
    const int64_t size = 50;
    const int64_t number = request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toLongLong();
    // Rounds up: 120 rows give (120 + 49) / 50 = 3 pages, and no rows give 0.
    const int64_t count = (int64_t(rows.size()) + size - 1) / size;
    JsonValue::Array shown;
    // Page 3 of 120 rows shows indexes 100 to 119. Page 0 or unreadable text would start at -50
    // and comes back empty, as does a page past the end.
    for (int64_t at = (number - 1) * size; at >= 0 && at < int64_t(rows.size()) && at < number * size; ++at)
        shown.push_back(rows[size_t(at)]);
    const JsonValue pagination(JsonValue::Object{{"page", number}, {"pageCount", count}});
    return FakeService::Reply::json(
        200, JsonValue(JsonValue::Object{{"data", JsonValue(std::move(shown))},
                                         {"meta", JsonValue(JsonValue::Object{{"pagination", pagination}})}}));
}

JsonValue FakeServiceImportedRecords::record(const QString& id) const
{
    const auto found = m_records.find(id);
    return found == m_records.end() ? JsonValue() : found->second;
}

FakeService::Reply FakeServiceImportedRecords::claim(const QString& id, const FakeService::Request& request)
{
    ++m_claims;
    // A held claim is counted but not queued, and leaves a pending fault for a later claim.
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
    // The reply is built afterwards from a reference into m_records, so the callback must not call
    // reset().
    if (onApplied)
        onApplied();
    const JsonValue reply(JsonValue::Object{{"state", "adopted"}, {"data", record}});
    return FakeServiceWriteFaults::after(fault, FakeService::Reply::json(200, reply));
}
