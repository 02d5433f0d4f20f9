/*
 * Keeps one thread pool, made on first use and never deleted, apart from Qt's global one.
 */
#include "Platform/ParallelWorkPool.h"

QThreadPool* ParallelWorkPool::pool() {
    static QThreadPool* const shared = [] {
        auto* made = new QThreadPool();
        made->setMaxThreadCount(QThread::idealThreadCount());
        return made;
    }();
    return shared;
}

void ParallelWorkPool::limitQtPainting() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void ParallelWorkPool::finish() {
    // Cleared first, or the wait would include queued work.
    pool()->clear();
    pool()->waitForDone();
}
