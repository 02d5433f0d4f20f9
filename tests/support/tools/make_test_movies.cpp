// Makes every movie the suite's tests judge, once, before any of them runs: CTest runs this as the
// setup of the fixture every test program's tests require, so that on a fresh build folder the
// movies are made side by side on every core the suite may use, instead of one by one inside
// whichever tests ask for them first, each within its own time.
#include "support/TestMovies.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// The cores this process may run on (taskset, a container's share), not the machine's.
int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) != 0) {
        return 1;
    }
    return std::max(1, CPU_COUNT(&cores));
}

} // namespace

TEST(TestMovies, EveryMovieOfTheSuiteIsMadeOnceBeforeTheTestsThatJudgeIt) {
    const QStringList failures = TestMovies::makeEveryMovie(usableCores());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n")).toStdString();
}
