/*
 * Plays the migration service: it takes signed envelopes, keeps jobs in memory and hands out
 * signed receipts. A request passes through handle, which checks the route, picks a waiting fault,
 * and either replays a stored answer or calls apply. apply verifies signature, key and target,
 * then moves the job from uploading to ready or blocked, on to importing and completed, or to
 * cancelled. statusOf turns the job into the reply, which handle may then spoil for the fault. Job
 * changes are made in apply alone, so a spoiled reply leaves the stored job intact.
 */
#include "support/FakeServiceMigrationJobs.h"

#include <set>

#include <QUuid>

#include "domain/ZeltoLocalRaster.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

using Reply = FakeService::Reply;

namespace {

// First element of the signed array; a client that signs with another text gets BAD_SIGNATURE.
const char* const kContext = "quembino-zelto-migration-v1";
// Size of each chunk but the last. Both the chunk count checked on create and the length checked
// on upload rest on it.
constexpr int64_t kChunkBytes = 262'144;

// A SHA-256 has 32 bytes, which make 43 characters of unpadded base64url; create checks
// snapshotHash for that length.
QString digestOf(const QByteArray& bytes)
{
    return ZeltoBase64::urlEncodedText(ZeltoCrypto::sha256(bytes));
}

// A missing key and a value that isn't a string both give an empty text, so callers can compare
// without a null check but can't tell the two from "".
QString textMigrationJobs(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

// Gives nullopt instead of 0 for a missing or non-integer value, because 0 is a real chunk index.
std::optional<int64_t> integerMigrationJobs(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isNumber() && value->isIntegerLiteral() ? value->exactInteger() : std::nullopt;
}

Reply refusalMigrationJobs(int status, const char* code)
{
    return Reply::json(status, JsonValue(JsonValue::Object{{"error", code}}));
}

}  // namespace

FakeServiceMigrationJobs::FakeServiceMigrationJobs(FakeService& service, QString tenant, QString branch,
                                                   QString registerId)
    : m_service(service), m_tenant(std::move(tenant)), m_branch(std::move(branch)), m_register(std::move(registerId))
{
    // Eligibility needs only the Authorization header, with no envelope or signature. The reply
    // names this service's own target, even when the one asked about differs.
    m_service.on("POST", QStringLiteral("/api/mobile/zelto/migration-eligibility"), [this](const auto& request) {
        if (!request.header("Authorization"))
            return Reply::empty(401);
        const JsonValue target = request.json();
        const bool eligible = textMigrationJobs(target, "tenantDocumentId") == m_tenant && textMigrationJobs(target, "branchDocumentId") == m_branch
                              && textMigrationJobs(target, "registerDocumentId") == m_register;
        return Reply::json(200, JsonValue(JsonValue::Object{
                                    {"data", JsonValue(JsonValue::Object{{"eligible", eligible},
                                                                         {"tenantDocumentId", m_tenant},
                                                                         {"branchDocumentId", m_branch},
                                                                         {"registerDocumentId", m_register}})}}));
    });
    // This path carries create, upload, preflight and import, told apart by the action in the
    // envelope. Status and cancel have a path each, and the flag tells handle which kind was
    // called.
    m_service.on("POST", QStringLiteral("/api/mobile/zelto/migrations"),
                 [this](const auto& request) { return handle(request, false); });
    m_service.on("POST", QStringLiteral("/api/zelto/migration/status"),
                 [this](const auto& request) { return handle(request, true); });
    m_service.on("POST", QStringLiteral("/api/zelto/migration/cancel"),
                 [this](const auto& request) { return handle(request, true); });
}

// Faults wait in the order given, and each is used once. Without a chunk the fault meets the next
// request of that action; with one it waits for the upload of that index.
void FakeServiceMigrationJobs::failNext(const QString& action, Fault fault, std::optional<int64_t> chunk)
{
    m_faults.push_back({action, chunk, fault});
}

// Counts the requests that apply accepted, status queries included. A replayed answer isn't
// counted again.
int FakeServiceMigrationJobs::applied(const QString& action) const
{
    const auto found = m_applied.find(action);
    return found == m_applied.end() ? 0 : found->second;
}

// Counts requests that passed the route checks, also those dropped, refused or replayed, so the
// gap to applied() shows the attempts that had no new effect.
int FakeServiceMigrationJobs::received(const QString& action) const
{
    const auto found = m_received.find(action);
    return found == m_received.end() ? 0 : found->second;
}

// The pointer leads into m_jobs, so use it within the request and look the job up again later.
FakeServiceMigrationJobs::Job* FakeServiceMigrationJobs::find(const QString& id)
{
    for (Job& job : m_jobs)
        if (job.id == id)
            return &job;
    return nullptr;
}

Reply FakeServiceMigrationJobs::handle(const FakeService::Request& request, bool publicRoute)
{
    // The public routes take the envelope alone: anything of the account's
    // session would tie a status to a person's token.
    const bool accountHeaders = request.header("Authorization") || request.header("X-Tenant-Id")
                                || request.header("X-Device-Id") || request.header("X-Branch-DocumentId");
    // The two flags must differ: a public route with any of these headers is refused, and so is an
    // account route with none of them.
    if (publicRoute == accountHeaders)
        return refusalMigrationJobs(400, publicRoute ? "ACCOUNT_HEADERS" : "UNAUTHORIZED");
    JsonValue envelope;
    JsonValue payload;
    try {
        envelope = request.json();
        // The payload travels as a string holding JSON. It is parsed here for its values, while
        // apply hashes the text itself for the signature.
        payload = parseJson(textMigrationJobs(envelope, "payload").toUtf8());
    } catch (const JsonError&) {
        return refusalMigrationJobs(400, "MALFORMED");
    }
    const QString action = textMigrationJobs(envelope, "action");
    // The first test keeps status and cancel off the account route and the other actions off the
    // public ones. The second stops a cancel sent to the status path, or the reverse.
    if (publicRoute != (action == QLatin1String("status") || action == QLatin1String("cancel"))
        || (publicRoute && !request.path.endsWith(QLatin1Char('/') + action)))
        return refusalMigrationJobs(400, "WRONG_ROUTE");
    m_received[action] += 1;
    // Stays empty for actions other than upload, so a fault set for a chunk can't match them.
    const std::optional<int64_t> chunk =
        action == QLatin1String("upload") ? integerMigrationJobs(payload, "index") : std::optional<int64_t>();

    std::optional<Fault> fault;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->action == action && (!it->chunk || it->chunk == chunk)) {
            fault = it->fault;
            // Erasing ends the use of the iterator, so the loop must break right after it.
            m_faults.erase(it);
            break;
        }
    }
    // These two faults end the request before apply and store no answer, so a retry with the same
    // requestId is handled as new.
    if (fault && fault->kind == FaultKind::dropBefore)
        return Reply::drop();
    if (fault && fault->kind == FaultKind::refuse)
        return refusalMigrationJobs(fault->status, "REFUSED");

    const QString requestId = textMigrationJobs(envelope, "requestId");
    // The whole body is kept for the comparison: the same requestId with a single byte changed is
    // a reuse, not a retry.
    const QByteArray content = request.body;
    Reply reply;
    if (const auto seen = m_answers.find(requestId); seen != m_answers.end()) {
        // The same request again: its first answer, and nothing more.
        if (seen->second.first != content)
            return refusalMigrationJobs(409, "REQUEST_ID_REUSED");
        reply = seen->second.second;
    } else {
        Outcome outcome = apply(envelope, action, payload);
        reply = outcome.reply;
        // Refusals aren't stored, so the same requestId can be sent again once the reason for the
        // refusal is gone.
        if (outcome.applied) {
            m_applied[action] += 1;
            m_answers[requestId] = {content, reply};
        }
    }
    if (!fault)
        return reply;
    // These faults strike after the work is done and its answer stored. The client sees a lost,
    // cut-off or held reply, and a retry with the same bytes gets the good one.
    switch (fault->kind) {
    case FaultKind::dropAfter:
        return Reply::drop();
    case FaultKind::malformed:
        return Reply::text(200, R"({"data":{"jobId":)");
    case FaultKind::hold:
        return Reply::hold();
    default:
        break;
    }
    // The remaining faults alter a parsed copy. The reply in m_answers stays as it was, so a
    // replay is correct again.
    JsonValue body = parseJson(reply.body);
    JsonValue data = *body.find("data");
    switch (fault->kind) {
    case FaultKind::otherHash:
        // Has the right length of 43, so a check of the length alone won't notice the change; the
        // value must be compared.
        data.set("snapshotHash", QString(43, QLatin1Char('A')));
        break;
    case FaultKind::otherChunkCount:
        data.set("chunkCount", JsonValue(*integerMigrationJobs(data, "chunkCount") + 1));
        break;
    case FaultKind::otherJobId:
        data.set("jobId", QUuid::createUuid().toString(QUuid::WithoutBraces));
        break;
    // Lists index 0 twice, so a client that counts entries would take two chunks as uploaded where
    // only one is named.
    case FaultKind::repeatedIndex: {
        JsonValue chunks = JsonValue::emptyArray();
        chunks.push(JsonValue(int64_t(0)));
        chunks.push(JsonValue(int64_t(0)));
        data.set("uploadedChunks", chunks);
        break;
    }
    case FaultKind::badReceiptSignature:
    case FaultKind::wrongReceiptStatus: {
        Job* job = find(textMigrationJobs(data, "jobId"));
        if (!job)
            break;
        // For a completed job, wrongReceiptStatus gives true != true, so the receipt says
        // "cancelled"; for any other state it says "committed". With badReceiptSignature the
        // status stays right and only the key differs.
        const bool committed = job->state == QLatin1String("completed");
        const bool flip = fault->kind == FaultKind::wrongReceiptStatus;
        data.set("completionReceipt",
                 QString::fromLatin1(receiptFor(*job, (committed != flip) ? "committed" : "cancelled",
                                                fault->kind == FaultKind::badReceiptSignature)));
        break;
    }
    default:
        break;
    }
    // data is a copy taken out of the body, so without this step the changes would be lost.
    body.set("data", data);
    return Reply::json(reply.status, body);
}

// The checks run from the outside in: signature, pinned key, target, then the action itself. The
// flag in the outcome tells handle whether to count the request and store its answer; a refusal
// carries false.
FakeServiceMigrationJobs::Outcome FakeServiceMigrationJobs::apply(const JsonValue& envelope, const QString& action,
                                                                  const JsonValue& payload)
{
    const QString installation = textMigrationJobs(envelope, "installationId");
    const QString publicKey = textMigrationJobs(envelope, "devicePublicKey");
    const std::optional<int64_t> issuedAt = integerMigrationJobs(envelope, "issuedAt");
    const QString payloadText = textMigrationJobs(envelope, "payload");
    const QString jobId = textMigrationJobs(envelope, "jobId");
    // The signing input, built here from the envelope's own fields.
    const JsonValue input(JsonValue::Array{
        kContext, installation, publicKey, textMigrationJobs(envelope, "requestId"), JsonValue(issuedAt.value_or(-1)), action, jobId,
        textMigrationJobs(envelope, "tenantDocumentId"), textMigrationJobs(envelope, "branchDocumentId"), textMigrationJobs(envelope, "registerDocumentId"),
        digestOf(payloadText.toUtf8())});
    // A key or signature that doesn't decode strictly ends in the same 401 as a wrong one.
    const std::optional<QByteArray> key = ZeltoBase64::strictUrlDecoded(publicKey.toLatin1());
    const std::optional<QByteArray> signature = ZeltoBase64::strictUrlDecoded(textMigrationJobs(envelope, "signature").toLatin1());
    // A missing issuedAt enters the input as -1 but is refused here in any case. The signed bytes
    // must match the client's exactly, so slashes stay unescaped: "\/" in place of "/" would break
    // the signature.
    if (!issuedAt || !key || !signature
        || !ZeltoCrypto::ed25519Verify(*key, writeJsonBytes(input, {.sortedKeys = false, .escapeSlashes = false}),
                                       *signature))
        return {refusalMigrationJobs(401, "BAD_SIGNATURE"), false};
    // An installation keeps the key it first signed with.
    if (const auto pinned = m_installationKeys.find(installation);
        pinned != m_installationKeys.end() && pinned->second != publicKey)
        return {refusalMigrationJobs(403, "OTHER_KEY"), false};
    if (textMigrationJobs(envelope, "tenantDocumentId") != m_tenant || textMigrationJobs(envelope, "branchDocumentId") != m_branch
        || textMigrationJobs(envelope, "registerDocumentId") != m_register)
        return {refusalMigrationJobs(403, "OTHER_TARGET"), false};

    if (action == QLatin1String("create")) {
        // The service chooses the job id, so create must leave it empty.
        if (!jobId.isEmpty())
            return {refusalMigrationJobs(422, "JOB_ID_ON_CREATE"), false};
        const QString hash = textMigrationJobs(payload, "snapshotHash");
        const std::optional<int64_t> chunks = integerMigrationJobs(payload, "chunkCount");
        const std::optional<int64_t> bytes = integerMigrationJobs(payload, "totalBytes");
        const std::optional<int64_t> revision = integerMigrationJobs(payload, "sourceRevision");
        // The chunk count must be the size divided by the chunk size, rounded up: 600,000 bytes
        // need 3 chunks, since (600,000 + 262,143) / 262,144 is 3 in whole numbers. Zero bytes
        // would give 0, which the minimum of 1 rules out.
        if (hash.size() != 43 || !chunks || !bytes || !revision || *chunks < 1 || *chunks > 100
            || (*bytes + kChunkBytes - 1) / kChunkBytes != *chunks || !payload.find("manifest"))
            return {refusalMigrationJobs(422, "INVALID_MANIFEST"), false};
        // The key is pinned only once the manifest is accepted. emplace leaves an earlier pin
        // alone, which by the check above is the same key.
        m_installationKeys.emplace(installation, publicKey);
        // The same archive from the same installation gets its existing job back with 200 instead
        // of 201, whatever state that job is in, so a create repeated under a new requestId makes
        // no second job.
        for (const Job& job : m_jobs) {
            if (job.installationId == installation && job.snapshotHash == hash && job.tenant == m_tenant
                && job.branch == m_branch && job.registerId == m_register)
                return {Reply::json(200, JsonValue(JsonValue::Object{{"data", statusOf(job)}})), true};
        }
        Job job;
        job.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        job.installationId = installation;
        job.snapshotHash = hash;
        job.sourceRevision = *revision;
        job.totalBytes = *bytes;
        job.chunkCount = *chunks;
        job.tenant = m_tenant;
        job.branch = m_branch;
        job.registerId = m_register;
        // Adds up the manifest's counts apart from version and assetCount; a value that isn't an
        // integer adds 0. With version 1, assetCount 4 and two other counts of 3 and 2, the total
        // is 5.
        int64_t items = 0;
        for (const auto& [name, value] : payload.find("manifest")->object())
            if (name != "version" && name != "assetCount")
                items += value.exactInteger().value_or(0);
        // An empty archive counts as one item, so a completed import has processedItems above
        // zero.
        job.totalItems = std::max<int64_t>(items, 1);
        m_jobs.push_back(job);
        return {Reply::json(201, JsonValue(JsonValue::Object{{"data", statusOf(m_jobs.back())}})), true};
    }

    Job* job = find(jobId);
    // A job of another installation looks the same as an unknown one, so the reply doesn't reveal
    // that it exists.
    if (!job || job->installationId != installation)
        return {refusalMigrationJobs(404, "JOB_NOT_FOUND"), false};
    // Compared as text, so even "{ }" with a space is refused.
    if (payloadText != QLatin1String("{}") && action != QLatin1String("upload"))
        return {refusalMigrationJobs(422, "UNEXPECTED_BODY"), false};
    const bool finished = job->state == QLatin1String("completed") || job->state == QLatin1String("cancelled");

    if (action == QLatin1String("upload")) {
        const std::optional<int64_t> index = integerMigrationJobs(payload, "index");
        const std::optional<QByteArray> bytes = ZeltoBase64::strictDecoded(textMigrationJobs(payload, "chunkBase64").toLatin1());
        // Ready and blocked jobs still take uploads; only importing and finished ones are closed
        // to them.
        if (finished || job->state == QLatin1String("importing"))
            return {refusalMigrationJobs(409, "NOT_UPLOADING"), false};
        // The index is checked against the range before it serves to work out the size below. The
        // hash is taken over the decoded bytes, not over the Base64 text.
        if (!index || *index < 0 || *index >= job->chunkCount || !bytes
            || digestOf(*bytes) != textMigrationJobs(payload, "chunkHash"))
            return {refusalMigrationJobs(422, "INVALID_CHUNK"), false};
        // The last chunk holds the rest: for 600,000 bytes in 3 chunks, index 2 must have 600,000
        // - 524,288 = 75,712 bytes.
        const int64_t expected = *index + 1 < job->chunkCount ? kChunkBytes : job->totalBytes - *index * kChunkBytes;
        if (bytes->size() != expected)
            return {refusalMigrationJobs(422, "CHUNK_SIZE"), false};
        // The same bytes again are accepted and counted as a resend; other bytes under a held
        // index are refused, so a chunk can't change once stored.
        if (const auto held = job->chunks.find(*index); held != job->chunks.end()) {
            if (held->second != *bytes)
                return {refusalMigrationJobs(409, "CHUNK_CHANGED"), false};
            ++m_chunkResends;
            ++job->chunkResends;
        }
        job->chunks[*index] = *bytes;
        // Also takes a ready or blocked job back to uploading, so it needs a new preflight before
        // it can be imported.
        job->state = QStringLiteral("uploading");
    } else if (action == QLatin1String("preflight")) {
        if (finished || job->state == QLatin1String("importing"))
            return {refusalMigrationJobs(409, "NOT_UPLOADING"), false};
        // The join must follow the chunk indexes, because the snapshot hash covers the archive as
        // one piece.
        QByteArray whole;
        for (const auto& [index, bytes] : job->chunks)
            whole += bytes;
        // Chunks that each passed their own hash can still make up another archive, so the whole
        // is checked against the hash given on create.
        if (int64_t(job->chunks.size()) != job->chunkCount || digestOf(whole) != job->snapshotHash)
            return {refusalMigrationJobs(422, "INCOMPLETE_ARCHIVE"), false};
        // Both findings are set afresh on each preflight, so an earlier block is lifted when its
        // cause is gone.
        job->skuTaken = m_blocking;
        job->brokenAsset = brokenAsset(whole);
        job->blocked = job->skuTaken || job->brokenAsset;
        job->state = job->blocked ? QStringLiteral("blocked") : QStringLiteral("ready");
    } else if (action == QLatin1String("import")) {
        // Importing a completed job again only reports it: no new receipt, no second import
        // counted.
        if (job->state == QLatin1String("completed"))
            return {Reply::json(200, JsonValue(JsonValue::Object{{"data", statusOf(*job)}})), true};
        if (finished || job->blocked || (job->state != QLatin1String("ready") && job->state != QLatin1String("importing")))
            return {refusalMigrationJobs(409, "NOT_IMPORTABLE"), false};
        // One request moves the import on by one step, and the client repeats it until the job
        // completes. With 5 items and a step of 2, the requests reach 2, 4 and 5; the minimum
        // stops the last from passing the total.
        job->processedItems = std::min(job->totalItems, job->processedItems + m_importStep);
        job->state = QStringLiteral("importing");
        if (job->processedItems == job->totalItems) {
            job->state = QStringLiteral("completed");
            // The counter is shared with cancellations and padded to four digits, so 1 gives
            // "MIG-0001".
            job->receiptId = QStringLiteral("MIG-%1").arg(++m_receipts, 4, 10, QLatin1Char('0'));
            job->receipt = receiptFor(*job, QStringLiteral("committed"), false);
            m_imports[job->snapshotHash] += 1;
            // The hook runs last, when the job already shows completed and has its receipt, and
            // gets the archive joined as in preflight.
            if (imported) {
                QByteArray archive;
                for (const auto& [index, bytes] : job->chunks)
                    archive += bytes;
                imported(*job, archive);
            }
        }
    } else if (action == QLatin1String("cancel")) {
        // Cancelling a finished job changes nothing and answers with its present status, so after
        // a completed import the client gets the committed receipt.
        if (!finished) {
            // Once an item has been imported there is no way back, so the job can only go on to
            // completion.
            if (job->processedItems != 0)
                return {refusalMigrationJobs(409, "IMPORT_STARTED"), false};
            job->state = QStringLiteral("cancelled");
            job->receiptId = QStringLiteral("MIG-%1").arg(++m_receipts, 4, 10, QLatin1Char('0'));
            job->receipt = receiptFor(*job, QStringLiteral("cancelled"), false);
        }
    } else if (action != QLatin1String("status")) {
        // Status changes nothing and falls through to the common reply below; any other name ends
        // here.
        return {refusalMigrationJobs(400, "UNKNOWN_ACTION"), false};
    }
    return {Reply::json(200, JsonValue(JsonValue::Object{{"data", statusOf(*job)}})), true};
}

// Builds the reply from the stored job alone, so create, status and the other actions all describe
// a job in the same way.
JsonValue FakeServiceMigrationJobs::statusOf(const Job& job) const
{
    JsonValue chunks = JsonValue::emptyArray();
    for (const auto& [index, bytes] : job.chunks)
        chunks.push(JsonValue(index));
    JsonValue conflicts = JsonValue::emptyArray();
    // The item total reads 0 while the state is uploading, although create has already worked it
    // out.
    JsonValue status(JsonValue::Object{
        {"jobId", job.id},
        {"state", job.state},
        {"snapshotHash", job.snapshotHash},
        {"sourceRevision", JsonValue(job.sourceRevision)},
        {"uploadedChunks", chunks},
        {"chunkCount", JsonValue(job.chunkCount)},
        {"processedItems", JsonValue(job.processedItems)},
        {"totalItems", JsonValue(job.state == QLatin1String("uploading") ? int64_t(0) : job.totalItems)},
    });
    // Conflicts are listed only while the job is blocked. A new upload hides them, though the
    // finding itself stays on the job until the next preflight.
    if (job.skuTaken && job.state == QLatin1String("blocked")) {
        conflicts.push(JsonValue(JsonValue::Object{{"code", "SKU_TAKEN"},
                                                   {"type", "product"},
                                                   {"sourceId", "p-1"},
                                                   {"message", "El SKU <b>CAF-1</b> ya existe en el destino."}}));
    }
    if (job.brokenAsset && job.state == QLatin1String("blocked")) {
        conflicts.push(JsonValue(JsonValue::Object{
            {"code", "INVALID_ASSET"},
            {"type", "asset"},
            {"sourceId", *job.brokenAsset},
            {"message", "Una imagen del archivo portable está dañada o no se puede validar."}}));
    }
    status.set("conflicts", conflicts);
    // Depends on the finding and not on the state, so the proposal remains when the conflict above
    // is no longer listed.
    if (job.skuTaken)
        status.set("proposals", JsonValue(JsonValue::Array{JsonValue(
                                    JsonValue::Object{{"type", "product"}, {"sourceId", "p-1"}, {"sku", "CAF-1-2"}})}));
    // An importing job stays importable, since it takes further requests to finish.
    const bool importable = !job.blocked && (job.state == QLatin1String("ready") || job.state == QLatin1String("importing"));
    status.set("canImport", importable);
    status.set("canCancel", job.processedItems == 0 && job.state != QLatin1String("completed")
                                && job.state != QLatin1String("cancelled"));
    // Receipt id and receipt are set when a job completes or is cancelled; until then both fields
    // are absent rather than null.
    if (job.receiptId)
        status.set("receiptId", *job.receiptId);
    if (job.receipt)
        status.set("completionReceipt", QString::fromLatin1(*job.receipt));
    return status;
}

// The issue time is fixed, so the claims depend only on the job and the status passed in. That
// status may contradict the job's state, which handle uses for its receipt faults.
QByteArray FakeServiceMigrationJobs::receiptFor(const Job& job, const QString& status, bool otherKey) const
{
    const JsonValue header(JsonValue::Object{{"alg", "EdDSA"}, {"kid", m_signer.kid()}, {"typ", "JWT"}});
    const JsonValue claims(JsonValue::Object{
        {"iss", "quembino-zelto"},
        {"aud", "quembino-zelto-migration"},
        {"sub", job.installationId},
        {"status", status},
        {"jobId", job.id},
        {"snapshotHash", job.snapshotHash},
        {"sourceRevision", JsonValue(job.sourceRevision)},
        {"tenantDocumentId", job.tenant},
        {"branchDocumentId", job.branch},
        {"registerDocumentId", job.registerId},
        {"iat", JsonValue(int64_t(1773511200))},
    });
    // The header names the signer's kid in both cases, so with the other key a client finds the
    // expected key id and fails only when it verifies the signature.
    return (otherKey ? m_stranger : m_signer).token(header, claims);
}

// The rules: at most 512 assets; a path that begins with one "/", of at
// most 512 bytes, unique; a mime of the three; canonical Base64 of 1 byte
// to 2 MiB of exactly one picture of that type within 8,192 pixels a side
// and 24,000,000 in all; the unpadded base64url SHA-256 of those bytes.
std::optional<QString> FakeServiceMigrationJobs::brokenAsset(const QByteArray& archive)
{
    JsonValue wrapper;
    try {
        wrapper = parseJson(archive);
    } catch (const JsonError&) {
        // "assets" stands for the archive as a whole, where no single asset can be named.
        return QStringLiteral("assets");
    }
    const JsonValue* assets = wrapper.isObject() ? wrapper.find("assets") : nullptr;
    // An empty list passes, and the function then returns nullopt; a missing list doesn't.
    if (!assets || !assets->isArray() || assets->array().size() > 512)
        return QStringLiteral("assets");
    std::set<QString> seen;
    for (const JsonValue& asset : assets->array()) {
        const QString path = textMigrationJobs(asset, "path");
        const QString base64 = textMigrationJobs(asset, "base64");
        // Drops the six characters of "image/" and looks up the rest, so "image/png" is looked up
        // as "png". A type without a known format leaves picture empty and fails below.
        const std::optional<ZeltoLocalRaster::Format> format =
            textMigrationJobs(asset, "mime").startsWith(QLatin1String("image/"))
                ? fromRaw<ZeltoLocalRaster::Format>(textMigrationJobs(asset, "mime").mid(6).toStdString())
                : std::nullopt;
        const std::optional<ZeltoLocalRaster::File> picture =
            format ? ZeltoLocalRaster::decode(*format, base64) : std::nullopt;
        // The order matters: a path is recorded as seen only after its form has passed, and
        // picture is tested before its data is hashed. The first asset to fail ends the search and
        // is named by its path, or by "assets" when it has none.
        if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//")) || path.toUtf8().size() > 512
            || !seen.insert(path).second || !picture || digestOf(picture->data) != textMigrationJobs(asset, "sha256"))
            return path.isEmpty() ? QStringLiteral("assets") : path;
    }
    return std::nullopt;
}
