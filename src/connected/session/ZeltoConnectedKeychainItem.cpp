#include "connected/session/ZeltoConnectedKeychainItem.h"

#include <memory>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <qt6keychain/keychain.h>

#include "connected/session/ZeltoConnectedSessionError.h"

namespace {

// The one thread that talks to the keyring. It quits with the application.
class KeyringThread final : public QObject {
public:
    static QObject* context()
    {
        static QPointer<KeyringThread> instance;
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        if (!instance)
            instance = new KeyringThread(QCoreApplication::instance());
        return instance->m_context;
    }

    ~KeyringThread() override
    {
        m_thread.quit();
        m_thread.wait();
    }

private:
    explicit KeyringThread(QObject* parent) : QObject(parent)
    {
        m_thread.setObjectName(QStringLiteral("zelto-keyring"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
    }

    QThread m_thread;
    QObject* m_context = nullptr;
};

struct Outcome {
    QSemaphore done;
    QMutex mutex;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

enum class Kind { read, write, remove };

Outcome& run(const std::shared_ptr<Outcome>& outcome, Kind kind, const QString& service, const QByteArray& bytes,
             std::chrono::milliseconds timeout)
{
    QObject* context = KeyringThread::context();
    Q_ASSERT(QThread::currentThread() != context->thread());
    QMetaObject::invokeMethod(
        context,
        [outcome, kind, service, bytes] {
            QKeychain::Job* job = nullptr;
            switch (kind) {
            case Kind::read:
                job = new QKeychain::ReadPasswordJob(service);
                break;
            case Kind::write: {
                auto* writing = new QKeychain::WritePasswordJob(service);
                writing->setTextData(QString::fromUtf8(bytes));
                job = writing;
                break;
            }
            case Kind::remove:
                job = new QKeychain::DeletePasswordJob(service);
                break;
            }
            job->setKey(QString::fromLatin1(ZeltoConnectedKeychainItem::kAccount));
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* finished) {
                {
                    QMutexLocker locker(&outcome->mutex);
                    outcome->error = finished->error();
                    if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                        outcome->data = reading->textData().toUtf8();
                }
                outcome->done.release();
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (!outcome->done.tryAcquire(1, int(timeout.count())))
        throw ZeltoConnectedSessionError::secureStore();
    return *outcome;
}

}  // namespace

ZeltoConnectedKeychainItem::ZeltoConnectedKeychainItem(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

std::optional<QByteArray> ZeltoConnectedKeychainItem::read()
{
    auto outcome = std::make_shared<Outcome>();
    run(outcome, Kind::read, m_service, {}, m_timeout);
    QMutexLocker locker(&outcome->mutex);
    if (outcome->error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome->error != QKeychain::NoError)
        throw ZeltoConnectedSessionError::secureStore();
    return outcome->data;
}

void ZeltoConnectedKeychainItem::write(const QByteArray& bytes)
{
    auto outcome = std::make_shared<Outcome>();
    run(outcome, Kind::write, m_service, bytes, m_timeout);
    QMutexLocker locker(&outcome->mutex);
    if (outcome->error != QKeychain::NoError)
        throw ZeltoConnectedSessionError::secureStore();
}

void ZeltoConnectedKeychainItem::remove()
{
    auto outcome = std::make_shared<Outcome>();
    run(outcome, Kind::remove, m_service, {}, m_timeout);
    QMutexLocker locker(&outcome->mutex);
    if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
        throw ZeltoConnectedSessionError::secureStore();
}
