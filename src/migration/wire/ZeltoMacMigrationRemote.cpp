/*
 * Converts the service's view of a job between JSON and its struct. The same form serves two uses,
 * a reply body read by ZeltoMacMigrationReply::decode and the last reply kept inside a stored job,
 * so changing a key affects both. Reading checks presence, types and the phase name; whether the
 * values fit the job is left to accepted().
 */
#include "migration/wire/ZeltoMacMigrationRemote.h"

#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedJson;

QString ZeltoMacMigrationRemote::Conflict::id() const
{
    // The code is part of the id so that two different conflicts of one record stay apart.
    return code + u':' + type + u':' + sourceId;
}

QString ZeltoMacMigrationRemote::Proposal::id() const
{
    // Two proposals for the same type and source share this id, whatever their SKU.
    return type + u':' + sourceId;
}

namespace {

JsonValue optionalJson(const std::optional<QString>& text)
{
    return text ? JsonValue(*text) : JsonValue();
}

ZeltoMacMigrationPhase phase(const JsonValue& object, std::string_view key)
{
    const QString raw = requiredString(object, key);
    const std::optional<ZeltoMacMigrationPhase> value = fromRaw<ZeltoMacMigrationPhase>(raw.toStdString());
    if (!value)
        throw JsonError(std::string(key) + ": unknown phase");
    return *value;
}

}  // namespace

JsonValue toJson(const ZeltoMacMigrationRemote& remote)
{
    JsonValue::Array chunks;
    for (const int64_t chunk : remote.uploadedChunks)
        chunks.emplace_back(chunk);
    JsonValue::Array conflicts;
    for (const auto& conflict : remote.conflicts)
        conflicts.emplace_back(JsonValue::Object{{"code", conflict.code},
                                                 {"type", conflict.type},
                                                 {"sourceId", conflict.sourceId},
                                                 {"message", conflict.message}});
    JsonValue json(JsonValue::Object{
        {"jobId", remote.jobId},
        {"state", JsonValue(rawValue(remote.state))},
        {"snapshotHash", remote.snapshotHash},
        {"sourceRevision", JsonValue(remote.sourceRevision)},
        {"uploadedChunks", JsonValue(std::move(chunks))},
        {"chunkCount", JsonValue(remote.chunkCount)},
        {"processedItems", JsonValue(remote.processedItems)},
        {"totalItems", JsonValue(remote.totalItems)},
        {"conflicts", JsonValue(std::move(conflicts))},
    });
    // Absent and empty differ: no list leaves the key out, while an empty list is written as []
    // and read back as present.
    if (remote.proposals) {
        JsonValue::Array proposals;
        for (const auto& proposal : *remote.proposals)
            proposals.emplace_back(
                JsonValue::Object{{"type", proposal.type}, {"sourceId", proposal.sourceId}, {"sku", proposal.sku}});
        json.append("proposals", JsonValue(std::move(proposals)));
    }
    // Appended here and not in the list above, because the optional proposals key comes before
    // them in the field order.
    json.append("canImport", remote.canImport);
    json.append("canCancel", remote.canCancel);
    if (remote.receiptId)
        json.append("receiptId", optionalJson(remote.receiptId));
    if (remote.completionReceipt)
        json.append("completionReceipt", optionalJson(remote.completionReceipt));
    return json;
}

ZeltoMacMigrationRemote migrationRemoteFromJson(const JsonValue& value)
{
    const JsonValue& json = object(value, "remote");
    ZeltoMacMigrationRemote remote;
    remote.jobId = requiredString(json, "jobId");
    remote.state = phase(json, "state");
    remote.snapshotHash = requiredString(json, "snapshotHash");
    remote.sourceRevision = requiredInteger(json, "sourceRevision");
    // One element that is not an integer fails the whole read; range and duplicates are checked
    // later in accepted().
    for (const JsonValue& chunk : requiredArray(json, "uploadedChunks"))
        remote.uploadedChunks.push_back(integer(chunk, "uploadedChunks"));
    remote.chunkCount = requiredInteger(json, "chunkCount");
    remote.processedItems = requiredInteger(json, "processedItems");
    remote.totalItems = requiredInteger(json, "totalItems");
    for (const JsonValue& item : requiredArray(json, "conflicts")) {
        const JsonValue& conflict = object(item, "conflicts");
        // Filled by position, so the order must match Conflict's fields: swapping two of the four
        // strings would still compile.
        remote.conflicts.push_back({requiredString(conflict, "code"), requiredString(conflict, "type"),
                                    requiredString(conflict, "sourceId"), requiredString(conflict, "message")});
    }
    if (optional(json, "proposals")) {
        // Created before the loop so that an empty array still yields a present, empty list.
        remote.proposals.emplace();
        for (const JsonValue& item : requiredArray(json, "proposals")) {
            const JsonValue& proposal = object(item, "proposals");
            remote.proposals->push_back({requiredString(proposal, "type"), requiredString(proposal, "sourceId"),
                                         requiredString(proposal, "sku")});
        }
    }
    remote.canImport = requiredBool(json, "canImport");
    remote.canCancel = requiredBool(json, "canCancel");
    remote.receiptId = optionalString(json, "receiptId");
    // A missing receipt is no error at this stage; accepted() demands one once the state is
    // completed or cancelled.
    remote.completionReceipt = optionalString(json, "completionReceipt");
    return remote;
}
