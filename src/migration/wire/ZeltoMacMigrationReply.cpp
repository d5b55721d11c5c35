/*
 * Reads a service reply and lets it through only when it fits the job it answers. decode() merely
 * parses the data object, while accepted() adds the comparisons with the job and, for a finished
 * migration, the check of the signed receipt.
 */
#include "migration/wire/ZeltoMacMigrationReply.h"

#include <set>

#include <QUuid>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "migration/wire/ZeltoMacMigrationJob.h"

namespace ZeltoMacMigrationReply {

ZeltoMacMigrationRemote decode(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    const JsonValue json = parseJson(body);
    return migrationRemoteFromJson(required(object(json, "reply"), "data"));
}

namespace {

// The length test refuses other forms QUuid can read, such as the 38 characters of one in braces;
// the all-zero UUID is refused too.
bool isUuid(const QString& text)
{
    // 8-4-4-4-12 hexadecimal digits, either case, nothing around them.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

bool chunksInRange(const std::vector<int64_t>& chunks, int64_t count)
{
    // With a count of 3, {0, 2} passes while {0, 3} and {1, 1} fail; order does not matter and an
    // empty list passes.
    std::set<int64_t> seen;
    for (const int64_t chunk : chunks)
        if (chunk < 0 || chunk >= count || !seen.insert(chunk).second)
            return false;
    return true;
}

}  // namespace

ZeltoMacMigrationRemote accepted(const ZeltoMacMigrationJob& job, const QByteArray& body,
                                 const ZeltoMacMigrationReceipt::Key& key)
{
    ZeltoMacMigrationRemote remote = decode(body);
    // A 300,000-byte archive must be answered with a chunk count of 2. With no earlier reply kept,
    // any valid job id passes; once one is kept, later replies must repeat it.
    const bool matches = isUuid(remote.jobId) && remote.state != ZeltoMacMigrationPhase::prepared
                         && remote.snapshotHash == job.snapshotHash && remote.sourceRevision == job.sourceRevision
                         && remote.chunkCount == job.chunkCount() && chunksInRange(remote.uploadedChunks, remote.chunkCount)
                         && remote.processedItems >= 0 && remote.processedItems <= remote.totalItems
                         && (!job.remote || job.remote->jobId == remote.jobId);
    if (!matches)
        throw ZeltoConnectedError::invalidResponse();
    if (remote.state == ZeltoMacMigrationPhase::completed || remote.state == ZeltoMacMigrationPhase::cancelled) {
        if (!remote.completionReceipt)
            throw ZeltoConnectedError::invalidResponse();
        ZeltoMacMigrationReceipt::verify(job, remote, key);
    }
    return remote;
}

}  // namespace ZeltoMacMigrationReply
