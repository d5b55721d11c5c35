#include "migration/archive/ZeltoMacMigrationArchiveWorker.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include "local/engine/ZeltoDemoRepository.h"
#include "platform/ZeltoClock.h"

namespace ZeltoMacMigrationArchiveWorker {

namespace {

// The moment the preparation began, for the worker: the caller's clock is
// read on the main thread only.
class PreparationClock final : public ZeltoClock {
public:
    explicit PreparationClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    std::chrono::nanoseconds monotonic() const override { return {}; }
    // A build never waits.
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }

private:
    QDateTime m_now;
};

struct Built {
    std::optional<ZeltoMacMigrationArchive> archive;
    std::exception_ptr failure;
};

}  // namespace

QCoro::Task<ZeltoMacMigrationArchive> build(ZeltoDemoState state, QString ownerName, QDateTime now,
                                             ZeltoCancelToken cancel, Photos photos)
{
    cancel.throwIfCancelled();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, cancel.notifier(),
                     [stop] { stop->store(true); });
    // The worker posts each count to the watcher, which lives on this thread
    // until the worker is done: the counts arrive in order, all of them
    // before the end.
    QFutureWatcher<Built> watcher;
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(QtConcurrent::run([state = std::move(state), ownerName = std::move(ownerName),
                                         now = std::move(now), stop, relay = &watcher,
                                         told = photos ? &photos : nullptr] {
        Built built;
        try {
            const PreparationClock clock(now);
            ZeltoMacMigrationArchive::Watch watch;
            watch.stopped = [&stop] { return stop->load(); };
            if (told)
                watch.photos = [relay, told](int64_t done, int64_t total) {
                    QMetaObject::invokeMethod(relay, [told, done, total] { (*told)(done, total); },
                                              Qt::QueuedConnection);
                };
            built.archive = ZeltoMacMigrationArchive::build(state, ownerName, clock, watch);
        } catch (...) {
            built.failure = std::current_exception();
        }
        return built;
    }));
    co_await finished;
    Built built = watcher.future().takeResult();
    cancel.throwIfCancelled();
    if (built.failure)
        std::rethrow_exception(built.failure);
    co_return std::move(*built.archive);
}

QCoro::Task<std::optional<ZeltoMacMigrationEstimate>> estimate(QString url)
{
    QFutureWatcher<std::optional<ZeltoMacMigrationEstimate>> watcher;
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(QtConcurrent::run([url = std::move(url)]() -> std::optional<ZeltoMacMigrationEstimate> {
        try {
            // A repository of its own, on this thread: the coordinator's
            // keeps a connection the window's thread uses. Read to be
            // looked at, so that nothing of it is kept for a save.
            const std::optional<ZeltoDemoState> state =
                ZeltoDemoRepository(url, true).load([](std::string_view) {});
            if (!state)
                return std::nullopt;
            return ZeltoMacMigrationEstimate::of(*state);
        } catch (...) {
            return std::nullopt;
        }
    }));
    co_await finished;
    co_return watcher.future().takeResult();
}

}  // namespace ZeltoMacMigrationArchiveWorker
