#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

// Runs the event loop until the predicate holds or the time-out passes; true when it held.
// For tests whose results arrive from worker threads through queued hand-overs.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMilliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    return true;
}

// Lets what the code under test posted for later (queued calls, zero timers) run.
inline void runLaterTurns() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}
