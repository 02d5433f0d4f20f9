/*
 * A task handed to the pool must run on another thread at a nice value of at least kNice, leaving
 * the submitting thread's own untouched.
 */
#include "Platform/UtilityTaskPool.h"

#include <QThread>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int niceOfThisThread() {
    // Linux accepts a thread id under PRIO_PROCESS, which gives this thread's value alone.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

} // namespace

TEST(UtilityTaskPool, WorkRunsOffTheCallingThreadAtALowerPriority) {
    const int callerNice = niceOfThisThread();
    const QThread* caller = QThread::currentThread();
    const auto [nice, elsewhere] =
        UtilityTaskPool::run([caller] {
            return std::pair(niceOfThisThread(), QThread::currentThread() != caller);
        }).result();
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(nice, std::max(UtilityTaskPool::kNice, callerNice));
    // The caller keeps its own priority.
    EXPECT_EQ(niceOfThisThread(), callerNice);
}
