// The Secret Service through QtKeychain.

#include "connected/session/ZeltoConnectedKeyring.h"
#include "connected/session/system/ZeltoLinkedNetwork.h"

#include <qt6keychain/keychain.h>

namespace {

class SecretService final : public ZeltoConnectedKeyring {
public:
    // The three operations differ only in the job they create; start() configures it, runs it and
    // turns its outcome into the reply.
    void read(const QString& service, const QString& account, Reply reply) override
    {
        start(new QKeychain::ReadPasswordJob(service), account, std::move(reply));
    }

    void write(const QString& service, const QString& account, const QByteArray& secret, Reply reply) override
    {
        auto* job = new QKeychain::WritePasswordJob(service);
        // Stored as text, so the secret has to be valid UTF-8: a lone byte 0xFF would become
        // U+FFFD and read back as EF BF BD.
        job->setTextData(QString::fromUtf8(secret));
        start(job, account, std::move(reply));
    }

    void remove(const QString& service, const QString& account, Reply reply) override
    {
        start(new QKeychain::DeletePasswordJob(service), account, std::move(reply));
    }

private:
    static void start(QKeychain::Job* job, const QString& account, Reply reply)
    {
        job->setKey(account);
        // Without a keyring the job fails instead of keeping the secret in plain settings.
        job->setInsecureFallback(false);
        // The job deletes itself once finished, so no caller keeps or frees the pointer.
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [reply = std::move(reply)](QKeychain::Job* finished) {
            QByteArray secret;
            // Only a read job carries data; a write or delete job fails this cast and answers done
            // with an empty secret.
            if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                secret = reading->textData().toUtf8();
            switch (finished->error()) {
            case QKeychain::NoError:
                reply(Result::done, secret);
                return;
            // Kept apart from failed, so a caller can tell a missing entry from a keyring that
            // could not answer.
            case QKeychain::EntryNotFound:
                reply(Result::notFound, {});
                return;
            default:
                reply(Result::failed, {});
                return;
            }
        });
        job->start();
    }
};

}  // namespace

std::shared_ptr<ZeltoConnectedKeyring> ZeltoLinkedNetwork::secretService()
{
    // Built on the first call and shared from then on; it has no fields, so sharing it mixes no
    // state between callers.
    static const auto keyring = std::make_shared<SecretService>();
    return keyring;
}
