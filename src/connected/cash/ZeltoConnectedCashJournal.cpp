/*
 * Stores each cash command as a pending SQLite row while holding its register's lock, and later
 * moves that row out of pending a single time. `claim` hands the lock on inside the Claim, so
 * `confirm` and `reject` run under it; `reconcile` and `release` start from an entry read earlier,
 * so they take the lock themselves and read the row again first. All these settlements end in
 * `transition`, whose UPDATE matches only rows still in state 0. Single entries are read through
 * `load`, which refuses a row that is not sound. Work on the file runs inside `storing`, so
 * callers see a Failure instead of a database or file error.
 */
#include "connected/cash/ZeltoConnectedCashJournal.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include <sqlite3.h>

#include "connected/session/ZeltoConnectedField.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"

namespace {

using Journal = ZeltoConnectedCashJournal;
using Failure = Journal::Failure;

// "/" escaped: the lock names and stored commands stay as peers write them.
const JsonWriteOptions kWriteOptions{.escapeSlashes = true};

// Marked noreturn so that lambdas and functions with a return type can end a branch here without
// returning a value.
[[noreturn]] void fail(Failure::Case kind)
{
    throw Failure(kind);
}

// Runs `body`; a failure of SQLite or of the file system is `storage`.
template <typename Body>
auto storing(Body body)
{
    // JSON errors are not translated here: code that parses a stored command has to catch them
    // itself.
    try {
        return body();
    } catch (const Failure&) {
        // A Failure raised inside `body`, such as `reusedOperation`, keeps its own case; the
        // handlers below are for errors that have none yet.
        throw;
    } catch (const ZeltoSqliteError&) {
        fail(Failure::Case::storage);
    } catch (const ZeltoFileError&) {
        fail(Failure::Case::storage);
    }
}

// Fills six consecutive parameters starting at `first`, in the order user, tenant, tenant
// document, branch, register, device. Each statement that uses it must list the columns in that
// order and number its other parameters around them: with `first` = 2 it takes 2 to 7, so `claim`
// goes on at 8.
void bindOwner(ZeltoSqliteStatement& statement, int first, const ZeltoConnectedOwner& owner)
{
    const auto& d = owner.destination;
    statement.bind(first, d.userId)
        .bind(first + 1, d.tenantId)
        .bind(first + 2, d.tenantDocumentId)
        .bind(first + 3, d.branchId)
        .bind(first + 4, d.registerId)
        .bind(first + 5, owner.deviceID);
}

// SQLite compares these texts case-sensitively, so insert, lookup and update must all spell an id
// this one way: 36 characters, upper case, no braces. `load` relies on the length.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

// The partial unique indexes carry the main rules. `cash_register_pending` allows one row in state
// 0 per register, whichever user or device wrote it, and `cash_audit_event` lets an event settle
// one row per register. Rows that leave state 0 drop out of the first index, which frees the
// register for the next claim. The CHECK range mirrors the values of State, so a new state needs a
// change here too.
const char* const ZeltoConnectedCashJournal::kSchema = R"(PRAGMA synchronous = FULL;
CREATE TABLE IF NOT EXISTS cash_operations (
    id TEXT PRIMARY KEY NOT NULL,
    user_id TEXT NOT NULL,
    tenant_id TEXT NOT NULL,
    tenant_document_id TEXT NOT NULL,
    branch_id TEXT NOT NULL,
    register_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    command BLOB NOT NULL,
    prepared_at REAL NOT NULL,
    state INTEGER NOT NULL CHECK (state BETWEEN 0 AND 3),
    server_session_id TEXT,
    evidence_id TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS cash_register_pending ON cash_operations
    (tenant_document_id, branch_id, register_id) WHERE state = 0;
CREATE UNIQUE INDEX IF NOT EXISTS cash_audit_event ON cash_operations
    (tenant_document_id, branch_id, register_id, evidence_id) WHERE evidence_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS cash_owner_pending ON cash_operations
    (user_id, tenant_id, tenant_document_id, branch_id, register_id, device_id) WHERE state = 0;
CREATE INDEX IF NOT EXISTS cash_register_prepared ON cash_operations
    (tenant_document_id, branch_id, register_id, prepared_at);
CREATE INDEX IF NOT EXISTS cash_register_session ON cash_operations
    (tenant_document_id, branch_id, register_id, server_session_id);
)";

// Also called from the constructor, which keeps the text as UTF-8 for `what()`; this works because
// `m_case` is declared, and so initialised, before `m_what`.
QString ZeltoConnectedCashJournal::Failure::description() const
{
    switch (m_case) {
    case Case::invalidOwner:
        return QStringLiteral("Verifica la cuenta, sucursal y caja antes de operar.");
    case Case::invalidCommand:
        return QStringLiteral("La solicitud de caja no es válida.");
    case Case::inFlight:
        return QStringLiteral("Hay una solicitud de caja en curso. Espera su resultado.");
    case Case::unresolvedOperation:
        return QStringLiteral("Hay una solicitud de caja pendiente. Revisa la auditoría antes de volver a operar.");
    case Case::reusedOperation:
        return QStringLiteral("Esta solicitud de caja ya fue registrada.");
    case Case::staleOperation:
        return QStringLiteral("La solicitud de caja ya cambió. Actualiza su estado.");
    case Case::invalidEvidence:
        return QStringLiteral("El evento del servidor no confirma esta solicitud de caja.");
    case Case::usedEvidence:
        return QStringLiteral("El evento del servidor ya confirmó otra solicitud de caja.");
    case Case::storage:
        return QStringLiteral("No se pudo leer o guardar el registro de solicitudes de caja.");
    }
    return {};
}

ZeltoConnectedCashJournal::ZeltoConnectedCashJournal(QString path, const ZeltoClock& clock)
    : m_path(std::move(path)), m_clock(&clock)
{
}

ZeltoConnectedCashJournal ZeltoConnectedCashJournal::inApplicationSupport(const ZeltoClock& clock)
{
    const QString relative = QString::fromLatin1(kRelativePath);
    const QString folder = ZeltoPaths::dataFolder(QFileInfo(relative).path());
    return ZeltoConnectedCashJournal(folder + u'/' + QFileInfo(relative).fileName(), clock);
}

// Asked before a lock or the file is touched by `claim`, `reconcile`, `release`, `registerPending`
// and `load`, so a bad owner leaves no lock file or row behind.
bool ZeltoConnectedCashJournal::validOwner(const Owner& owner)
{
    return owner.destination.isValid() && ZeltoConnectedField::identifier(owner.deviceID);
}

QString ZeltoConnectedCashJournal::lockPath(const Owner& owner) const
{
    // The order of the three ids and the write options are part of the lock's name. A process that
    // built the key differently would lock another file, and the two would no longer exclude each
    // other.
    const auto& d = owner.destination;
    const std::string name = ZeltoCrypto::identityKey(
        {d.tenantDocumentId.toStdString(), d.branchId.toStdString(), d.registerId.toStdString()}, kWriteOptions);
    return m_path + QStringLiteral(".locks/") + QString::fromStdString(name);
}

// Tries once and does not wait: a lock held elsewhere is `inFlight` at once, while trouble
// creating the folder or the lock file is `storage`. The caller must keep the returned lease alive
// for as long as it needs the register.
ZeltoLockFile ZeltoConnectedCashJournal::acquire(const Owner& owner) const
{
    const QString lock = lockPath(owner);
    std::optional<ZeltoLockFile> lease = storing([&] {
        ZeltoFiles::ensureFolder(QFileInfo(lock).absolutePath());
        return ZeltoLockFile::tryAcquire(lock);
    });
    if (!lease)
        fail(Failure::Case::inFlight);
    return std::move(*lease);
}

// To be called inside `storing`, which translates its errors. The busy timeout is needed although
// writers hold a register lock, because registers with different locks share this one database
// file.
ZeltoSqlite ZeltoConnectedCashJournal::open() const
{
    ZeltoFiles::ensureFolder(QFileInfo(m_path).absolutePath());
    return ZeltoSqlite::open(m_path, {.schema = {kSchema}, .busyTimeoutMilliseconds = 500});
}

// Checks first, then the lock, then the insert. If the insert fails, the local lease goes out of
// scope and lets go of the register; on success it moves into the Claim together with the entry.
Journal::Claim ZeltoConnectedCashJournal::claim(const Command& command, const Owner& owner, const QUuid& id) const
{
    if (!validOwner(owner))
        fail(Failure::Case::invalidOwner);
    if (!command.valid())
        fail(Failure::Case::invalidCommand);
    ZeltoLockFile lease = acquire(owner);

    // Through the stored double and back, so the entry in hand equals the
    // one read from the file later.
    const double seconds = double(m_clock->now().toMSecsSinceEpoch()) / 1000.0;
    // Rounded, not truncated: 1700000000.123 * 1000 may come out slightly under 1700000000123, and
    // dropping the fraction would lose a millisecond. `reconcile` and `release` compare whole
    // entries, so that loss would make a good entry look stale.
    Entry entry{id, owner, command, QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), QTimeZone::utc()),
                State::pending, std::nullopt, std::nullopt};
    const QByteArray json = writeJsonBytes(toJson(command), kWriteOptions);
    storing([&] {
        ZeltoSqlite db = open();
        // DO NOTHING covers the uniqueness conflicts only, here a known id or a register that
        // already has a pending row. A failed CHECK or NOT NULL still raises an error, which
        // becomes `storage`.
        ZeltoSqliteStatement insert = db.prepare(
            "INSERT INTO cash_operations\n"
            "    (id, user_id, tenant_id, tenant_document_id, branch_id, register_id, device_id, command, prepared_at, state)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)\n"
            "ON CONFLICT DO NOTHING");
        insert.bind(1, idText(id));
        bindOwner(insert, 2, owner);
        insert.bindBlob(8, json).bind(9, seconds);
        insert.run();
        if (db.changes() != 0)
            return;
        // No row was added, so one of the two conflicts happened, and looking up the id tells
        // which. When the id is itself that of the pending row, both apply and `reusedOperation`
        // wins.
        ZeltoSqliteStatement existing = db.prepare("SELECT 1 FROM cash_operations WHERE id = ?");
        existing.bind(1, idText(id));
        fail(existing.step() ? Failure::Case::reusedOperation : Failure::Case::unresolvedOperation);
    });
    return Claim(std::move(entry), m_path, std::move(lease));
}

// Takes no lock, since the claim already holds it and a second attempt would end in `inFlight`. A
// command that names its shift accepts only that session id; one without a shift accepts any
// well-formed id.
void ZeltoConnectedCashJournal::confirm(const Claim& claim, const QString& serverSessionID) const
{
    const auto session = claim.entry().command.sessionID();
    if (claim.journalPath() != m_path || !ZeltoConnectedField::identifier(serverSessionID)
        || (session && *session != serverSessionID))
        fail(Failure::Case::invalidEvidence);
    transition(claim.entry(), State::confirmed, serverSessionID);
}

// Runs under the claim's own lock, like `confirm`. No session or event is stored, as nothing on
// the service corresponds to the entry.
void ZeltoConnectedCashJournal::reject(const Claim& claim) const
{
    if (claim.journalPath() != m_path)
        fail(Failure::Case::staleOperation);
    transition(claim.entry(), State::rejected, std::nullopt);
}

void ZeltoConnectedCashJournal::reconcile(const Entry& entry, const Owner& owner, const Evidence& evidence,
                                          const QDateTime& now) const
{
    if (!validOwner(owner) || owner != entry.owner)
        fail(Failure::Case::invalidOwner);
    // The lock comes before the read, so the row cannot be claimed or settled by a lock holder
    // between the comparison and the update. A claim still alive on this register makes this
    // `inFlight`.
    const ZeltoLockFile lease = acquire(owner);
    const std::optional<Entry> stored = record(entry.id, owner);
    // The whole entry must match, not just its id: the caller decided on what it had read, and a
    // row that has changed since needs a new decision.
    if (!stored || *stored != entry || stored->state != State::pending)
        fail(Failure::Case::staleOperation);
    if (!proves(evidence, *stored, earliestEvidence(*stored), now))
        fail(Failure::Case::invalidEvidence);
    transition(*stored, State::reconciled, evidence.sessionID, evidence.eventID);
}

// The WHERE clause asks for the id, all six owner texts and state 0, so a settled row is never
// rewritten. Parameters 1 to 3 are the new values, 4 is the id and 5 to 10 the owner.
void ZeltoConnectedCashJournal::transition(const Entry& entry, State state, const std::optional<QString>& sessionID,
                                           const std::optional<QString>& evidenceID) const
{
    storing([&] {
        ZeltoSqlite db = open();
        ZeltoSqliteStatement update = db.prepare(
            "UPDATE cash_operations SET state = ?, server_session_id = ?, evidence_id = ?\n"
            "WHERE id = ? AND user_id = ? AND tenant_id = ? AND tenant_document_id = ? AND branch_id = ?\n"
            "    AND register_id = ? AND device_id = ? AND state = 0");
        update.bind(1, int64_t(state));
        if (sessionID)
            update.bind(2, *sessionID);
        else
            update.bindNull(2);
        if (evidenceID)
            update.bind(3, *evidenceID);
        else
            update.bindNull(3);
        update.bind(4, idText(entry.id));
        bindOwner(update, 5, entry.owner);
        // The update changes neither the id nor the register, and takes the row out of the pending
        // index, so a uniqueness error with an event id can only come from `cash_audit_event`.
        // Other errors are rethrown and become `storage`.
        try {
            update.run();
        } catch (const ZeltoSqliteError& error) {
            // One audit event settles one entry of a register.
            if (evidenceID && error.code() == SQLITE_CONSTRAINT_UNIQUE)
                fail(Failure::Case::usedEvidence);
            throw;
        }
        // The id is the primary key, so the count is 0 or 1. Zero means that the row is missing,
        // belongs to another owner or was settled already.
        if (db.changes() != 1)
            fail(Failure::Case::staleOperation);
    });
}

std::optional<Journal::Entry> ZeltoConnectedCashJournal::record(const QUuid& id, const Owner& owner) const
{
    return load(owner, "id = ?", idText(id));
}

// Needs no ordering or limit, because the pending index allows one such row per register.
std::optional<Journal::Entry> ZeltoConnectedCashJournal::pending(const Owner& owner) const
{
    return load(owner, "state = 0", std::nullopt);
}

// Works in two reads: the first finds the writer by register alone, the second loads the entry as
// that writer, with all the checks of `load`. If the row is settled in between, the second read no
// longer matches it.
std::optional<Journal::Entry> ZeltoConnectedCashJournal::registerPending(const Owner& owner) const
{
    if (!validOwner(owner))
        fail(Failure::Case::invalidOwner);
    const std::optional<Owner> writer = storing([&]() -> std::optional<Owner> {
        ZeltoSqlite db = open();
        ZeltoSqliteStatement select = db.prepare(
            "SELECT user_id, tenant_id, device_id FROM cash_operations\n"
            "WHERE tenant_document_id = ? AND branch_id = ? AND register_id = ? AND state = 0");
        select.bind(1, owner.destination.tenantDocumentId).bind(2, owner.destination.branchId).bind(3, owner.destination.registerId);
        if (!select.step())
            return std::nullopt;
        // Starts from the caller's owner, so the register stays the one asked for and only user,
        // tenant and device are replaced by the writer's.
        Owner found = owner;
        found.destination.userId = select.text(0);
        found.destination.tenantId = select.text(1);
        found.deviceID = select.text(2);
        return found;
    });
    if (!writer)
        return std::nullopt;
    // The caller's owner was checked above, so a bad one here comes from the stored row and counts
    // as `storage`, not `invalidOwner`.
    if (!validOwner(*writer))
        fail(Failure::Case::storage);
    return load(*writer, "state = 0", std::nullopt);
}

bool ZeltoConnectedCashJournal::inEvidenceWindow(const QDateTime& occurredAt, const QDateTime& earliest,
                                                 const QDateTime& now)
{
    // Both ends are included. With `now` at 12:00:00, an event of 12:05:00 passes and one of
    // 12:05:01 does not.
    return occurredAt >= earliest && occurredAt <= now.addSecs(300);
}

// For an entry prepared at 10:00:00 the answer is normally 09:55:00. If an identical command of
// the same owner was prepared at 09:58:00 and is confirmed or reconciled, it is 10:00:00. The
// upper bound takes in the entry's own row as well, but while that is pending the state filter
// leaves it out.
QDateTime ZeltoConnectedCashJournal::earliestEvidence(const Entry& entry) const
{
    const QDateTime tolerated = entry.preparedAt.addSecs(-300);
    const bool twin = storing([&] {
        ZeltoSqlite db = open();
        ZeltoSqliteStatement select = db.prepare(
            "SELECT command FROM cash_operations\n"
            "WHERE user_id = ? AND tenant_id = ? AND tenant_document_id = ? AND branch_id = ? AND register_id = ?\n"
            "    AND device_id = ? AND state IN (1, 3) AND prepared_at >= ? AND prepared_at <= ?");
        bindOwner(select, 1, entry.owner);
        // The same division as in `claim`, so the bounds are the very doubles stored for those
        // milliseconds and the comparisons at the edges are exact.
        select.bind(7, double(tolerated.toMSecsSinceEpoch()) / 1000.0)
            .bind(8, double(entry.preparedAt.toMSecsSinceEpoch()) / 1000.0);
        // Compared byte for byte with the stored JSON, so texts count too, and the write options
        // must be those used by `claim`; otherwise equal commands would not match.
        const QByteArray mine = writeJsonBytes(toJson(entry.command), kWriteOptions);
        while (select.step())
            if (select.blob(0) == mine)
                return true;
        return false;
    });
    return twin ? entry.preparedAt : tolerated;
}

// Looser than the comparison in `earliestEvidence`: stored commands are parsed and compared by
// figures. Nothing filters out the entry itself, so once it is settled under `sessionID` its own
// row is looked at too.
int ZeltoConnectedCashJournal::settledTwins(const Entry& entry, const QString& sessionID) const
{
    return storing([&] {
        ZeltoSqlite db = open();
        ZeltoSqliteStatement select = db.prepare(
            "SELECT command FROM cash_operations\n"
            "WHERE user_id = ? AND tenant_id = ? AND tenant_document_id = ? AND branch_id = ? AND register_id = ?\n"
            "    AND device_id = ? AND state IN (1, 3) AND server_session_id = ?");
        bindOwner(select, 1, entry.owner);
        select.bind(7, sessionID);
        int twins = 0;
        while (select.step()) {
            // One unreadable command fails the whole count, since skipping it could report too few
            // twins.
            try {
                if (ZeltoConnectedJson::fromJson<Command>(parseJson(select.blob(0))).sameFigures(entry.command))
                    ++twins;
            } catch (const JsonError&) {
                fail(Failure::Case::storage);
            }
        }
        return twins;
    });
}

// Follows the same steps as `reconcile`, lock, read again, compare, but asks for no evidence. The
// row stays as rejected, so its id cannot be claimed again, while the register can.
void ZeltoConnectedCashJournal::release(const Entry& entry) const
{
    if (!validOwner(entry.owner))
        fail(Failure::Case::invalidOwner);
    const ZeltoLockFile lease = acquire(entry.owner);
    const std::optional<Entry> stored = record(entry.id, entry.owner);
    if (!stored || *stored != entry || stored->state != State::pending)
        fail(Failure::Case::staleOperation);
    transition(*stored, State::rejected, std::nullopt);
}

// `condition` becomes part of the SQL, so it must be fixed text from this class; a value goes
// through parameter 7, which exists only when the condition has a placeholder for it, as in
// `record`.
std::optional<Journal::Entry> ZeltoConnectedCashJournal::load(const Owner& owner, const char* condition,
                                                              const std::optional<QString>& id) const
{
    if (!validOwner(owner))
        fail(Failure::Case::invalidOwner);
    return storing([&]() -> std::optional<Entry> {
        ZeltoSqlite db = open();
        ZeltoSqliteStatement select = db.prepare(
            std::string("SELECT id, command, prepared_at, state, server_session_id, evidence_id FROM cash_operations\n"
                        "WHERE user_id = ? AND tenant_id = ? AND tenant_document_id = ? AND branch_id = ? AND register_id = ?\n"
                        "    AND device_id = ? AND ")
            + condition);
        bindOwner(select, 1, owner);
        if (id)
            select.bind(7, *id);
        if (!select.step())
            return std::nullopt;

        Entry entry;
        entry.owner = owner;
        const QString idColumn = select.text(0);
        entry.id = QUuid::fromString(idColumn);
        const QByteArray command = select.blob(1);
        const double prepared = select.real(2);
        const int64_t state = select.int64(3);
        // Checked before parsing and before the cast to State. A malformed id reads as a null
        // UUID, and the length rules out a braced spelling, which has 38 characters and would not
        // match what `idText` writes.
        if (idColumn.size() != 36 || entry.id.isNull() || command.isEmpty() || command.size() > kLargestCommand
            || !std::isfinite(prepared) || state < 0 || state > 3)
            fail(Failure::Case::storage);
        try {
            entry.command = ZeltoConnectedJson::fromJson<Command>(parseJson(command));
        } catch (const JsonError&) {
            fail(Failure::Case::storage);
        }
        // JSON that parses can still break the command's rules. The fault then lies with the
        // stored row, so the failure is `storage` rather than `invalidCommand`.
        if (!entry.command.valid())
            fail(Failure::Case::storage);
        // The same rounding as in `claim`, so an entry read back equals the one handed out there.
        entry.preparedAt = QDateTime::fromMSecsSinceEpoch(std::llround(prepared * 1000.0), QTimeZone::utc());
        entry.state = State(state);
        if (!select.isNull(4))
            entry.serverSessionID = select.text(4);
        if (!select.isNull(5))
            entry.evidenceID = select.text(5);
        // Both conditions in use match at most one row through the primary key or the pending
        // index, so a second one means that the file does not keep the schema's rules.
        if (select.step())
            fail(Failure::Case::storage);
        return entry;
    });
}

namespace {

// Texts compared as the same characters, whatever their composition.
bool sameText(const QString& a, const QString& b)
{
    // An "é" may come as one code point or as "e" plus a combining accent; form C makes both the
    // same. Case and inner spaces still count.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Counts that the rules refuse give no total, so `proves` answers false instead of letting the
// exception out.
std::optional<int64_t> countTotal(const std::vector<ZeltoCashDenomination>& items)
{
    try {
        return ZeltoCashDenominationRules::total(items);
    } catch (const ZeltoError&) {
        return std::nullopt;
    }
}

// Sorts its own copy, so the order in which lines were entered or returned does not matter: 2000,
// 500 and 500, 2000 both become 500, 2000. Lines of equal face value keep their relative order.
std::vector<ZeltoCashDenomination> byFaceValue(std::vector<ZeltoCashDenomination> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.denominationCents < b.denominationCents; });
    return items;
}

}  // namespace

// First come the conditions common to all commands: scope, actor, well-formed ids, shift and date.
// The switch then compares what the given kind carries. Any mismatch is a plain false, which
// `reconcile` reports as `invalidEvidence`.
bool ZeltoConnectedCashJournal::proves(const Evidence& evidence, const Entry& entry, const QDateTime& earliest,
                                       const QDateTime& now)
{
    using Kind = Evidence::Kind;
    const Command& command = entry.command;
    const auto session = command.sessionID();
    if (evidence.scope != entry.owner.scope() || evidence.actorID != entry.owner.destination.userId
        || !ZeltoConnectedField::identifier(evidence.eventID) || !ZeltoConnectedField::identifier(evidence.sessionID)
        || (session && *session != evidence.sessionID) || !inEvidenceWindow(evidence.occurredAt, earliest, now))
        return false;

    const QString note = evidence.note.trimmed();
    const auto amountIs = [&](int64_t cents) { return evidence.amountCents == cents; };
    switch (command.kind) {
    case Command::Kind::open:
        return evidence.kind == Kind::sessionOpened && amountIs(command.openingCashCents)
            && sameText(note, command.note.trimmed());
    // Either event proves a close, the request for it or the closing itself, provided the counted
    // cash and the note agree.
    case Command::Kind::close:
        return (evidence.kind == Kind::closeRequested || evidence.kind == Kind::sessionClosed)
            && amountIs(command.countedCashCents) && sameText(note, command.note.trimmed());
    case Command::Kind::denominations: {
        if (evidence.kind != Kind::denominationsRecorded || !evidence.denominations)
            return false;
        // The event must agree with itself, its amount being the total of its own lines, before
        // those lines are compared with the command's. `total` is tested first because it may be
        // empty.
        const auto total = countTotal(*evidence.denominations);
        return total && amountIs(*total) && byFaceValue(*evidence.denominations) == byFaceValue(command.items);
    }
    // The decision picks the event kind: an approval is not proved by a rejection event, nor the
    // reverse, even with the same reason.
    case Command::Kind::decision:
        return evidence.kind == (command.approved ? Kind::closeApproved : Kind::closeRequestRejected)
            && sameText(note, command.reason.trimmed());
    // The reference is optional in the event, and one without it proves no movement, even if kind,
    // amount and reason agree.
    case Command::Kind::movement: {
        const ZeltoConnectedCashMovement& movement = command.movement;
        return evidence.kind == Kind::movementCreated && evidence.movementKind == movement.kind && amountIs(movement.cents)
            && evidence.reference && sameText(*evidence.reference, movement.reference) && sameText(note, movement.reason);
    }
    case Command::Kind::revision: {
        const ZeltoConnectedCashRevision& revision = command.revision;
        if (Evidence::rawValue(evidence.kind) != revision.evidenceKind() || !sameText(note, command.reason))
            return false;
        // Only an adjustment has figures to compare, the counted and the expected cash; for the
        // other revisions the event kind and the reason decide.
        return revision.kind != ZeltoConnectedCashRevision::Kind::adjust
            || (amountIs(revision.counted) && evidence.expectedCents == revision.expected);
    }
    }
    return false;
}
