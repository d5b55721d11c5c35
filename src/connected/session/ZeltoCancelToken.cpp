#include "connected/session/ZeltoCancelToken.h"

#include "platform/ZeltoClock.h"

void ZeltoCancelNotifier::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

void ZeltoCancelGate::open()
{
    if (m_open)
        return;
    m_open = true;
    Q_EMIT opened();
}

ZeltoCancelToken::ZeltoCancelToken() : m_state(std::make_shared<ZeltoCancelNotifier>()) {}

ZeltoCancelToken ZeltoCancelToken::either(const ZeltoCancelToken& other) const
{
    const ZeltoCancelToken joined;
    ZeltoCancelNotifier* target = joined.notifier();
    for (const ZeltoCancelToken* source : {this, &other}) {
        QObject::connect(source->notifier(), &ZeltoCancelNotifier::cancelled, target, &ZeltoCancelNotifier::cancel);
        if (source->isCancelled())
            joined.cancel();
    }
    return joined;
}

void ZeltoCancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw ZeltoCancelled();
}

std::shared_ptr<ZeltoCancelGate> ZeltoCancelToken::openedOnCancel() const
{
    auto gate = std::make_shared<ZeltoCancelGate>();
    QObject::connect(m_state.get(), &ZeltoCancelNotifier::cancelled, gate.get(), &ZeltoCancelGate::open);
    if (isCancelled())
        gate->open();
    return gate;
}

QCoro::Task<> ZeltoCancelToken::waitOpen(std::shared_ptr<ZeltoCancelGate> gate) const
{
    // A copy in the frame: the token this was called on may live in a
    // caller's frame that is gone by the time the gate opens.
    const ZeltoCancelToken token = *this;
    if (!gate->isOpen()) {
        auto opened = qCoro(gate.get(), &ZeltoCancelGate::opened);
        co_await opened;
    }
    token.throwIfCancelled();
}

namespace {

// Runs on its own: a coroutine cannot be abandoned half-way, so a sleep whose
// waiter was cancelled runs out by itself and then finds the gate gone.
QCoro::Task<> sleepThenOpen(ZeltoClock& clock, std::chrono::milliseconds duration, std::weak_ptr<ZeltoCancelGate> gate)
{
    co_await clock.sleep(duration);
    if (auto open = gate.lock())
        open->open();
}

}  // namespace

void ZeltoCancelToken::openAfter(ZeltoClock& clock, std::chrono::milliseconds duration,
                                 const std::shared_ptr<ZeltoCancelGate>& gate)
{
    sleepThenOpen(clock, duration, gate);
}

QCoro::Task<> ZeltoCancelToken::sleep(ZeltoClock& clock, std::chrono::milliseconds duration) const
{
    throwIfCancelled();
    auto gate = openedOnCancel();
    openAfter(clock, duration, gate);
    auto opened = waitOpen(gate);
    co_await opened;
}
