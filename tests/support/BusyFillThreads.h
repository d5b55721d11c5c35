#pragma once

#include <atomic>

#include <QSemaphore>

// Every thread of Qt's shared pool, which Qt's raster engine hands its large
// fills to, kept busy until released or until a long wait is over: a fill
// handed to the pool meanwhile waits for that, and a painting that hands none
// over does not.
class BusyFillThreads {
public:
    BusyFillThreads();
    ~BusyFillThreads();
    BusyFillThreads(const BusyFillThreads&) = delete;
    BusyFillThreads& operator=(const BusyFillThreads&) = delete;

    // Whether no thread waited until its wait was over: nothing else was
    // queued on the pool behind them.
    bool released();

private:
    void release();

    int m_threads = 0;
    QSemaphore m_started;
    QSemaphore m_release;
    std::atomic<bool> m_waitedOut = false;
};
