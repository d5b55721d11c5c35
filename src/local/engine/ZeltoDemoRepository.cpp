#include "local/engine/ZeltoDemoRepository.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QScopeGuard>

#include <sys/stat.h>

#include <sqlite3.h>

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoDemoStateMembers.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoDemoQuoteRules.h"
#include "local/engine/ZeltoDemoStateEncoder.h"
#include "local/engine/ZeltoDemoStoredDocument.h"
#include "local/engine/ZeltoDemoStoredRows.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoMigrationHold.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"

namespace {

// Exactly these two statements, and no pragma of the repository's own.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS demo_state (id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, "
    "payload BLOB NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS mac_migration (\n"
    "    id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, read_only INTEGER NOT NULL, payload BLOB "
    "NOT NULL\n"
    ");";

constexpr int kBusyTimeoutMilliseconds = 350;
// SQLite's own: a commit that leaves the log this many pages long copies it
// into the database.
constexpr int kAutomaticCopyPages = 1'000;

constexpr const char* kSelectRevision = "SELECT revision FROM demo_state WHERE id = 1";
constexpr const char* kSelectDocument = "SELECT revision, payload FROM demo_state WHERE id = 1";
// A blob's length is known without reading it; any other value is read whole.
// A list of pieces is small and read whole; a whole document is not.
constexpr const char* kSelectDocumentSize =
    "SELECT revision, typeof(payload) = 'blob', length(payload), substr(payload, 1, 15) = "
    "CAST('ZELTO-PIECES-1' || char(10) AS BLOB) FROM demo_state WHERE id = 1";
// Made by the first save, so that a file only read keeps its two tables.
constexpr const char* kPieceSchema =
    "CREATE TABLE IF NOT EXISTS demo_piece (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)";
constexpr const char* kSelectPieces = "SELECT payload FROM demo_state WHERE id = 1";
constexpr const char* kInsertDocument = "INSERT INTO demo_state (id, revision, payload) VALUES (1, ?, ?)";
constexpr const char* kUpdateDocument = "UPDATE demo_state SET revision = ?, payload = ? WHERE id = 1";
constexpr const char* kInsertPiece = "INSERT INTO demo_piece (payload) VALUES (?)";
constexpr const char* kUpdatePiece = "UPDATE demo_piece SET payload = ? WHERE id = ?";
constexpr const char* kDeletePiece = "DELETE FROM demo_piece WHERE id = ?";
constexpr const char* kDeletePieces = "DELETE FROM demo_piece";
// Last first: the rows are taken from the back.
constexpr const char* kSelectPieceRows = "SELECT id FROM demo_piece ORDER BY id DESC";
constexpr const char* kSelectFrozen = "SELECT 1 FROM mac_migration WHERE id = 1 AND read_only = 1";
constexpr const char* kSelectMigration = "SELECT revision, payload FROM mac_migration WHERE id = 1";
constexpr const char* kFreezeMigration =
    "INSERT OR REPLACE INTO mac_migration (id, revision, read_only, payload)\n"
    "SELECT 1, 1, 1, ? WHERE EXISTS (SELECT 1 FROM demo_state WHERE id = 1 AND revision = ?)\n"
    "  AND NOT EXISTS (SELECT 1 FROM mac_migration WHERE id = 1 AND read_only = 1)";
constexpr const char* kCheckpointMigration =
    "UPDATE mac_migration SET revision = ?, read_only = ?, payload = ? WHERE id = 1 AND revision = ?";

// A commit that failed: the change may be in the file or not, which only
// the file, read afresh, can tell.
struct CommitFailed {
    ZeltoSqliteError error;
};

// Commits `transaction`, telling a failure of the commit itself apart.
void commitOrTell(ZeltoSqliteTransaction& transaction)
{
    try {
        transaction.commit();
    } catch (const ZeltoSqliteError& error) {
        throw CommitFailed{error};
    }
}

// A failure inside a write transaction, which then rolls back: nothing of
// the change is stored.
ZeltoStorageFailure notStored(const ZeltoSqliteError& error)
{
    return ZeltoStorageFailure(ZeltoStorageFailure::Outcome::notStored, ZeltoStorageFailure::causeOf(error));
}

// Compiles one statement, once per connection.
ZeltoSqliteStatement prepare(ZeltoSqlite& db, const char* sql)
{
    return db.prepareKept(sql);
}

// What the guards read of the stored row.
struct StoredRow {
    bool stored = false;
    // It lists pieces rather than holding a whole document.
    bool listsPieces = false;
};

// Under the write lock, before a change is written: a business frozen for
// its migration takes none, and the stored revision must still be the one
// the change was made from. The statements end here: one still stepped onto
// a row at the commit keeps this connection reading, and SQLite then
// refuses the copy of the log into the database that follows every commit,
// so the log would grow with every change until the connection closes.
StoredRow guardedCurrent(ZeltoSqlite& db, int64_t revision)
{
    {
        ZeltoSqliteStatement frozen = prepare(db, kSelectFrozen);
        if (frozen.step())
            throw ZeltoError::storage(
                QStringLiteral("El negocio está en consulta por su migración. Revisa Datos y respaldo en Ajustes."));
    }
    ZeltoSqliteStatement current = prepare(db, kSelectDocumentSize);
    StoredRow row;
    row.stored = current.step();
    if (row.stored ? current.int64(0) != revision : revision != 0)
        throw ZeltoDemoRepository::changedElsewhere();
    row.listsPieces = row.stored && current.int64(1) == 1 && current.int64(3) == 1;
    return row;
}

QString locationIn(const QString& folder)
{
    // The data folder is the user's (it may be reached through a link); only
    // the program's own folder below it must be a real folder.
    ZeltoFiles::ensureFolder(ZeltoPaths::applicationSupport(), QLatin1String(ZeltoPaths::kProductFolder));
    return ZeltoPaths::applicationSupport() + QLatin1Char('/') + QLatin1String(ZeltoPaths::kProductFolder)
           + QLatin1Char('/') + folder + QStringLiteral("/register.sqlite3");
}

using ZeltoDemoStoredDocument::unreadable;

// The rows of the document whose list is `list`: whatever the edition, no
// save stores more than the free local business may hold.
ZeltoDemoStoredDocument::Rows storedRows(ZeltoSqlite& db, std::vector<ZeltoDemoPieces::Piece> list)
{
    return ZeltoDemoStoredRows::read(db, std::move(list), size_t(ZeltoDemoRepository::kFreeLocalDocumentLimit));
}

// The pieces of a change's document known to repeat pieces of `kept`, the
// stored document the change was made from, which this program wrote with
// the same kept records: a piece of records none of which the change
// touched, beginning with the record a piece of `kept` began with, holds
// that piece's bytes when it holds as many records; the closed shifts' piece
// holds its bytes when the change kept the shifts.
ZeltoDemoPieces::KnownPiece repeatedPieces(const ZeltoDemoPieces::Layout& kept,
                                           const std::vector<ZeltoDemoPieces::Source>& sources,
                                           const ZeltoDemoRecordChanges& changes)
{
    if (kept.sources.size() != kept.pieces.size())
        return {};
    // The kept pieces of each array, in the document's order: each one's
    // first record and place, by first record ascending.
    struct KeptPiece {
        size_t first = 0;
        size_t piece = 0;
    };
    std::array<std::vector<KeptPiece>, 3> keptPieces;
    for (size_t index = 0; index < kept.sources.size(); ++index)
        if (kept.sources[index].array >= 0 && kept.sources[index].array <= 2)
            keptPieces[size_t(kept.sources[index].array)].push_back(KeptPiece{kept.sources[index].first, index});
    // Where each array's last look-up ended: a plan asks in the document's
    // order, so that the look-ups of one save walk each array once.
    std::array<size_t, 3> cursors{};
    return [&kept, &sources, &changes, keptPieces = std::move(keptPieces),
            cursors](size_t piece) mutable -> std::optional<size_t> {
        if (piece >= sources.size() || sources[piece].array < 0 || sources[piece].array > 2)
            return std::nullopt;
        const ZeltoDemoPieces::Source& source = sources[piece];
        const std::vector<KeptPiece>& candidates = keptPieces[size_t(source.array)];
        if (source.array == 2) {
            if (!changes.shiftsKept || candidates.size() != 1 || kept.sources[candidates[0].piece] != source)
                return std::nullopt;
            return candidates[0].piece;
        }
        size_t first = source.first;
        if (source.array == 0) {
            const auto touched = std::lower_bound(changes.products.begin(), changes.products.end(), first);
            if (touched != changes.products.end() && *touched < first + source.count)
                return std::nullopt;
        } else {
            if (first < changes.newSales)
                return std::nullopt;
            first -= changes.newSales;
        }
        // The array's opening belongs to its first piece only.
        if ((first == 0) != (source.first == 0))
            return std::nullopt;
        size_t& at = cursors[size_t(source.array)];
        if (at < candidates.size() && candidates[at].first <= first) {
            while (at < candidates.size() && candidates[at].first < first)
                ++at;
        } else {
            at = size_t(std::lower_bound(candidates.begin(), candidates.end(), first,
                                         [](const KeptPiece& kept, size_t record) { return kept.first < record; })
                        - candidates.begin());
        }
        if (at == candidates.size() || candidates[at].first != first
            || kept.sources[candidates[at].piece].count != source.count)
            return std::nullopt;
        return candidates[at].piece;
    };
}

}  // namespace

struct ZeltoDemoRepository::KeptConnection {
    std::mutex mutex;
    std::optional<ZeltoSqlite> db;
    // The file it has open, to notice another one put at the path.
    dev_t device = 0;
    ino_t inode = 0;
};

struct ZeltoDemoRepository::Seen {
    // Held from a change's check until what it stored is noted.
    std::mutex mutex;
    ZeltoFreeWorkspace::SeenSales sales;
};

ZeltoDemoRepository::ZeltoDemoRepository(QString url, bool isFreeLocal)
    : m_url(std::move(url)),
      m_isFreeLocal(isFreeLocal),
      m_encoder(std::make_shared<ZeltoDemoStateEncoder>()),
      m_connection(isFreeLocal ? std::make_shared<KeptConnection>() : nullptr),
      m_seen(isFreeLocal ? std::make_shared<Seen>() : nullptr)
{
}

ZeltoDemoRepository ZeltoDemoRepository::inApplicationSupport()
{
    return ZeltoDemoRepository(locationIn(QStringLiteral("Demo")), false);
}

ZeltoDemoRepository ZeltoDemoRepository::freeLocalInApplicationSupport()
{
    return ZeltoDemoRepository(locationIn(QStringLiteral("Gratis Local")), true);
}

ZeltoSqlite ZeltoDemoRepository::open() const
{
    // A folder that cannot be made is the file system's own error.
    ZeltoFiles::ensureFolder(QFileInfo(m_url).absolutePath());
    ZeltoSqlite::Options options;
    options.busyTimeoutMilliseconds = kBusyTimeoutMilliseconds;
    options.writeAheadLog = m_isFreeLocal;
    std::optional<ZeltoSqlite> db;
    try {
        db.emplace(ZeltoSqlite::open(m_url, options));
    } catch (const std::exception&) {
        throw ZeltoError::storage(m_isFreeLocal ? QStringLiteral("No se pudo abrir la base de datos del negocio local.")
                                                : QStringLiteral("No se pudo abrir la base de datos de demostración."));
    }
    try {
        // Both tables in one commit: a first start syncs the new file once,
        // not once per table. A deferred transaction, as each statement
        // alone was: a file that has its tables is only read.
        db->exec("BEGIN");
        try {
            db->exec(kSchema);
            db->exec("COMMIT");
        } catch (const ZeltoSqliteError&) {
            try {
                db->exec("ROLLBACK");
            } catch (const ZeltoSqliteError&) {
            }
            throw;
        }
    } catch (const ZeltoSqliteError& error) {
        throw failure(error);
    }
    return std::move(*db);
}

ZeltoError ZeltoDemoRepository::damaged() const
{
    return m_isFreeLocal ? ZeltoError::storage(QStringLiteral("No se pudo leer el negocio local guardado."))
                         : unreadable();
}

ZeltoError ZeltoDemoRepository::failure(const ZeltoSqliteError& error) const
{
    // The free local business is no demonstration.
    const QString business =
        m_isFreeLocal ? QStringLiteral("el negocio local") : QStringLiteral("la caja de demostración");
    return ZeltoError::storage(ZeltoStorageFailure::readOrWrite(business, ZeltoStorageFailure::causeOf(error)));
}

template <class Body>
auto ZeltoDemoRepository::withDatabase(Body&& body) const
{
    if (!m_connection) {
        // The connection lives for this one operation and closes on every path.
        ZeltoSqlite db = open();
        try {
            return body(db);
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
    }
    const std::lock_guard lock(m_connection->mutex);
    std::optional<ZeltoSqlite>& kept = m_connection->db;
    const QByteArray path = QFile::encodeName(m_url);
    struct stat info {};
    if (kept && (::stat(path.constData(), &info) != 0 || info.st_dev != m_connection->device
                 || info.st_ino != m_connection->inode)) {
        // Another file is at the path (a copy put back from outside), but
        // the log beside it is still the one of the file this connection
        // has open, and SQLite leaves a moved file's log as it is when its
        // last connection closes: the next connection would read the file
        // now at the path through it, and copy its pages into that file.
        // So the log goes into the file it belongs to, and is emptied,
        // before the connection goes; while another connection still reads
        // the replaced file that cannot be done, and the operation is
        // refused (the next one tries again) rather than read the new file
        // through a log not its own.
        bool emptied = false;
        try {
            // Its one row: whether it was kept from finishing, then counts.
            ZeltoSqliteStatement checkpoint = kept->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
            emptied = checkpoint.step() && checkpoint.int64(0) == 0;
        } catch (const ZeltoSqliteError&) {
        }
        if (!emptied)
            throw failure(ZeltoSqliteError(SQLITE_BUSY, {}));
        kept.reset();
    }
    if (!kept) {
        kept.emplace(open());
        if (::stat(path.constData(), &info) == 0) {
            m_connection->device = info.st_dev;
            m_connection->inode = info.st_ino;
        }
    }
    try {
        // A read that ended early leaves its transaction open; the next
        // operation must begin outside any.
        struct EndTransaction {
            ZeltoSqlite& db;
            ~EndTransaction()
            {
                if (!sqlite3_get_autocommit(db.handle())) {
                    try {
                        db.exec("ROLLBACK;");
                    } catch (...) {
                        // Closed below when it cannot be ended.
                    }
                }
            }
        } end{*kept};
        return body(*kept);
    } catch (const ZeltoSqliteError& error) {
        kept.reset();
        throw failure(error);
    } catch (const ZeltoError& error) {
        kept.reset();
        if (error == unreadable())
            throw damaged();
        throw;
    } catch (...) {
        // After a failure the next operation starts from a new connection,
        // as every operation did before connections were kept.
        kept.reset();
        throw;
    }
}

std::optional<ZeltoDemoState> ZeltoDemoRepository::load() const
{
    return load({});
}

std::optional<ZeltoDemoState> ZeltoDemoRepository::load(
    const std::function<void(std::string_view payload)>& inspect) const
{
    if (!inspect)
        return load({}, true);
    return load([&](std::string_view payload, size_t) { inspect(payload); }, true);
}

std::optional<ZeltoDemoState> ZeltoDemoRepository::loadToRead() const
{
    // A caller that inspects the bytes keeps no copy of them.
    return load([](std::string_view, size_t) {}, true);
}

std::optional<ZeltoDemoState> ZeltoDemoRepository::loadWithoutPictures(
    const std::function<void(std::string_view payload, size_t storedSize)>& inspect) const
{
    return load(inspect, false);
}

std::optional<ZeltoDemoState> ZeltoDemoRepository::load(
    const std::function<void(std::string_view payload, size_t storedSize)>& inspect, bool pictures,
    bool noteSeen) const
{
    struct Row {
        int64_t revision = 0;
        std::optional<QByteArray> payload;
        // A document stored in pieces is decoded as its pieces are read.
        std::optional<ZeltoDemoState> state;
        std::optional<ZeltoDemoPieces::Layout> layout;
        // What it was read from, for the next save to lay its records out
        // from.
        std::optional<ZeltoDemoStoredDocument::Read> read;
    };
    // The size of the stored document, when its pictures' rows are not read.
    std::optional<size_t> storedSize;
    // Shows `inspect` the stored bytes, then leaves their pictures out when
    // asked to, in place, before they are decoded.
    const auto prepareBytes = [&](char* data, size_t size) {
        if (inspect)
            inspect(std::string_view(data, size), storedSize.value_or(size));
        if (!pictures)
            ZeltoDemoStoredDocument::leaveOutPictures(data, size);
    };
    // A register keeps the bytes it read for its next save; a backup, which
    // reads a business it does not change, keeps no second copy of them.
    const bool keep = !inspect;
    std::optional<Row> row = withDatabase([&](ZeltoSqlite& db) -> std::optional<Row> {
        try {
            // One read transaction keeps the bytes and the revision of one
            // document.
            db.exec("BEGIN");
            ZeltoSqliteStatement select = prepare(db, kSelectDocumentSize);
            if (!select.step())
                return std::nullopt;
            Row found;
            found.revision = select.int64(0);
            if (select.int64(1) == 1 && select.int64(3) == 1) {
                ZeltoDemoPieces::Layout layout;
                layout.revision = found.revision;
                ZeltoSqliteStatement listed = prepare(db, kSelectPieces);
                if (!listed.step())
                    return std::nullopt;
                layout.list = listed.blob(0);
                std::optional<std::vector<ZeltoDemoPieces::Piece>> pieces = ZeltoDemoPieces::readList(
                    std::string_view(layout.list.constData(), size_t(layout.list.size())));
                if (!pieces)
                    throw unreadable();
                layout.pieces = std::move(*pieces);
                ZeltoDemoStoredDocument::Rows rows = storedRows(db, layout.pieces);
                if (!pictures) {
                    storedSize = ZeltoDemoStoredDocument::size(rows);
                    rows = ZeltoDemoStoredRows::withoutPictures(db, std::move(rows));
                }
                if (keep && pictures) {
                    found.read.emplace();
                    found.state = ZeltoDemoStoredDocument::decodeKeeping(rows, layout, *found.read);
                    found.layout = std::move(layout);
                } else {
                    found.state = ZeltoDemoStoredDocument::decode(rows, prepareBytes, keep ? &layout : nullptr);
                    if (keep)
                        found.layout = std::move(layout);
                }
            } else if (select.int64(1) == 1) {
                QByteArray payload;
                payload.reserve(qsizetype(select.int64(2)));
                db.readBlob("demo_state", "payload", 1, [&](std::string_view piece) {
                    payload.append(piece.data(), qsizetype(piece.size()));
                });
                found.payload = std::move(payload);
            } else {
                ZeltoSqliteStatement whole = prepare(db, kSelectDocument);
                if (!whole.step())
                    return std::nullopt;
                found.revision = whole.int64(0);
                if (!whole.isNull(1))
                    found.payload = whole.blob(1);
            }
            db.exec("COMMIT");
            return found;
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
    });
    if (!row)
        return std::nullopt;
    if (!row->state) {
        if (!row->payload)
            throw damaged();
        try {
            row->state = ZeltoDemoStoredDocument::decodeWhole(std::move(*row->payload), prepareBytes);
        } catch (const ZeltoError& error) {
            if (error == unreadable())
                throw damaged();
            throw;
        }
    }
    ZeltoDemoState& state = *row->state;
    if (state.version != ZeltoDemoState::kVersion || state.revision <= 0 || state.revision != row->revision)
        throw ZeltoError::storage(m_isFreeLocal
                                      ? QStringLiteral("La revisión del negocio local guardado no es válida.")
                                      : QStringLiteral("La revisión de la demostración guardada no es válida."));
    validateWorkspace(state);
    state.order.validate();
    for (const ZeltoOrder& held : state.heldOrders)
        held.validate();
    if (m_isFreeLocal) {
        if (keep && noteSeen) {
            // What the rules see of the sales is what the first change made
            // from this document meets them through.
            const std::lock_guard lock(m_seen->mutex);
            ZeltoFreeWorkspace::validate(state, m_seen->sales);
        } else {
            ZeltoFreeWorkspace::validate(state);
        }
    }
    if (row->layout)
        m_encoder->withPieces([&](std::optional<ZeltoDemoPieces::Layout>& kept) { kept = std::move(row->layout); });
    if (row->read) {
        row->read->revision = row->revision;
        m_encoder->adopt(std::move(*row->read));
    }
    else if (keep)
        m_encoder->forgetAdoption();
    return std::move(state);
}

bool ZeltoDemoRepository::readPayload(int64_t revision, const std::function<void(std::string_view)>& piece) const
{
    return withDatabase([&](ZeltoSqlite& db) {
        try {
            // One read transaction: the revision and the bytes are of one
            // document, whatever another program writes meanwhile.
            db.exec("BEGIN");
            ZeltoSqliteStatement select = prepare(db, kSelectDocumentSize);
            if (!select.step() || select.int64(0) != revision)
                return false;
            if (select.int64(1) == 1 && select.int64(3) == 1) {
                ZeltoSqliteStatement listed = prepare(db, kSelectPieces);
                if (!listed.step())
                    return false;
                const QByteArray list = listed.blob(0);
                const std::optional<std::vector<ZeltoDemoPieces::Piece>> pieces =
                    ZeltoDemoPieces::readList(std::string_view(list.constData(), size_t(list.size())));
                if (!pieces)
                    throw unreadable();
                ZeltoDemoStoredDocument::read(storedRows(db, *pieces), piece);
            } else {
                db.readBlob("demo_state", "payload", 1, piece);
            }
            db.exec("COMMIT");
            return true;
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
    });
}

std::optional<int64_t> ZeltoDemoRepository::storedRevision() const noexcept
{
    try {
        return withDatabase([](ZeltoSqlite& db) -> std::optional<int64_t> {
            ZeltoSqliteStatement select = db.prepare(kSelectRevision);
            return select.step() ? select.int64(0) : 0;
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int64_t> ZeltoDemoRepository::settledRevision(int64_t known, bool mayBeInLog) const noexcept
{
    try {
        return withDatabase([&](ZeltoSqlite& db) -> std::optional<int64_t> {
            const auto revision = [&db] {
                ZeltoSqliteStatement select = db.prepare(kSelectRevision);
                return select.step() ? select.int64(0) : int64_t(0);
            };
            int64_t stored = revision();
            // The revision a failed commit would have replaced is read
            // through the log's shared index, which names the log's end as
            // it was before that commit. When another program keeps the
            // file open, that index outlives the failed connection, and the
            // commit's pages may still lie whole in the log past that end,
            // unseen; should that program die without closing, or the power
            // go, the next program to open the file rebuilds the index from
            // the log and takes them for stored. A commit of this
            // connection's own, written at that end, breaks the log there:
            // once it is synced, nothing past it is ever read again.
            if (m_isFreeLocal && mayBeInLog && stored == known) {
                ZeltoSqliteTransaction transaction(db);
                stored = revision();
                if (stored == known) {
                    db.rewriteFirstPage();
                    transaction.commit();
                    return stored;
                }
            }
            // What a commit that failed left readable is only stored once it
            // is on disk: the log synced and copied in, or, with a rollback
            // journal, the journal's removal synced. The revision it would
            // have replaced needs nothing more of the disk (a full one
            // included).
            if (stored != known) {
                if (m_isFreeLocal)
                    db.exec("PRAGMA wal_checkpoint(PASSIVE);");
                else
                    ZeltoFiles::syncFolder(QFileInfo(m_url).absolutePath());
            }
            return stored;
        });
    } catch (...) {
        return std::nullopt;
    }
}

void ZeltoDemoRepository::settleCommit(const ZeltoDemoState& state, int64_t revision,
                                       const ZeltoSqliteError& error) const
{
    // The connection whose commit failed is closed by now (its log copied
    // in and removed when it was the last one and the disk let it): the
    // file read afresh holds what a later start would find, or, while
    // another program keeps the file open, what settledRevision() makes it
    // hold.
    const ZeltoStorageFailure::Cause cause = ZeltoStorageFailure::causeOf(error);
    // A write that found the disk full stopped the commit before its last
    // page reached the log: no record of it lies there to be written over,
    // which that disk would refuse.
    const bool mayBeInLog = (error.code() & 0xFF) != SQLITE_FULL;
    const std::optional<int64_t> stored = settledRevision(revision, mayBeInLog);
    if (!stored)
        throw ZeltoStorageFailure(ZeltoStorageFailure::Outcome::unknown, cause);
    if (*stored == revision)
        throw ZeltoStorageFailure(ZeltoStorageFailure::Outcome::notStored, cause);
    std::optional<ZeltoDemoState> found;
    if (*stored == state.revision) {
        try {
            // The save that failed holds what the rules saw of the sales.
            found = load({}, true, false);
        } catch (...) {
            throw ZeltoStorageFailure(ZeltoStorageFailure::Outcome::unknown, cause);
        }
    }
    // Another instance stored a revision of its own meanwhile.
    if (found != state)
        throw changedElsewhere();
}

std::optional<bool> ZeltoDemoRepository::frozenByMigration() const noexcept
{
    try {
        return withDatabase([](ZeltoSqlite& db) -> std::optional<bool> {
            ZeltoSqliteStatement frozen = db.prepare(kSelectFrozen);
            return frozen.step();
        });
    } catch (...) {
        return std::nullopt;
    }
}

void ZeltoDemoRepository::validateWorkspace(const ZeltoDemoState& state) const
{
    if (state.localOperationPreferences)
        ZeltoLocalPreferenceRules::validated(*state.localOperationPreferences);
    if (state.freeInstallationID.has_value() != m_isFreeLocal)
        throw ZeltoError::storage(QStringLiteral("El archivo guardado pertenece a otro espacio de Zelto."));
    if (!m_isFreeLocal)
        ZeltoDemoQuoteRules::validateDemoQuotes(state);
}

void ZeltoDemoRepository::save(const ZeltoDemoState& state, int64_t revision) const
{
    store(state, revision, nullptr);
}

void ZeltoDemoRepository::save(const ZeltoDemoState& state, int64_t revision,
                               const ZeltoDemoRecordChanges& changes) const
{
    if (changes.baseRevision != revision)
        throw std::logic_error("changed records of another revision");
    store(state, revision, &changes);
}

void ZeltoDemoRepository::store(const ZeltoDemoState& state, int64_t revision,
                                const ZeltoDemoRecordChanges* changes) const
{
    validateWorkspace(state);
    std::unique_lock<std::mutex> seenLock;
    if (m_isFreeLocal) {
        if (changes) {
            seenLock = std::unique_lock(m_seen->mutex);
            ZeltoFreeWorkspace::validate(state, *changes, m_seen->sales);
        } else {
            ZeltoFreeWorkspace::validate(state);
        }
    }

    // The size is checked on the encoded document, before the file is
    // opened. Its pieces are made only when they must be compared or
    // written, so a change that leaves most of them alike does not copy the
    // whole business.
    ZeltoDemoStateEncoder::Entries entries = changes ? m_encoder->match(state, *changes) : m_encoder->match(state);
    ZeltoDemoStateEncoder::Laid laid = m_encoder->layOut(state, entries);
    const int64_t limit = m_isFreeLocal ? kFreeLocalDocumentLimit : kDemoDocumentLimit;
    if (int64_t(laid.size + ZeltoDemoStoredRows::picturesSize(laid.pictures)) > limit)
        throw ZeltoError::storage(QStringLiteral("Los datos de Zelto superan el espacio de almacenamiento disponible."));
    std::vector<std::string> bytes(laid.cuts.size() + 1);
    const auto bytesOf = [&](size_t index) -> std::string_view {
        if (bytes[index].empty())
            bytes[index] = laid.piece(index);
        return bytes[index];
    };

    // A piece laid out of the bytes a document just read was read from is
    // that document's stored piece.
    const ZeltoDemoPieces::KnownPiece readPieces = [&laid](size_t piece) -> std::optional<size_t> {
        return piece < laid.storedPieces.size() ? laid.storedPieces[piece] : std::nullopt;
    };
    const auto write = [&](std::optional<ZeltoDemoPieces::Layout>& kept) {
        QByteArray list;
        ZeltoDemoPieces::Plan plan;
        bool keptIsStored = false;
        withDatabase([&](ZeltoSqlite& db) {
            std::optional<ZeltoSqliteTransaction> transaction;
            try {
                // One transaction, begun as a writer: the revision and frozen
                // guards are checked under the lock that the pieces and the list
                // are then written under, and a kill at any point leaves the
                // previous document whole.
                transaction.emplace(db);
                const StoredRow current = guardedCurrent(db, revision);
                const bool stored = current.stored;

                // The kept pieces are the stored ones only while the file still
                // lists exactly them; otherwise every piece is written anew.
                keptIsStored = false;
                if (current.listsPieces && kept && kept->revision == revision) {
                    ZeltoSqliteStatement listed = prepare(db, kSelectPieces);
                    keptIsStored = listed.step() && listed.blob(0) == kept->list;
                }
                // A file that lists its pieces has their table.
                if (!keptIsStored)
                    db.exec(kPieceSchema);
                plan = ZeltoDemoPieces::plan(keptIsStored ? &*kept : nullptr, laid.sizes(), bytesOf,
                                             !keptIsStored                  ? ZeltoDemoPieces::KnownPiece()
                                             : !laid.storedPieces.empty()   ? readPieces
                                             : changes && entries.fromRemembered
                                                 ? repeatedPieces(*kept, laid.sources, *changes)
                                                 : ZeltoDemoPieces::KnownPiece());
                if (!keptIsStored)
                    db.exec(kDeletePieces);
                for (const int64_t row : plan.removed)
                    prepare(db, kDeletePiece).bind(1, row).run();
                for (size_t index = 0; index < plan.pieces.size(); ++index) {
                    if (!plan.write[index])
                        continue;
                    // The bytes outlive the statement, which ends with this
                    // step.
                    const std::string_view written = bytesOf(index);
                    ZeltoDemoPieces::Piece& piece = plan.pieces[index];
                    if (piece.row != 0) {
                        prepare(db, kUpdatePiece).bindBlobInPlace(1, written).bind(2, piece.row).run();
                    } else {
                        prepare(db, kInsertPiece).bindBlobInPlace(1, written).run();
                        piece.row = db.lastInsertRowId();
                    }
                }
                ZeltoDemoStoredRows::storePictures(db, laid.pictures);
                list = ZeltoDemoPieces::writeList(plan.pieces);
                prepare(db, stored ? kUpdateDocument : kInsertDocument)
                    .bind(1, state.revision)
                    .bindBlob(2, list)
                    .run();
            } catch (const ZeltoSqliteError& error) {
                throw notStored(error);
            }
            commitOrTell(*transaction);
        });

        // Stored: these pieces are what the next save compares with. Kept
        // as digests when the kept ones were (a document just read, whose
        // bytes are not held twice): a piece that repeats a kept one takes
        // its digest, the others' are taken of the bytes just written.
        const bool keptDigests = keptIsStored && kept->bytes.empty() && kept->digests.size() == kept->pieces.size();
        if (keptDigests) {
            std::vector<ZeltoDemoPieces::Digest> digests;
            digests.reserve(plan.pieces.size());
            for (size_t index = 0; index < plan.pieces.size(); ++index)
                digests.push_back(plan.repeats[index] != ZeltoDemoPieces::Plan::kNone
                                      ? kept->digests[plan.repeats[index]]
                                      : ZeltoDemoPieces::digestOf(bytesOf(index)));
            kept = ZeltoDemoPieces::Layout{state.revision,         std::move(list),       {},
                                           std::move(plan.pieces), std::move(digests), std::move(laid.sources)};
            return;
        }
        // A piece that repeats a kept one takes its bytes over; the others
        // are made.
        const bool keptBytes = kept && kept->bytes.size() == kept->pieces.size();
        for (size_t index = 0; index < bytes.size(); ++index) {
            if (!bytes[index].empty())
                continue;
            if (keptBytes && plan.repeats[index] != ZeltoDemoPieces::Plan::kNone)
                bytes[index] = std::move(kept->bytes[plan.repeats[index]]);
            else
                bytes[index] = laid.piece(index);
        }
        kept = ZeltoDemoPieces::Layout{state.revision,         std::move(list), std::move(bytes),
                                       std::move(plan.pieces), {},              std::move(laid.sources)};
    };
    // A commit that failed is settled once its connection is closed.
    try {
        m_encoder->withPieces(write);
    } catch (const CommitFailed& failed) {
        settleCommit(state, revision, failed.error);
    }
    m_encoder->remember(std::move(entries), state.revision);
    if (seenLock.owns_lock()) {
        // The document is stored: nothing may fail from here on, so the
        // next change reads the sales again rather than meet a half note.
        ZeltoFreeWorkspace::SeenSales& seen = m_seen->sales;
        try {
            if (seen.revision != revision)
                throw std::logic_error("sales seen of another revision");
            seen.add(state.sales, 0, changes->newSales);
            seen.revision = state.revision;
            if (changes->shiftsKept && seen.shiftsRevision == revision)
                seen.shiftsRevision = state.revision;
            else
                seen.noteShifts(state.closedShifts, state.revision);
        } catch (...) {
            seen = ZeltoFreeWorkspace::SeenSales{};
        }
    }
}

void ZeltoDemoRepository::replace(const ZeltoDemoState& state, int64_t revision,
                                  const std::function<void(size_t written)>& written) const
{
    validateWorkspace(state);
    if (m_isFreeLocal)
        ZeltoFreeWorkspace::validate(state);
    const int64_t limit = m_isFreeLocal ? kFreeLocalDocumentLimit : kDemoDocumentLimit;
    // The document read last is replaced: nothing is laid out from it again.
    m_encoder->forgetAdoption();
    // Every photo is stored anew, each under the hash of its text: hashed
    // all at once beforehand rather than one by one as the records are
    // written.
    ZeltoDemoPictures::takeIds(state);

    const auto write = [&](std::optional<ZeltoDemoPieces::Layout>& kept) {
        withDatabase([&](ZeltoSqlite& db) {
            try {
                // One transaction, as in save(): a kill at any point leaves
                // the previous document whole. The log it leaves is not
                // copied into the database at its commit, which would take
                // a quarter as long as the storing again: copyLogIntoFile()
                // does it once the caller has what it waits for.
                sqlite3_wal_autocheckpoint(db.handle(), 0);
                const auto resume = qScopeGuard(
                    [&db] { sqlite3_wal_autocheckpoint(db.handle(), kAutomaticCopyPages); });
                ZeltoSqliteTransaction transaction(db);
                const bool stored = guardedCurrent(db, revision).stored;
                db.exec(kPieceSchema);
                // Each new piece takes over a stored row while there are any.
                // An update frees a row's pages just before it needs new ones
                // (and overwrites a row of the same size in place, leaving
                // the pages whose bytes are alike unwritten), where deleting
                // every row first cost about a second more on a business of
                // 157 MB, each page read to be freed and read again to be
                // reused.
                std::vector<int64_t> rows;
                {
                    ZeltoSqliteStatement listed = prepare(db, kSelectPieceRows);
                    while (listed.step())
                        rows.push_back(listed.int64(0));
                }

                // Cut where the encoder cuts, so that the next save of a
                // register that opens this document finds every piece it
                // leaves alike already stored.
                std::vector<ZeltoDemoPieces::Piece> pieces;
                std::vector<ZeltoDemoPieces::Digest> digests;
                size_t storedBytes = 0;
                size_t lastCut = 0;
                JsonStreamWriter json;
                // The writer's text is always the bytes since the last cut;
                // take() leaves it where it is in the document.
                const auto flush = [&] {
                    std::string piece = json.take();
                    if (piece.empty())
                        return;
                    storedBytes += piece.size();
                    if (int64_t(storedBytes) > limit)
                        throw ZeltoError::storage(
                            QStringLiteral("Los datos de Zelto superan el espacio de almacenamiento disponible."));
                    if (rows.empty()) {
                        prepare(db, kInsertPiece).bindBlobInPlace(1, piece).run();
                        pieces.push_back(ZeltoDemoPieces::Piece{db.lastInsertRowId(), piece.size()});
                    } else {
                        prepare(db, kUpdatePiece).bindBlobInPlace(1, piece).bind(2, rows.back()).run();
                        pieces.push_back(ZeltoDemoPieces::Piece{rows.back(), piece.size()});
                        rows.pop_back();
                    }
                    digests.push_back(ZeltoDemoPieces::digestOf(piece));
                    json.reuse(std::move(piece));
                    if (written)
                        written(storedBytes);
                };
                const auto cutAt = [&](size_t offset) {
                    if (offset > lastCut) {
                        flush();
                        lastCut = offset;
                    }
                };
                const auto cutBefore = [&](size_t index, size_t keyHash) {
                    const size_t offset = storedBytes + json.text().size();
                    if (ZeltoDemoStateEncoder::startsPiece(index, keyHash, offset - lastCut))
                        cutAt(offset);
                };
                // The pictures are noted as the records are written, and
                // stored apart once the pieces are.
                ZeltoDemoPictures::Collector pictures;
                try {
                    writeJsonMarkingMembers(
                        json, state,
                        [&](JsonStreamWriter& out, size_t index) {
                            cutBefore(index, ZeltoDemoStateEncoder::keyHash(state.catalog[index]));
                            writeJson(out, state.catalog[index]);
                        },
                        [&](JsonStreamWriter& out, size_t index) {
                            cutBefore(index, ZeltoDemoStateEncoder::keyHash(state.sales[index]));
                            writeJson(out, state.sales[index]);
                        },
                        [&] { cutAt(storedBytes + json.text().size()); });
                } catch (const JsonError&) {
                    throw ZeltoError::storage(
                        QStringLiteral("No se pudo preparar el documento de Zelto para guardarlo."));
                }
                flush();
                for (const int64_t row : rows)
                    prepare(db, kDeletePiece).bind(1, row).run();
                if (int64_t(storedBytes + ZeltoDemoStoredRows::picturesSize(pictures.pictures())) > limit)
                    throw ZeltoError::storage(
                        QStringLiteral("Los datos de Zelto superan el espacio de almacenamiento disponible."));
                ZeltoDemoStoredRows::storePictures(db, pictures.pictures());

                QByteArray list = ZeltoDemoPieces::writeList(pieces);
                prepare(db, stored ? kUpdateDocument : kInsertDocument)
                    .bind(1, state.revision)
                    .bindBlob(2, list)
                    .run();
                // What was kept describes a document no longer stored.
                kept.reset();
                commitOrTell(transaction);
                // The next save compares with these pieces, as it would with
                // those of the same document loaded from the file.
                kept = ZeltoDemoPieces::Layout{state.revision, std::move(list), {}, std::move(pieces),
                                               std::move(digests), {}};
            } catch (const ZeltoSqliteError& error) {
                throw notStored(error);
            }
        });
    };
    // A commit that failed is settled once its connection is closed.
    try {
        m_encoder->withPieces(write);
    } catch (const CommitFailed& failed) {
        settleCommit(state, revision, failed.error);
    }
}

void ZeltoDemoRepository::copyLogIntoFile() const
{
    if (!m_isFreeLocal)
        return;
    try {
        // A connection of its own, so that a save on the kept one does not
        // wait for the copy; it may write to the log meanwhile.
        ZeltoSqlite db = open();
        db.exec("PRAGMA wal_checkpoint(PASSIVE);");
    } catch (...) {
        // Left in the log, which the next commit copies in.
    }
}

bool ZeltoDemoRepository::isOwnFile(const QString& path) const noexcept
{
    const auto identity = [](const QString& name, struct stat& info) {
        return ::stat(QFile::encodeName(name).constData(), &info) == 0;
    };
    const auto same = [](const struct stat& one, const struct stat& other) {
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    };
    // The file itself, wherever a link to it lies.
    struct stat named {};
    if (identity(path, named)) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            struct stat own {};
            if (identity(m_url + QLatin1String(suffix), own) && same(own, named))
                return true;
        }
    }
    // The folder the path names, through its links and "..": whatever lies
    // there is the business's (its lock, its installation, what the register
    // notes beside it), and so is a name not made yet, such as a journal
    // SQLite would take for its own.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    struct stat holder {};
    struct stat ownFolder {};
    return identity(folder, holder) && identity(QFileInfo(m_url).absolutePath(), ownFolder) && same(holder, ownFolder);
}

ZeltoError ZeltoDemoRepository::changedElsewhere()
{
    return ZeltoError::storage(QStringLiteral(
        "La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada."));
}

void ZeltoDemoRepository::requireFreeLocal() const
{
    if (!m_isFreeLocal)
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::wrongWorkspace);
}

std::optional<ZeltoDemoRepository::StoredMigration> ZeltoDemoRepository::loadMigrationRow() const
{
    return withDatabase([this](ZeltoSqlite& db) -> std::optional<StoredMigration> {
        ZeltoSqliteStatement select = prepare(db, kSelectMigration);
        bool hasRow = false;
        try {
            hasRow = select.step();
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
        if (!hasRow)
            return std::nullopt;
        if (select.isNull(1) || select.blob(1).isEmpty())
            throw failure(ZeltoSqliteError(SQLITE_CORRUPT, {}));
        return StoredMigration{select.int64(0), select.blob(1)};
    });
}

void ZeltoDemoRepository::failMigrationRevision()
{
    // The message of the connected mode's unverifiable answer: a progress
    // record that disagrees with its row cannot be trusted either.
    throw ZeltoError::storage(QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar."));
}

void ZeltoDemoRepository::freezeMigration(const QByteArray& payload, int64_t sourceRevision) const
{
    withDatabase([&](ZeltoSqlite& db) {
        ZeltoSqliteStatement freeze = prepare(db, kFreezeMigration);
        try {
            freeze.bindBlob(1, payload);
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
        bool written = false;
        try {
            freeze.bind(2, sourceRevision);
            freeze.run();
            written = db.changes() == 1;
        } catch (const ZeltoSqliteError&) {
            written = false;
        }
        if (!written)
            throw ZeltoError::storage(QStringLiteral("El origen cambió o ya existe una migración en curso."));
    });
    Q_EMIT ZeltoMigrationHold::notifier().changed(m_url);
}

void ZeltoDemoRepository::checkpointMigration(const QByteArray& payload, int64_t localRevision, bool cancelled) const
{
    withDatabase([&](ZeltoSqlite& db) {
        ZeltoSqliteStatement checkpoint = prepare(db, kCheckpointMigration);
        try {
            checkpoint.bind(1, localRevision);
            checkpoint.bind(2, int64_t(cancelled ? 0 : 1));
            checkpoint.bind(4, localRevision - 1);
            checkpoint.bindBlob(3, payload);
        } catch (const ZeltoSqliteError& error) {
            throw failure(error);
        }
        bool written = false;
        try {
            checkpoint.run();
            written = db.changes() == 1;
        } catch (const ZeltoSqliteError&) {
            written = false;
        }
        if (!written)
            throw ZeltoError::storage(QStringLiteral("Cambió el avance guardado. Vuelve a consultar la migración."));
    });
    Q_EMIT ZeltoMigrationHold::notifier().changed(m_url);
}
