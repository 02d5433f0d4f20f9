/*
 * Checks a slider whose integer positions stand for decimal values at a fixed step from a minimum.
 * The first test reads the mapping from position to value; the second sets values from code, which
 * must stay silent, and then presses keys, which must report.
 */
#include "UI/Kit/SteppedSlider.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(SteppedSliderTest, PositionsStandForStepsRoundedToTheStepsDecimals) {
    struct Case {
        double minimum, maximum, step;
        int positions, position;
        double value;
        int decimals;
    };
    const std::vector<Case> cases{
        // 0.25 + 3 × 0.05 = 0.4 (not 0.39999999999999997).
        {0.25, 1, 0.05, 15, 3, 0.4, 2},    {0, 0.3, 0.01, 30, 15, 0.15, 2},
        {18, 84, 1, 66, 66, 84, 0},        {0, 5, 0.5, 10, 3, 1.5, 1},
        {0.5, 1.8, 0.05, 26, 13, 1.15, 2},
    };
    for (const Case& c : cases) {
        SteppedSlider slider(c.minimum, c.maximum, c.step);
        // The slider's own maximum is a number of steps: (1.8 − 0.5) / 0.05 gives 26.
        EXPECT_EQ(slider.maximum(), c.positions) << c.step;
        EXPECT_EQ(slider.decimals(), c.decimals) << c.step;
        EXPECT_EQ(slider.valueAt(c.position), c.value) << c.step;
    }
}

TEST(SteppedSliderTest, ValuesSetByTheProgramAreShownButNotReported) {
    SteppedSlider slider(0.25, 1, 0.05);
    QSignalSpy stepped(&slider, &SteppedSlider::valueStepped);
    // (0.6 − 0.25) / 0.05 is position 7. A value above the range stops at the last position, 15,
    // and NaN goes to 0.
    slider.setSteppedValue(0.6);
    EXPECT_EQ(slider.value(), 7);
    slider.setSteppedValue(5);
    EXPECT_EQ(slider.value(), 15);
    slider.setSteppedValue(std::nan(""));
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(stepped.count(), 0);

    // Every step the user reaches is reported once.
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.setFocus();
    // The NaN above left the slider at position 0, so the two presses reach 0.3 and 0.35.
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_EQ(stepped.count(), 2);
    EXPECT_EQ(stepped[0][0].toDouble(), 0.3);
    EXPECT_EQ(stepped[1][0].toDouble(), 0.35);
}

} // namespace
