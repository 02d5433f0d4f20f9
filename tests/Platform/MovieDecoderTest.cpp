#include "Platform/MovieDecoder.h"

#include "support/TestMovies.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Kind = TestMovies::Kind;

MediaTime frameTime(const TestMovies::Description& d, int64_t frame) {
    return MediaTime(frame * d.rateDenominator, d.rateNumerator);
}

std::optional<int64_t> frameShown(MovieDecoder& decoder, MediaTime time) {
    auto picture = decoder.pictureAt(time);
    if (!picture) {
        return std::nullopt;
    }
    auto frame = decoder.render(*picture);
    if (!frame) {
        return std::nullopt;
    }
    return TestMovies::frameIndexInPicture(frame->image);
}

class MovieDecoderExactSeek : public ::testing::TestWithParam<Kind> {};

// Every landing is checked by the bar code in the picture: the start of a frame, its
// middle and the last tick before the next frame all show that frame, in random order
// (forwards and backwards, near and far) and stepping backwards through a GOP.
TEST_P(MovieDecoderExactSeek, EveryRequestedTimeShowsTheFrameThatCoversIt) {
    const auto description = TestMovies::description(GetParam());
    auto opened = MovieDecoder::open(TestMovies::path(GetParam()));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    EXPECT_EQ(decoder.info().duration, frameTime(description, description.frameCount));
    EXPECT_EQ(decoder.info().width, description.width);
    EXPECT_EQ(decoder.info().height, description.height);

    std::mt19937 random(1234);
    std::uniform_int_distribution<int64_t> anyFrame(0, description.frameCount - 1);
    std::vector<int64_t> frames{0, description.frameCount - 1, 49, 50, 51, 48, 1};
    for (int i = 0; i < 30; ++i) {
        frames.push_back(anyFrame(random));
    }
    // Stepping back through the second GOP, as a jog wheel does.
    for (int64_t f = std::min<int64_t>(description.frameCount - 1, 99); f > 70; --f) {
        frames.push_back(f);
    }
    for (int64_t frame : frames) {
        const MediaTime start = frameTime(description, frame);
        const MediaTime next = frameTime(description, frame + 1);
        const MediaTime middle = MediaTime::add(
            start, MediaTime(description.rateDenominator, 2 * description.rateNumerator));
        // One tick of a fine clock before the next frame.
        const MediaTime lastTick = MediaTime::subtract(next, MediaTime(1, 1'000'000'000));
        for (MediaTime time : {start, middle, lastTick}) {
            auto picture = decoder.pictureAt(time);
            ASSERT_TRUE(picture) << "frame " << frame;
            EXPECT_EQ(picture->time, start)
                << "frame " << frame << " asked " << time.text().toStdString();
            EXPECT_EQ(frameShown(decoder, time), frame) << "asked " << time.text().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MovieDecoderExactSeek,
                         ::testing::Values(Kind::h264Mov23_976, Kind::h264Mov25, Kind::h264Mov29_97,
                                           Kind::h264Mp4_23_976, Kind::h264Mp4_25,
                                           Kind::h264Mp4_29_97, Kind::proResMov23_976,
                                           Kind::proResMov25, Kind::proResMov29_97));

} // namespace
