#include "UI/Kit/ContrastColours.h"

#include <gtest/gtest.h>

using namespace ContrastColours;

// The WCAG 2 figures every check of the windows is judged by: black on white 21:1, a colour on
// itself 1:1, and the 4.5:1 grey on white.
TEST(ContrastColoursTest, RatiosAreThoseOfWcag2) {
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor(30, 30, 32), QColor(30, 30, 32)), 1.0, 1e-9);
    // #767676 is the lightest grey that reads 4.5:1 on white.
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // Half white over black is #808080.
    EXPECT_EQ(over(QColor(255, 255, 255, 128), Qt::black).name(), QStringLiteral("#808080"));
}

// A colour that already stands apart is kept; one that does not is moved in lightness only, to
// the nearest lightness that reaches every ratio; none is given where none reaches them all.
TEST(ContrastColoursTest, AColourIsMovedInLightnessOnlyAsFarAsItMust) {
    const QColor accent(10, 100, 210);
    const QColor darkGround(30, 30, 32);
    EXPECT_EQ(reaching(accent, {{darkGround, 2.5}}), accent);

    const std::optional<QColor> lifted = reaching(accent, {{darkGround, 3.6}, {Qt::white, 3.6}});
    ASSERT_TRUE(lifted.has_value());
    EXPECT_GE(contrast(*lifted, darkGround), 3.6);
    EXPECT_GE(contrast(*lifted, Qt::white), 3.6);
    EXPECT_NEAR(lifted->toHsl().hslHueF(), accent.toHsl().hslHueF(), 0.01);
    // One hundredth less lightness would fall short against the ground.
    QColor darker = lifted->toHsl();
    darker.setHslF(darker.hslHueF(), darker.hslSaturationF(), darker.lightnessF() - 0.011f);
    EXPECT_LT(contrast(darker, darkGround), 3.6);

    // Nothing stands 4.5:1 from a mid grey, white and black at once.
    EXPECT_FALSE(
        reaching(accent, {{QColor(128, 128, 128), 4.5}, {Qt::white, 4.5}, {Qt::black, 4.5}})
            .has_value());
    // With one ratio for all, the furthest there is.
    const QColor furthest = reaching(accent, {QColor(118, 118, 118)}, 8);
    EXPECT_GT(contrast(furthest, QColor(118, 118, 118)), contrast(accent, QColor(118, 118, 118)));
    EXPECT_EQ(firstReaching({Qt::white, Qt::black}, QColor(240, 240, 240), 4.5), QColor(Qt::black));
}
