#include "Project/ProjectAutosave.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The tick's clock, injected: seconds after a fixed start.
QDateTime at(double seconds) {
    static const QDateTime start(QDate(2024, 3, 5), QTime(14, 0), Qt::UTC);
    return start.addMSecs(std::llround(seconds * 1000.0));
}

// Runs 50 ms ticks from `from` to `to` and gives the time of the first write, if any.
std::optional<double> firstWrite(ProjectAutosave& autosave, double from, double to,
                                 const std::function<bool(double)>& isPlaying = {}) {
    for (int64_t tick = 0; from + 0.05 * static_cast<double>(tick) <= to + 1e-9; ++tick) {
        const double t = from + 0.05 * static_cast<double>(tick);
        if (autosave.shouldWrite(at(t), isPlaying && isPlaying(t))) {
            autosave.noteRecoveryWritten(at(t));
            return t;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(ProjectAutosave, TheFirstChangeIsWrittenAtTheNextTick) {
    ProjectAutosave autosave;
    EXPECT_FALSE(autosave.shouldWrite(at(0), false));
    autosave.noteChange();
    EXPECT_TRUE(autosave.shouldWrite(at(0.05), false));
    autosave.noteRecoveryWritten(at(0.05));
    EXPECT_EQ(autosave, (ProjectAutosave{1, false, false, at(0.05)}));
    // Nothing changed since: nothing is written, however long it waits.
    EXPECT_EQ(firstWrite(autosave, 0.1, 600), std::nullopt);
}

TEST(ProjectAutosave, ChangesWaitThirtySecondsAfterTheLastWrite) {
    ProjectAutosave autosave;
    autosave.noteChange();
    ASSERT_EQ(firstWrite(autosave, 0, 1), 0.0);

    autosave.noteChange(); // 10 s after the write
    const auto second = firstWrite(autosave, 10, 100);
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(*second, 30.0, 1e-6);

    // A change 40 s after that write is written at once.
    autosave.noteChange();
    EXPECT_TRUE(autosave.shouldWrite(at(*second + 40), false));
    // Exactly 30 s counts as due.
    EXPECT_TRUE(autosave.shouldWrite(at(*second + 30), false));
    EXPECT_FALSE(autosave.shouldWrite(at(*second + 29.999), false));
}

TEST(ProjectAutosave, AWriteDueDuringPlaybackIsMadeAtTheFirstTickAfterIt) {
    ProjectAutosave autosave;
    autosave.noteChange();
    // Playback runs from 0 s for five minutes.
    const auto playing = [](double t) { return t < 300.0; };
    const auto written = firstWrite(autosave, 0, 400, playing);
    ASSERT_TRUE(written.has_value());
    EXPECT_NEAR(*written, 300.0, 1e-6);
    EXPECT_FALSE(autosave.isDeferredByPlayback);
    EXPECT_EQ(autosave.writeCount, 1);
}

TEST(ProjectAutosave, ADeferredWriteHappensEvenSoonAfterThePreviousOne) {
    ProjectAutosave autosave;
    autosave.noteChange();
    autosave.noteRecoveryWritten(at(0));
    autosave.noteChange();
    EXPECT_FALSE(autosave.shouldWrite(at(31), true));
    EXPECT_TRUE(autosave.isDeferredByPlayback);
    autosave.noteRecoveryWritten(at(32));
    autosave.noteChange();
    EXPECT_FALSE(autosave.shouldWrite(at(33), false));
}

TEST(ProjectAutosave, SavingDropsADeferredWriteAndRestartsTheInterval) {
    ProjectAutosave autosave;
    autosave.noteChange();
    EXPECT_FALSE(autosave.shouldWrite(at(0), true));
    ASSERT_TRUE(autosave.isDeferredByPlayback);
    autosave.noteSaved(at(5));
    EXPECT_EQ(autosave, (ProjectAutosave{0, false, false, at(5)}));
    EXPECT_FALSE(autosave.shouldWrite(at(6), false));

    autosave.noteChange();
    const auto written = firstWrite(autosave, 6, 100);
    ASSERT_TRUE(written.has_value());
    EXPECT_NEAR(*written, 35.0, 1e-6);
}

TEST(ProjectAutosave, AFailedWriteIsTriedAgainAtEveryTick) {
    ProjectAutosave autosave;
    autosave.noteChange();
    // The write fails: the record is left as it was.
    for (double t = 0; t < 1; t += 0.05) {
        EXPECT_TRUE(autosave.shouldWrite(at(t), false));
    }
    EXPECT_EQ(autosave.writeCount, 0);
}
