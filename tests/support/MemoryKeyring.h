#pragma once

#include <map>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QMutex>
#include <QString>

#include "connected/session/ZeltoConnectedKeyring.h"

// A keyring held in memory for the life of a process: one secret per
// service and account, each call answered at once on the caller's thread.
// For runs of the whole program whose subject is not the keyring, so they
// need no Secret Service (ZeltoConnectedKeyring::useForTesting).
class MemoryKeyring final : public ZeltoConnectedKeyring {
public:
    void read(const QString& service, const QString& account, Reply reply) override;
    void write(const QString& service, const QString& account, const QByteArray& secret, Reply reply) override;
    void remove(const QString& service, const QString& account, Reply reply) override;

private:
    QMutex m_mutex;
    std::map<std::pair<QString, QString>, QByteArray> m_secrets;
};
