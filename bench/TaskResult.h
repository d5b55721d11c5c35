#pragma once

#include <optional>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

// The result of `task`, the event loop run until it is there: for a measure
// of work that awaits, from a benchmark's synchronous loop.
template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<> { result = co_await task; };
    auto started = run();
    while (!result)
        QCoreApplication::processEvents();
    return *result;
}
