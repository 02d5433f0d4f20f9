/*
 * Runs pairs of stored and found durations through MediaSearchCandidate and checks which count as
 * a mismatch.
 */
#include "Project/MediaSearchCandidate.h"

#include <QUuid>
#include <gtest/gtest.h>

TEST(MediaSearchCandidate, DurationsMismatchOnlyWhenBothAreKnownAndOverASecondApart) {
    struct Case {
        std::optional<double> stored;
        std::optional<double> found;
        bool mismatch;
    };
    // A gap of exactly 1.0 still matches, while 1.5 is a mismatch whichever side is longer; an
    // unknown duration never is.
    const Case cases[] = {{120.0, 121.0, false},
                          {120.0, 121.5, true},
                          {121.5, 120.0, true},
                          {std::nullopt, 500.0, false},
                          {120.0, std::nullopt, false}};
    for (const auto& c : cases) {
        const MediaSearchCandidate candidate{QUuid::createUuid(), "a.mov", "/a.mov", c.stored,
                                             c.found};
        EXPECT_EQ(candidate.hasDurationMismatch(), c.mismatch);
    }
}
