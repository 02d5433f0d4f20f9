/*
 * Compares fitted sizes with a table of exact results, then checks that unusable ratios or bounds
 * give an empty size.
 */
#include "Platform/Movie/FittedPictureSize.h"

#include <gtest/gtest.h>
#include <limits>

TEST(FittedPictureSize, FillsOneSideOfTheBoundsAndRoundsTheOther) {
    struct Case {
        double aspect;
        QSize bounds;
        QSize expected;
    };
    // Only the last row needs the one-pixel minimum: 100 / 1000 is 0.1 and would round to 0, while
    // 3 / 2.39 already rounds to 1.
    const Case cases[] = {
        {16.0 / 9.0, {1100, 700}, {1100, 619}}, // 618.75: bars above and below
        {16.0 / 9.0, {1000, 400}, {711, 400}},  // 711.1: bars left and right
        {16.0 / 9.0, {1920, 1080}, {1920, 1080}},
        {9.0 / 16.0, {1000, 1000}, {563, 1000}}, // 562.5 rounds up
        {2.39, {3, 1000}, {3, 1}},               // never thinner than one pixel
        {1000.0, {100, 100}, {100, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fittedPictureSize(c.aspect, c.bounds), c.expected)
            << c.aspect << " in " << c.bounds.width() << "x" << c.bounds.height();
    }
    // NaN fails every ordered comparison and infinity is positive, so a lone "aspect <= 0" test
    // would reject neither.
    for (double invalid : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(fittedPictureSize(invalid, {100, 100}).isEmpty()) << invalid;
    }
    // QSize::isEmpty() is true when either side is zero or less.
    EXPECT_TRUE(fittedPictureSize(16.0 / 9.0, {0, 100}).isEmpty());
}
