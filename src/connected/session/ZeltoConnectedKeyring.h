#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

// The user's keyring as its platform library offers it: asynchronous calls
// on one secret (a service and an account), each answered once through its
// reply, which may come on any thread. ZeltoConnectedKeychainItem makes
// these calls from its keyring thread only and never relies on an answer
// coming in time; tests put a keyring that answers when told in its place.
class ZeltoConnectedKeyring {
public:
    enum class Result { done, notFound, failed };
    // The secret's bytes come only with a successful read.
    using Reply = std::function<void(Result, QByteArray)>;

    virtual ~ZeltoConnectedKeyring() = default;
    virtual void read(const QString& service, const QString& account, Reply reply) = 0;
    // Creates or overwrites the secret.
    virtual void write(const QString& service, const QString& account, const QByteArray& secret, Reply reply) = 0;
    virtual void remove(const QString& service, const QString& account, Reply reply) = 0;

    // The Secret Service through QtKeychain, its plain-file fallback off:
    // without a reachable keyring every call fails and nothing is written
    // anywhere else.
    static std::shared_ptr<ZeltoConnectedKeyring> secretService();

    // Tests only: what secretService() gives from now on, for a run of the
    // whole program whose subject is not the keyring (nullptr: the Secret
    // Service again).
    static void useForTesting(std::shared_ptr<ZeltoConnectedKeyring> keyring);
};
