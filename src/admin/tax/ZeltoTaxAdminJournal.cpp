#include "admin/tax/ZeltoTaxAdminJournal.h"

#include <exception>
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

namespace {

// An intent holds one request body; anything far larger is not one.
constexpr int64_t kMaxIntentBytes = 16 * 1024 * 1024;

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

struct Nothing {};

QString fileOf(const QString& directory, const QString& section)
{
    return directory + QLatin1Char('/') + section + QStringLiteral(".json");
}

ZeltoTaxAdminIntent readIntent(const QString& file)
{
    const std::optional<QByteArray> bytes = ZeltoFiles::read(file, kMaxIntentBytes);
    if (!bytes)
        throw ZeltoFileError(ENOENT, "read", file);
    return ZeltoTaxAdminIntent::decode(*bytes);
}


// Runs `action` on the section's file under the folder's lock, on a worker
// thread: the lock may wait for another process without limit. The section
// is checked first, before any file is touched. Not a coroutine itself, so
// no temporary lives across a suspension, and every failure arrives through
// the awaited result.
template <class T>
QFuture<Outcome<T>> locked(const QString& root, const QString& own, const QString& directory, const QString& section,
                           std::function<T(const QString& file)> action)
{
    const QString file = fileOf(directory, section);
    return QtConcurrent::run([=]() -> Outcome<T> {
        try {
            if (!ZeltoTaxAdminWire::validID(section))
                throw ZeltoTaxAdminFailure(QStringLiteral("La sección no es válida."));
            ZeltoFiles::ensureFolder(root, own);
            std::optional<ZeltoLockFile> lock;
            try {
                lock.emplace(ZeltoLockFile::acquireWaiting(directory + QStringLiteral("/.lock")));
            } catch (const ZeltoFileError& error) {
                if (std::string_view(error.what()).starts_with("flock "))
                    throw ZeltoTaxAdminFailure(QStringLiteral("Zelto no pudo consultar el registro de cambios."));
                throw ZeltoTaxAdminFailure(QStringLiteral("Zelto no pudo preparar el registro de cambios."));
            }
            return Outcome<T>{std::optional<T>(std::in_place, action(file)), nullptr};
        } catch (...) {
            return Outcome<T>{std::nullopt, std::current_exception()};
        }
    });
}

template <class T>
T taken(Outcome<T>&& outcome)
{
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return std::move(*outcome.value);
}

}  // namespace

ZeltoTaxAdminJournal::ZeltoTaxAdminJournal(const ZeltoConnectedScope& scope, const QString& operatorID)
    : m_root(ZeltoPaths::applicationSupport()),
      m_ownFolders(QString::fromLatin1(ZeltoPaths::kProductFolder) + QStringLiteral("/Configuration/") +
                   ownerKey(scope, operatorID)),
      m_directory(m_root + QLatin1Char('/') + m_ownFolders)
{
}

ZeltoTaxAdminJournal::ZeltoTaxAdminJournal(QString directory)
    : m_root(QFileInfo(directory).absolutePath()),
      m_ownFolders(QFileInfo(directory).fileName()),
      m_directory(std::move(directory))
{
}

QString ZeltoTaxAdminJournal::ownerKey(const ZeltoConnectedScope& scope, const QString& operatorID)
{
    return QString::fromStdString(ZeltoCrypto::identityKey({scope.tenantID.toStdString(),
                                                            scope.tenantDocumentID.toStdString(),
                                                            scope.branchID.toStdString(), operatorID.toStdString()}));
}

QCoro::Task<std::optional<ZeltoTaxAdminIntent>> ZeltoTaxAdminJournal::pending(QString section) const
{
    auto running = locked<std::optional<ZeltoTaxAdminIntent>>(
        m_root, m_ownFolders, m_directory, section, [section](const QString& file) -> std::optional<ZeltoTaxAdminIntent> {
            if (!ZeltoFiles::exists(file))
                return std::nullopt;
            ZeltoTaxAdminIntent intent = readIntent(file);
            if (intent.resource != section)
                throw ZeltoTaxAdminFailure(QStringLiteral("No se pudo verificar el cambio pendiente."));
            return intent;
        });
    Outcome<std::optional<ZeltoTaxAdminIntent>> outcome = co_await running;
    co_return taken(std::move(outcome));
}

QCoro::Task<> ZeltoTaxAdminJournal::reserve(ZeltoTaxAdminIntent intent) const
{
    auto running = locked<Nothing>(m_root, m_ownFolders, m_directory, intent.resource, [intent](const QString& file) {
        if (ZeltoFiles::exists(file))
            throw ZeltoTaxAdminFailure(QStringLiteral("Revisa el cambio pendiente antes de enviar otro."));
        // Synced with its folder before the caller sends: after a power cut
        // the record of a request that may have left is still there.
        ZeltoFiles::replaceAtomically(file, intent.encoded());
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}

QCoro::Task<> ZeltoTaxAdminJournal::finish(ZeltoTaxAdminIntent intent) const
{
    auto running = locked<Nothing>(m_root, m_ownFolders, m_directory, intent.resource, [intent](const QString& file) {
        if (!ZeltoFiles::exists(file) || readIntent(file).id != intent.id)
            throw ZeltoTaxAdminFailure(QStringLiteral("El cambio pendiente se actualizó. Vuelve a consultar."));
        ZeltoFiles::remove(file);
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}
