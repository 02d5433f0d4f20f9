#include "Platform/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int niceOfCallingThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Runs `work` on a thread of its own, so that the test thread keeps its priority.
template <typename Work>
void onFreshThread(Work work) {
    std::thread thread(work);
    thread.join();
}

// The outcome says what the thread really has, and threads it starts afterwards (the codec's
// and the scaler's workers) share it. Without privileges or RealtimeKit nothing may change,
// and the line says why.
TEST(ThreadPriority, TheOutcomeIsWhatTheThreadHasAndItsNewThreadsInherit) {
    const int niceOfTestThread = niceOfCallingThread();
    onFreshThread([] {
        const int before = niceOfCallingThread();
        const ThreadPriority::Outcome outcome = ThreadPriority::raiseCurrentThread();
        EXPECT_EQ(outcome.nice, niceOfCallingThread());
        int niceOfChild = 99;
        onFreshThread([&] { niceOfChild = niceOfCallingThread(); });
        EXPECT_EQ(niceOfChild, outcome.nice);
        const QString line = outcome.logLine(QStringLiteral("decoder"));
        if (outcome.raised()) {
            EXPECT_LT(outcome.nice, before);
            EXPECT_GE(outcome.nice, ThreadPriority::kWantedNice);
            EXPECT_TRUE(outcome.reason.isEmpty());
            EXPECT_EQ(line, QStringLiteral("decoder priority nice=") +
                                QString::number(outcome.nice) + QStringLiteral(" via=") +
                                (outcome.via == ThreadPriority::Outcome::Via::rtkit
                                     ? QStringLiteral("rtkit")
                                     : QStringLiteral("setpriority")));
        } else {
            EXPECT_EQ(outcome.nice, before);
            EXPECT_EQ(line, QStringLiteral("decoder priority unchanged nice=") +
                                QString::number(before) + QStringLiteral(" reason=") +
                                outcome.reason);
            EXPECT_FALSE(outcome.reason.isEmpty());
        }
    });
    // The test thread itself was not touched.
    EXPECT_EQ(niceOfCallingThread(), niceOfTestThread);
}

TEST(ThreadPriority, WhenDisabledNothingChangesAndTheLineSaysSo) {
    ThreadPriority::setEnabled(false);
    onFreshThread([] {
        const int before = niceOfCallingThread();
        const ThreadPriority::Outcome outcome = ThreadPriority::raiseCurrentThread();
        EXPECT_FALSE(outcome.raised());
        EXPECT_EQ(niceOfCallingThread(), before);
        EXPECT_EQ(outcome.logLine(QStringLiteral("decoder")),
                  QStringLiteral("decoder priority unchanged nice=") + QString::number(before) +
                      QStringLiteral(" reason=disabled"));
    });
    ThreadPriority::setEnabled(true);
}

TEST(ThreadPriority, TheNiceLimitCountsTwentyMinusNice) {
    const struct {
        unsigned long long limit;
        int lowestNice;
    } cases[] = {{0, 20}, {1, 19}, {20, 0}, {30, -10}, {40, -20}, {RLIM_INFINITY, -20}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadPriority::lowestNiceAllowedBy(c.limit), c.lowestNice) << c.limit;
    }
}

} // namespace
