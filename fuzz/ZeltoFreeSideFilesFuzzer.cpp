// Feeds the files the free local register reads beside its business, which
// a person or another program may have changed, to their readers; the first
// byte picks the file. The record of folios printed, the note of a restore
// under way and the installation's identifier are read as the program reads
// them, and what cannot be read as one is set aside and then no longer
// there (an identifier readable in its place); a safety copy of the
// backups folder, its name on the first line, is listed with its date,
// which must be a calendar date or none, then readied as a start readies
// the folder: a copy set aside is kept and listed no more. None of them may
// throw: a crash, a sanitizer report (a date past what a count of
// milliseconds holds, converted) or an exception stops the run.

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "ZeltoFuzzInput.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "domain/ZeltoError.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "platform/ZeltoClock.h"

namespace {

const QString& folder()
{
    static QTemporaryDir temporary;
    static const QString path = temporary.path();
    return path;
}

// The longest name, in bytes, that the file system gives a file.
constexpr qsizetype kLongestFileName = 255;

// `bytes` as the whole file at `path`; a plain write, since syncing every
// input would slow the run tenfold.
void place(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// A business whose current order is 3, with a held order 2.
const ZeltoDemoState& business()
{
    static const ZeltoDemoState state = [] {
        ZeltoDemoState made;
        made.order.number = 3;
        ZeltoOrder held;
        held.number = 2;
        made.heldOrders.push_back(held);
        made.nextOrderNumber = 4;
        return made;
    }();
    return state;
}

void issuedFolios(const QByteArray& bytes)
{
    place(QDir(folder()).filePath(QLatin1String(ZeltoIssuedFolios::kFileName)), bytes);
    const std::optional<int64_t> kept = ZeltoIssuedFolios::recorded(folder());
    const std::optional<int64_t> floor = ZeltoIssuedFolios::floorFor(folder(), business());
    if ((kept && *kept < 1) || (floor && floor != kept))
        std::abort();
    if (floor) {
        // A floor taken numbers the business's orders without running out.
        ZeltoDemoState numbered = business();
        ZeltoIssuedFolios::continueAfter(numbered, *floor);
        if (numbered.order.number <= *floor || numbered.nextOrderNumber == std::numeric_limits<int64_t>::max())
            std::abort();
        return;
    }
    const QString aside = ZeltoIssuedFolios::setAside(folder());
    if (ZeltoIssuedFolios::recorded(folder()) != 0 || !QFile::remove(aside))
        std::abort();
}

void restoreNote(const QByteArray& bytes)
{
    place(QDir(folder()).filePath(QLatin1String(ZeltoFreeRestoreJournal::kFileName)), bytes);
    const ZeltoFreeRestoreJournal::Found found = ZeltoFreeRestoreJournal::pending(folder());
    if (found.entry) {
        if (found.unreadable || found.entry->expectedRevision < 0 || found.entry->orderID.isNull())
            std::abort();
        return;
    }
    if (!found.unreadable)
        std::abort();
    const QString aside = ZeltoFreeRestoreJournal::setAside(folder());
    if (ZeltoFreeRestoreJournal::pending(folder()) != ZeltoFreeRestoreJournal::Found{} || !QFile::remove(aside))
        std::abort();
}

// The first line names the file in the backups folder, the rest is it.
void safetyCopy(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    const QString name = QFile::decodeName(bytes.left(end < 0 ? 0 : end));
    // Names no file can have are skipped, not failed: a byte that is not
    // UTF-8 comes back as three bytes once written, so the name's written
    // length is the one held to the file system's 255.
    if (name.isEmpty() || QFile::encodeName(name).size() > kLongestFileName || name.contains(u'/')
        || name.contains(QChar(0)) || name == u"." || name == u"..")
        return;
    const QString backups = QDir(folder()).filePath(QStringLiteral("Backups"));
    QDir(backups).removeRecursively();
    if (!QDir().mkpath(backups))
        std::abort();
    // Joined by hand: QDir takes a name that starts with ":" for one of
    // Qt's resources rather than a file in the folder.
    place(backups + u'/' + name, bytes.mid(end + 1));
    for (const ZeltoFreeBackupCopies::Copy& copy : ZeltoFreeBackupCopies::list(backups)) {
        if (copy.madeAt && (!copy.madeAt->isCalendarDate() || !copy.madeAt->toDateTime().isValid()))
            std::abort();
        if (ZeltoFreeBackupCopies::describe(copy.path) != copy)
            std::abort();
    }
    const size_t listed = ZeltoFreeBackupCopies::list(backups).size();
    const ZeltoFreeBackupCopies::Tidied tidied = ZeltoFreeBackupCopies::tidy(backups);
    if (tidied.folder || ZeltoFreeBackupCopies::list(backups).size() + tidied.copies.size() != listed)
        std::abort();
    for (const QString& aside : tidied.copies)
        if (!QFile::exists(aside))
            std::abort();
}

// The identifier is read as every opening reads it; what cannot be read
// is refused, then set aside for a new one.
void installation(const QByteArray& bytes)
{
    place(QDir(folder()).filePath(QLatin1String(ZeltoFreeInstallation::kFileName)), bytes);
    const ZeltoFreeInstallation::Found found = ZeltoFreeInstallation::kept(folder());
    if (found.identifier) {
        if (found.unreadable || QUuid::fromString(*found.identifier).isNull()
            || ZeltoFreeInstallation::identifier(folder()) != *found.identifier)
            std::abort();
        return;
    }
    if (!found.unreadable)
        std::abort();
    try {
        ZeltoFreeInstallation::identifier(folder());
        std::abort();
    } catch (const ZeltoError&) {
    }
    const QString aside = ZeltoFreeInstallation::setAside(folder(), std::nullopt);
    const ZeltoFreeInstallation::Found after = ZeltoFreeInstallation::kept(folder());
    if (after.unreadable || !after.identifier || !QFile::remove(aside))
        std::abort();
}

using Reader = void (*)(const QByteArray&);
const Reader kReaders[] = {issuedFolios, restoreNote, safetyCopy, installation};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zeltoFuzzPicked<>(kReaders, data, size);
}
