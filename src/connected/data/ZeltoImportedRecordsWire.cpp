/*
 * Turns the raw replies about imported records into checked values. `page` checks the envelope and
 * passes each row to `record`, so one bad row fails the whole page, while `requireArchive` accepts
 * or rejects a complete archive and returns nothing. The shape checks go through `member` and
 * `wholeNumber`, which report a mismatch as the same invalid response.
 */
#include "connected/data/ZeltoImportedRecordsWire.h"

#include <set>

#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonIndentedWriter.h"

namespace {

[[noreturn]] void invalid()
{
    throw ZeltoConnectedError::invalidResponse();
}

const JsonValue& member(const JsonValue& object, std::string_view key, JsonValue::Type type)
{
    // A container that is not an object gives null here, so it fails just like a missing key. The
    // reference returned points into `object`, which must outlive it.
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    if (!value || value->type() != type)
        invalid();
    return *value;
}

int64_t wholeNumber(const JsonValue& object, std::string_view key)
{
    // Both tests must pass: the value has to be an exact integer and the number has to be written
    // as an integer literal.
    const std::optional<int64_t> number = member(object, key, JsonValue::Type::Number).exactInteger();
    if (!number || !member(object, key, JsonValue::Type::Number).isIntegerLiteral())
        invalid();
    return *number;
}

}  // namespace

namespace ZeltoImportedRecordsWire {

Record record(const JsonValue& row)
{
    using T = JsonValue::Type;
    Record record;
    record.id = member(row, "documentId", T::String).toQString();
    record.sourceID = member(row, "sourceId", T::String).toQString();
    if (record.id.isEmpty() || record.sourceID.isEmpty())
        invalid();
    record.type = member(row, "recordType", T::String).toQString();
    const QString origin = member(row, "origin", T::String).toQString();
    record.date = member(row, "migratedAt", T::String).toQString();
    record.state = member(row, "state", T::String).toQString();
    // Only the presence of the original is required; its type is not checked.
    const JsonValue* original = row.find("original_json");
    if (!original)
        invalid();
    // The copy leaves out the document id, the migration date and the state.
    const JsonValue copy(JsonValue::Object{{"data", *original},
                                           {"format", "quembino-zelto-imported-record"},
                                           {"origin", origin},
                                           {"recordType", record.type},
                                           {"sourceId", record.sourceID},
                                           {"version", 1}});
    record.copy = JsonIndentedWriter::write(copy, true);
    // An order that does not read as a draft leaves `recoverable` empty, and its row is still
    // listed.
    if (record.type == u"held_order" || record.type == u"current_order") {
        try {
            record.recoverable = ZeltoImportedDraftRecord::fromJson(row);
        } catch (const std::exception&) {
        }
    }
    return record;
}

Page page(const QByteArray& reply, int64_t page)
{
    const JsonValue json = parseJson(reply);
    const JsonValue& data = member(json, "data", JsonValue::Type::Array);
    const JsonValue& pagination =
        member(member(json, "meta", JsonValue::Type::Object), "pagination", JsonValue::Type::Object);
    Page read;
    read.pageCount = wholeNumber(pagination, "pageCount");
    // If page 2 was asked for, a reply naming page 3 fails, as do 51 rows.
    if (data.array().size() > kPageSize || read.pageCount < 0 || wholeNumber(pagination, "page") != page)
        invalid();
    std::set<QString> ids;
    for (const JsonValue& row : data.array()) {
        if (!row.isObject())
            invalid();
        read.records.push_back(record(row));
        // A second row with the same id fails the page.
        if (!ids.insert(read.records.back().id).second)
            invalid();
    }
    return read;
}

void requireArchive(const QByteArray& reply)
{
    // The size is checked first, so an oversized reply is not parsed.
    if (reply.isEmpty() || reply.size() > kLargestArchive)
        invalid();
    const JsonValue json = parseJson(reply);
    const JsonValue& version = member(json, "version", JsonValue::Type::Number);
    if (member(json, "format", JsonValue::Type::String).string() != "quembino-zelto-migration"
        || !version.isIntegerLiteral() || version.exactInteger() != 1
        || member(json, "originalSnapshot", JsonValue::Type::String).string().empty())
        invalid();
    // An empty list of assets passes.
    for (const JsonValue& asset : member(json, "assets", JsonValue::Type::Array).array())
        if (!asset.isObject())
            invalid();
}

}  // namespace ZeltoImportedRecordsWire
