/*
 * Moves a free local business into a connected account in steps that can be resumed. Preparing
 * builds an archive, writes it beside a backup copy and freezes the business; uploading creates
 * the remote job, sends the missing chunks and asks for the preflight; confirming repeats the
 * apply request until the job completes. These operations, like status and cancel, go through run,
 * which refuses overlap and first reloads the stored job. Requests about the job go through
 * exchange, which saves the signed envelope before sending and adopts the reply once it is
 * accepted. checkpoint writes the migration row first and m_state second.
 */
#include "migration/ZeltoMacMigrationCoordinator.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include "connected/gateway/ZeltoConnectedMigrationRequests.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoFreeBackupError.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/archive/ZeltoMacMigrationArchiveWorker.h"
#include "migration/wire/ZeltoMacMigrationDevice.h"
#include "migration/wire/ZeltoMacMigrationEnvelope.h"
#include "migration/wire/ZeltoMacMigrationHTTP.h"
#include "migration/wire/ZeltoMacMigrationReply.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"

using Action = ZeltoMacMigrationAction;
using Phase = ZeltoMacMigrationPhase;
using Job = ZeltoMacMigrationJob;

namespace {

const char* const kConnectFirst = "Conecta una cuenta administradora y elige empresa, sucursal y caja.";
const char* const kOriginalDestination =
    "Selecciona el destino original y comprueba la revisión del respaldo preparado.";
const char* const kReviewFirst = "Revisa primero la validación de Quembino.";
const char* const kNoProgress = "Consulta el estado de la importación antes de continuar.";
const char* const kNeedsReview = "La migración requiere revisión en Quembino.";
const char* const kRecoverFirst = "Recupera el trabajo preparado antes de solicitar la cancelación.";
const char* const kAlreadyImporting = "Quembino ya empezó a importar registros.";

// Sorted keys give equal bodies equal text. exchange hands that text to reusableFor when it
// decides whether a recorded envelope can be sent again.
const JsonWriteOptions kSorted{.sortedKeys = true, .escapeSlashes = false};

ZeltoError invalid(const char* message)
{
    return ZeltoError::invalid(QString::fromUtf8(message));
}

// The job as the migration row keeps it. The archive's bytes (up to 25 MiB,
// a third more as Base64) never change after preparation, so they are
// written once, synced, beside the backup copy before the freeze, and the
// row carries the job with an empty archive: every save before and after a
// request then rewrites kilobytes, not the whole archive.
struct StoredJob {
    Job job;
    int64_t localRevision = 0;
    int64_t sourceRevision = 0;
    Phase phase = Phase::prepared;

    // The job comes in by value, so clearing its archive leaves the caller's bytes in place. The
    // revisions and the phase are copied from the job itself, so they agree with the job stored
    // beside them.
    static StoredJob of(Job job)
    {
        job.archive.clear();
        StoredJob stored;
        stored.localRevision = job.localRevision;
        stored.sourceRevision = job.sourceRevision;
        stored.phase = job.phase;
        stored.job = std::move(job);
        return stored;
    }
    QByteArray encode() const { return job.encode(); }
    // Decoding passes through of as well, so a loaded job has an empty archive until reload fills
    // it from the file.
    static StoredJob decode(const QByteArray& bytes) { return of(Job::decode(bytes)); }
};

// True only when the failure shows that the service made no job of the request. exchange relies on
// this to take back a create, so a doubtful failure must give false.
bool isFirmRefusal(const std::exception_ptr& failure)
{
    // The account's writes say so with the sale error's notSent.
    if (ZeltoConnectedSaleError::isNotSent(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoConnectedError& error) {
        if (error.nothingSent())
            return true;
        // A refusal of the request itself: the service made no job of it.
        // Time-outs and throttling say nothing of the kind.
        const int64_t code = error.kind() == ZeltoConnectedError::Case::status ? error.code() : 0;
        // A 422 gives true, while 408, 429 and 503 give false. A failure that is not a status has
        // code 0 here and gives false too.
        return code >= 400 && code <= 499 && code != 408 && code != 429;
    } catch (...) {
        return false;
    }
}

// The exception has to be rethrown to learn its type. The pointer must not be null, because
// rethrowing a null exception_ptr is undefined.
bool isNotFound(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoConnectedError& error) {
        return error.kind() == ZeltoConnectedError::Case::status && error.code() == 404;
    } catch (...) {
        return false;
    }
}

bool oneOf(Phase phase, std::initializer_list<Phase> phases)
{
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

}  // namespace

ZeltoMacMigrationCoordinator::ZeltoMacMigrationCoordinator(ZeltoDemoRepository repository,
                                                           ZeltoConnectedAccount& account,
                                                           ZeltoMacMigrationDevice& device, ZeltoClock& clock,
                                                           QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_account(&account),
      m_device(device),
      m_clock(clock),
      m_receiptKey(ZeltoMacMigrationReceipt::pinned())
{
}

// Turns "X.json" into "X.archive"; a path without that ending just gains the suffix. The row keeps
// only the backup path, so writing and reloading must both derive the archive's name here.
QString ZeltoMacMigrationCoordinator::archivePath(const QString& backupPath)
{
    QString path = backupPath;
    if (path.endsWith(QStringLiteral(".json")))
        path.chop(5);
    return path + QStringLiteral(".archive");
}

// Create and upload read job.archive, so the job passed in must carry its bytes and not be the
// stripped one from the row.
QString ZeltoMacMigrationCoordinator::requestBody(Action action, const Job& job, std::optional<int64_t> chunk)
{
    switch (action) {
    case Action::create: {
        const JsonValue body(JsonValue::Object{
            {"snapshotHash", job.snapshotHash},
            {"sourceRevision", JsonValue(job.sourceRevision)},
            {"totalBytes", JsonValue(int64_t(job.archive.size()))},
            {"chunkCount", JsonValue(job.chunkCount())},
            {"manifest", toJson(job.counts)},
        });
        return QString::fromUtf8(writeJsonBytes(body, kSorted));
    }
    case Action::upload: {
        // With three chunks, indexes 0 to 2 pass; 3, a negative index or no index at all is
        // refused before any bytes are cut.
        if (!chunk || *chunk < 0 || *chunk >= job.chunkCount())
            throw ZeltoConnectedError::invalidResponse();
        // mid stops at the end of the archive. If that is two and a half times kChunkBytes long,
        // chunk 2 starts at twice kChunkBytes and holds the remaining half. The hash below covers
        // these raw bytes, not their Base64 text.
        const QByteArray piece = job.archive.mid(*chunk * Job::kChunkBytes, Job::kChunkBytes);
        const JsonValue body(JsonValue::Object{
            {"index", JsonValue(*chunk)},
            {"chunkBase64", JsonValue(piece.toBase64().toStdString())},
            {"chunkHash", ZeltoMacMigrationArchive::digest(piece)},
        });
        return QString::fromUtf8(writeJsonBytes(body, kSorted));
    }
    case Action::preflight:
    case Action::status:
    case Action::cancel:
    case Action::apply:
        break;
    }
    return QStringLiteral("{}");
}

// Callers copy m_state, alter the copy and hand it back whole, so a listener to changed sees the
// finished state and not a half-made one.
void ZeltoMacMigrationCoordinator::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void ZeltoMacMigrationCoordinator::note(Step step, std::optional<Action> action, std::optional<int64_t> chunk) const
{
    if (m_observer)
        m_observer(StepEvent{step, action, chunk});
}

int64_t ZeltoMacMigrationCoordinator::nowSeconds() const
{
    // Whole seconds, the fraction dropped (a time before 1970 rounds up,
    // which no clock of this program reaches).
    return m_clock.now().toMSecsSinceEpoch() / 1000;
}

void ZeltoMacMigrationCoordinator::reload()
{
    if (!m_repository.isFreeLocal())
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::wrongWorkspace);
    // Without a stored row, job stays empty and the state set below drops any job that was still
    // held in memory.
    std::optional<StoredJob> stored = m_repository.loadMigration<StoredJob>();
    std::optional<Job> job;
    if (stored) {
        job = std::move(stored->job);
        // A copy that cannot be read leaves the archive empty: the next
        // request is then refused as unverifiable, and nothing is sent.
        try {
            if (std::optional<QByteArray> bytes =
                    ZeltoFiles::read(archivePath(job->backupPath), ZeltoMacMigrationArchive::kMaxBytes))
                job->archive = std::move(*bytes);
        } catch (const std::exception&) {
        }
    }
    State next = m_state;
    next.job = std::move(job);
    setState(std::move(next));
}

QCoro::Task<> ZeltoMacMigrationCoordinator::run(std::function<QCoro::Task<>()> body)
{
    // This refusal comes before the state is touched, so a second call cannot clear the busy flag
    // of the operation already running.
    if (m_state.busy)
        throw ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::busy);
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    State busy = m_state;
    busy.busy = true;
    setState(std::move(busy));
    std::exception_ptr failure;
    try {
        // Reloading inside the try means that a failure here also reaches the code below that
        // clears busy.
        reload();
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    // The coordinator may have been destroyed while the body was suspended, so members are touched
    // only if self still stands. The state is copied afresh to keep the changes the body made.
    if (self) {
        State idle = m_state;
        idle.busy = false;
        idle.photos.reset();
        setState(std::move(idle));
    }
    // The failure is passed on only after busy is cleared, so a caller that handles it can start
    // another operation at once.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ZeltoMacMigrationCoordinator::prepare(ZeltoCancelToken cancel)
{
    return run([this, cancel] { return prepareBody(cancel); });
}

QCoro::Task<> ZeltoMacMigrationCoordinator::upload(ZeltoCancelToken cancel)
{
    return run([this, cancel] { return uploadBody(cancel); });
}

QCoro::Task<> ZeltoMacMigrationCoordinator::confirmImport()
{
    return run([this] { return confirmImportBody(); });
}

QCoro::Task<> ZeltoMacMigrationCoordinator::status()
{
    return run([this] { return statusBody(); });
}

QCoro::Task<> ZeltoMacMigrationCoordinator::cancel()
{
    return run([this] { return cancelBody(); });
}

// Counts outside run under its own flag, so it neither waits for another operation nor blocks one.
// A call made while a count is under way returns without doing anything.
QCoro::Task<> ZeltoMacMigrationCoordinator::estimate()
{
    if (m_state.estimating)
        co_return;
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    State counting = m_state;
    counting.estimating = true;
    setState(std::move(counting));
    std::optional<ZeltoMacMigrationEstimate> found = co_await ZeltoMacMigrationArchiveWorker::estimate(m_repository.url());
    if (!self)
        co_return;
    // Taken from m_state again rather than from the copy made before the wait, because another
    // operation may have changed the job in the meantime.
    State counted = m_state;
    counted.estimating = false;
    counted.estimate = std::move(found);
    setState(std::move(counted));
}

// Everything that can be refused is checked before files are written, and the freeze comes last. A
// failure on the way therefore leaves the business unfrozen.
QCoro::Task<> ZeltoMacMigrationCoordinator::prepareBody(ZeltoCancelToken cancel)
{
    cancel.throwIfCancelled();
    // Only a cancelled job may be replaced. Any other one still stands for a frozen business and
    // its archive.
    if (m_state.job && m_state.job->phase != Phase::cancelled)
        throw invalid(kConnectFirst);
    if (!m_account)
        throw invalid(kConnectFirst);
    ZeltoConnectedAccount& account = *m_account;
    const std::optional<ZeltoConnectedScope> scope = account.scope();
    if (!scope)
        throw invalid(kConnectFirst);
    std::optional<ZeltoConnectedCashOperator> cashOperator;
    try {
        cashOperator = account.cashOperator(*scope);
    } catch (const std::exception&) {
        throw invalid(kConnectFirst);
    }
    const std::optional<ZeltoConnectedContext> context = account.state().context;
    if (!context)
        throw invalid(kConnectFirst);
    const auto& registers = account.state().registers;
    const auto found = std::find_if(registers.begin(), registers.end(),
                                    [&](const ZeltoConnectedRegister& r) { return r.documentId == scope->registerID; });
    if (found == registers.end())
        throw invalid(kConnectFirst);
    const QString registerName = found->name;

    std::optional<ZeltoDemoState> document = m_repository.loadToRead();
    if (!document)
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::emptyWorkspace);
    // Copied now because the document is moved into the archive worker below. exchange later
    // compares this number with the stored revision.
    const int64_t sourceRevision = document->revision;

    const ZeltoConnectedDestination& place = cashOperator->owner.destination;
    const ZeltoMacMigrationTarget target{place.tenantDocumentId, place.branchId, place.registerId};
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    try {
        co_await ZeltoConnectedMigrationRequests::verifyMigrationEligibility(account, target, cashOperator->owner,
                                                                             cancel);
    } catch (...) {
        // Given up, whatever the request came to.
        cancel.throwIfCancelled();
        throw;
    }
    if (!self)
        co_return;

    auto building = ZeltoMacMigrationArchiveWorker::build(
        std::move(*document), m_device.ownerName(), m_clock.now(), cancel, [self](int64_t done, int64_t total) {
            // Progress can arrive after the coordinator is gone, so the callback holds the guarded
            // pointer instead of this.
            if (!self)
                return;
            State next = self->m_state;
            next.photos = Photos{done, total};
            self->setState(std::move(next));
        });
    ZeltoMacMigrationArchive archive = co_await building;
    if (!self)
        co_return;

    // The copy is complete and synced before the freeze: a crash between
    // the two leaves only an extra file, never a frozen business without
    // its copy.
    const QString folder = QFileInfo(m_repository.url()).absolutePath() + QLatin1Char('/')
                           + QString::fromUtf8(kBackupFolder);
    ZeltoFiles::ensureFolder(folder);
    // A new UUID for each preparation gives a repeated attempt its own file names, so it does not
    // collide with files left by an earlier one.
    const QString backupPath = folder + QStringLiteral("/Zelto-Linux-")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                               + QStringLiteral(".json");
    if (!ZeltoFiles::createExclusively(backupPath, archive.nativeBackup)
        || !ZeltoFiles::createExclusively(archivePath(backupPath), archive.bytes))
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::fileChanged);
    note(Step::backupWritten);

    Job job;
    job.localRevision = 1;
    job.phase = Phase::prepared;
    job.target = target;
    job.labels = {context->tenant.name, context->branch.name, registerName};
    job.installationID = m_device.identifier();
    job.sourceRevision = sourceRevision;
    // The digest must be taken before the next line moves the bytes away. It is what requireIntact
    // later checks the archive against.
    job.snapshotHash = ZeltoMacMigrationArchive::digest(archive.bytes);
    job.archive = std::move(archive.bytes);
    job.counts = archive.counts;
    job.backupPath = backupPath;
    // Checked again because reload looked at the workspace before the waits above, and it may have
    // changed since.
    if (!m_repository.isFreeLocal())
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::wrongWorkspace);
    m_repository.freezeMigration(StoredJob::of(job));
    note(Step::frozen);
    // These bytes were hashed a moment ago, so remembering them spares requireIntact a second pass
    // before the first request.
    m_verifiedArchive = job.archive;
    State next = m_state;
    next.job = std::move(job);
    next.photos.reset();
    setState(std::move(next));
}

// Can be repeated after an interruption: it asks what the service already holds and sends only the
// rest. A job that is importing, completed or cancelled is refused.
QCoro::Task<> ZeltoMacMigrationCoordinator::uploadBody(ZeltoCancelToken cancel)
{
    if (!m_state.job || !oneOf(m_state.job->phase, {Phase::prepared, Phase::uploading, Phase::ready, Phase::blocked}))
        throw ZeltoConnectedError::invalidScope();
    const int64_t chunks = m_state.job->chunkCount();
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    ZeltoMacMigrationRemote first;
    // A known remote job is asked for its status, which refreshes the list of uploaded chunks.
    // Otherwise create is sent, or repeated if its reply was lost.
    if (m_state.job->remote)
        first = co_await statusExchange();
    else
        first = co_await exchange(Action::create);
    if (!self || !oneOf(first.state, {Phase::uploading, Phase::ready, Phase::blocked}))
        co_return;
    for (int64_t index = 0; index < chunks; ++index) {
        // Read anew on each pass because exchange replaces the job. The reference must not be used
        // after the co_await below. With four chunks, of which 0 and 2 are listed, the loop sends
        // 1 and 3.
        const std::optional<ZeltoMacMigrationRemote>& remote = m_state.job->remote;
        if (remote && std::find(remote->uploadedChunks.begin(), remote->uploadedChunks.end(), index)
                          != remote->uploadedChunks.end())
            continue;
        // Cancelling takes effect between chunks; one already being sent is left to finish.
        cancel.throwIfCancelled();
        co_await exchange(Action::upload, index);
        if (!self)
            co_return;
    }
    co_await exchange(Action::preflight);
}

QCoro::Task<> ZeltoMacMigrationCoordinator::confirmImportBody()
{
    if (!m_state.job || !m_state.job->remote)
        throw ZeltoConnectedError::invalidScope();
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    // The decision rests on a fresh status, not on the stored reply, which may date from an
    // earlier session.
    const ZeltoMacMigrationRemote current = co_await statusExchange();
    if (!self || current.state == Phase::completed)
        co_return;
    if (!current.canImport || !current.conflicts.empty() || !oneOf(current.state, {Phase::ready, Phase::importing}))
        throw invalid(kReviewFirst);
    int64_t mark = current.processedItems;
    for (;;) {
        const ZeltoMacMigrationRemote reply = co_await exchange(Action::apply);
        // Completion is tested before progress, because the closing reply need not raise the
        // count.
        if (!self || reply.state == Phase::completed)
            co_return;
        // The count must grow with each reply. Starting from 0, replies of 40 and 80 go on, but a
        // second 80 stops here, so a stalled import cannot loop forever.
        if (reply.processedItems <= mark)
            throw invalid(kNoProgress);
        if (!reply.canImport || !oneOf(reply.state, {Phase::ready, Phase::importing}))
            throw invalid(kNeedsReview);
        mark = reply.processedItems;
    }
}

QCoro::Task<> ZeltoMacMigrationCoordinator::statusBody()
{
    if (!m_state.job || !m_state.job->remote)
        throw ZeltoConnectedError::invalidScope();
    co_await statusExchange();
}

QCoro::Task<> ZeltoMacMigrationCoordinator::cancelBody()
{
    if (!m_state.job || oneOf(m_state.job->phase, {Phase::completed, Phase::cancelled}))
        throw ZeltoConnectedError::invalidScope();
    if (!m_state.job->remote) {
        // A create was sent but no reply was adopted, so the service may hold a job unknown here.
        // Cancelling only locally would leave it behind; uploading again repeats the create and
        // recovers it.
        if (m_state.job->createAttempted)
            throw invalid(kRecoverFirst);
        Job job = *m_state.job;
        job.phase = Phase::cancelled;
        // No create is on record, so the cancellation is a local save and no request is sent.
        checkpoint(std::move(job));
        co_return;
    }
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    const ZeltoMacMigrationRemote current = co_await statusExchange();
    if (!self || oneOf(current.state, {Phase::completed, Phase::cancelled}))
        co_return;
    if (!current.canCancel || current.processedItems != 0)
        throw invalid(kAlreadyImporting);
    co_await exchange(Action::cancel);
}

// Asks for the status and also judges a 404. One such answer is passed on as a failure; a second
// one, late enough, releases the business.
QCoro::Task<ZeltoMacMigrationRemote> ZeltoMacMigrationCoordinator::statusExchange()
{
    QPointer<ZeltoMacMigrationCoordinator> self(this);
    std::exception_ptr failure;
    try {
        ZeltoMacMigrationRemote remote = co_await exchange(Action::status);
        // Any accepted reply proves that the job exists, so the wait for a confirming 404 starts
        // over. Failures other than a 404 leave the mark alone.
        if (self)
            m_firstGoneAt.reset();
        co_return remote;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isNotFound(failure) || !m_state.job)
        std::rethrow_exception(failure);
    const int64_t now = nowSeconds();
    // A clock set back would make the elapsed time negative, so the count restarts from the new
    // time.
    if (!m_firstGoneAt || now < *m_firstGoneAt) {
        m_firstGoneAt = now;
        std::rethrow_exception(failure);
    }
    // If the first 404 came at second 1000, another is passed on until 1000 plus
    // kGoneConfirmationSeconds, and from that second on it releases the job.
    if (now - *m_firstGoneAt < kGoneConfirmationSeconds)
        std::rethrow_exception(failure);
    // Twice, a minute apart, the service said it has no such job: nothing
    // of it can still be imported, so the business is given back. The row
    // keeps the job as it last stood, marked cancelled.
    Job job = *m_state.job;
    job.phase = Phase::cancelled;
    job.lastRequest.reset();
    job.releaseReason = QString::fromUtf16(kGone);
    checkpoint(std::move(job));
    m_firstGoneAt.reset();
    // Still thrown after the release, so that an upload or import waiting on this status stops and
    // the user is told why.
    throw ZeltoError::invalid(QString::fromUtf16(kGone));
}

void ZeltoMacMigrationCoordinator::requireIntact(const Job& job)
{
    if (job.chunkCount() < 1 || job.chunkCount() > kMaxChunks)
        throw ZeltoConnectedError::invalidResponse();
    // isSharedWith compares buffers, not contents. Copies of a job share one buffer, so a long
    // upload hashes the archive once, while a reload brings a new buffer and a new check. Two
    // empty arrays can count as shared, hence the second test.
    if (m_verifiedArchive.isSharedWith(job.archive) && !job.archive.isEmpty())
        return;
    if (ZeltoMacMigrationArchive::digest(job.archive) != job.snapshotHash)
        throw ZeltoConnectedError::invalidResponse();
    m_verifiedArchive = job.archive;
}

// Returns the current operator's owner only if the account still points at the tenant, branch and
// register chosen during preparation. Switching to another register therefore stops the job
// instead of redirecting it.
ZeltoConnectedOwner ZeltoMacMigrationCoordinator::destinationOwner(const Job& job) const
{
    if (!m_account)
        throw invalid(kOriginalDestination);
    const std::optional<ZeltoConnectedScope> scope = m_account->scope();
    if (!scope)
        throw invalid(kOriginalDestination);
    std::optional<ZeltoConnectedCashOperator> cashOperator;
    try {
        cashOperator = m_account->cashOperator(*scope);
    } catch (const std::exception&) {
        throw invalid(kOriginalDestination);
    }
    const ZeltoConnectedDestination& place = cashOperator->owner.destination;
    if (place.tenantDocumentId != job.target.tenantDocumentId || place.branchId != job.target.branchDocumentId
        || place.registerId != job.target.registerDocumentId)
        throw invalid(kOriginalDestination);
    return cashOperator->owner;
}

void ZeltoMacMigrationCoordinator::checkpoint(Job job)
{
    job.localRevision += 1;
    // The row is written first: if this throws, m_state keeps the previous job. A job at revision
    // 4 is saved as 5, without its archive, while the copy in memory keeps the bytes.
    m_repository.checkpointMigration(StoredJob::of(job));
    State next = m_state;
    next.job = std::move(job);
    setState(std::move(next));
}

QCoro::Task<QByteArray> ZeltoMacMigrationCoordinator::send(ZeltoMacMigrationEnvelope envelope,
                                                            std::optional<ZeltoConnectedOwner> owner)
{
    if (!owner)
        co_return co_await ZeltoMacMigrationHTTP::post(std::move(envelope));
    // Marked as not sent so that isFirmRefusal can tell this from a request whose outcome is
    // unknown.
    if (!m_account)
        throw ZeltoConnectedError::unavailable().markedNothingSent();
    co_return co_await ZeltoConnectedMigrationRequests::postMacMigration(*m_account, std::move(envelope), *owner);
}

// One request from start to end: check the archive and destination, sign or reuse an envelope,
// save, send, check the reply, save again. It works on copies of the job, so a refusal before the
// first save changes nothing.
QCoro::Task<ZeltoMacMigrationRemote> ZeltoMacMigrationCoordinator::exchange(Action action,
                                                                           std::optional<int64_t> chunk)
{
    if (!m_state.job)
        throw ZeltoConnectedError::invalidResponse();
    Job job = *m_state.job;
    requireIntact(job);

    std::optional<ZeltoConnectedOwner> owner;
    // Status and cancel have a public path and skip this block, so they work without a connected
    // account.
    if (!publicPath(action)) {
        owner = destinationOwner(job);
        // The revision alone is read: the business cannot change while the
        // row freezes it, and decoding the whole document before every
        // chunk would cost more than sending it.
        const std::optional<int64_t> revision = m_repository.storedRevision();
        if (!revision)
            throw ZeltoError::storage(QStringLiteral("No se pudo abrir la base de datos del negocio local."));
        if (*revision != job.sourceRevision)
            throw invalid(kOriginalDestination);
    }

    const QString payload = requestBody(action, job, chunk);
    const int64_t issuedAt = nowSeconds();
    ZeltoMacMigrationEnvelope chosen = ZeltoMacMigrationEnvelope::sign(job, m_device, action, payload, issuedAt);
    // After a lost reply the recorded envelope is sent again if reusableFor accepts it, in place
    // of the newly signed one.
    if (job.lastRequest && job.lastRequest->reusableFor(action, payload, issuedAt))
        chosen = *job.lastRequest;

    job.lastRequest = chosen;
    // Set before sending, so that even if the reply is lost uploadBody refuses the job and the
    // import can only be continued.
    if (action == Action::apply)
        job.phase = Phase::importing;
    if (action == Action::create)
        job.createAttempted = true;
    // This save must come before the send: after a crash the row still shows which request may
    // have reached the service. job is moved from here on, so later code reads m_state.job.
    checkpoint(std::move(job));
    note(Step::savedBeforeSend, action, chunk);

    QPointer<ZeltoMacMigrationCoordinator> self(this);
    QByteArray body;
    std::exception_ptr failure;
    try {
        body = co_await send(chosen, owner);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A create the service certainly did not take leaves no job there:
        // the preparation is again one that only this computer knows, so
        // it can be cancelled here or created afresh.
        if (self && action == Action::create && isFirmRefusal(failure) && m_state.job
            && m_state.job->lastRequest == chosen && !m_state.job->remote) {
            Job released = *m_state.job;
            released.createAttempted = false;
            released.lastRequest.reset();
            // A failed save must not hide the request's own failure, which is rethrown below.
            try {
                checkpoint(std::move(released));
            } catch (const std::exception&) {
                // The request stays recorded as attempted: a repeat resends it.
            }
        }
        std::rethrow_exception(failure);
    }
    if (!self || !m_state.job)
        throw ZeltoConnectedError::invalidResponse();
    note(Step::sent, action, chunk);

    ZeltoMacMigrationRemote remote;
    try {
        // Nothing is adopted until the reply is accepted. If it is refused, lastRequest stays in
        // the row and the request can be repeated.
        remote = ZeltoMacMigrationReply::accepted(*m_state.job, body, m_receiptKey);
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
    Job adopted = *m_state.job;
    adopted.phase = remote.state;
    adopted.remote = remote;
    // The request has been answered, so its envelope is dropped and the next action signs its own.
    adopted.lastRequest.reset();
    checkpoint(std::move(adopted));
    note(Step::replyAccepted, action, chunk);
    co_return remote;
}
