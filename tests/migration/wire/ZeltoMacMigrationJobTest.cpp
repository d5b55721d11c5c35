/*
 * Checks the migration job as a stored document and as the measure for the service's replies. Jobs
 * are encoded, edited as JSON and decoded again, to show which differences the reader accepts, and
 * one is saved and loaded through ZeltoDemoRepository. ZeltoMacMigrationReply::accepted then
 * compares replies with a job: ids, hash, revision, chunks, progress and, for a finished job, a
 * signed receipt. A malformed document or body ends in JsonError, while a readable reply that
 * doesn't fit the job ends in ZeltoConnectedError.
 */
#include <functional>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "migration/wire/MigrationTestJob.h"
#include "migration/wire/ZeltoMacMigrationReply.h"
#include "support/FakeServiceMigration.h"

using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;

namespace {

// The member of a document being edited.
JsonValue& member(JsonValue& json, const char* key)
{
    // The result of find is dereferenced unchecked, so the key must be present. Casting const away
    // is allowed because the caller's document isn't const itself.
    return *const_cast<JsonValue*>(json.find(key));
}

JsonValue jobJson(const ZeltoMacMigrationJob& job)
{
    return parseJson(job.encode());
}

ZeltoMacMigrationJob fullJob()
{
    // Fills both optional parts, remote and lastRequest, so that tests can damage members inside
    // them. Ten bytes make one chunk, which agrees with the one uploaded chunk that remoteFor
    // reports.
    ZeltoMacMigrationJob job = preparedJob(10);
    job.localRevision = 4;
    job.phase = Phase::blocked;
    job.createAttempted = true;
    ZeltoMacMigrationRemote remote = remoteFor(job, Phase::blocked);
    remote.conflicts = {{"SKU_TAKEN", "product", "p1", "El SKU ya existe."}};
    remote.proposals = std::vector<ZeltoMacMigrationRemote::Proposal>{{"product", "p1", "CAF-001"}};
    remote.receiptId = QStringLiteral("r-1");
    job.remote = remote;
    // The key and signature are plain words. Decoding restores them without checking the
    // signature, so any text serves here.
    job.lastRequest = ZeltoMacMigrationEnvelope{"inst-1", "key", "req-1", 1700000000, ZeltoMacMigrationAction::apply,
                                                kJobId, "empresa/ñ", "branch-1", "reg-1", "{}", "sig"};
    return job;
}

}  // namespace

TEST(ZeltoMacMigrationJobTest, TheStoredFormReadsBackEqual)
{
    // One job lacks the optional parts and the other has them, so both forms make the round trip.
    for (const ZeltoMacMigrationJob& job : {preparedJob(), fullJob()}) {
        EXPECT_EQ(ZeltoMacMigrationJob::decode(job.encode()), job);
    }
    // Three bytes "aaa" give "YWFh", standard Base64 with no padding needed.
    const JsonValue prepared = jobJson(preparedJob(3));
    EXPECT_FALSE(prepared.contains("remote"));
    EXPECT_FALSE(prepared.contains("lastRequest"));
    EXPECT_EQ(prepared.find("archive")->string(), "YWFh");
    EXPECT_EQ(prepared.find("installationID")->string(), "inst-1");
    EXPECT_EQ(prepared.find("labels")->find("register")->string(), "Caja 1");
    // An exact count, so a field added to or dropped from the stored form fails here. Absent
    // optional parts are left out and not written as null.
    EXPECT_EQ(prepared.object().size(), 11u);
    const JsonValue full = jobJson(fullJob());
    // The action is stored under its wire name: the enumerator apply is written "import".
    EXPECT_EQ(full.find("lastRequest")->find("action")->string(), "import");
    EXPECT_EQ(full.find("remote")->find("state")->string(), "blocked");
}

TEST(ZeltoMacMigrationJobTest, StoredJobsThatAreNotTheFormAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
        bool reads;
    };
    // Removes the member altogether, which is not the same as setting it to null.
    const auto drop = [](JsonValue& json, const char* key) {
        auto& members = json.object();
        std::erase_if(members, [&](const JsonValue::Member& m) { return m.first == key; });
    };
    // Null optional parts and unknown keys are read; a missing required key, a wrong type or an
    // unknown name is refused. Names are matched by case, so "Prepared" is no phase, and "apply"
    // is no action because the stored name is "import". "YWF" fails because padded Base64 comes in
    // groups of four characters.
    const Case cases[] = {
        {"remote as null", [](JsonValue& j) { j.set("remote", JsonValue()); }, true},
        {"lastRequest as null", [](JsonValue& j) { j.set("lastRequest", JsonValue()); }, true},
        {"unknown keys", [](JsonValue& j) { j.set("extra", 1); }, true},
        {"no createAttempted", [&](JsonValue& j) { drop(j, "createAttempted"); }, false},
        {"installationId spelled as the envelope's",
         [&](JsonValue& j) {
             // The value is copied to the other spelling before the original is dropped, so the
             // document still holds the id and only the name of its key is wrong.
             j.set("installationId", j.find("installationID")->string());
             drop(j, "installationID");
         },
         false},
        {"action apply", [](JsonValue& j) { member(j, "lastRequest").set("action", "apply"); }, false},
        {"unknown phase", [](JsonValue& j) { j.set("phase", "Prepared"); }, false},
        {"revision as text", [](JsonValue& j) { j.set("localRevision", "4"); }, false},
        {"archive not Base64", [](JsonValue& j) { j.set("archive", "YWF"); }, false},
        {"counts missing a key", [&](JsonValue& j) { drop(member(j, "counts"), "assetCount"); }, false},
        {"conflict missing its message",
         [&](JsonValue& j) { drop(member(member(j, "remote"), "conflicts").array()[0], "message"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for this case, so edits don't add up. It is written back to bytes
        // because decode reads text.
        JsonValue json = jobJson(fullJob());
        c.change(json);
        const QByteArray bytes = writeJsonBytes(json);
        if (c.reads)
            EXPECT_NO_THROW(ZeltoMacMigrationJob::decode(bytes));
        else
            EXPECT_THROW(ZeltoMacMigrationJob::decode(bytes), JsonError);
    }
    // Reading without an error isn't enough: null must give the same job as one whose optional
    // parts were never set.
    ZeltoMacMigrationJob withoutRemote = fullJob();
    withoutRemote.remote.reset();
    withoutRemote.lastRequest.reset();
    JsonValue nulls = jobJson(fullJob());
    nulls.set("remote", JsonValue());
    nulls.set("lastRequest", JsonValue());
    EXPECT_EQ(ZeltoMacMigrationJob::decode(writeJsonBytes(nulls)), withoutRemote);
}

TEST(ZeltoMacMigrationJobTest, NamesPathsAndChunks)
{
    EXPECT_EQ(title(Phase::prepared), QStringLiteral("Respaldo preparado"));
    EXPECT_EQ(title(Phase::blocked), QStringLiteral("Registros para revisar"));
    EXPECT_EQ(title(Phase::cancelled), QStringLiteral("Migración cancelada"));
    EXPECT_EQ(fromRaw<ZeltoMacMigrationAction>("import"), ZeltoMacMigrationAction::apply);
    // The enumerator's own name isn't a wire name, so it gives no value.
    EXPECT_EQ(fromRaw<ZeltoMacMigrationAction>("apply"), std::nullopt);
    // These four have no public path, which is why ZeltoMacMigrationHTTP can't post them.
    for (const auto action : {ZeltoMacMigrationAction::create, ZeltoMacMigrationAction::upload,
                              ZeltoMacMigrationAction::preflight, ZeltoMacMigrationAction::apply})
        EXPECT_EQ(publicPath(action), std::nullopt);
    EXPECT_EQ(publicPath(ZeltoMacMigrationAction::status), QStringLiteral("/api/zelto/migration/status"));
    // The count rounds up: 262,144 bytes fill one chunk, one byte more needs a second, and
    // 26,214,400 is exactly 100 × 262,144. An empty archive has no chunks.
    for (const auto& [bytes, chunks] : std::initializer_list<std::pair<qsizetype, int64_t>>{
             {0, 0}, {1, 1}, {262'144, 1}, {262'145, 2}, {26'214'400, 100}}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(preparedJob(bytes).chunkCount(), chunks);
    }
    const ZeltoMacMigrationRemote::Conflict conflict{"X", "product", "p1", "m"};
    // The message is left out of the id, so a reworded conflict keeps its identity. A proposal's
    // id leaves out the proposed SKU in the same way.
    EXPECT_EQ(conflict.id(), QStringLiteral("X:product:p1"));
    EXPECT_EQ((ZeltoMacMigrationRemote::Proposal{"product", "p1", "S"}.id()), QStringLiteral("product:p1"));
}

TEST(ZeltoMacMigrationJobTest, TheRepositoryKeepsTheJobUnderItsRevision)
{
    QTemporaryDir folder;
    const ZeltoDemoRepository repository(folder.filePath("register.sqlite3"), true);
    ZeltoDemoState state;
    // The installation id and the revision below are those of preparedJob, so the saved register
    // and the job describe the same source.
    state.freeInstallationID = QStringLiteral("inst-1");
    state.revision = 7;
    state.order.number = 1;
    state.nextOrderNumber = 2;
    state.customers = {ZeltoCustomer::general()};
    repository.save(state, 0);
    ZeltoMacMigrationJob job = preparedJob();
    // The job is frozen first, and the later checkpoint replaces it: the second load returns the
    // new localRevision and the reply.
    repository.freezeMigration(job);
    EXPECT_EQ(repository.loadMigration<ZeltoMacMigrationJob>(), job);
    job.localRevision = 2;
    job.remote = remoteFor(job);
    repository.checkpointMigration(job);
    EXPECT_EQ(repository.loadMigration<ZeltoMacMigrationJob>(), job);
}

namespace {

// The service wraps the status in "data"; a body without that member isn't a reply.
JsonValue replyJson(const ZeltoMacMigrationRemote& remote)
{
    return JsonValue(JsonValue::Object{{"data", toJson(remote)}});
}

const JsonValue kHeader(JsonValue::Object{{"alg", "EdDSA"}, {"kid", FakeServiceMigration::kKid}, {"typ", "JWT"}});

}  // namespace

TEST(ZeltoMacMigrationJobTest, RepliesAreAdoptedOnlyWhenTheyBelongToTheJob)
{
    const FakeServiceMigration signer;
    // Receipts are checked with the signer's public key under its key id, the same id that kHeader
    // names.
    const ZeltoMacMigrationReceipt::Key key{signer.kid(), signer.publicKey()};
    const ZeltoMacMigrationJob job = preparedJob();
    // A job that has already had a reply under another id. From then on, only replies with that id
    // belong to it.
    ZeltoMacMigrationJob answered = job;
    answered.remote = remoteFor(job);
    answered.remote->jobId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    struct Case {
        const char* name;
        const ZeltoMacMigrationJob* job;
        std::function<void(ZeltoMacMigrationRemote&)> change;
        bool accepted;
    };
    // Signs real claims for the job, so a receipt refused below is refused for its status and not
    // for a bad signature.
    const auto receipt = [&](const char* status) {
        return QString::fromLatin1(signer.token(kHeader, receiptClaims(job, status)));
    };
    // The default job has two chunks, so 0 and 1 are valid in any order, while 2, -1 and a
    // repeated 0 are not. Progress may be 0 of 0 but not 5 of 4. The job id must have the plain
    // UUID layout, in either letter case. Prepared is refused as a state from the service. A
    // completed reply needs its receipt, and the receipt's status must suit the state: "committed"
    // doesn't serve for a cancelled job.
    const Case cases[] = {
        {"as sent", &job, [](auto&) {}, true},
        {"job id in capitals", &job, [](auto& r) { r.jobId = r.jobId.toUpper(); }, true},
        {"no proposals", &job, [](auto& r) { r.proposals.reset(); }, true},
        {"nothing processed of nothing", &job, [](auto& r) { r.processedItems = r.totalItems = 0; }, true},
        {"job id not a UUID", &job, [](auto& r) { r.jobId = QStringLiteral("job-1"); }, false},
        {"job id with braces", &job, [](auto& r) { r.jobId = u'{' + r.jobId + u'}'; }, false},
        {"job id with a dash moved", &job,
         [](auto& r) { r.jobId = QStringLiteral("6b1d2c3e4-f5a-4b6c-8d7e-9f0a1b2c3d4e"); }, false},
        {"job id with a letter past f", &job,
         [](auto& r) { r.jobId = QStringLiteral("6b1d2c3g-4f5a-4b6c-8d7e-9f0a1b2c3d4e"); }, false},
        {"state prepared", &job, [](auto& r) { r.state = Phase::prepared; }, false},
        {"another hash", &job, [](auto& r) { r.snapshotHash[0] = u'X'; }, false},
        {"another source revision", &job, [](auto& r) { r.sourceRevision = 8; }, false},
        {"another chunk count", &job, [](auto& r) { r.chunkCount = 3; }, false},
        {"a chunk twice", &job, [](auto& r) { r.uploadedChunks = {0, 0}; }, false},
        {"a negative chunk", &job, [](auto& r) { r.uploadedChunks = {-1}; }, false},
        {"a chunk past the last", &job, [](auto& r) { r.uploadedChunks = {2}; }, false},
        {"both chunks", &job, [](auto& r) { r.uploadedChunks = {1, 0}; }, true},
        {"more processed than total", &job, [](auto& r) { r.processedItems = 5, r.totalItems = 4; }, false},
        {"negative processed", &job, [](auto& r) { r.processedItems = -1; }, false},
        {"another job than the first reply", &answered, [](auto&) {}, false},
        {"the first reply's job", &answered, [&](auto& r) { r.jobId = answered.remote->jobId; }, true},
        {"completed without receipt", &job, [](auto& r) { r.state = Phase::completed; }, false},
        {"completed with its receipt", &job,
         [&](auto& r) { r.state = Phase::completed, r.completionReceipt = receipt("committed"); }, true},
        {"cancelled with its receipt", &job,
         [&](auto& r) { r.state = Phase::cancelled, r.completionReceipt = receipt("cancelled"); }, true},
        {"cancelled with a committed receipt", &job,
         [&](auto& r) { r.state = Phase::cancelled, r.completionReceipt = receipt("committed"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from job even when the case uses answered, so without a change it carries kJobId,
        // which answered must refuse.
        ZeltoMacMigrationRemote remote = remoteFor(job);
        c.change(remote);
        const ZeltoMacMigrationJob before = *c.job;
        const QByteArray body = writeJsonBytes(replyJson(remote));
        if (c.accepted) {
            // The reply comes back as it was sent; an id in capitals isn't turned to lower case.
            EXPECT_EQ(ZeltoMacMigrationReply::accepted(*c.job, body, key), remote);
        } else {
            EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>(
                          [&] { ZeltoMacMigrationReply::accepted(*c.job, body, key); }),
                      ZeltoConnectedError::invalidResponse());
        }
        // Holds for both outcomes: accepted only returns the status, and putting it into the job
        // is left to the caller.
        EXPECT_EQ(*c.job, before);
    }
    // A body that is not the reply fails with the reader's own error.
    EXPECT_THROW(ZeltoMacMigrationReply::accepted(job, R"({"remote":{}})", key), JsonError);
    // This one isn't JSON at all, while the body before it is valid JSON without "data". Both give
    // the same type of error.
    EXPECT_THROW(ZeltoMacMigrationReply::accepted(job, "nope", key), JsonError);
}
