#pragma once

#include <chrono>
#include <memory>

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelled.h"

class ZeltoClock;

// Signals once that a token was cancelled.
class ZeltoCancelNotifier final : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Opens once, on the first of several events a wait watches.
class ZeltoCancelGate final : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open();
Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// Coroutines on the Qt event loop cannot be interrupted from outside, so the
// owner of a piece of work hands it a token and cancels that instead. The
// work checks the token after every wait and throws ZeltoCancelled.
// Copies share one state; a default-made token belongs to nobody else and so
// is never cancelled unless its holder does it. Main thread only.
class ZeltoCancelToken {
public:
    ZeltoCancelToken();

    // Idempotent; the first call wakes every wait that watches the token.
    void cancel() const { m_state->cancel(); }
    bool isCancelled() const { return m_state->isCancelled(); }
    void throwIfCancelled() const;
    ZeltoCancelNotifier* notifier() const { return m_state.get(); }
    // A token of its own, cancelled as soon as this one or `other` is: work
    // that ends with its caller and with the owner it runs on.
    ZeltoCancelToken either(const ZeltoCancelToken& other) const;

    // Resumes after `duration` on `clock`; throws ZeltoCancelled when the
    // token is or gets cancelled first.
    QCoro::Task<> sleep(ZeltoClock& clock, std::chrono::milliseconds duration) const;

    // Resumes when `sender` emits `signal` or the token is cancelled (then
    // throws ZeltoCancelled). The caller makes sure the signal is still to
    // come: nothing is remembered from before the call.
    template <typename Sender, typename Signal>
    QCoro::Task<> waitFor(const Sender* sender, Signal signal) const
    {
        auto gate = openedOnCancel();
        QObject::connect(sender, signal, gate.get(), &ZeltoCancelGate::open);
        // The task is made before the await: temporaries inside a co_await
        // expression are not handled safely by every compiler we build on.
        auto opened = waitOpen(gate);
        co_await opened;
    }

    // A gate that opens when this token is cancelled; callers connect more
    // events to it and await waitOpen().
    std::shared_ptr<ZeltoCancelGate> openedOnCancel() const;
    QCoro::Task<> waitOpen(std::shared_ptr<ZeltoCancelGate> gate) const;
    // Opens `gate` after `duration` on `clock`, unless it is gone by then: a
    // time limit for a wait on other events.
    static void openAfter(ZeltoClock& clock, std::chrono::milliseconds duration,
                          const std::shared_ptr<ZeltoCancelGate>& gate);

private:
    std::shared_ptr<ZeltoCancelNotifier> m_state;
};
