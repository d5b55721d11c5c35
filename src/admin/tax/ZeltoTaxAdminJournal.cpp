/*
 * Keeps one pending intent per section on disk, so that a change which may have left is still
 * known after a crash. Each coroutine hands a lambda to locked, which runs it on a worker thread
 * under the folder's lock and returns an Outcome; after the await, taken unwraps the value or
 * rethrows the failure on the awaiting side. A change goes through reserve, then noteSending
 * before each send, and ends with finish or release. Those last three first check that the file
 * still holds the same intent.
 */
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

// Carries a result or an exception out of the worker thread. locked sets exactly one of the two,
// and taken relies on that when it dereferences value.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Stands in for void, which std::optional cannot hold.
struct Nothing {};

QString fileOf(const QString& directory, const QString& section)
{
    return directory + QLatin1Char('/') + section + QStringLiteral(".json");
}

// Beside the section's file: when its intent was last about to be sent.
QString sentFileOf(const QString& file)
{
    // Drops the five characters of ".json" that fileOf appended: "treatments.json" becomes
    // "treatments.sent". Another extension there needs another count here.
    QString sent = file;
    sent.chop(5);
    return sent + QStringLiteral(".sent");
}

// The section's file must hold this very intent.
void requireHeld(const QString& file, const ZeltoTaxAdminIntent& intent);

ZeltoTaxAdminIntent readIntent(const QString& file)
{
    // Callers check that the file exists before coming here, so finding nothing to read is an
    // error and not an empty section.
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
    // Captures by value, since the references passed in may be gone by the time the worker gets
    // the lock.
    return QtConcurrent::run([=]() -> Outcome<T> {
        try {
            if (!ZeltoTaxAdminWire::validID(section))
                throw ZeltoTaxAdminFailure(QStringLiteral("La sección no es válida."));
            ZeltoFiles::ensureFolder(root, own);
            // Declared outside the inner try so that the lock is still held while the action runs;
            // it goes away when the lambda returns or throws.
            std::optional<ZeltoLockFile> lock;
            try {
                lock.emplace(ZeltoLockFile::acquireWaiting(directory + QStringLiteral("/.lock")));
            } catch (const ZeltoFileError& error) {
                // Tells a lock that could not be taken from a lock file that could not be prepared
                // by the start of the error's text, so rewording that text changes which sentence
                // is shown.
                if (std::string_view(error.what()).starts_with("flock "))
                    throw ZeltoTaxAdminFailure(QStringLiteral("Zelto no pudo consultar el registro de cambios."));
                throw ZeltoTaxAdminFailure(QStringLiteral("Zelto no pudo preparar el registro de cambios."));
            }
            // T may itself be an optional. With std::in_place, a section without an intent gives a
            // filled outer optional around an empty inner one, which taken can dereference.
            return Outcome<T>{std::optional<T>(std::in_place, action(file)), nullptr};
        } catch (...) {
            return Outcome<T>{std::nullopt, std::current_exception()};
        }
    });
}

void requireHeld(const QString& file, const ZeltoTaxAdminIntent& intent)
{
    // Existence is tested first so that a file already removed by another window gives this
    // sentence and not a file error. The id alone is compared, not the body or the baseline.
    if (!ZeltoFiles::exists(file) || readIntent(file).id != intent.id)
        throw ZeltoTaxAdminFailure(QStringLiteral("El cambio pendiente se actualizó. Vuelve a consultar."));
}

// Removes the section's intent, its send time first: a time left alone by a
// crash belongs to no intent and is dropped by the next reservation.
void removeIntent(const QString& file)
{
    ZeltoFiles::remove(sentFileOf(file));
    ZeltoFiles::remove(file);
}

template <class T>
T taken(Outcome<T>&& outcome)
{
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return std::move(*outcome.value);
}

}  // namespace

// m_directory is built from the other two members, so their order of declaration in the class
// matters.
ZeltoTaxAdminJournal::ZeltoTaxAdminJournal(const ZeltoConnectedScope& scope, const QString& operatorID)
    : m_root(ZeltoPaths::applicationSupport()),
      m_ownFolders(QString::fromLatin1(ZeltoPaths::kProductFolder) + QStringLiteral("/Configuration/") +
                   ownerKey(scope, operatorID)),
      m_directory(m_root + QLatin1Char('/') + m_ownFolders)
{
}

// Splits the path at its last folder: "/data/x/journal" gives the root "/data/x" and the own
// folder "journal". The parameter is moved last, after both have read it.
ZeltoTaxAdminJournal::ZeltoTaxAdminJournal(QString directory)
    : m_root(QFileInfo(directory).absolutePath()),
      m_ownFolders(QFileInfo(directory).fileName()),
      m_directory(std::move(directory))
{
}

QString ZeltoTaxAdminJournal::ownerKey(const ZeltoConnectedScope& scope, const QString& operatorID)
{
    // The order of the four texts is part of the key; changing it would lead to another folder and
    // leave pending intents behind in the old one.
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
            // A file stored under another section's name is refused, so its intent is never taken
            // for a change of this section.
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
        // Tests existence without reading, so a damaged file blocks a new change as well. Check
        // and write happen under one lock; two windows cannot both find the section free.
        if (ZeltoFiles::exists(file))
            throw ZeltoTaxAdminFailure(QStringLiteral("Revisa el cambio pendiente antes de enviar otro."));
        // Synced with its folder before the caller sends: after a power cut
        // the record of a request that may have left is still there.
        ZeltoFiles::remove(sentFileOf(file));
        ZeltoFiles::replaceAtomically(file, intent.encoded());
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}

QCoro::Task<> ZeltoTaxAdminJournal::finish(ZeltoTaxAdminIntent intent) const
{
    auto running = locked<Nothing>(m_root, m_ownFolders, m_directory, intent.resource, [intent](const QString& file) {
        requireHeld(file, intent);
        removeIntent(file);
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}

QCoro::Task<> ZeltoTaxAdminJournal::noteSending(ZeltoTaxAdminIntent intent, QDateTime at) const
{
    auto running = locked<Nothing>(m_root, m_ownFolders, m_directory, intent.resource, [intent, at](const QString& file) {
        requireHeld(file, intent);
        // Each send overwrites the time before, so the wait in releaseReason counts from the
        // latest one.
        ZeltoFiles::replaceAtomically(sentFileOf(file), at.toUTC().toString(Qt::ISODateWithMs).toUtf8());
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}

QCoro::Task<std::optional<QDateTime>> ZeltoTaxAdminJournal::lastSent(QString section) const
{
    auto running = locked<std::optional<QDateTime>>(
        m_root, m_ownFolders, m_directory, section, [](const QString& file) -> std::optional<QDateTime> {
            // The text noteSending writes has 24 characters for a four-digit year, well within the
            // limit of 64.
            const std::optional<QByteArray> bytes = ZeltoFiles::read(sentFileOf(file), 64);
            if (!bytes)
                return std::nullopt;
            const QDateTime at = QDateTime::fromString(QString::fromUtf8(*bytes), Qt::ISODateWithMs);
            // An unreadable time must fail: returning nothing would mean "never sent", and
            // releaseReason would then allow the change to be dropped at once.
            if (!at.isValid())
                throw ZeltoTaxAdminFailure(QStringLiteral("No se pudo verificar el cambio pendiente."));
            return at;
        });
    Outcome<std::optional<QDateTime>> outcome = co_await running;
    co_return taken(std::move(outcome));
}

QCoro::Task<> ZeltoTaxAdminJournal::release(ZeltoTaxAdminIntent intent, QString reason, QDateTime at) const
{
    // Copied to locals because [=] would capture `this` for a member, and the worker may still be
    // waiting for the lock after the journal is gone.
    const QString root = m_root;
    const QString released = m_ownFolders + QStringLiteral("/released");
    auto running = locked<Nothing>(m_root, m_ownFolders, m_directory, intent.resource, [=](const QString& file) {
        requireHeld(file, intent);
        ZeltoFiles::ensureFolder(root, released);
        JsonValue record = JsonValue::emptyObject();
        record.append("intent", parseJson(intent.encoded()));
        record.append("reason", JsonValue(reason));
        record.append("releasedAt", JsonValue(at.toUTC().toString(Qt::ISODateWithMs)));
        const QString kept = root + QLatin1Char('/') + released + QLatin1Char('/') +
                             intent.id.toString(QUuid::WithoutBraces) + QStringLiteral(".json");
        // The kept copy is written before the intent is removed. A crash in between leaves the
        // change pending, and releasing it again replaces the same file, which is named by the id.
        ZeltoFiles::replaceAtomically(kept, ZeltoTaxAdminWire::encode(record));
        removeIntent(file);
        return Nothing{};
    });
    Outcome<Nothing> outcome = co_await running;
    taken(std::move(outcome));
}

QString ZeltoTaxAdminJournal::releaseReason(const std::optional<QDateTime>& lastSent, const QDateTime& now)
{
    if (!lastSent)
        return QStringLiteral("El cambio nunca salió del equipo.");
    // Exactly 600 seconds passes and 599 is refused. A clock set back since the send gives a
    // negative difference, which is refused too.
    if (lastSent->secsTo(now) < kReleaseAfterSeconds)
        throw ZeltoTaxAdminFailure(QStringLiteral("Espera diez minutos desde el último envío. Si Quembino sigue sin "
                                                  "mostrar el cambio, podrás descartarlo."));
    return QStringLiteral("Quembino no mostró el cambio diez minutos después de su último envío.");
}
