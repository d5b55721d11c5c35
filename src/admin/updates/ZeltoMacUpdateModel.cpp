/*
 * Holds the update pane's state and runs its three steps, each needing the result of the one
 * before: check() finds a release, download() fetches its package, install() hands the opened
 * package to the installer. Each goes through run(), which admits one operation at a time, and
 * drive(), which awaits the body and turns its exception into the failure text. After construction
 * the state changes only through update(), which signals changed(). Results arrive after an await,
 * so the bodies hold the model by QPointer and check their run's generation before storing them.
 */
#include "admin/updates/ZeltoMacUpdateModel.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include "admin/updates/ZeltoMacUpdateError.h"
#include "admin/updates/ZeltoPkexecInstaller.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoSettings.h"

namespace {

// Rethrowing lets the catch clauses choose the sentence by type; whatever they do not name is
// shown as a connection failure.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoMacUpdateError& error) {
        return error.description();
    } catch (const ZeltoConnectedError& error) {
        // Only a refused certificate comes through: its own sentence.
        return error.description();
    } catch (const ZeltoFileError&) {
        return QStringLiteral("No se pudo guardar o leer el paquete de la actualización en este equipo.");
    } catch (...) {
        return ZeltoMacUpdateError::connection().description();
    }
}

}  // namespace

ZeltoMacUpdateModel::ZeltoMacUpdateModel(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    if (!m_inputs.installed)
        m_inputs.installed = &ZeltoMacUpdates::installed;
    // The empty deleter leaves an installer passed in with its owner, who has to keep it alive
    // while the model or a running install uses it.
    if (m_inputs.installer)
        m_installer = std::shared_ptr<ZeltoPackageInstaller>(m_inputs.installer, [](ZeltoPackageInstaller*) {});
    if (m_inputs.settings) {
        const QString stored = m_inputs.settings->stringValue(QString::fromLatin1(ZeltoMacUpdateChannels::kSettingKey));
        // A stored text that names no channel falls back to stable.
        m_state.channel = fromRaw<ZeltoMacUpdateChannel>(stored.toStdString()).value_or(ZeltoMacUpdateChannel::stable);
    }
    m_state.engine = m_inputs.installed();
}

ZeltoMacUpdateModel::~ZeltoMacUpdateModel()
{
    // Asks a running body to stop. Once the model is gone its QPointer reads null, and drive()
    // returns without touching it.
    if (m_cancel)
        m_cancel->cancel();
}

bool ZeltoMacUpdateModel::canOpenInstaller() const
{
    return !m_inputs.canOpenInstaller || m_inputs.canOpenInstaller();
}

void ZeltoMacUpdateModel::update(const std::function<void(State&)>& change)
{
    change(m_state);
    Q_EMIT changed();
}

void ZeltoMacUpdateModel::refreshEngine()
{
    std::optional<ZeltoMacUpdates> engine = m_inputs.installed();
    update([&](State& state) { state.engine = std::move(engine); });
}

void ZeltoMacUpdateModel::setChannel(ZeltoMacUpdateChannel channel)
{
    // Choosing the same channel again keeps the release and package already found.
    if (channel == m_state.channel)
        return;
    if (m_inputs.settings) {
        m_inputs.settings->setValue(QString::fromLatin1(ZeltoMacUpdateChannels::kSettingKey),
                                    QString::fromUtf8(rawValue(channel)));
        m_inputs.settings->sync();
    }
    update([&](State& state) {
        state.channel = channel;
        state.release.reset();
        state.package.reset();
        state.checked = false;
        state.failure.reset();
        state.notice.reset();
    });
}

void ZeltoMacUpdateModel::run(Operation kind, Body body)
{
    // A request made while another operation runs is ignored, not queued.
    if (m_state.work != Operation::none || !m_state.engine)
        return;
    const uint64_t generation = ++m_generation;
    m_cancel = ZeltoCancelToken();
    update([&](State& state) {
        state.work = kind;
        state.failure.reset();
        state.notice.reset();
    });
    // QCoro tasks start at once: the body runs up to its first real suspension inside this call,
    // and the dropped task finishes on its own.
    drive(generation, *m_cancel, std::move(body));
}

QCoro::Task<> ZeltoMacUpdateModel::drive(uint64_t generation, ZeltoCancelToken cancel, Body body)
{
    const QPointer<ZeltoMacUpdateModel> self(this);
    std::exception_ptr failure;
    try {
        // The body is a lambda whose captures live in the closure, not in the coroutine it starts.
        // Holding it as a by-value parameter of drive() keeps them alive until the await ends.
        auto running = body(generation, cancel);
        co_await running;
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        failure = std::current_exception();
    }
    // After leave() the state may already belong to a newer run, whose work and fraction an
    // outdated one must not clear.
    if (!self || !self->current(generation))
        co_return;
    self->update([&](State& state) {
        state.work = Operation::none;
        state.fraction.reset();
        // A cancelled operation may end in an exception other than ZeltoCancelled; that is not
        // shown as a failure either.
        if (failure && !cancel.isCancelled())
            state.failure = failureText(failure);
    });
}

std::optional<QDateTime> ZeltoMacUpdateModel::newestFeed(ZeltoMacUpdateChannel channel) const
{
    if (!m_inputs.settings)
        return std::nullopt;
    // A missing or unparsable date gives nothing, so the next check is made without a lower bound.
    const QDateTime stored =
        QDateTime::fromString(m_inputs.settings->stringValue(newestFeedKey(channel)), Qt::ISODate);
    return stored.isValid() ? std::optional(stored) : std::nullopt;
}

void ZeltoMacUpdateModel::acceptFeed(ZeltoMacUpdateChannel channel, const QDateTime& publishedAt)
{
    if (!m_inputs.settings)
        return;
    // The stored time only moves forward. QDateTime compares instants, so 12:00+02:00 equals
    // 10:00Z and is not stored again.
    if (const auto newest = newestFeed(channel); newest && *newest >= publishedAt)
        return;
    m_inputs.settings->setValue(newestFeedKey(channel), publishedAt.toUTC().toString(Qt::ISODate));
    m_inputs.settings->sync();
}

QString ZeltoMacUpdateModel::newestFeedKey(ZeltoMacUpdateChannel channel)
{
    // One key per channel, so that a newer preview feed does not make the stable one look
    // outdated.
    return QStringLiteral("zelto.macos.update.newestFeed.") + QString::fromUtf8(rawValue(channel));
}

void ZeltoMacUpdateModel::check()
{
    if (!m_state.engine)
        return;
    const ZeltoMacUpdates engine = *m_state.engine;
    const ZeltoMacUpdateChannel channel = m_state.channel;
    const std::optional<QDateTime> newest = newestFeed(channel);
    const QPointer<ZeltoMacUpdateModel> self(this);
    run(Operation::checking,
        [self, engine, channel, newest](uint64_t generation, ZeltoCancelToken cancel) -> QCoro::Task<> {
            auto checking = engine.check(channel, cancel, newest);
            ZeltoMacUpdates::Found found = co_await checking;
            cancel.throwIfCancelled();
            if (!self)
                co_return;
            // Remembered even when the pane moved on: the feed was verified.
            if (found.publishedAt)
                self->acceptFeed(channel, *found.publishedAt);
            if (!self->current(generation))
                co_return;
            self->update([&](State& state) {
                state.release = std::move(found.release);
                // Tells an empty release after a check from never having asked. The package goes
                // too, since it was fetched for the release found earlier.
                state.checked = true;
                state.package.reset();
            });
        });
}

void ZeltoMacUpdateModel::download()
{
    if (!m_state.engine || !m_state.release)
        return;
    const ZeltoMacUpdates engine = *m_state.engine;
    const ZeltoMacRelease release = *m_state.release;
    const QPointer<ZeltoMacUpdateModel> self(this);
    run(Operation::downloading, [self, engine, release](uint64_t generation, ZeltoCancelToken cancel) -> QCoro::Task<> {
        // Setting 0.0 opens the bar: downloadProgressed() ignores values while fraction is empty.
        self->update([](State& state) { state.fraction = 0.0; });
        // A value that comes after the download ended finds no bar to move.
        const auto progress = [self, generation](double fraction) {
            if (self && self->current(generation))
                self->downloadProgressed(fraction);
        };
        auto downloading = engine.download(release, progress, cancel);
        const QString path = co_await downloading;
        cancel.throwIfCancelled();
        if (!self || !self->current(generation))
            co_return;
        self->update([&](State& state) {
            state.package = path;
            state.fraction.reset();
        });
    });
}

void ZeltoMacUpdateModel::install()
{
    if (!m_state.engine || !m_state.release || !m_state.package)
        return;
    const ZeltoMacRelease release = *m_state.release;
    const QString package = *m_state.package;
    if (!m_installer)
        m_installer = std::make_shared<ZeltoPkexecInstaller>();
    // This copy keeps an installer made here alive across the await, even when the model is
    // destroyed meanwhile.
    const std::shared_ptr<ZeltoPackageInstaller> installer = m_installer;
    const QPointer<ZeltoMacUpdateModel> self(this);
    run(Operation::installing,
        [self, release, package, installer](uint64_t generation, ZeltoCancelToken cancel) -> QCoro::Task<> {
            if (!self->canOpenInstaller())
                co_return;
            // The package is opened once: what is checked here and what the
            // installer reads is this open file, whatever another process of
            // the user renames over its path meanwhile. Bytes written into it
            // are caught where the installer copies it (ZeltoInstallHelper).
            const int descriptor =
                ::open(QFile::encodeName(package).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (descriptor < 0) {
                // A link stands where the package should be.
                if (errno == ELOOP)
                    throw ZeltoMacUpdateError::incompletePackage();
                throw ZeltoFileError(errno, "open", package);
            }
            // The guard lives in the coroutine frame, so the descriptor stays open until the
            // installer's task is done.
            const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
            auto verifying = ZeltoMacUpdates::verifyOpen(descriptor, release, cancel);
            co_await verifying;
            // Time has passed during the check, so the conditions are asked again before the
            // installer starts.
            if (!self || !self->current(generation) || cancel.isCancelled() || !self->canOpenInstaller())
                co_return;
            // Checking can leave the shared offset at the end of the file; without the rewind the
            // installer could start there and read nothing.
            if (::lseek(descriptor, 0, SEEK_SET) != 0)
                throw ZeltoFileError(errno, "lseek", package);
            auto installing = installer->install(descriptor, release);
            const ZeltoPackageInstaller::Outcome outcome = co_await installing;
            // Another outcome ends without a notice; a failure reaches the pane only as an
            // exception out of this body.
            if (!self || !self->current(generation) || outcome != ZeltoPackageInstaller::Outcome::installed)
                co_return;
            self->update([](State& state) {
                state.notice = QStringLiteral("Actualización instalada. Cierra y vuelve a abrir Zelto para usarla.");
            });
        });
}

void ZeltoMacUpdateModel::downloadProgressed(double fraction)
{
    if (m_state.fraction)
        update([fraction](State& state) { state.fraction = fraction; });
}

void ZeltoMacUpdateModel::leave()
{
    if (m_state.work == Operation::none)
        return;
    if (m_cancel)
        m_cancel->cancel();
    // Outdates the running operation, so drive() will not reset the state for it and the update
    // below has to. A new operation may then start while the old body is still winding down; the
    // release and package found so far are kept.
    ++m_generation;
    update([](State& state) {
        state.work = Operation::none;
        state.fraction.reset();
    });
}
