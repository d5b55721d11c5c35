#pragma once

#include <chrono>
#include <memory>

#include <QString>

#include "connected/session/ZeltoConnectedKeyring.h"
#include "connected/session/ZeltoConnectedSessionCredentialBacking.h"

// The saved session's item in the user's keyring: service
// "<identifier>.connected-account.v1", account "connected-account", the
// session's JSON as its secret.
//
// The store works synchronously under its lock, while the keyring answers
// asynchronously, maybe only after the user has answered an unlock prompt.
// Every call therefore becomes a job for the one keyring thread, which runs
// jobs one at a time in the order they came, and the caller blocks until its
// job ends or `timeout` passes (then secureStore). Blocking, rather than
// spinning a nested event loop, keeps other work of this process from
// running while the store holds its lock.
//
// A caller that stopped waiting has been told nothing changed, and nothing
// does: a job whose caller has gone is never started, a write or removal
// first reads the item it replaces, and when a change lands after its caller
// has gone, that item is put back before the next job runs.
class ZeltoConnectedKeychainItem final : public ZeltoConnectedSessionCredentialBacking {
public:
    static constexpr const char* kAccount = "connected-account";
    // Long enough for the user to answer a keyring unlock prompt.
    static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

    static QString serviceFor(const QString& identifier) { return identifier + QStringLiteral(".connected-account.v1"); }

    explicit ZeltoConnectedKeychainItem(QString service, std::chrono::milliseconds timeout = kDefaultTimeout,
                                        std::shared_ptr<ZeltoConnectedKeyring> keyring = ZeltoConnectedKeyring::secretService());

    std::optional<QByteArray> read() override;
    void write(const QByteArray& bytes) override;
    void remove() override;

    const QString& service() const { return m_service; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<ZeltoConnectedKeyring> m_keyring;
};
