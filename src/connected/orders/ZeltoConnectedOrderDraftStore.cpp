/*
 * Loads and saves one owner's working orders as a JSON document, with a revision number that keeps
 * one window from overwriting another's edits. load() and save() take the lock file and do their
 * reading and writing under it. A save compares the stored revision with its caller's, raises it
 * by one, validates the result and replaces the file. A table shared by the whole process
 * remembers the bytes last seen, so that most of this needs no decoding.
 */
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>

#include <QDir>

#include "domain/ZeltoError.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

namespace {

using Failure = ZeltoConnectedOrderDraftStore::Failure;

// The writer escapes "/" in texts, as the peers that share these bytes do.
const JsonWriteOptions kWriteOptions{false, true};

// The bytes of each document as this process last read or wrote them, with
// their revision: a save whose file still holds exactly those bytes knows
// its revision without decoding the whole document again.
struct KnownDocument {
    QByteArray bytes;
    int64_t revision = 0;
};
std::mutex knownMutex;
// Keyed by document path. An entry is only a hint: knownRevision() compares it with the bytes just
// read, so a file changed by another process misses and is decoded.
std::map<QString, KnownDocument> knownDocuments;

std::optional<int64_t> knownRevision(const QString& path, const QByteArray& bytes)
{
    const std::lock_guard guard(knownMutex);
    const auto found = knownDocuments.find(path);
    if (found == knownDocuments.end() || found->second.bytes != bytes)
        return std::nullopt;
    return found->second.revision;
}

void remember(const QString& path, const QByteArray& bytes, int64_t revision)
{
    const std::lock_guard guard(knownMutex);
    knownDocuments[path] = {bytes, revision};
}

}  // namespace

QString ZeltoConnectedOrderDraftStore::Failure::description() const
{
    switch (m_case) {
    case Case::corrupt:
        return QStringLiteral("Zelto no pudo leer las órdenes guardadas. Se conserva el archivo original.");
    case Case::conflictingEdit:
        return QStringLiteral("Las órdenes cambiaron en otra ventana. Vuelve a consultar las órdenes de esta caja.");
    case Case::unavailable:
        return QStringLiteral("Zelto no pudo acceder al almacenamiento de órdenes de esta caja.");
    }
    return {};
}

ZeltoConnectedOrderDraftStore ZeltoConnectedOrderDraftStore::inApplicationSupport(const ZeltoConnectedOwner& owner,
                                                                                   const ZeltoClock& clock)
{
    return ZeltoConnectedOrderDraftStore(ZeltoPaths::applicationSupport() + QStringLiteral("/Quembino Zelto/Conectado/Ordenes"), owner, clock);
}

ZeltoConnectedOrderDraftStore::ZeltoConnectedOrderDraftStore(const QString& directory, const ZeltoConnectedOwner& owner,
                                                             const ZeltoClock& clock)
    : m_clock(&clock)
{
    if (!owner.destination.isValid() || !ZeltoConnectedOrderDrafts::validIdentifier(owner.deviceID))
        throw Failure(Failure::Case::unavailable);
    // Cleaned so that spellings such as "a//b" and "a/b" share one entry in knownDocuments.
    m_directory = QDir::cleanPath(directory);
    const ZeltoConnectedDestination& d = owner.destination;
    // The name is derived from all six identifiers. Changing their order or the write options
    // could change it, and existing files would no longer be found.
    m_name = QString::fromStdString(ZeltoCrypto::identityKey(
        {d.tenantDocumentId.toStdString(), d.tenantId.toStdString(), d.branchId.toStdString(), d.registerId.toStdString(),
         d.userId.toStdString(), owner.deviceID.toStdString()},
        kWriteOptions));
    m_scope = owner.scope();
}

ZeltoLockFile ZeltoConnectedOrderDraftStore::lock() const
{
    // Outside the try, so a failure to make the folder reaches the caller as it is and not as
    // unavailable.
    ZeltoFiles::ensureFolder(m_directory);
    std::optional<ZeltoLockFile> held;
    try {
        held = ZeltoLockFile::tryAcquire(lockPath());
    } catch (const ZeltoFileError&) {
        throw Failure(Failure::Case::unavailable);
    }
    if (!held)
        throw Failure(Failure::Case::conflictingEdit);
    return std::move(*held);
}

QString ZeltoConnectedOrderDraftStore::documentPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".json");
}

QString ZeltoConnectedOrderDraftStore::lockPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

std::optional<QByteArray> ZeltoConnectedOrderDraftStore::readBytes() const
{
    try {
        return ZeltoFiles::read(documentPath(), kLargestDocument);
    } catch (const ZeltoFileError& error) {
        // A file over the limit is reported as corrupt; other read errors pass on unchanged.
        if (error.errorNumber() == EFBIG)
            throw Failure(Failure::Case::corrupt);
        throw;
    }
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::decode(const QByteArray& bytes) const
{
    ZeltoConnectedOrderDrafts drafts;
    try {
        drafts = ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDrafts>(parseJson(bytes));
    } catch (const std::exception&) {
        // A malformed document, a missing key or a product the catalog
        // refuses: the file stays as it is for someone to look at.
        throw Failure(Failure::Case::corrupt);
    }
    if (!drafts.isValid(m_scope.branchID))
        throw Failure(Failure::Case::corrupt);
    // Remembered only after validation, so a known revision belongs to a document that passed it.
    remember(documentPath(), bytes, drafts.revision);
    return drafts;
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::read() const
{
    const std::optional<QByteArray> bytes = readBytes();
    if (!bytes)
        return ZeltoConnectedOrderDrafts::make(*m_clock);
    return decode(*bytes);
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::load() const
{
    return locked([this] { return read(); });
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::save(ZeltoConnectedOrderDrafts drafts) const
{
    return locked([this, &drafts] { return write(std::move(drafts)); });
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::write(ZeltoConnectedOrderDrafts written) const
{
    const std::optional<QByteArray> stored = readBytes();
    // A missing file counts as revision 0, the one make() gives, so a first save goes through. A
    // caller that holds revision 3 of a file since removed gets conflictingEdit.
    std::optional<int64_t> revision = stored ? knownRevision(documentPath(), *stored) : int64_t(0);
    // The file exists but its bytes are not known. decode() throws for a document it cannot
    // accept, which keeps the save from replacing it.
    if (!revision)
        revision = decode(*stored).revision;
    if (*revision != written.revision)
        throw Failure(Failure::Case::conflictingEdit);
    const auto tooMuch = [] {
        return ZeltoError::invalid(QStringLiteral("Las órdenes en espera superan la capacidad de almacenamiento."));
    };
    // Tested before the increment, which would overflow.
    if (written.revision == std::numeric_limits<int64_t>::max())
        throw tooMuch();
    // A caller that saved revision 4 gets 5 back and must go on from that document; saving its old
    // copy again would conflict.
    ++written.revision;
    if (!written.isValid(m_scope.branchID))
        throw tooMuch();
    const QByteArray bytes = writeJsonBytes(written, kWriteOptions);
    if (bytes.size() > kLargestDocument)
        throw tooMuch();
    ZeltoFiles::replaceAtomically(documentPath(), bytes);
    // Only after the replacement succeeded, and still under the lock, so the table does not run
    // ahead of the file.
    remember(documentPath(), bytes, written.revision);
    return written;
}
