#include "admin/tax/ZeltoTaxAdminJournal.h"

#include <exception>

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

template <class T>
QCoro::Task<T> ZeltoTaxAdminJournal::locked(const QString& section, std::function<T(const QString& file)> action) const
{
    if (!ZeltoTaxAdminWire::validID(section))
        throw ZeltoTaxAdminFailure(QStringLiteral("La sección no es válida."));
    const QString root = m_root, own = m_ownFolders, directory = m_directory;
    const QString file = fileOf(directory, section);
    auto running = QtConcurrent::run([=]() -> Outcome<T> {
        try {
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
    Outcome<T> outcome = co_await running;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

QCoro::Task<std::optional<ZeltoTaxAdminIntent>> ZeltoTaxAdminJournal::pending(QString section) const
{
    co_return co_await locked<std::optional<ZeltoTaxAdminIntent>>(
        section, [section](const QString& file) -> std::optional<ZeltoTaxAdminIntent> {
            if (!ZeltoFiles::exists(file))
                return std::nullopt;
            ZeltoTaxAdminIntent intent = readIntent(file);
            if (intent.resource != section)
                throw ZeltoTaxAdminFailure(QStringLiteral("No se pudo verificar el cambio pendiente."));
            return intent;
        });
}

QCoro::Task<> ZeltoTaxAdminJournal::reserve(ZeltoTaxAdminIntent intent) const
{
    co_await locked<Nothing>(intent.resource, [intent](const QString& file) {
        if (ZeltoFiles::exists(file))
            throw ZeltoTaxAdminFailure(QStringLiteral("Revisa el cambio pendiente antes de enviar otro."));
        // Synced with its folder before the caller sends: after a power cut
        // the record of a request that may have left is still there.
        ZeltoFiles::replaceAtomically(file, intent.encoded());
        return Nothing{};
    });
}

QCoro::Task<> ZeltoTaxAdminJournal::finish(ZeltoTaxAdminIntent intent) const
{
    co_await locked<Nothing>(intent.resource, [intent](const QString& file) {
        if (!ZeltoFiles::exists(file) || readIntent(file).id != intent.id)
            throw ZeltoTaxAdminFailure(QStringLiteral("El cambio pendiente se actualizó. Vuelve a consultar."));
        ZeltoFiles::remove(file);
        return Nothing{};
    });
}
