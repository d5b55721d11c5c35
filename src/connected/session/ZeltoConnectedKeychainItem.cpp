/*
 * Offers blocking read, write and remove of one keyring item, with a time limit, on top of a
 * keyring that answers through callbacks. Each call becomes a Job that KeyringThread::submit()
 * queues to the Worker on its own thread, while runKeychainItem() waits on the job's semaphore.
 * The Worker carries out one job at a time. The job's mutex decides whether the answer or the
 * timeout came first, and a change that lands after the timeout is undone.
 */
#include "connected/session/ZeltoConnectedKeychainItem.h"

#include <deque>
#include <optional>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include "connected/session/ZeltoConnectedSessionError.h"

using Result = ZeltoConnectedKeyring::Result;

namespace {

// One call of the store, as the keyring thread carries it out.
struct Job {
    enum class Kind { read, write, remove };

    // This and the next three fields are set before the job is submitted and not changed
    // afterwards, so they are read without the mutex.
    Kind kind = Kind::read;
    QString service;
    QByteArray bytes;
    std::shared_ptr<ZeltoConnectedKeyring> keyring;

    QMutex mutex;
    QSemaphore done;
    // Both under `mutex`: whichever is set first decides.
    bool abandoned = false;
    bool settled = false;
    Result result = Result::failed;
    // Filled by a read; a write or removal settles with empty bytes.
    QByteArray secret;

    bool isAbandoned()
    {
        QMutexLocker locker(&mutex);
        return abandoned;
    }

    // Hands the answer to a caller that still waits; false when it has gone.
    bool settle(Result answer, QByteArray answered)
    {
        {
            QMutexLocker locker(&mutex);
            if (abandoned)
                return false;
            settled = true;
            result = answer;
            secret = std::move(answered);
        }
        // Released after the mutex is dropped, so the woken caller does not run straight into a
        // held lock.
        done.release();
        return true;
    }
};

// Lives on the keyring thread; everything it holds is touched there only.
class Worker final : public QObject {
public:
    void enqueue(std::shared_ptr<Job> job)
    {
        m_queue.push_back(std::move(job));
        next();
    }

private:
    void next()
    {
        // The loop exists to skip abandoned jobs. It starts at most one, because m_busy stays set
        // until a queued reply calls finished().
        while (!m_busy && !m_queue.empty()) {
            std::shared_ptr<Job> job = std::move(m_queue.front());
            m_queue.pop_front();
            if (job->isAbandoned())
                continue;
            m_busy = true;
            carryOut(job);
        }
    }

    // Each path through carryOut() must end here once. A path that did not would leave m_busy set,
    // and the jobs behind it would time out.
    void finished()
    {
        m_busy = false;
        next();
    }

    // The keyring may answer on any thread, or inside the call itself: the
    // job goes on from this thread's event loop either way.
    ZeltoConnectedKeyring::Reply onThisThread(std::function<void(Result, QByteArray)> then)
    {
        return [self = QPointer<Worker>(this), then = std::move(then)](Result result, QByteArray secret) {
            // A reply that comes after the Worker was destroyed is dropped.
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(), [then, result, secret = std::move(secret)] { then(result, secret); }, Qt::QueuedConnection);
        };
    }

    // A write or removal first reads the old item, then makes the change, and puts the old item
    // back if the caller gave up meanwhile. With a limit of 3000 ms and a write that lands at 3500
    // ms, the caller has already been told of a failure, so the old item is restored.
    void carryOut(const std::shared_ptr<Job>& job)
    {
        const QString account = QString::fromLatin1(ZeltoConnectedKeychainItem::kAccount);
        if (job->kind == Job::Kind::read) {
            job->keyring->read(job->service, account, onThisThread([this, job](Result result, QByteArray secret) {
                job->settle(result, std::move(secret));
                finished();
            }));
            return;
        }
        // The item about to be replaced, so that it can be put back.
        job->keyring->read(job->service, account, onThisThread([this, job, account](Result result, QByteArray previous) {
            // Without knowing the old item the change could not be undone, so it is not attempted.
            if (result == Result::failed) {
                job->settle(result, {});
                finished();
                return;
            }
            if (job->isAbandoned()) {
                finished();
                return;
            }
            // Stays unset when there was no item, which is different from an item with empty
            // bytes; undoing then means removing.
            std::optional<QByteArray> before;
            if (result == Result::done)
                before = std::move(previous);
            auto changed = onThisThread([this, job, account, before](Result result, QByteArray) {
                // settle() must run first, since it hands over the answer. If the caller has gone
                // and the change did not succeed, there is nothing to undo.
                if (job->settle(result, {}) || result != Result::done) {
                    finished();
                    return;
                }
                // The change landed after its caller was told it failed.
                auto restored = onThisThread([this](Result, QByteArray) { finished(); });
                // The outcome of the undoing is not reported, as nobody waits for it. The next job
                // starts only after it, and so finds the old item in place.
                if (before)
                    job->keyring->write(job->service, account, *before, restored);
                else
                    job->keyring->remove(job->service, account, restored);
            });
            if (job->kind == Job::Kind::write)
                job->keyring->write(job->service, account, job->bytes, changed);
            else
                job->keyring->remove(job->service, account, changed);
        }));
    }

    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_busy = false;
};

// The one thread that talks to the keyring. It quits with the application.
class KeyringThread final : public QObject {
public:
    static void submit(std::shared_ptr<Job> job)
    {
        static QPointer<KeyringThread> instance;
        static QMutex mutex;
        QPointer<Worker> worker;
        {
            // Keeps two first callers from creating a thread each.
            QMutexLocker locker(&mutex);
            if (!instance)
                instance = new KeyringThread(QCoreApplication::instance());
            worker = instance->m_worker;
        }
        // A caller on the keyring thread would block the very event loop that has to answer it.
        Q_ASSERT(QThread::currentThread() != worker->thread());
        QMetaObject::invokeMethod(
            worker.data(), [worker, job = std::move(job)]() mutable { worker->enqueue(std::move(job)); },
            Qt::QueuedConnection);
    }

    ~KeyringThread() override
    {
        // A QThread must not be destroyed while it runs, hence the wait.
        m_thread.quit();
        m_thread.wait();
    }

private:
    explicit KeyringThread(QObject* parent) : QObject(parent)
    {
        m_thread.setObjectName(QStringLiteral("zelto-keyring"));
        // Made without a parent, because Qt does not move an object that has one to another
        // thread. It is deleted when the thread finishes.
        m_worker = new Worker;
        m_worker->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }

    QThread m_thread;
    Worker* m_worker = nullptr;
};

// Runs the job and waits for it at most `timeout`; past that the caller
// gets secureStore and the job, abandoned, changes nothing.
void runKeychainItem(const std::shared_ptr<Job>& job, std::chrono::milliseconds timeout)
{
    KeyringThread::submit(job);
    if (job->done.tryAcquire(1, int(timeout.count())))
        return;
    // The answer may arrive between the timeout and this lock. A job settled by then counts as
    // answered; otherwise marking it abandoned under the same lock makes a later settle() return
    // false.
    QMutexLocker locker(&job->mutex);
    if (job->settled)
        return;
    job->abandoned = true;
    throw ZeltoConnectedSessionError::secureStore();
}

std::shared_ptr<Job> makeJob(Job::Kind kind, const QString& service, std::shared_ptr<ZeltoConnectedKeyring> keyring,
                             QByteArray bytes = {})
{
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->service = service;
    job->keyring = std::move(keyring);
    job->bytes = std::move(bytes);
    return job;
}

}  // namespace

ZeltoConnectedKeychainItem::ZeltoConnectedKeychainItem(QString service, std::chrono::milliseconds timeout,
                                                       std::shared_ptr<ZeltoConnectedKeyring> keyring)
    : m_service(std::move(service)), m_timeout(timeout), m_keyring(std::move(keyring))
{
}

std::optional<QByteArray> ZeltoConnectedKeychainItem::read()
{
    const auto job = makeJob(Job::Kind::read, m_service, m_keyring);
    runKeychainItem(job, m_timeout);
    QMutexLocker locker(&job->mutex);
    // A missing item is a normal answer to a read, not a failure.
    if (job->result == Result::notFound)
        return std::nullopt;
    if (job->result != Result::done)
        throw ZeltoConnectedSessionError::secureStore();
    return job->secret;
}

void ZeltoConnectedKeychainItem::write(const QByteArray& bytes)
{
    const auto job = makeJob(Job::Kind::write, m_service, m_keyring, bytes);
    runKeychainItem(job, m_timeout);
    QMutexLocker locker(&job->mutex);
    if (job->result != Result::done)
        throw ZeltoConnectedSessionError::secureStore();
}

void ZeltoConnectedKeychainItem::remove()
{
    const auto job = makeJob(Job::Kind::remove, m_service, m_keyring);
    runKeychainItem(job, m_timeout);
    QMutexLocker locker(&job->mutex);
    // Removing an item that is not there counts as success, unlike in write(), where anything but
    // done throws.
    if (job->result == Result::failed)
        throw ZeltoConnectedSessionError::secureStore();
}
