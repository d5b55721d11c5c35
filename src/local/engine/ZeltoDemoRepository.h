#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRecordChanges.h"
#include "local/engine/ZeltoFreeBackupError.h"

class ZeltoDemoStateEncoder;
class ZeltoSqlite;
class ZeltoSqliteError;

// The SQLite file of one local register (the demonstration or the free local
// business): one JSON document stored in pieces, rows of `demo_piece` listed
// by the single row of `demo_state` under a revision compare-and-swap, so a
// change writes only its pieces (an earlier file's whole-document row is read
// as is, stored in pieces by its next save), and the progress of a migration
// in the single row of `mac_migration`, which freezes the business. The only
// code that touches that file. The demonstration's file is opened, used and
// closed by every operation, with a rollback journal. The free local
// business's file is in write-ahead log mode, so that a sale costs one
// synced write of its pages: its connection is kept open between operations
// (shared by copies of this repository, one operation at a time), since the
// log's shared index is rebuilt, reading the whole log, whenever a process
// opens the file with no connection left open; it is opened again when the
// path names another file, and after any operation that failed.
class ZeltoDemoRepository {
public:
    static constexpr int64_t kDemoDocumentLimit = 5'000'000;
    static constexpr int64_t kFreeLocalDocumentLimit = 2'147'483'647;
    static constexpr int64_t kMigrationJobLimit = 39'845'888;

    ZeltoDemoRepository(QString url, bool isFreeLocal);

    // "Quembino Zelto/Demo/register.sqlite3" under the data folder, which is
    // created when missing; neither the database nor its folders are.
    static ZeltoDemoRepository inApplicationSupport();
    // "Quembino Zelto/Gratis Local/register.sqlite3", likewise.
    static ZeltoDemoRepository freeLocalInApplicationSupport();

    const QString& url() const { return m_url; }
    bool isFreeLocal() const { return m_isFreeLocal; }

    // The stored document, checked (revision, mode, orders and, for the free
    // local business, its rules), or nothing when none was stored yet.
    std::optional<ZeltoDemoState> load() const;
    // The same, showing `inspect` the stored bytes before they are decoded
    // and let go.
    std::optional<ZeltoDemoState> load(const std::function<void(std::string_view payload)>& inspect) const;
    // The same, for a caller that reads the business and changes nothing
    // (a backup, a migration): the bytes are let go, where load() keeps
    // them for the next change a register makes.
    std::optional<ZeltoDemoState> loadToRead() const;
    // The same, but the pictures of products (in the catalog and in the
    // orders and sales that hold a product) are left out before the bytes
    // are decoded: for a caller that checks the stored business rather than
    // shows it or stores it, at a fraction of the memory and time when it
    // has photos. A picture stored in a row of its own is not read at all:
    // `inspect` sees its entry in the "pictures" member with its picture
    // null, and `storedSize` is the size of the stored document, as
    // readPayload() hands it on.
    std::optional<ZeltoDemoState> loadWithoutPictures(
        const std::function<void(std::string_view payload, size_t storedSize)>& inspect) const;
    // Hands the stored bytes to `piece` a part at a time, when the stored
    // document is still at `revision`; false when it is not (or none is).
    bool readPayload(int64_t revision, const std::function<void(std::string_view)>& piece) const;
    // The revision of the stored document: 0 when none is stored, nothing
    // when the file cannot be read.
    std::optional<int64_t> storedRevision() const noexcept;
    // The same, after a save or replace over `known` whose commit failed
    // and that the file could not settle (ZeltoStorageFailure, unknown):
    // any other revision only once what the file holds is on disk, its log
    // synced and copied in; `known` itself, for the free local business,
    // only once nothing the failed commit may have left in the log can be
    // taken for stored (unless `mayBeInLog` is false: the commit is known
    // to have left no record of itself there). Nothing while the file
    // cannot be read, or either cannot be made durable.
    std::optional<int64_t> settledRevision(int64_t known, bool mayBeInLog = true) const noexcept;
    // Whether a migration holds the business read-only: nothing when the
    // file cannot be read.
    std::optional<bool> frozenByMigration() const noexcept;
    // Writes `state` (whose revision the caller set) provided the stored row
    // still has `revision` (0: no row yet) and the business is not frozen.
    // When its commit fails, the file is read afresh: a `state` found there
    // whole and on disk was stored and the call returns; otherwise it throws
    // ZeltoStorageFailure (not stored, or not known yet) or, when another
    // instance stored a revision meanwhile, changedElsewhere().
    void save(const ZeltoDemoState& state, int64_t revision) const;
    // The same for a document that `changes` made from the one stored at
    // `revision` (its base revision): only the records it names are checked
    // and encoded anew when this repository stored or read that one.
    void save(const ZeltoDemoState& state, int64_t revision, const ZeltoDemoRecordChanges& changes) const;
    // The same guards, the same stored pieces and the same settling of a
    // failed commit as save(), for a document that takes the place of the
    // stored one whole (a restored backup): nothing is compared or kept, and
    // each piece is written as soon as it is encoded, so the document's
    // bytes are never held whole. `written`
    // hears the bytes stored so far. The free local business's log, which
    // then holds the whole document, is left for copyLogIntoFile().
    void replace(const ZeltoDemoState& state, int64_t revision,
                 const std::function<void(size_t written)>& written = {}) const;
    // Copies the free local business's log into its database, on a
    // connection of its own, so that a save meanwhile does not wait for it;
    // after replace(), on a thread that nothing waits for. A copy that
    // cannot be done now is left to the next commit, or to the last
    // connection's close.
    void copyLogIntoFile() const;
    // Whether `path` names this business's database or one of the files
    // SQLite keeps beside it (its log, its index, its journal), through a
    // link as well, or any name in the business's folder, however the path
    // spells it (its lock, its installation, a journal not made yet), told
    // from the file system without opening anything: a descriptor of the
    // program's own on the database's files, once closed, drops every lock
    // its connections hold, and a file put in place of one of them replaces
    // the business's.
    bool isOwnFile(const QString& path) const noexcept;
    // What a save is refused with when another instance of the program
    // stored another revision first.
    static ZeltoError changedElsewhere();

    // Migration of the free local business. `Job` is the migration record:
    // it has `localRevision` and `sourceRevision` (integers), a `phase` whose
    // enumeration has a `cancelled` case, `QByteArray encode() const` and
    // `static Job decode(const QByteArray&)`, whose failure passes on.

    // The stored job, or nothing when no migration was prepared.
    template <class Job>
    std::optional<Job> loadMigration() const;
    // Freezes the business under `job` while the document is still at
    // `job.sourceRevision` and no frozen row exists; the row starts at 1.
    template <class Job>
    void freezeMigration(const Job& job) const;
    // Stores `job` as the next progress revision (`job.localRevision` = the
    // stored revision + 1). A cancelled job makes the business writable.
    template <class Job>
    void checkpointMigration(const Job& job) const;

private:
    struct StoredMigration {
        int64_t revision = 0;
        QByteArray payload;
    };

    void requireFreeLocal() const;
    template <class Job>
    static QByteArray encodeMigration(const Job& job);
    std::optional<StoredMigration> loadMigrationRow() const;
    void freezeMigration(const QByteArray& payload, int64_t sourceRevision) const;
    void checkpointMigration(const QByteArray& payload, int64_t localRevision, bool cancelled) const;
    [[noreturn]] static void failMigrationRevision();

    // `noteSeen`: whether what the rules see of the sales is kept for the
    // next change (not while a save holds it).
    std::optional<ZeltoDemoState> load(const std::function<void(std::string_view payload, size_t storedSize)>& inspect,
                                       bool pictures, bool noteSeen = true) const;
    void validateWorkspace(const ZeltoDemoState& state) const;
    // After the commit of `state` over `revision` failed: returns when the
    // file holds `state`, throws otherwise (see save()).
    void settleCommit(const ZeltoDemoState& state, int64_t revision, const ZeltoSqliteError& error) const;
    // A failure of the file in Spanish, naming this mode's business.
    ZeltoError failure(const ZeltoSqliteError& error) const;
    // The stored document cannot be read as one.
    ZeltoError damaged() const;
    void store(const ZeltoDemoState& state, int64_t revision, const ZeltoDemoRecordChanges* changes) const;
    template <class Body>
    auto withDatabase(Body&& body) const;
    ZeltoSqlite open() const;

    QString m_url;
    bool m_isFreeLocal = false;
    // Kept records and pieces between saves; shared by copies of this one.
    std::shared_ptr<ZeltoDemoStateEncoder> m_encoder;
    // The free local business's open connection; shared by copies.
    struct KeptConnection;
    std::shared_ptr<KeptConnection> m_connection;
    // What the free local rules saw of the stored sales; shared by copies.
    struct Seen;
    std::shared_ptr<Seen> m_seen;
};

template <class Job>
QByteArray ZeltoDemoRepository::encodeMigration(const Job& job)
{
    QByteArray payload = job.encode();
    if (payload.size() > kMigrationJobLimit)
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::tooLarge);
    return payload;
}

template <class Job>
std::optional<Job> ZeltoDemoRepository::loadMigration() const
{
    requireFreeLocal();
    const std::optional<StoredMigration> row = loadMigrationRow();
    if (!row)
        return std::nullopt;
    Job job = Job::decode(row->payload);
    if (job.localRevision != row->revision)
        failMigrationRevision();
    return job;
}

template <class Job>
void ZeltoDemoRepository::freezeMigration(const Job& job) const
{
    requireFreeLocal();
    freezeMigration(encodeMigration(job), job.sourceRevision);
}

template <class Job>
void ZeltoDemoRepository::checkpointMigration(const Job& job) const
{
    requireFreeLocal();
    if (job.localRevision < 2)
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::wrongWorkspace);
    const bool cancelled = job.phase == decltype(job.phase)::cancelled;
    checkpointMigration(encodeMigration(job), job.localRevision, cancelled);
}
