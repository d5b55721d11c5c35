/*
 * Replaces the network with a callable whose answers a test sets per URL path. The object and each
 * callable from send() share one State, so scripts, logged calls and held calls are seen from both
 * sides. run() takes its outcome when the call arrives, so a path has to be scripted before the
 * operation that requests it starts. A held call stays parked until release() or its cancel token
 * opens its gate.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <variant>

#include <QTest>
#include <QUrl>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRequest.h"

// A transport without network for state-machine tests: each call takes the
// next scripted outcome for its path (an answer, a thrown error, or "hold"
// until the test releases it) and is logged. Unscripted calls answer 404.
class ScriptedTransport {
public:
    struct Hold {};
    using Outcome = std::variant<ZeltoConnectedResponse, ZeltoConnectedError, Hold>;

    static ZeltoConnectedResponse json(int64_t status, QByteArray body) { return {std::move(body), status}; }

    void script(const QString& path, Outcome outcome) { m_state->scripts[path].push_back(std::move(outcome)); }
    QList<ZeltoConnectedRequest> calls() const { return m_state->calls; }
    int count(const QString& path) const
    {
        int n = 0;
        for (const auto& call : m_state->calls)
            n += QUrl(call.url).path() == path;
        return n;
    }
    // Spins the event loop while waiting, so pending coroutines can progress; returns false if the
    // count is not reached within 10 seconds.
    bool waitForCalls(const QString& path, int wanted) const
    {
        return QTest::qWaitFor([&] { return count(path) >= wanted; }, 10000);
    }
    // Only release() shortens this queue, so a held call whose token was cancelled is still
    // counted.
    int heldCount() const { return int(m_state->held.size()); }
    // Answers the oldest held call.
    void release(Outcome outcome)
    {
        // Needs a held call: front() on an empty deque is undefined.
        auto held = m_state->held.front();
        m_state->held.pop_front();
        // Set before the gate opens, because the woken coroutine reads it. It must be a response
        // or an error; another Hold would make the std::get in run() throw.
        held->outcome = std::move(outcome);
        held->gate->open();
    }

    ZeltoConnectedSend send() const
    {
        // Captures the shared state rather than this, so the callable may outlive the transport.
        return [state = m_state](ZeltoConnectedRequest request) { return run(state, std::move(request)); };
    }

private:
    struct Pending {
        std::shared_ptr<ZeltoCancelGate> gate;
        Outcome outcome;
    };
    struct State {
        QList<ZeltoConnectedRequest> calls;
        std::map<QString, std::deque<Outcome>> scripts;
        std::deque<std::shared_ptr<Pending>> held;
    };

    static QCoro::Task<ZeltoConnectedResponse> run(std::shared_ptr<State> state, ZeltoConnectedRequest request)
    {
        // A request already cancelled throws here, before it is logged or uses up a scripted
        // outcome.
        request.cancel.throwIfCancelled();
        state->calls.append(request);
        Outcome outcome = ZeltoConnectedResponse{QByteArray(), 404};
        // The query is left out of the key: "/a?b=1" takes the script of "/a".
        auto& queue = state->scripts[QUrl(request.url).path()];
        if (!queue.empty()) {
            outcome = queue.front();
            queue.pop_front();
        }
        if (std::holds_alternative<Hold>(outcome)) {
            auto pending = std::make_shared<Pending>();
            pending->gate = request.cancel.openedOnCancel();
            state->held.push_back(pending);
            auto released = request.cancel.waitOpen(pending->gate);
            co_await released;
            outcome = pending->outcome;
        }
        if (auto* error = std::get_if<ZeltoConnectedError>(&outcome))
            throw *error;
        co_return std::get<ZeltoConnectedResponse>(outcome);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
