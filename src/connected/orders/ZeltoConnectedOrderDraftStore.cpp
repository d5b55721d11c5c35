#include "connected/orders/ZeltoConnectedOrderDraftStore.h"

#include <algorithm>
#include <cerrno>
#include <limits>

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

ZeltoLockFile lock(const QString& directory, const QString& path)
{
    ZeltoFiles::ensureFolder(directory);
    std::optional<ZeltoLockFile> held;
    try {
        held = ZeltoLockFile::tryAcquire(path);
    } catch (const ZeltoFileError&) {
        throw Failure(Failure::Case::unavailable);
    }
    if (!held)
        throw Failure(Failure::Case::conflictingEdit);
    return std::move(*held);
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
    m_directory = QDir::cleanPath(directory);
    const ZeltoConnectedDestination& d = owner.destination;
    m_name = QString::fromStdString(ZeltoCrypto::identityKey(
        {d.tenantDocumentId.toStdString(), d.tenantId.toStdString(), d.branchId.toStdString(), d.registerId.toStdString(),
         d.userId.toStdString(), owner.deviceID.toStdString()},
        kWriteOptions));
    m_scope = owner.scope();
}

QString ZeltoConnectedOrderDraftStore::documentPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".json");
}

QString ZeltoConnectedOrderDraftStore::lockPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::read() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(documentPath(), kLargestDocument);
    } catch (const ZeltoFileError& error) {
        if (error.errorNumber() == EFBIG)
            throw Failure(Failure::Case::corrupt);
        throw;
    }
    if (!bytes)
        return ZeltoConnectedOrderDrafts::make(*m_clock);
    ZeltoConnectedOrderDrafts drafts;
    try {
        drafts = ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDrafts>(parseJson(*bytes));
    } catch (const std::exception&) {
        // A malformed document, a missing key or a product the catalog
        // refuses: the file stays as it is for someone to look at.
        throw Failure(Failure::Case::corrupt);
    }
    if (!drafts.isValid(m_scope.branchID))
        throw Failure(Failure::Case::corrupt);
    return drafts;
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::load() const
{
    const ZeltoLockFile held = lock(m_directory, lockPath());
    return read();
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDraftStore::save(const ZeltoConnectedOrderDrafts& drafts) const
{
    const ZeltoLockFile held = lock(m_directory, lockPath());
    if (read().revision != drafts.revision)
        throw Failure(Failure::Case::conflictingEdit);
    ZeltoConnectedOrderDrafts written = drafts;
    const auto tooMuch = [] {
        return ZeltoError::invalid(QStringLiteral("Las órdenes en espera superan la capacidad de almacenamiento."));
    };
    if (written.revision == std::numeric_limits<int64_t>::max())
        throw tooMuch();
    ++written.revision;
    if (!written.isValid(m_scope.branchID))
        throw tooMuch();
    const QByteArray bytes = writeJsonBytes(toJson(written), kWriteOptions);
    if (bytes.size() > kLargestDocument)
        throw tooMuch();
    ZeltoFiles::replaceAtomically(documentPath(), bytes);
    return written;
}
