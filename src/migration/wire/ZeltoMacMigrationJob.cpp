/*
 * Turns a migration job into the JSON text stored for it and back. encode() and decode() must name
 * the same keys, since what one writes the other reads; the counts, the last reply and the last
 * request go through their own converters. decode() fills a fresh job and throws at the first bad
 * value, so no half-read job reaches the caller.
 */
#include "migration/wire/ZeltoMacMigrationJob.h"

#include "connected/session/ZeltoConnectedJson.h"
#include "platform/ZeltoBase64.h"

using namespace ZeltoConnectedJson;

QByteArray ZeltoMacMigrationJob::encode() const
{
    JsonValue json(JsonValue::Object{
        {"localRevision", JsonValue(localRevision)},
        {"phase", JsonValue(rawValue(phase))},
        {"target", toJson(target)},
        {"labels", JsonValue(JsonValue::Object{{"business", labels.business},
                                               {"branch", labels.branch},
                                               {"register", labels.registerName}})},
        {"installationID", installationID},
        {"sourceRevision", JsonValue(sourceRevision)},
        {"archive", JsonValue(archive.toBase64().toStdString())},
        {"snapshotHash", snapshotHash},
        {"counts", toJson(counts)},
        {"backupPath", backupPath},
        {"createAttempted", createAttempted},
    });
    // Absent optionals get no key at all, and appending them last keeps the fixed keys in front in
    // the same order.
    if (remote)
        json.append("remote", toJson(*remote));
    if (lastRequest)
        json.append("lastRequest", toJson(*lastRequest));
    if (releaseReason)
        json.append("releaseReason", *releaseReason);
    return writeJsonBytes(json);
}

ZeltoMacMigrationJob ZeltoMacMigrationJob::decode(const QByteArray& utf8)
{
    const JsonValue document = parseJson(utf8);
    const JsonValue& json = object(document, "job");
    ZeltoMacMigrationJob job;
    job.localRevision = requiredInteger(json, "localRevision");
    const std::optional<ZeltoMacMigrationPhase> phase =
        fromRaw<ZeltoMacMigrationPhase>(requiredString(json, "phase").toStdString());
    // An unknown phase name is refused, not mapped to a default, so a job never resumes from a
    // guessed step.
    if (!phase)
        throw JsonError("phase: unknown value");
    job.phase = *phase;
    const JsonValue& target = object(required(json, "target"), "target");
    // Filled by position: the three ids are all strings, so a swapped pair would still compile and
    // name the wrong destination.
    job.target = {requiredString(target, "tenantDocumentId"), requiredString(target, "branchDocumentId"),
                  requiredString(target, "registerDocumentId")};
    const JsonValue& labels = object(required(json, "labels"), "labels");
    job.labels = {requiredString(labels, "business"), requiredString(labels, "branch"),
                  requiredString(labels, "register")};
    job.installationID = requiredString(json, "installationID");
    job.sourceRevision = requiredInteger(json, "sourceRevision");
    const JsonValue& archive = required(json, "archive");
    if (!archive.isString())
        throw JsonError("archive: expected a string");
    // encode() writes an empty archive as an empty string, which skips the decoder here and leaves
    // the bytes empty. Otherwise three archive bytes arrive as four characters.
    if (!archive.string().empty()) {
        std::optional<QByteArray> bytes = ZeltoBase64::strictDecoded(QByteArray::fromStdString(archive.string()));
        if (!bytes)
            throw JsonError("archive: not Base64");
        job.archive = std::move(*bytes);
    }
    job.snapshotHash = requiredString(json, "snapshotHash");
    job.counts = migrationCountsFromJson(required(json, "counts"));
    job.backupPath = requiredString(json, "backupPath");
    job.createAttempted = requiredBool(json, "createAttempted");
    if (const JsonValue* remote = optional(json, "remote"))
        job.remote = migrationRemoteFromJson(*remote);
    if (const JsonValue* request = optional(json, "lastRequest"))
        job.lastRequest = migrationEnvelopeFromJson(*request);
    // A null counts as absent, while a present value of another type makes requiredString throw.
    if (optional(json, "releaseReason"))
        job.releaseReason = requiredString(json, "releaseReason");
    return job;
}
