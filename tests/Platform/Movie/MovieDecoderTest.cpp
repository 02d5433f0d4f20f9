#include "Platform/Movie/MovieDecoder.h"

#include "support/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sched.h>

namespace {

using Kind = TestMovies::Kind;

// A test of a table of movies is named after its movie.
std::string movieNamed(const ::testing::TestParamInfo<Kind>& info) {
    return TestMovies::testName(info.param);
}

std::optional<int64_t>
codeIn(MovieDecoder& decoder,
       const std::expected<MovieDecoder::Picture, MovieDecoder::Failure>& picture) {
    if (!picture) {
        return std::nullopt;
    }
    auto frame = decoder.render(*picture);
    if (!frame) {
        return std::nullopt;
    }
    return TestMovies::frameIndexInPicture(frame->image);
}

std::optional<int64_t> frameShown(MovieDecoder& decoder, MediaTime time) {
    return codeIn(decoder, decoder.pictureAt(time));
}

// The bar code a park on the DAW's frame `frame` at the movie's rate shows: the picture the movie
// shows at the middle of that frame.
std::optional<int64_t> parkedOn(MovieDecoder& decoder, const TestMovies::Description& d,
                                int64_t frame) {
    return frameShown(decoder, MediaTime((2 * frame + 1) * d.rateDenominator, 2 * d.rateNumerator));
}

// The threads of this process now, each with how often it has been switched out (woken and
// put to sleep again, or preempted).
std::map<int, int64_t> threadSwitches() {
    std::map<int, int64_t> switches;
    const QStringList threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(thread));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        int64_t count = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        switches[thread.toInt()] = count;
    }
    return switches;
}

// Threads made since `before` that ran between the two readings.
int wokenThreads(const std::map<int, int64_t>& from, const std::map<int, int64_t>& to,
                 const std::map<int, int64_t>& before) {
    int woken = 0;
    for (const auto& [thread, count] : to) {
        if (before.contains(thread)) {
            continue;
        }
        const auto earlier = from.find(thread);
        if (earlier == from.end() || count > earlier->second) {
            ++woken;
        }
    }
    return woken;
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
    EXPECT_EQ(decoder.info().duration, description.frameTime(description.frameCount));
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
        const MediaTime start = description.frameTime(frame);
        const MediaTime next = description.frameTime(frame + 1);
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

namespace {

TEST(MovieDecoder, DecodesForwardInsteadOfSeekingWithinAGroupOfPictures) {
    const auto description = TestMovies::description(Kind::h264Mov25);
    auto opened = MovieDecoder::open(TestMovies::path(Kind::h264Mov25));
    ASSERT_TRUE(opened);
    MovieDecoder& decoder = **opened;
    EXPECT_TRUE(decoder.info().keyframesFromContainer);
    EXPECT_FALSE(decoder.info().isIntraOnly);
    EXPECT_EQ(decoder.info().keyframeCount,
              static_cast<size_t>((description.frameCount + 49) / 50));

    ASSERT_TRUE(decoder.pictureAt(description.frameTime(5)));
    const int64_t seeksAfterFirst = decoder.counters().seeks;
    // Ahead in the same GOP: no seek.
    ASSERT_TRUE(decoder.pictureAt(description.frameTime(30)));
    EXPECT_EQ(decoder.counters().seeks, seeksAfterFirst);
    // Past the next keyframe: seeking to it is cheaper than decoding 30 frames.
    ASSERT_TRUE(decoder.pictureAt(description.frameTime(60)));
    EXPECT_EQ(decoder.counters().seeks, seeksAfterFirst + 1);
    // Stepping back is served by the frames decoded on the way.
    const int64_t hits = decoder.counters().keptFrameHits;
    const int64_t decoded = decoder.counters().decodedFrames;
    for (int64_t f = 59; f >= 50; --f) {
        auto picture = decoder.pictureAt(description.frameTime(f));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->time, description.frameTime(f));
    }
    EXPECT_EQ(decoder.counters().keptFrameHits, hits + 10);
    EXPECT_EQ(decoder.counters().decodedFrames, decoded);
    EXPECT_EQ(decoder.counters().seeks, seeksAfterFirst + 1);
}

// A walk to a frame late in a group of pictures decodes the frames that others refer to and
// leaves out the rest, except the last dozen before the target: stepping back that far after
// a locate finds every frame kept. Each frame is the right one by its bar code.
TEST(MovieDecoder, AWalkLeavesOutUnreferencedFramesFarBeforeTheTargetButNotNearIt) {
    const auto description = TestMovies::description(Kind::h264Mov25);
    auto opened = MovieDecoder::open(TestMovies::path(Kind::h264Mov25));
    ASSERT_TRUE(opened);
    MovieDecoder& decoder = **opened;
    const int64_t decodedAtOpening = decoder.counters().decodedFrames;

    EXPECT_EQ(frameShown(decoder, description.frameTime(45)), 45);
    const int64_t walked = decoder.counters().decodedFrames - decodedAtOpening;
    // Frames 1 to 45, less the unreferenced ones among 1 to 32: with two B-frames between
    // references, every third.
    EXPECT_GE(walked, 45 - 11);
    EXPECT_LE(walked, 45 - 8);

    const int64_t decoded = decoder.counters().decodedFrames;
    for (int64_t f = 44; f >= 33; --f) {
        EXPECT_EQ(frameShown(decoder, description.frameTime(f)), f);
    }
    EXPECT_EQ(decoder.counters().decodedFrames, decoded);
    // Further back, a frame left out is decoded when asked for.
    for (int64_t f = 32; f >= 20; --f) {
        EXPECT_EQ(frameShown(decoder, description.frameTime(f)), f);
    }
    EXPECT_GT(decoder.counters().decodedFrames, decoded);
}

// A movie, and the checks after which walks are given up: from `fewestChecks` to `mostChecks`.
struct AbandonedWalks {
    Kind kind;
    int fewestChecks = 1;
    int mostChecks = 1;
};

class MovieDecoderAbandonedWalks : public ::testing::TestWithParam<AbandonedWalks> {};

} // namespace

// A locate superseded by the next one gives up its walk part way, after the codec was handed
// frames it was told to leave out (those no other frame refers to: with two B-frames between
// references, frames 1, 2, 4, 5, …). Wherever the walk was given up, the next locate lands on
// exactly the frame asked for, read back from its bar code: on long-GOP movies whose codec
// runs two threads (720p) or four (1080p), and on an intra-only one.
TEST_P(MovieDecoderAbandonedWalks, ALocateAfterAnAbandonedWalkLandsOnTheFrameAskedFor) {
    const std::vector<int64_t> leftOutFrames{1, 2, 4, 5, 7, 8, 10, 11, 13, 14};
    const auto description = TestMovies::description(GetParam().kind);
    auto opened = MovieDecoder::open(TestMovies::path(GetParam().kind));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    // Only the newest frame kept, so that a frame kept from an earlier round never answers for
    // the walk under test.
    decoder.setKeptFrameBudget(1);
    int wrong = 0;
    for (int checks = GetParam().fewestChecks; checks <= GetParam().mostChecks; ++checks) {
        for (const int64_t second : leftOutFrames) {
            // From the next group of pictures, the walk to frame 40 starts at frame 0.
            ASSERT_EQ(frameShown(decoder, description.frameTime(50)), 50);
            int asked = 0;
            (void)decoder.pictureAt(description.frameTime(40), [&] { return ++asked > checks; });
            const std::optional<int64_t> shown = frameShown(decoder, description.frameTime(second));
            if (shown != second) {
                ADD_FAILURE() << "abandoned after " << checks << " checks, asked " << second
                              << ", shown " << shown.value_or(-1);
                if (++wrong == 5) {
                    return;
                }
            }
        }
    }
}

// Walks given up after 1 to 40 checks, in two tests a movie, so that each has its own time on a
// loaded machine.
INSTANTIATE_TEST_SUITE_P(EveryMovie, MovieDecoderAbandonedWalks,
                         ::testing::Values(AbandonedWalks{Kind::h264Mov720p25, 1, 20},
                                           AbandonedWalks{Kind::h264Mov720p25, 21, 40},
                                           AbandonedWalks{Kind::h264Mov25, 1, 20},
                                           AbandonedWalks{Kind::h264Mov25, 21, 40},
                                           AbandonedWalks{Kind::proResMov25, 1, 20},
                                           AbandonedWalks{Kind::proResMov25, 21, 40}),
                         [](const ::testing::TestParamInfo<AbandonedWalks>& info) {
                             return TestMovies::testName(info.param.kind) + "_after_" +
                                    std::to_string(info.param.fewestChecks) + "_to_" +
                                    std::to_string(info.param.mostChecks) + "_checks";
                         });

// A roll stopped while its next frame was being decoded (the decode given up before that frame
// came out) leaves the decoder where it stood: no frame after the last one it gave was left out,
// so the next frame comes on forward without a walk, and the frames from the one a walk landed on
// are known to go on from there. A walk given up after frames were left out goes on from nowhere.
TEST(MovieDecoder, ARollStoppedWhileItsNextFrameIsDecodedGoesOnWithoutAWalk) {
    const auto description = TestMovies::description(Kind::h264Mov720p25);
    auto opened = MovieDecoder::open(TestMovies::path(Kind::h264Mov720p25));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    ASSERT_EQ(frameShown(decoder, description.frameTime(30)), 30);
    ASSERT_EQ(frameShown(decoder, description.frameTime(31)), 31);
    ASSERT_EQ(frameShown(decoder, description.frameTime(32)), 32);
    EXPECT_TRUE(decoder.goesOnFrom(description.frameTime(30)));
    const int64_t seeks = decoder.counters().seeks;
    const auto stopped = decoder.pictureAt(description.frameTime(33), [] { return true; });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), MovieDecoder::Failure::cancelled);
    EXPECT_TRUE(decoder.goesOnFrom(description.frameTime(30)));
    EXPECT_EQ(frameShown(decoder, description.frameTime(33)), 33);
    EXPECT_EQ(decoder.counters().seeks, seeks);

    // From the keyframe at 50 towards 95, the frames no other refers to left out, given up.
    int asked = 0;
    (void)decoder.pictureAt(description.frameTime(95), [&] { return ++asked > 8; });
    EXPECT_FALSE(decoder.goesOnFrom(description.frameTime(33)));
    EXPECT_EQ(frameShown(decoder, description.frameTime(95)), 95);
    EXPECT_TRUE(decoder.goesOnFrom(description.frameTime(95)));
}

namespace {

// The frames of a movie live in one pool sized when it opened, for the kept frames and those
// in the codec's hands: once written in, locates all over the movie (more frames than the kept
// budget holds, so that frames are evicted) take every frame from it and never grow it, and
// rendered images come from a pool of their own as long as no more are held than it was sized
// for.
TEST(MovieDecoder, LocatesTakeTheirFramesFromPoolsSizedOnceAndWrittenInBeforehand) {
    for (Kind kind : {Kind::h264Mov25, Kind::proResMov25}) {
        const auto description = TestMovies::description(kind);
        SCOPED_TRACE(description.stem.toStdString());
        auto opened = MovieDecoder::open(TestMovies::path(kind));
        ASSERT_TRUE(opened);
        MovieDecoder& decoder = **opened;
        decoder.setRenderedFrameCount(3);
        const std::shared_ptr<PictureMemoryPool> frames = decoder.decodedFramePool();
        ASSERT_TRUE(frames);
        const size_t blocks = frames->counts().blocks;
        // The kept frames (on a long-GOP movie, the dozen a step back after a landing finds)
        // and those in flight, no more: the pool is all resident while the movie is open.
        EXPECT_GE(blocks, kind == Kind::h264Mov25 ? 13u + 4u : 4u + 2u);
        EXPECT_LT(blocks * frames->blockBytes(), size_t{128} << 20);
        std::vector<std::shared_ptr<VideoFrame>> held{
            decoder.render(*decoder.pictureAt(MediaTime::zero()))};
        while (decoder.makeOneBlockResident()) {
        }
        EXPECT_EQ(frames->counts().residentBlocks, blocks);
        const std::shared_ptr<PictureMemoryPool> images = decoder.renderedImagePool();
        ASSERT_TRUE(images);
        EXPECT_EQ(images->counts().residentBlocks, 3u);

        std::mt19937 random(99);
        std::uniform_int_distribution<int64_t> anyFrame(0, description.frameCount - 1);
        for (int i = 0; i < 40; ++i) {
            const int64_t frame = anyFrame(random);
            auto picture = decoder.pictureAt(description.frameTime(frame));
            ASSERT_TRUE(picture) << frame;
            held.push_back(decoder.render(*picture));
            if (held.size() > 2) {
                held.erase(held.begin());
            }
            EXPECT_EQ(TestMovies::frameIndexInPicture(held.back()->image), frame);
        }
        EXPECT_EQ(decoder.decodedFramePool(), frames);
        EXPECT_EQ(frames->counts().grownBlocks, 0u);
        EXPECT_EQ(frames->counts().residentBlocks, blocks);
        EXPECT_EQ(decoder.renderedImagePool(), images);
        EXPECT_EQ(images->counts(), (PictureMemoryPool::Counts{3, 3, 0, 2}));
    }
}

// A locate is one walk that the user waits for: it is decoded with every core the process may
// use. Playing needs few threads at 1080p, 25 frames a second: once decoding forward has passed
// a keyframe, only the playback codec's threads (four for H.264, two for ProRes, none for the
// scaler) are woken, however many cores the machine has. Every thread more would be woken for
// every frame while playing.
TEST(MovieDecoder, ALocateTakesEveryCoreAndPlayingKeepsToAFewThreads) {
    const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }();
    struct Case {
        Kind kind;
        // Threads that the playback codec wakes at most.
        int playing;
        // Threads that a locate wakes at least, with all the cores the process has: frame
        // threads each take a frame of the walk, slice threads each a part of the one frame
        // beside the caller.
        int locating;
    };
    const Case cases[] = {{Kind::h264Mov25, 4, std::min(cores, 16)},
                          {Kind::proResMov25, 2, std::min(cores, 16) - 1}};
    for (const Case& c : cases) {
        const auto description = TestMovies::description(c.kind);
        SCOPED_TRACE(description.stem.toStdString());
        const std::map<int, int64_t> before = threadSwitches();
        {
            auto opened = MovieDecoder::open(TestMovies::path(c.kind));
            ASSERT_TRUE(opened);
            MovieDecoder& decoder = **opened;
            std::map<int, int64_t> last = threadSwitches();
            EXPECT_EQ(frameShown(decoder, description.frameTime(37)), 37);
            const std::map<int, int64_t> afterLocate = threadSwitches();
            EXPECT_GE(wokenThreads(last, afterLocate, before), c.locating);

            // Forward over the next keyframe; then a further second of playing.
            for (int64_t frame = 38; frame < 60; ++frame) {
                ASSERT_TRUE(decoder.pictureAt(description.frameTime(frame)));
            }
            last = threadSwitches();
            for (int64_t frame = 60; frame < 85; ++frame) {
                ASSERT_TRUE(decoder.pictureAt(description.frameTime(frame)));
            }
            EXPECT_EQ(frameShown(decoder, description.frameTime(85)), 85);
            EXPECT_LE(wokenThreads(last, threadSwitches(), before), c.playing);
            // Where the playback codec already has every core, it does the locates too.
            EXPECT_EQ(decoder.counters().handOvers, cores > c.playing ? 1 : 0);
        }
        EXPECT_EQ(threadSwitches().size(), before.size());
    }
}

// In a movie with open groups of pictures the pictures before a keyframe come after it in the
// stream and refer to the group before, which only the codec that decoded that group holds:
// decoding forward from a locate, every frame is still the right one across each keyframe.
TEST(MovieDecoder, OpenGroupsOfPicturesPlayExactlyAcrossTheirKeyframes) {
    const auto description = TestMovies::description(Kind::h264OpenGop720p25);
    auto opened = MovieDecoder::open(TestMovies::path(Kind::h264OpenGop720p25));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    for (const int64_t from : {int64_t{10}, int64_t{70}, int64_t{45}}) {
        for (int64_t frame = from; frame < std::min<int64_t>(from + 30, 100); ++frame) {
            EXPECT_EQ(frameShown(decoder, description.frameTime(frame)), frame)
                << "playing from " << from;
        }
    }
    EXPECT_EQ(decoder.counters().handOvers, 0);
}

// A container that gives its packets no presentation times (an AVI keeps decode order only)
// cannot tell an open group of pictures from a closed one. Played in order across its keyframes,
// every frame is still the right one: the codec that decoded a group decodes the leading pictures
// after it, which refer to it.
TEST(MovieDecoder, OpenGroupsInAContainerWithoutPresentationTimesPlayExactly) {
    const auto description = TestMovies::description(Kind::h264OpenGop48Avi);
    auto opened = MovieDecoder::open(TestMovies::path(Kind::h264OpenGop48Avi));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    // Timed by decode order, the last frames lie past the duration the file states.
    const int64_t frames =
        std::min(description.frameCount,
                 decoder.info().duration.value() * description.rateNumerator /
                     (decoder.info().duration.timescale() * description.rateDenominator));
    EXPECT_GE(frames, 145);
    int wrong = 0;
    for (int64_t frame = 0; frame < frames && wrong < 5; ++frame) {
        const std::optional<int64_t> shown = frameShown(decoder, description.frameTime(frame));
        if (shown != frame) {
            ADD_FAILURE() << "asked " << frame << ", shown " << shown.value_or(-1);
            ++wrong;
        }
    }
    EXPECT_EQ(decoder.counters().handOvers, 0);
}

// In open groups of pictures a keyframe's leading pictures (shown before it, stored after it,
// referring to the group before) cannot be decoded from it: a locate to one of them starts from
// the keyframe before. Whatever the codec (H.264 and HEVC with two leading pictures, MPEG-2 long
// GOP), every frame read back by its bar code is the one asked for: the first locate of a movie to
// each of K−3 … K+3 around every keyframe K, single steps back over each keyframe, and a storm of
// locates each superseded part way by the next.
TEST(MovieDecoder, LocatesAroundOpenGroupKeyframesShowTheFrameAskedFor) {
    for (Kind kind : {Kind::h264OpenGop48, Kind::hevcOpenGop48, Kind::mpeg2LongGop48}) {
        const auto description = TestMovies::description(kind);
        SCOPED_TRACE(TestMovies::testName(kind));
        const QString path = TestMovies::path(kind);
        const std::vector<int64_t> keyframes{48, 96, 144};
        int wrong = 0;
        const auto expectShown = [&](MovieDecoder& decoder, int64_t frame, const char* what) {
            const std::optional<int64_t> shown = frameShown(decoder, description.frameTime(frame));
            if (shown != frame) {
                ADD_FAILURE() << what << ": asked " << frame << ", shown " << shown.value_or(-1);
                ++wrong;
            }
        };

        for (const int64_t key : keyframes) {
            for (int64_t frame = key - 3; frame <= key + 3; ++frame) {
                auto opened = MovieDecoder::open(path);
                ASSERT_TRUE(opened) << opened.error().toStdString();
                // From the group after (or before, for the last), as a DAW's locate comes.
                const int64_t from = key + 3 < 120 ? key + 30 : 20;
                ASSERT_EQ(frameShown(**opened, description.frameTime(from)), from);
                expectShown(**opened, frame, "locate");
            }
        }

        auto opened = MovieDecoder::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        for (const int64_t key : keyframes) {
            expectShown(decoder, key + 2, "locate before stepping back");
            for (int64_t frame = key + 1; frame >= key - 3; --frame) {
                expectShown(decoder, frame, "step back");
            }
        }

        std::mt19937 random(4307);
        std::uniform_int_distribution<size_t> anyKey(0, keyframes.size() - 1);
        std::uniform_int_distribution<int64_t> nearKey(-3, 3);
        std::uniform_int_distribution<int64_t> anyFrame(0, description.frameCount - 1);
        std::uniform_int_distribution<int> checksBeforeCancel(0, 60);
        std::bernoulli_distribution cancel(0.5);
        std::bernoulli_distribution nearAKeyframe(0.75);
        // A section's faults are counted on their own: the storm runs whatever came before.
        wrong = 0;
        for (int request = 0; request < 300 && wrong < 5; ++request) {
            const int64_t frame = nearAKeyframe(random)
                                      ? keyframes[anyKey(random)] + nearKey(random)
                                      : anyFrame(random);
            if (cancel(random)) {
                const int checks = checksBeforeCancel(random);
                int asked = 0;
                (void)decoder.pictureAt(description.frameTime(frame),
                                        [&] { return ++asked > checks; });
            } else {
                expectShown(decoder, frame, "storm");
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Playback asks for every frame in turn, at times anywhere inside them (a display tick is
// not a frame start): the decoder never seeks or flushes for the next frame, neither at a
// long-GOP keyframe nor on an intra-only movie where every frame is one.
TEST(MovieDecoder, SteadyForwardPlaybackDecodesForwardWithoutSeeking) {
    for (Kind kind : {Kind::h264Mov25, Kind::h264Mp4_29_97, Kind::proResMov25}) {
        const auto description = TestMovies::description(kind);
        auto opened = MovieDecoder::open(TestMovies::path(kind));
        ASSERT_TRUE(opened);
        MovieDecoder& decoder = **opened;
        const MediaTime third(description.rateDenominator, 3 * description.rateNumerator);
        for (int64_t frame = 0; frame < 110; ++frame) {
            auto picture = decoder.pictureAt(MediaTime::add(description.frameTime(frame), third));
            ASSERT_TRUE(picture) << frame;
            EXPECT_EQ(picture->time, description.frameTime(frame)) << frame;
        }
        EXPECT_EQ(decoder.counters().seeks, 0) << description.stem.toStdString();
        EXPECT_EQ(decoder.counters().decodedFrames, 110) << description.stem.toStdString();
    }
}

// The frame an unevenly spaced movie shows at `time`: the last one that starts at or before it.
int64_t codeShownAt(const std::vector<TestMovies::TimedFrame>& frames, MediaTime time) {
    auto after =
        std::upper_bound(frames.begin(), frames.end(), time, [](MediaTime t, const auto& f) {
            return MediaTime::compare(t, f.start) < 0;
        });
    return after == frames.begin() ? frames.front().code : std::prev(after)->code;
}

namespace {

// Movies whose frames lie unevenly apart, one test each.
class MovieDecoderUnevenlySpaced : public ::testing::TestWithParam<Kind> {};

} // namespace

// Frames of uneven spacing (variable frame rate with B-frames, as screen recorders and phones
// write it) play in order as they stand in the stream: asked at each frame's start, half way to
// the next one and at the last tick before it, the decoder answers with that frame and its span
// up to the next frame's start, never seeks and decodes every frame once. Locates anywhere, steps
// back and a storm of locates superseded part way land on the frame that started last. Whatever the
// container says of a frame's duration: the track's default in an MKV (spans with gaps between
// them), none in a MOV with B-frames (one period of the average rate, longer than the shorter
// steps), the base rate's period where a phone dropped frames (gaps again; there the stream's
// duration, reckoned from decode times, ends where the last frame starts), or a period longer than
// the shorter steps of a jittered capture clock.
TEST_P(MovieDecoderUnevenlySpaced, FramesPlayInOrderWithoutWalkingTheirGroupAgain) {
    const Kind kind = GetParam();
    const std::vector<TestMovies::TimedFrame> frames = TestMovies::unevenlySpacedFrames(kind);
    auto opened = MovieDecoder::open(TestMovies::path(kind));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    int wrong = 0;
    for (size_t i = 0; i < frames.size() && wrong < 5; ++i) {
        const MediaTime start = frames[i].start;
        const bool last = i + 1 == frames.size();
        const MediaTime next = last ? decoder.info().duration : frames[i + 1].start;
        const MediaTime step = MediaTime::subtract(next, start);
        const MediaTime halfWay =
            MediaTime::add(start, MediaTime(step.value(), 2 * step.timescale()));
        const MediaTime lastTick = MediaTime::subtract(next, MediaTime(1, 1'000'000'000));
        for (const MediaTime time : {start, halfWay, lastTick}) {
            auto picture = decoder.pictureAt(time);
            ASSERT_TRUE(picture) << frames[i].code;
            const std::optional<int64_t> shown =
                TestMovies::frameIndexInPicture(decoder.render(*picture)->image);
            const MediaTime end = MediaTime::add(picture->time, picture->duration);
            if (shown != frames[i].code || MediaTime::compare(picture->time, start) != 0 ||
                (!last && MediaTime::compare(end, next) != 0)) {
                ADD_FAILURE() << "asked " << time.text().toStdString() << " in frame "
                              << frames[i].code << ", shown " << shown.value_or(-1) << " from "
                              << picture->time.text().toStdString() << " to "
                              << end.text().toStdString();
                ++wrong;
            }
        }
    }
    EXPECT_EQ(decoder.counters().seeks, 0);
    EXPECT_EQ(decoder.counters().decodedFrames, static_cast<int64_t>(frames.size()));

    // Locates anywhere, then steps back over the second keyframe as a jog wheel makes them,
    // then a storm of locates of which every other one is superseded part way by the next.
    auto fresh = MovieDecoder::open(TestMovies::path(kind));
    ASSERT_TRUE(fresh) << fresh.error().toStdString();
    MovieDecoder& located = **fresh;
    const MediaTime duration = located.info().duration;
    std::mt19937 random(6543);
    std::uniform_int_distribution<int64_t> anyMillisecond(
        0, duration.value() * 1000 / duration.timescale() - 1);
    std::uniform_int_distribution<int> checksBeforeCancel(0, 60);
    std::bernoulli_distribution cancel(0.5);
    wrong = 0;
    const auto expectShown = [&](MediaTime time, const char* what) {
        const std::optional<int64_t> shown = frameShown(located, time);
        if (shown != codeShownAt(frames, time)) {
            ADD_FAILURE() << what << " " << time.text().toStdString() << ", shown "
                          << shown.value_or(-1) << " for " << codeShownAt(frames, time);
            ++wrong;
        }
    };
    for (int request = 0; request < 40 && wrong < 5; ++request) {
        expectShown(MediaTime(anyMillisecond(random), 1000), "located");
    }
    const size_t pastSecondKeyframe = std::min<size_t>(55, frames.size() - 1);
    for (size_t i = pastSecondKeyframe; i + 12 > pastSecondKeyframe && wrong < 5; --i) {
        expectShown(frames[i].start, "stepped back to");
    }
    for (int request = 0; request < 300 && wrong < 5; ++request) {
        const MediaTime time(anyMillisecond(random), 1000);
        if (cancel(random)) {
            const int checks = checksBeforeCancel(random);
            int asked = 0;
            (void)located.pictureAt(time, [&] { return ++asked > checks; });
        } else {
            expectShown(time, "storm");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMovie, MovieDecoderUnevenlySpaced,
                         ::testing::Values(Kind::unevenFramesMkv, Kind::unevenFramesMov,
                                           Kind::droppedFramesH264Mov, Kind::droppedFramesHevcMov,
                                           Kind::jitteredHevcMov),
                         movieNamed);

namespace {

// Constant rates on a 90 kHz track clock, one test each.
class MovieDecoderOn90kHz : public ::testing::TestWithParam<Kind> {};

} // namespace

// A constant rate on a 90 kHz track clock: at 23.976 a frame lasts 3753.75 ticks and at 59.94
// 1501.5, so the muxer stores every start rounded to the nearest tick, half of them up (frame 1
// at 3754, frame 2 at 7508, frame 3 at 11261). The DAW parks on frame N: frame N is shown, in
// order and in a shuffled walk. 29.97 (3003 ticks) and 25 (3600) fit the clock.
TEST_P(MovieDecoderOn90kHz, EveryFrameIsShownWhereTheDawParksOnIt) {
    const Kind kind = GetParam();
    const auto description = TestMovies::description(kind);
    auto opened = MovieDecoder::open(TestMovies::path(kind));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    MovieDecoder& decoder = **opened;
    int wrong = 0;
    const auto expectShown = [&](int64_t frame, const char* what) {
        const std::optional<int64_t> shown = parkedOn(decoder, description, frame);
        if (shown != frame) {
            ADD_FAILURE() << what << " frame " << frame << " shows " << shown.value_or(-1);
            ++wrong;
        }
    };
    std::vector<int64_t> frames;
    for (int64_t frame = 0; frame < description.frameCount && wrong < 5; ++frame) {
        expectShown(frame, "parked on");
        frames.push_back(frame);
    }
    std::shuffle(frames.begin(), frames.end(), std::mt19937(4711));
    for (size_t i = 0; i < frames.size() && wrong < 5; ++i) {
        expectShown(frames[i], "located");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRate, MovieDecoderOn90kHz,
                         ::testing::Values(Kind::h264Mov23_976At90kHz, Kind::h264Mp4_23_976At90kHz,
                                           Kind::h264Mov59_94At90kHz, Kind::h264Mp4_59_94At90kHz,
                                           Kind::h264Mov29_97At90kHz, Kind::h264Mp4_29_97At90kHz,
                                           Kind::h264Mov25At90kHz, Kind::h264Mp4_25At90kHz),
                         movieNamed);

namespace {

// Parks on every DAW frame N of the movie at `path` (made as `kind`) at the movie's own rate,
// counted from the frame shown at the middle of the first (an edit that starts a sliver before a
// frame shows the frame before for that sliver), in order and then in a shuffled walk; the movie's
// frame N must be shown (the one before, where frame N was never recorded; the last frame, for DAW
// frames past it). Reports the first few wrong parks and returns how many of how many were wrong.
std::pair<int, int> wrongParksOnEveryDawFrame(Kind kind, const QString& path) {
    const auto d = TestMovies::description(kind);
    auto opened = MovieDecoder::open(path);
    if (!opened) {
        ADD_FAILURE() << opened.error().toStdString();
        return {1, 1};
    }
    MovieDecoder& decoder = **opened;
    const std::optional<int64_t> firstCode = parkedOn(decoder, d, 0);
    // Where the movie lasts beyond its last frame's end (a head cut inside a frame), the DAW's
    // frames after it show the last frame.
    const std::optional<int64_t> lastCode = frameShown(decoder, MediaTime::positiveInfinity());
    if (!firstCode || !lastCode) {
        ADD_FAILURE() << "no bar code at the ends";
        return {1, 1};
    }
    // The DAW's frames: the movie's duration in periods, to the nearest.
    const MediaTime duration = decoder.info().duration;
    const int64_t frames =
        (2 * duration.value() * d.rateNumerator + duration.timescale() * d.rateDenominator) /
        (2 * int64_t{duration.timescale()} * d.rateDenominator);
    EXPECT_GT(frames, 60);

    int wrong = 0;
    int parks = 0;
    const auto expectShown = [&](int64_t frame, const char* what) {
        ++parks;
        const std::optional<int64_t> shown = parkedOn(decoder, d, frame);
        const int64_t expected =
            std::min(TestMovies::codeOfFrame(kind, *firstCode, frame), *lastCode);
        if (shown != expected) {
            if (++wrong <= 3) {
                ADD_FAILURE() << what << " frame " << frame << " shows " << shown.value_or(-1)
                              << " for " << expected;
            }
        }
    };
    std::vector<int64_t> order;
    for (int64_t frame = 0; frame < frames; ++frame) {
        expectShown(frame, "parked on");
        order.push_back(frame);
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(4711));
    for (int64_t frame : order) {
        expectShown(frame, "located");
    }
    return {wrong, parks};
}

} // namespace

namespace {

// A movie whose clock rounds its frames' starts, as it was made or with the end of its edit
// trimmed.
struct RoundedClockVariant {
    Kind kind;
    MediaTime tailTrim;
};

class MovieDecoderRoundedClockVariants : public ::testing::TestWithParam<RoundedClockVariant> {};

// The movies whose starts passed through a millisecond clock, and the joined reels.
class MovieDecoderRemuxedAndJoined : public ::testing::TestWithParam<Kind> {};

} // namespace

// Ordinary variants of a constant-rate movie on a clock that rounds its frames' starts: one frame
// dropped, written in fragments, the head cut by a stream copy inside a group of pictures, the
// edit's end trimmed by two frames, a broadcast segment cut from a frame whose start was rounded
// down, and 24 fps on a millisecond clock. A park on the DAW's frame N, counted from the first
// frame shown at the movie's rate, shows the movie's frame N (the one before, where frame N was
// never recorded), in order and in a shuffled walk.
TEST_P(MovieDecoderRoundedClockVariants, TheDawsFrameIsShown) {
    const RoundedClockVariant v = GetParam();
    QString path = TestMovies::path(v.kind);
    QTemporaryDir folder;
    if (v.tailTrim != MediaTime::zero()) {
        path = folder.filePath(QStringLiteral("tail-trimmed.mov"));
        const auto trimmed = TestMovies::copyWithVideoEditShortened(v.kind, v.tailTrim, path);
        ASSERT_TRUE(trimmed) << trimmed.error().toStdString();
    }
    const auto [wrong, asks] = wrongParksOnEveryDawFrame(v.kind, path);
    EXPECT_EQ(wrong, 0) << wrong << " of " << asks << " parks wrong";
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, MovieDecoderRoundedClockVariants,
    ::testing::Values(RoundedClockVariant{Kind::droppedFrameMov23_976At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::droppedFrameMp4_59_94At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::fragmentedMp4_23_976At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::fragmentedMov59_94At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::headCutMov23_976At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::h264Mov23_976At90kHz, MediaTime(2 * 1001, 24000)},
                      RoundedClockVariant{Kind::broadcastCutMp4_23_976At90kHz, MediaTime::zero()},
                      RoundedClockVariant{Kind::h264Mov24AtMilliseconds, MediaTime::zero()}),
    [](const ::testing::TestParamInfo<RoundedClockVariant>& info) {
        return TestMovies::testName(info.param.kind) +
               (info.param.tailTrim == MediaTime::zero() ? "" : "_tail_trimmed");
    });

// Movies whose starts passed through a millisecond clock on their way, and reels joined by a
// stream copy: a recording remuxed from Matroska to MP4 (every start rounded to the millisecond
// on a 16 kHz clock) at 24 and 23.976 fps, an MP4 on a millisecond clock whose head a stream copy
// cut, and two 90 kHz reels joined by the concat demuxer, the second placed up to a millisecond
// late (first reels of 121 to 124 frames, .mov and .mp4, 23.976 and 59.94). A park on every DAW
// frame shows the movie's frame of that number, in the first reel as in the second.
TEST_P(MovieDecoderRemuxedAndJoined, TheDawsFrameIsShown) {
    const auto [wrong, asks] = wrongParksOnEveryDawFrame(GetParam(), TestMovies::path(GetParam()));
    EXPECT_EQ(wrong, 0) << wrong << " of " << asks << " parks wrong";
}

INSTANTIATE_TEST_SUITE_P(
    EveryMovie, MovieDecoderRemuxedAndJoined,
    ::testing::Values(Kind::remuxedMkvMp4_24, Kind::remuxedMkvMp4_23_976,
                      Kind::headTrimmedRemuxMp4_24, Kind::joinedReelsMov23_976After121,
                      Kind::joinedReelsMov23_976After122, Kind::joinedReelsMov23_976After123,
                      Kind::joinedReelsMov23_976After124, Kind::joinedReelsMp4_23_976After121,
                      Kind::joinedReelsMov59_94After121),
    movieNamed);

// An ask by time alone (playing, redrawing, a scrub that names no frame) shows the frame the
// container's own times give it: each frame from its stored start to the last nanosecond before
// the next frame's, not the next frame for a fraction of a tick before it starts. Walked frame by
// frame through the movies whose clock rounds their starts and their variants, and a movie of
// uneven spacing beside them.
TEST(MovieDecoder, AnAskByTimeShowsEachFrameUpToWhereTheContainerStartsTheNext) {
    for (Kind kind :
         {Kind::h264Mov23_976At90kHz, Kind::h264Mp4_23_976At90kHz, Kind::h264Mov59_94At90kHz,
          Kind::h264Mp4_59_94At90kHz, Kind::h264Mov29_97At90kHz, Kind::droppedFrameMov23_976At90kHz,
          Kind::fragmentedMp4_23_976At90kHz, Kind::headCutMov23_976At90kHz,
          Kind::broadcastCutMp4_23_976At90kHz, Kind::h264Mov24AtMilliseconds,
          Kind::unevenFramesMov}) {
        SCOPED_TRACE(TestMovies::testName(kind));
        auto opened = MovieDecoder::open(TestMovies::path(kind));
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        const MediaTime duration = decoder.info().duration;
        const MediaTime nanosecond(1, 1'000'000'000);
        int wrong = 0;
        int asks = 0;
        MediaTime start = MediaTime::zero();
        while (MediaTime::compare(start, duration) < 0) {
            auto picture = decoder.pictureAt(start);
            ASSERT_TRUE(picture);
            ++asks;
            if (picture->time != start) {
                if (++wrong <= 3) {
                    ADD_FAILURE() << "the start " << start.text().toStdString()
                                  << " of a frame shows the frame from "
                                  << picture->time.text().toStdString();
                }
                // On from the frame half a nominal frame further.
                picture = decoder.pictureAt(MediaTime::add(
                    start, MediaTime(decoder.info().nominalFrameDuration.value(),
                                     2 * decoder.info().nominalFrameDuration.timescale())));
                ASSERT_TRUE(picture);
                if (MediaTime::compare(picture->time, start) <= 0) {
                    ADD_FAILURE() << "no frame after " << start.text().toStdString();
                    break;
                }
                start = picture->time;
            }
            const MediaTime end = MediaTime::add(picture->time, picture->duration);
            ASSERT_GT(MediaTime::compare(end, start), 0);
            // The last frame is shown up to the movie's end, wherever its own span ends.
            if (MediaTime::compare(end, duration) >= 0 ||
                decoder.pictureAt(end).value_or(*picture).time == picture->time) {
                break;
            }
            auto before = decoder.pictureAt(MediaTime::subtract(end, nanosecond));
            ASSERT_TRUE(before);
            if (before->time != start) {
                if (++wrong <= 3) {
                    ADD_FAILURE() << "the last nanosecond of the frame from "
                                  << start.text().toStdString() << " to "
                                  << end.text().toStdString() << " shows the frame from "
                                  << before->time.text().toStdString();
                }
            }
            start = end;
        }
        EXPECT_GT(asks, 60);
        EXPECT_EQ(wrong, 0) << TestMovies::testName(kind) << ": " << wrong << " of " << asks
                            << " frames wrong at their start or their last nanosecond";
    }
}

// The generated table of movies as they reach a mixing room (every known rate, .mov and .mp4,
// FFmpeg's own track clock and 90 kHz, 1 kHz and 600 Hz ones; as made, remuxed from Matroska,
// joined from reels, a reel cut at its head and joined, a join cut at its head, B-frames, a frame
// late by a tick or a third of a frame, a frame dropped). Every DAW frame at the movie's rate,
// asked by time at its start, its middle and its last nanosecond, shows the frame the movie's own
// timestamps (read by the ffmpeg tools) show there: the one that starts last at or before it.
TEST(MovieDecoder, EveryTimeOfAGeneratedMovieShowsTheFrameItsTimestampsShowThere) {
    const std::vector<TestMovies::Generated> table = TestMovies::generatedTable();
    int wrongRows = 0;
    int64_t asksInAll = 0;
    for (const TestMovies::Generated& movie : table) {
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const std::vector<TestMovies::ShownFrame> shown = TestMovies::shownFrames(path);
        auto opened = MovieDecoder::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        const int64_t numerator = movie.rateNumerator;
        const int64_t denominator = movie.rateDenominator;
        const auto dawFrameTime = [&](int64_t frame, int64_t halves) {
            return MediaTime((2 * frame + halves) * denominator,
                             static_cast<int32_t>(2 * numerator));
        };
        int wrong = 0;
        for (int64_t frame = 0; MediaTime::compare(dawFrameTime(frame, 0), shown.back().start) <= 0;
             ++frame) {
            for (const MediaTime time :
                 {dawFrameTime(frame, 0), dawFrameTime(frame, 1),
                  MediaTime::subtract(dawFrameTime(frame, 2), MediaTime(1, 1'000'000'000))}) {
                ++asksInAll;
                const std::optional<int64_t> code = frameShown(decoder, time);
                const int64_t expected = TestMovies::codeShownAt(shown, time);
                if (code != expected && ++wrong <= 2) {
                    ADD_FAILURE() << "frame " << frame << " at " << time.text().toStdString()
                                  << " shows " << code.value_or(-1) << " for " << expected;
                }
            }
        }
        wrongRows += wrong > 0 ? 1 : 0;
    }
    EXPECT_EQ(wrongRows, 0) << "of " << table.size() << " movies, " << asksInAll << " asks";
}

// Movies of a variable or uneven rate, and those whose camera dropped frames: a park on the DAW's
// frame N at the movie's nominal rate shows the frame that covers its middle, as the movie's own
// timestamps (read by the ffmpeg tools) say, also where a frame starts a few milliseconds after
// the DAW's frame does.
TEST(MovieDecoder, AParkOnAVariableRateMovieShowsTheFrameAtTheMiddleOfTheDawsFrame) {
    for (const Kind kind : {Kind::unevenFramesMov, Kind::jitteredHevcMov,
                            Kind::droppedFramesH264Mov, Kind::droppedFramesHevcMov}) {
        SCOPED_TRACE(TestMovies::testName(kind));
        const auto d = TestMovies::description(kind);
        const QString path = TestMovies::path(kind);
        const std::vector<TestMovies::ShownFrame> shown = TestMovies::shownFrames(path);
        auto opened = MovieDecoder::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        int wrong = 0;
        int parks = 0;
        for (int64_t frame = 0; MediaTime::compare(d.frameTime(frame), shown.back().start) <= 0;
             ++frame) {
            ++parks;
            const std::optional<int64_t> code = parkedOn(**opened, d, frame);
            const int64_t expected = TestMovies::codeShownAt(
                shown, MediaTime((2 * frame + 1) * d.rateDenominator, 2 * d.rateNumerator));
            if (code != expected && ++wrong <= 3) {
                ADD_FAILURE() << "parked on frame " << frame << ", shows " << code.value_or(-1)
                              << " for " << expected;
            }
        }
        EXPECT_GT(parks, 100);
        EXPECT_EQ(wrong, 0) << wrong << " of " << parks << " parks wrong";
    }
}

// Trimmed as an editor trims without re-encoding: the video's edit ends a second (or two frames)
// before the last frames, which stay in the file. An unevenly spaced movie with B-frames, whose
// last frames opening looks for all lie beyond the edit, opens, shows its first frame and the last
// frame within the edit, and plays in order up to there; the same movie untrimmed and an evenly
// spaced one trimmed alike stand beside it.
TEST(MovieDecoder, AMovieTrimmedByItsEditListOpensAndPlaysUpToTheEditsEnd) {
    const MediaTime second(1, 1), twoFrames(2, 25), untrimmed = MediaTime::zero();
    const struct {
        Kind kind;
        MediaTime trim;
    } cases[] = {{Kind::unevenFramesMov, second},      {Kind::unevenFramesMov, twoFrames},
                 {Kind::droppedFramesH264Mov, second}, {Kind::droppedFramesHevcMov, twoFrames},
                 {Kind::unevenFramesMov, untrimmed},   {Kind::h264Mov720p25, second},
                 {Kind::h264Mov720p25, twoFrames}};
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(TestMovies::testName(c.kind) + " trimmed by " + c.trim.text().toStdString());
        const auto description = TestMovies::description(c.kind);
        std::vector<TestMovies::TimedFrame> frames;
        if (c.kind == Kind::h264Mov720p25) {
            for (int64_t i = 0; i < description.frameCount; ++i) {
                frames.push_back({i, description.frameTime(i)});
            }
        } else {
            frames = TestMovies::unevenlySpacedFrames(c.kind);
        }
        QString path = TestMovies::path(c.kind);
        std::optional<MediaTime> editEnd;
        if (c.trim != untrimmed) {
            path = folder.filePath(QString::fromStdString(TestMovies::testName(c.kind)) +
                                   QString::number(c.trim.value()) + QStringLiteral(".mov"));
            const auto trimmed = TestMovies::copyWithVideoEditShortened(c.kind, c.trim, path);
            ASSERT_TRUE(trimmed) << trimmed.error().toStdString();
            editEnd = *trimmed;
        }

        auto opened = MovieDecoder::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        // The edit's end at the movie's clock, to the nearest tick of the track's.
        if (editEnd) {
            EXPECT_EQ(decoder.info().duration.convertedToScale(editEnd->timescale()), *editEnd)
                << decoder.info().duration.text().toStdString() << " for "
                << editEnd->text().toStdString();
        }
        const MediaTime end = decoder.info().duration;
        int wrong = 0;
        size_t within = 0;
        for (; within < frames.size() && MediaTime::compare(frames[within].start, end) < 0 &&
               wrong < 5;
             ++within) {
            const std::optional<int64_t> shown = frameShown(decoder, frames[within].start);
            if (shown != frames[within].code) {
                ADD_FAILURE() << "frame " << frames[within].code << " shows " << shown.value_or(-1);
                ++wrong;
            }
        }
        EXPECT_EQ(decoder.counters().seeks, 0);
        EXPECT_EQ(decoder.counters().decodedFrames, static_cast<int64_t>(within));
        // The last frame within the edit, asked for at its very end and from afar.
        const MediaTime lastTick = MediaTime::subtract(end, MediaTime(1, 1'000'000'000));
        EXPECT_EQ(frameShown(decoder, lastTick), codeShownAt(frames, lastTick));
        EXPECT_EQ(frameShown(decoder, MediaTime::zero()), frames.front().code);
        EXPECT_EQ(frameShown(decoder, lastTick), codeShownAt(frames, lastTick));
        EXPECT_EQ(frameShown(decoder, MediaTime::positiveInfinity()),
                  codeShownAt(frames, lastTick));
    }
}

TEST(MovieDecoder, FrameSpansFollowTheMovieNotANominalRate) {
    // Frame 60 lasts 1020 ticks of 1/24000 s instead of 1000: times inside its longer
    // span still show it, and every later frame starts 20 ticks later.
    auto opened = MovieDecoder::open(TestMovies::path(Kind::variableFrameRate));
    ASSERT_TRUE(opened);
    MovieDecoder& decoder = **opened;
    const struct {
        int64_t ticks;
        int64_t expectedStart;
    } cases[] = {{59'999, 59'000},
                 {60'000, 60'000},
                 {61'010, 60'000},
                 {61'019, 60'000},
                 {61'020, 61'020},
                 {119'019, 118'020},
                 {0, 0}};
    for (const auto& c : cases) {
        auto picture = decoder.pictureAt(MediaTime(c.ticks, 24000));
        ASSERT_TRUE(picture) << c.ticks;
        EXPECT_EQ(picture->time, MediaTime(c.expectedStart, 24000)) << c.ticks;
    }
    EXPECT_EQ(decoder.info().duration, MediaTime(120'020, 24000));
}

TEST(MovieDecoder, TheDisplayMatrixTurnsThePicture) {
    auto opened = MovieDecoder::open(TestMovies::path(Kind::rotatedQuarterTurn));
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->info().width, 1080);
    EXPECT_EQ((*opened)->info().height, 1920);
    auto picture = (*opened)->pictureAt(MediaTime(10, 25));
    ASSERT_TRUE(picture);
    auto frame = (*opened)->render(*picture);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(1080, 1920));
}

// Rendered to fit bounds, a frame comes out in one conversion at the fitted size, smaller or
// larger than the movie, bars left to the surface; its bar code, scaled back to the movie's size,
// still names the frame, and the background keeps its grey. A quarter-turned movie fits its
// turned picture.
TEST(MovieDecoder, RendersStraightToThePictureSizeInsideTheBounds) {
    struct Case {
        Kind kind;
        QSize bounds;
        QSize expected;
        int64_t frame;
    };
    const Case cases[] = {
        {Kind::h264Mov25, {1100, 700}, {1100, 619}, 37},
        {Kind::h264Mov25, {700, 1100}, {700, 394}, 12},
        {Kind::h264Mov25, {2560, 1600}, {2560, 1440}, 49},
        {Kind::proResMov25, {1100, 700}, {1100, 619}, 3},
        {Kind::proResMov25, {1000, 400}, {711, 400}, 20},
        {Kind::rotatedQuarterTurn, {1000, 1000}, {563, 1000}, 10},
    };
    for (const Case& c : cases) {
        const auto description = TestMovies::description(c.kind);
        auto opened = MovieDecoder::open(TestMovies::path(c.kind));
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        EXPECT_EQ(decoder.renderedSize(c.bounds), c.expected);
        auto picture = decoder.pictureAt(description.frameTime(c.frame));
        ASSERT_TRUE(picture);
        auto frame = decoder.render(*picture, c.bounds);
        ASSERT_TRUE(frame) << c.bounds.width() << "x" << c.bounds.height();
        EXPECT_EQ(frame->image.size(), c.expected) << c.bounds.width() << "x" << c.bounds.height();
        EXPECT_EQ(frame->time, description.frameTime(c.frame));
        if (c.kind == Kind::rotatedQuarterTurn) {
            continue;
        }
        const QImage back = frame->image.scaled(description.width, description.height,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(TestMovies::frameIndexInPicture(back), c.frame)
            << TestMovies::testName(c.kind) << " " << c.bounds.width() << "x" << c.bounds.height();
        const QColor background =
            frame->image.pixelColor(frame->image.width() / 10, frame->image.height() * 3 / 4);
        EXPECT_NEAR(background.red(), 0x40, 8);
        EXPECT_NEAR(background.green(), 0x40, 8);
        EXPECT_NEAR(background.blue(), 0x40, 8);
    }
}

TEST(MovieDecoder, ItemTimeZeroIsTheFirstShownFrameWhateverTheStreamStartTime) {
    QTemporaryDir folder;
    const QString shifted = folder.filePath(QStringLiteral("shifted.mov"));
    const QString error = TestMovies::runFfmpeg(
        {QStringLiteral("-i"), TestMovies::path(Kind::h264Mov25), QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-output_ts_offset"), QStringLiteral("3"), shifted});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const auto description = TestMovies::description(Kind::h264Mov25);
    auto opened = MovieDecoder::open(shifted);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ((*opened)->info().duration, description.frameTime(description.frameCount));
    for (int64_t frame : {int64_t{0}, int64_t{30}, int64_t{1}}) {
        EXPECT_EQ(frameShown(**opened, description.frameTime(frame)), frame);
    }
}

} // namespace

// Movies whose edit lists place the picture (half a second after the sound or before it, through
// an MPEG-TS, Matroska or FLV and ten hours in, several edits with empty ones between and a
// stretch shown twice, heads cut a fraction into a frame, stretches at twice and half the pace
// and a frame held), or that have none (written without edit lists, in fragments), or tracks
// besides (a second picture from 0, extra sounds, chapters, a timecode): asked as playing asks,
// each frame from where the one before ends, the decoder gives every frame the file presents
// there for exactly the span its edit lists give it, as read from the file itself, from item time
// 0 (the picture's first presentation) to the movie's end.
TEST(MovieDecoder, EveryFrameOfAnEditedMovieIsShownForTheSpanItsEditListsGiveIt) {
    for (const TestMovies::EditedMovie& movie : TestMovies::editedTable()) {
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const TestMovies::Presentation file = TestMovies::presentation(path);
        auto opened = MovieDecoder::open(path);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        MovieDecoder& decoder = **opened;
        EXPECT_EQ(decoder.info().duration, file.pictureEnd())
            << decoder.info().duration.text().toStdString();
        int wrong = 0;
        int shown = 0;
        MediaTime at = MediaTime::zero();
        while (MediaTime::compare(at, decoder.info().duration) < 0 && wrong < 3) {
            auto picture = decoder.pictureAt(at);
            ASSERT_TRUE(picture);
            ++shown;
            const MediaTime end = MediaTime::add(picture->time, picture->duration);
            const std::optional<int64_t> code = codeIn(decoder, picture);
            if (picture->time != at || code != file.codeAt(at) || end != file.frameEndAt(at)) {
                ++wrong;
                ADD_FAILURE() << "at " << at.text().toStdString() << " shows " << code.value_or(-1)
                              << " from " << picture->time.text().toStdString() << " to "
                              << end.text().toStdString() << " for " << file.codeAt(at) << " up to "
                              << file.frameEndAt(at).text().toStdString();
            }
            ASSERT_GT(MediaTime::compare(end, at), 0);
            at = end;
        }
        EXPECT_GT(shown, 20);
    }
}
