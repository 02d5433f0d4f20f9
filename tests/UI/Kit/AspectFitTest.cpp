/*
 * Checks how a picture of a given aspect ratio is fitted into a rectangle, and that input with no
 * usable shape gives an empty rectangle.
 */
#include "UI/Kit/AspectFit.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// aspect is width divided by height; expected is in the same coordinates as bounds.
struct FitCase {
    const char* name;
    double aspect;
    QRectF bounds;
    QRectF expected;
};

} // namespace

// Each expected rectangle: the limiting side is filled, the other is side × aspect (or ÷), and
// the bars share the rest equally.
TEST(AspectFit, FitsThePictureWholeAndCentredInsideTheBounds) {
    const double hd = 1920.0 / 1080.0;
    // In the last case a square in 300 × 100 is 100 wide, with (300 − 100) / 2 = 100 on each side;
    // added to the left edge at 10, that puts x at 110.
    const FitCase cases[] = {
        // 400 × 16/9 = 711.11 wide; (1000 − 711.11) / 2 = 144.44 on each side.
        {"hd in a wide strip", hd, {0, 0, 1000, 400}, {144.444, 0, 711.111, 400}},
        {"hd in hd", hd, {0, 0, 1600, 900}, {0, 0, 1600, 900}},
        // 900 × 4/3 = 1200 wide, 200 each side.
        {"4:3 in 16:9", 4.0 / 3.0, {0, 0, 1600, 900}, {200, 0, 1200, 900}},
        // 400 ÷ 16/9 = 225 high; (1000 − 225) / 2 = 387.5 above and below.
        {"hd in a tall strip", hd, {0, 0, 400, 1000}, {0, 387.5, 400, 225}},
        // 1920 ÷ 2.39 = 803.35 high; (1080 − 803.35) / 2 = 138.33 above and below.
        {"scope in hd", 2.39, {0, 0, 1920, 1080}, {0, 138.326, 1920, 803.347}},
        {"bounds not at the origin", 1.0, {10, 20, 300, 100}, {110, 20, 100, 100}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF fitted = aspectFitRect(c.aspect, c.bounds);
        // The expected numbers are rounded to three decimals, 711.111 for 711.1111…, so they
        // cannot match exactly.
        EXPECT_NEAR(fitted.x(), c.expected.x(), 0.001);
        EXPECT_NEAR(fitted.y(), c.expected.y(), 0.001);
        EXPECT_NEAR(fitted.width(), c.expected.width(), 0.001);
        EXPECT_NEAR(fitted.height(), c.expected.height(), 0.001);
    }
}

TEST(AspectFit, AnUnknownAspectOrEmptyBoundsDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN and infinity need their own cases: neither is caught by a test for zero or less.
    for (double aspect : {0.0, -1.5, nan, infinity}) {
        EXPECT_TRUE(aspectFitRect(aspect, QRectF(0, 0, 1000, 400)).isEmpty()) << aspect;
    }
    EXPECT_TRUE(aspectFitRect(16.0 / 9.0, QRectF(0, 0, 0, 400)).isEmpty());
    EXPECT_TRUE(aspectFitRect(16.0 / 9.0, QRectF(0, 0, 1000, 0)).isEmpty());
    // A size without width gives 0.0, one of the aspects that draw nothing above.
    EXPECT_EQ(displayAspectRatioOf(QSizeF(0, 1080)), 0.0);
    EXPECT_DOUBLE_EQ(displayAspectRatioOf(QSizeF(1920, 1080)), 1920.0 / 1080.0);
}
