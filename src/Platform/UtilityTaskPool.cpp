/*
 * Hands out one process-wide pool, made on first use and never deleted, and lowers whichever
 * thread calls in, at most once per thread.
 */
#include "Platform/UtilityTaskPool.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

QThreadPool* UtilityTaskPool::pool() {
    static QThreadPool* const shared = [] {
        auto* made = new QThreadPool();
        made->setMaxThreadCount(QThread::idealThreadCount());
        return made;
    }();
    return shared;
}

void UtilityTaskPool::lowerCurrentThread() {
    thread_local bool lowered = false;
    if (lowered) {
        return;
    }
    lowered = true;
    // On Linux a nice value belongs to one thread, named by its thread id.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // A nice value of -1 is also a valid result of getpriority, so only errno, cleared first,
    // tells a failure.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current >= kNice) {
        return;
    }
    ::setpriority(PRIO_PROCESS, thread, kNice);
}
