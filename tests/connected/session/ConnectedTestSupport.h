#pragma once

#include <exception>
#include <optional>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "support/StringPrinter.h"

// Runs a task to its end on a nested event loop and returns its value or
// rethrows its exception. A task that has not ended after `limit` of real
// time (a hung test, not a timing assumption) fails the test.
namespace ConnectedTest {

namespace detail {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task, int limitMilliseconds = 60000)
{
    QEventLoop loop;
    detail::Outcome<T> outcome;
    detail::drive(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer::singleShot(limitMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome.done)
        throw std::runtime_error("task did not finish");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// A task started now and awaited later; its outcome stays readable.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_outcome(std::make_shared<detail::Outcome<T>>())
    {
        run(std::move(task), m_outcome);
    }
    bool done() const { return m_outcome->done; }
    std::exception_ptr error() const { return m_outcome->error; }
    // Spins the loop until the task has ended, then returns or rethrows.
    T result(int limitMilliseconds = 60000)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_outcome->done)
                loop.quit();
        });
        if (!m_outcome->done) {
            poll.start(1);
            QTimer::singleShot(limitMilliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!m_outcome->done)
            throw std::runtime_error("task did not finish");
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<T>)
            return *m_outcome->value;
    }

private:
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<detail::Outcome<T>> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                outcome->value.emplace(co_await task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }
    std::shared_ptr<detail::Outcome<T>> m_outcome;
};

// The exception a task ended with, as its type, or nothing.
template <typename E, typename T>
std::optional<E> failure(Started<T>& task)
{
    try {
        task.result();
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

template <typename E, typename F>
std::optional<E> thrown(F&& body)
{
    try {
        body();
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace ConnectedTest

