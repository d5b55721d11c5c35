#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "migration/archive/ZeltoMacMigrationEstimate.h"
#include "migration/wire/ZeltoMacMigrationAction.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "migration/wire/ZeltoMacMigrationReceipt.h"

class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoMacMigrationDevice;

// Moves the free local business into the connected account's company,
// branch and register: freezes it, sends its archive in signed chunks,
// has the service validate and import it, or gives it back. The job lives
// in the local database's migration row; every request is stored there
// before it leaves and every reply is checked and stored before it counts,
// so repeating an operation after a lost answer, a crash or a restart goes
// on from what was stored. Nothing is ever sent again by itself.
class ZeltoMacMigrationCoordinator final : public QObject {
    Q_OBJECT
public:
    // The photos a preparation has made ready for its archive, of how many
    // the business holds.
    struct Photos {
        int64_t done = 0;
        int64_t total = 0;
        bool operator==(const Photos&) const = default;
    };
    struct State {
        std::optional<ZeltoMacMigrationJob> job;
        bool busy = false;
        // While a preparation brings its photos down.
        std::optional<Photos> photos;
        // What the stored business would carry, once estimate() counted it.
        std::optional<ZeltoMacMigrationEstimate> estimate;
        bool estimating = false;
        bool operator==(const State&) const = default;
    };

    // The points at which a run can be watched (and a test's child process
    // ended): each names the action and, for an upload, the chunk.
    enum class Step { backupWritten, frozen, savedBeforeSend, sent, replyAccepted };
    struct StepEvent {
        Step step = Step::backupWritten;
        std::optional<ZeltoMacMigrationAction> action;
        std::optional<int64_t> chunk;
    };
    using StepObserver = std::function<void(const StepEvent&)>;

    static constexpr int64_t kMaxChunks = 100;
    // A job the service says it does not know is let go only when a second
    // read, this long after the first, says so again: a create or a
    // status answered by a service still starting up must not end a
    // migration that exists.
    static constexpr int64_t kGoneConfirmationSeconds = 60;
    static constexpr const char16_t* kGone =
        u"Quembino ya no tiene esta migración. Tu negocio local sigue como estaba; puedes intentarlo de nuevo.";
    static constexpr const char* kBackupFolder = "Respaldos de migración";

    ZeltoMacMigrationCoordinator(ZeltoDemoRepository repository, ZeltoConnectedAccount& account,
                                 ZeltoMacMigrationDevice& device, ZeltoClock& clock, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    void setStepObserver(StepObserver observer) { m_observer = std::move(observer); }
    // The key the service's receipts are checked with; the built-in one
    // unless a test gives its own.
    void setReceiptKey(ZeltoMacMigrationReceipt::Key key) { m_receiptKey = std::move(key); }

    // Replaces the job with the stored one. Throws the repository's errors.
    void reload();
    // Each admits one run at a time ("Ya hay una operación en curso."),
    // reloads first and throws the Spanish failure of whatever stopped it;
    // the stored job is then as last saved.
    // The archive is built on a worker, the photos counted in the state as
    // they are made ready. `cancel` stops the preparation while it asks the
    // service or builds, and nothing is written.
    QCoro::Task<> prepare(ZeltoCancelToken cancel = {});
    // `cancel` stops the run before the next chunk is signed.
    QCoro::Task<> upload(ZeltoCancelToken cancel = {});
    QCoro::Task<> confirmImport();
    QCoro::Task<> status();
    QCoro::Task<> cancel();
    // Counts, on a worker, what the stored business would carry and whether
    // it can fit at all, for the sheet to show before a preparation; runs
    // beside any operation. A business that cannot be read leaves none: a
    // preparation says why.
    QCoro::Task<> estimate();

    // Where the archive's bytes of the job whose backup copy is
    // `backupPath` are kept: beside it, written once at preparation.
    static QString archivePath(const QString& backupPath);
    // The body the service gets for `action`: sorted keys, "/" as it is;
    // "{}" for every step but create and upload.
    static QString requestBody(ZeltoMacMigrationAction action, const ZeltoMacMigrationJob& job,
                               std::optional<int64_t> chunk = std::nullopt);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(std::function<QCoro::Task<>()> body);
    QCoro::Task<> prepareBody(ZeltoCancelToken cancel);
    QCoro::Task<> uploadBody(ZeltoCancelToken cancel);
    QCoro::Task<> confirmImportBody();
    QCoro::Task<> statusBody();
    QCoro::Task<> cancelBody();
    QCoro::Task<ZeltoMacMigrationRemote> exchange(ZeltoMacMigrationAction action,
                                                   std::optional<int64_t> chunk = std::nullopt);
    QCoro::Task<QByteArray> send(ZeltoMacMigrationEnvelope envelope, std::optional<ZeltoConnectedOwner> owner);
    // The status read when it may find that the service lost the job:
    // the second 404, a minute or more after the first, releases it.
    QCoro::Task<ZeltoMacMigrationRemote> statusExchange();
    void checkpoint(ZeltoMacMigrationJob job);
    void requireIntact(const ZeltoMacMigrationJob& job);
    ZeltoConnectedOwner destinationOwner(const ZeltoMacMigrationJob& job) const;
    void note(Step step, std::optional<ZeltoMacMigrationAction> action = std::nullopt,
              std::optional<int64_t> chunk = std::nullopt) const;
    void setState(State state);
    int64_t nowSeconds() const;

    ZeltoDemoRepository m_repository;
    QPointer<ZeltoConnectedAccount> m_account;
    ZeltoMacMigrationDevice& m_device;
    ZeltoClock& m_clock;
    ZeltoMacMigrationReceipt::Key m_receiptKey;
    StepObserver m_observer;
    State m_state;
    // The archive whose digest was last found equal to its job's: the
    // bytes are never changed in memory, so one check per load is enough.
    QByteArray m_verifiedArchive;
    // When a status read first found the job unknown to the service.
    std::optional<int64_t> m_firstGoneAt;
};
