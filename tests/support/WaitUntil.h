#pragma once
// Lets events run until a condition holds or a time limit passes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

#include "runtime/AppError.h"

namespace zoltest {

inline bool waitUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets events run for a while (to show that something does NOT happen).
inline void settle(int ms = 100)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The number of the error a call raises; 0 when it raises none.
inline long errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vb::AppError& e) {
        return e.Number;
    }
    return 0;
}

}  // namespace zoltest
