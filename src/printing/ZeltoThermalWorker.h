#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <type_traits>

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Runs one blocking transport call (CUPS, serial, USB, a socket) on a thread
// of its own and resumes the awaiting coroutine on its thread when the call
// has ended, with its result or its exception. The call gets copies of
// everything it uses: nothing is shared with the caller while it runs, and a
// caller that goes away meanwhile leaves the call to finish alone.
namespace ZeltoThermalWorker {

template <class T> QCoro::Task<T> run(std::function<T()> work)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    if constexpr (std::is_void_v<T>)
        co_await future;
    else
        co_return co_await future;
}

}  // namespace ZeltoThermalWorker
