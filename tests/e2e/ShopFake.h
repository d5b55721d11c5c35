#pragma once

#include <optional>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/JsonValue.h"

// The whole-shop fake service in a process of its own, as tools/fake-service
// starts it: on a free loopback port, with its dump file in a folder of its
// own. It reads the variables it prints, keeps its write log and reads its
// state back on demand.
class ShopFake {
public:
    // `flags` come after the port and dump flags (a scenario, a role …).
    explicit ShopFake(const QStringList& flags);
    ~ShopFake();

    ShopFake(const ShopFake&) = delete;
    ShopFake& operator=(const ShopFake&) = delete;

    // Whether it printed the variables that point the program at it.
    bool listening() const { return m_listening; }
    // `environment` with those variables added.
    QProcessEnvironment pointedAt(QProcessEnvironment environment) const;
    // Every line it printed so far.
    const QStringList& lines();
    // Its state as it writes it on SIGUSR1; none when it did not answer.
    std::optional<JsonValue> dump();
    // The next sign-in it approves is the operator's of this user id, as a
    // person types "as USER" in its terminal; false when it did not agree.
    bool signInNextAs(const QString& userID);
    // Its process, which a day may stop (SIGSTOP) and let go on (SIGCONT),
    // as a service that no longer answers and then does.
    qint64 processId() const { return m_process.processId(); }

private:
    void read();

    QTemporaryDir m_folder;
    QProcess m_process;
    QStringList m_lines;
    bool m_listening = false;
};
