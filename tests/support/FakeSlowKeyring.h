#pragma once

#include <deque>
#include <optional>

#include <QByteArray>
#include <QMutex>

#include "connected/session/ZeltoConnectedKeyring.h"

// A keyring for the keyring thread that can be made to hold its answers, as
// the real one does while an unlock prompt waits for the user. A held call
// takes effect only when the test answers it. Safe to use from the test's
// thread while the keyring thread calls it.
class FakeSlowKeyring final : public ZeltoConnectedKeyring {
public:
    void read(const QString& service, const QString& account, Reply reply) override;
    void write(const QString& service, const QString& account, const QByteArray& secret, Reply reply) override;
    void remove(const QString& service, const QString& account, Reply reply) override;

    // Which calls wait for answerHeld(); the others take effect at once.
    void hold(bool reads, bool changes);
    int held() const;
    // Lets every held call take effect, oldest first, and stops holding.
    void answerHeld();

    std::optional<QByteArray> stored() const;
    void setStored(const std::optional<QByteArray>& bytes);

private:
    enum class Kind { read, write, remove };
    struct Call {
        Kind kind;
        QByteArray secret;
        Reply reply;
    };
    void take(Call call);
    // Applies the call to the item; returns what the keyring answers.
    std::pair<Result, QByteArray> apply(const Call& call);

    mutable QMutex m_mutex;
    std::optional<QByteArray> m_stored;
    bool m_holdReads = false;
    bool m_holdChanges = false;
    std::deque<Call> m_held;
};
