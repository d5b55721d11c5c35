#pragma once

#include <chrono>
#include <functional>

#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done` holds, looking after every pass; false
// when `limit` of real time went by first (a peer that never answered, not
// a timing assumption).
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(5);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
