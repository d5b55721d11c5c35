#pragma once

#include <chrono>

#include <QString>

#include "connected/session/ZeltoConnectedSessionCredentialBacking.h"

// The saved session's item in the user's keyring (the Secret Service,
// through QtKeychain): service "<identifier>.connected-account.v1", account
// "connected-account", the session's JSON as its secret. QtKeychain's
// plain-file fallback stays off: without a reachable keyring every call
// fails with secureStore and nothing is written anywhere else.
//
// The store works synchronously under its lock, while QtKeychain answers
// asynchronously. Each call therefore runs its keyring job on one helper
// thread with its own event loop and blocks the caller until the job ends
// or `timeout` passes (then secureStore). Blocking, rather than spinning a
// nested event loop, keeps other work of this process from running while
// the store holds its lock.
class ZeltoConnectedKeychainItem final : public ZeltoConnectedSessionCredentialBacking {
public:
    static constexpr const char* kAccount = "connected-account";
    // Long enough for the user to answer a keyring unlock prompt.
    static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

    static QString serviceFor(const QString& identifier) { return identifier + QStringLiteral(".connected-account.v1"); }

    explicit ZeltoConnectedKeychainItem(QString service, std::chrono::milliseconds timeout = kDefaultTimeout);

    std::optional<QByteArray> read() override;
    void write(const QByteArray& bytes) override;
    void remove() override;

    const QString& service() const { return m_service; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
