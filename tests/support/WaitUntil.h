#pragma once
// Lets events run until a condition holds or a time limit passes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

#include "runtime/AppError.h"

namespace zoltest {

// The limit of a wait for another party to do its part: a window manager, an
// X server, a child process (its start, a line, a window, its end), a peer's
// reply. It is there to end a hang, not to time the work: the suite runs
// beside parallel builds, a load of 20 on 8 processors, where such a step
// takes many times as long as on an idle machine. A test's waits in a row
// stay well inside CTest's per-test limit (120 s) when they pass.
inline constexpr int kHangLimitMs = 40000;

// A wait that is to end: false only once the limit has passed.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = kHangLimitMs)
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
