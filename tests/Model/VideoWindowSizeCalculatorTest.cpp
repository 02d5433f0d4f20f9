#include "Model/VideoWindowSizeCalculator.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

const char* scaleName(VideoWindowScale scale) {
    switch (scale) {
    case VideoWindowScale::actual:
        return "actual";
    case VideoWindowScale::half:
        return "half";
    case VideoWindowScale::quarter:
        return "quarter";
    }
    return "?";
}

} // namespace

TEST(VideoWindowSizeCalculatorTest, FitsThePictureAtTheScaleShrunkUniformlyToTheScreen) {
    struct Case {
        QSizeF native;
        VideoWindowScale scale;
        QSizeF maximum;
        QSizeF fitted;
    };
    using enum VideoWindowScale;
    const std::vector<Case> cases{
        // 1920 × 1080 pixels at two pixels per point are 960 × 540 points; all fit.
        {{960, 540}, actual, {1512, 949}, {960, 540}},
        {{960, 540}, half, {1512, 949}, {480, 270}},
        {{960, 540}, quarter, {1512, 949}, {240, 135}},
        // 3840 × 2160 into 1440 × 875: r = min(1440 / 3840, 875 / 2160) = 0.375 for actual,
        // min(1440 / 1920, 875 / 1080) = 0.75 for half, and 1 for quarter (960 × 540 fits).
        {{3840, 2160}, actual, {1440, 875}, {1440, 810}},
        {{3840, 2160}, half, {1440, 875}, {1440, 810}},
        {{3840, 2160}, quarter, {1440, 875}, {960, 540}},
        // 500.5 rounds down.
        {{1001, 1001}, half, {1440, 875}, {500, 500}},
        // The height limits: r = 875 / 1000, and 1200 × 0.875 = 1050.
        {{1200, 1000}, actual, {1440, 875}, {1050, 875}},
        // Never enlarged beyond the scale, however large the screen.
        {{64, 64}, actual, {1440, 875}, {64, 64}},
        // 1079 × (949 / 1079) is a hair below 949 in floating point; the limiting side still
        // takes the whole maximum, and the other side 600 × 949 / 1079 = 527.7 rounds down.
        {{1079, 600}, actual, {949, 2000}, {949, 527}},
        {{2000, 1051}, actual, {3000, 875}, {1665, 875}},
        // A picture without area fits to nothing.
        {{0, 1080}, actual, {1440, 875}, {0, 0}},
        {{1920, 0}, half, {1440, 875}, {0, 0}},
        {{-1920, 1080}, actual, {1440, 875}, {0, 0}},
        // A screen without room gives no area, never a negative one.
        {{1920, 1080}, actual, {0, 875}, {0, 0}},
        {{1920, 1080}, actual, {-10, 875}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF fitted =
            VideoWindowSizeCalculator::fittedContentSize(c.native, c.scale, c.maximum);
        EXPECT_EQ(fitted, c.fitted)
            << c.native.width() << "x" << c.native.height() << " " << scaleName(c.scale) << " in "
            << c.maximum.width() << "x" << c.maximum.height() << " gave " << fitted.width() << "x"
            << fitted.height();
    }
}

TEST(VideoWindowSizeCalculatorTest, ScalesAreTheirFactorsAndTheFirstThreeWindowSizesMapOntoThem) {
    EXPECT_EQ(VideoWindowScales::rawValue(VideoWindowScale::actual), 1.0);
    EXPECT_EQ(VideoWindowScales::rawValue(VideoWindowScale::half), 0.5);
    EXPECT_EQ(VideoWindowScales::rawValue(VideoWindowScale::quarter), 0.25);
    for (const VideoWindowScale scale : VideoWindowScales::allCases) {
        EXPECT_EQ(VideoWindowScales::fromRawValue(VideoWindowScales::rawValue(scale)), scale);
    }
    for (const double other : {0.0, 0.125, 0.75, 2.0, 0.5000001, -1.0}) {
        EXPECT_EQ(VideoWindowScales::fromRawValue(other), std::nullopt) << other;
    }

    struct Case {
        DefaultWindowSize size;
        std::optional<VideoWindowScale> scale;
    };
    const std::vector<Case> cases{
        {DefaultWindowSize::actual, VideoWindowScale::actual},
        {DefaultWindowSize::half, VideoWindowScale::half},
        {DefaultWindowSize::quarter, VideoWindowScale::quarter},
        {DefaultWindowSize::rememberLast, std::nullopt},
        {DefaultWindowSize::fullScreen, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoWindowScales::forDefaultWindowSize(c.size), c.scale)
            << DefaultWindowSizes::texts.text(c.size).toStdString();
    }
}
