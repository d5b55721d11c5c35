/*
 * Writes, reads back and judges a small JSON note about one restore. begin() replaces any earlier
 * note, pending() turns the file back into an Entry, and outcome() weighs that entry against the
 * business found afterwards. A note that cannot be read comes back from pending() as a flag and
 * not as an exception, so the caller can go on to setAside().
 */
#include "local/freelocal/ZeltoFreeRestoreJournal.h"

#include <QDir>

#include "local/engine/ZeltoDemoRegister.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeRestoreJournal {

namespace {

QString pathIn(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

}  // namespace

void begin(const QString& folder, const Entry& entry)
{
    JsonValue note = JsonValue::emptyObject();
    note.append("expectedRevision", entry.expectedRevision);
    note.append("orderID", entry.orderID.toString(QUuid::WithoutBraces));
    // Left out when there is no copy; pending() accepts a note without this member, but not one
    // where it is something other than a string.
    if (entry.previousBackupPath)
        note.append("previousBackupPath", *entry.previousBackupPath);
    ZeltoFiles::ensureFolder(folder);
    ZeltoFiles::replaceAtomically(pathIn(folder), writeJsonBytes(note));
}

Found pending(const QString& folder)
{
    const Found unreadable{std::nullopt, true};
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(pathIn(folder), kFileLimit);
    } catch (const ZeltoFileError&) {
        return unreadable;
    }
    if (!bytes)
        return {};
    try {
        const JsonValue note = parseJson(*bytes);
        const JsonValue* revision = note.find("expectedRevision");
        const JsonValue* order = note.find("orderID");
        const JsonValue* copy = note.find("previousBackupPath");
        if (!revision || !revision->isNumber() || !order || !order->isString() || (copy && !copy->isString()))
            return unreadable;
        Entry entry;
        // A number that is no exact integer, such as 1.5, becomes -1 and is refused below together
        // with negative revisions.
        entry.expectedRevision = revision->exactInteger().value_or(-1);
        entry.orderID = QUuid::fromString(order->toQString());
        if (entry.expectedRevision < 0 || entry.orderID.isNull())
            return unreadable;
        if (copy)
            entry.previousBackupPath = copy->toQString();
        return Found{entry, false};
    } catch (const JsonError&) {
        return unreadable;
    }
}

void clear(const QString& folder)
{
    ZeltoFiles::remove(pathIn(folder));
}

QString setAside(const QString& folder)
{
    return ZeltoFiles::setAside(pathIn(folder), QLatin1String(kSetAsideMark));
}

Outcome outcome(const Entry& entry, const ZeltoDemoRegister* opened, std::optional<int64_t> storedRevision)
{
    // Checked before `opened`, so an unchanged revision settles the answer even when the business
    // could not be opened. An empty storedRevision equals no number and falls through.
    if (storedRevision == entry.expectedRevision)
        return Outcome::notApplied;
    if (!opened)
        return Outcome::unknown;
    // Stored after the revision it replaced, and holding the order only the
    // restored business holds: later changes keep that order (as the current
    // one, held or sold).
    const bool applied = opened->state().revision > entry.expectedRevision && opened->holdsOrder(entry.orderID);
    // With expectedRevision 7, a business opened at revision 9 that holds the order counts as
    // applied; at 9 without the order, or at 7 with it, it does not.
    return applied ? Outcome::applied : Outcome::notApplied;
}

}  // namespace ZeltoFreeRestoreJournal
