/*
 * Runs the audio analysis on small movies that ffmpeg writes into a temporary folder, and compares
 * the resulting buckets, band bytes, colours, progress reports and errors with values worked out
 * from the input. The helpers build on each other: discovered() finds the track, analyzed() feeds
 * it to the analyzer and waits, and analyzedOrThrow() unwraps the data. Errors pass through
 * errorKind(). Cancellation and report timing are steered by the test through a token, a progress
 * callback and an injected clock, so they do not depend on the machine's speed.
 */
#include "Waveform/AudioWaveformAnalyzer.h"

#include "AudioMovieMaker.h"
#include "Platform/Movie/AudioSampleReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Failure = AudioWaveformAnalyzer::Failure;
using Kind = AudioWaveformAnalysisError::Kind;

// Waits for the result. A function that returns a value cannot use ASSERT macros, so a failure is
// recorded and then thrown to end the test.
AudioTrackDescriptor discovered(const QString& path,
                                AudioSourcePolicy policy = AudioSourcePolicy::automatic()) {
    auto found = AudioWaveformAnalyzer::discoverSource(path, policy).result();
    if (!found) {
        ADD_FAILURE() << AudioWaveformAnalyzer::description(found.error()).toStdString();
        throw std::runtime_error("no track");
    }
    return *found;
}

// A clock that moves 0.3 s at every reading, so that every buffer may report its progress.
HostClock::NowFunction steppingClock() {
    // Shared, so that copies of the function go on with the same count. The first reading is
    // already 0.3 s, and each step exceeds the quarter second that must pass between two reports.
    auto ticks = std::make_shared<std::atomic<uint64_t>>(0);
    return [ticks] { return ticks->fetch_add(300'000'000) + 300'000'000; };
}

// Without a duration the track's own is used. Passing one lets a test cut the audio short or hand
// in an unusable length while the movie itself stays good.
std::expected<WaveformAnalysisData, Failure>
analyzed(const QString& path, std::optional<MediaTime> duration = std::nullopt,
         AudioWaveformAnalyzer::Progress progress = {},
         const CancellationToken& token = CancellationToken()) {
    const AudioTrackDescriptor source = discovered(path);
    return AudioWaveformAnalyzer::analyze(path, duration.value_or(source.duration), source,
                                          WaveformAnalysisConfiguration::standard(),
                                          std::move(progress), {}, token, steppingClock())
        .result();
}

WaveformAnalysisData analyzedOrThrow(const QString& path,
                                     std::optional<MediaTime> duration = std::nullopt) {
    auto data = analyzed(path, duration);
    if (!data) {
        ADD_FAILURE() << AudioWaveformAnalyzer::description(data.error()).toStdString();
        throw std::runtime_error("analysis failed");
    }
    return std::move(*data);
}

// Frames lie one after another: with 24 bands, frame 40 is bytes 960 to 983. The index is not
// checked, so a caller must stay below the number of frames.
std::vector<uint8_t> bandFrame(const WaveformAnalysisData& data, int64_t frame) {
    const auto first = data.spectralBands.begin() + frame * data.spectralBandCount;
    return {first, first + data.spectralBandCount};
}

// True for an empty array as well, so a test that means "there are frames and they are silent" has
// to check the size too.
bool isSilent(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Gives nothing both for a success and for a cancellation, so a comparison with a kind fails in
// either case.
std::optional<Kind> errorKind(const std::expected<WaveformAnalysisData, Failure>& result) {
    if (result) {
        return std::nullopt;
    }
    if (const auto* error = std::get_if<AudioWaveformAnalysisError>(&result.error())) {
        return error->kind;
    }
    return std::nullopt;
}

// The amplitude goes in for %1; the rest is an ffmpeg expression in the time t.
const QString kSine1k = QStringLiteral("%1*sin(2*PI*1000*t)");

} // namespace

TEST(AudioWaveformAnalyzer, MinuteOfStereoToneFillsEveryArrayAndReportsProgressInOrder) {
    QTemporaryDir folder;
    const QString path = makeAudioMovie(folder, "minute.mov",
                                        toneInput(kSine1k.arg(0.5), 2, 48000, 60) +
                                            QStringList{"-c:a", "pcm_s16le"});
    // The analysis may report from a thread of its own, so the list is guarded. Once analyzed()
    // has returned, the test reads it without the lock.
    std::mutex lock;
    std::vector<double> reports;
    const auto result = analyzed(path, std::nullopt, [&](double p) {
        const std::lock_guard guard(lock);
        reports.push_back(p);
    });
    ASSERT_TRUE(result.has_value());
    // 60 s at 200 buckets a second.
    EXPECT_EQ(result->amplitudeMin.size(), 12000u);
    EXPECT_EQ(result->amplitudeMax.size(), 12000u);
    // ceil(46.875 × 60) + 1 frames of 24 bands.
    EXPECT_EQ(result->spectralBands.size(), 2814u * 24u);
    EXPECT_EQ(result->spectralBands.size(), 67536u);
    // One colour more than there are buckets, 60 × 200 + 1, each of three bytes.
    EXPECT_EQ(result->spectralColors.size(), 12001u * 3u);
    EXPECT_TRUE(result->hasPrecomputedSpectralColors());
    EXPECT_EQ(result->spectralColorsPerSecond, 200);
    EXPECT_EQ(result->sampleRate, 48000);
    EXPECT_EQ(result->channelCount, 2);

    ASSERT_GE(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
    // Decoding takes up the progress below 0.85, so the first report that reaches it parts the
    // decoding from the work that follows.
    const auto decodingEnd =
        std::find_if(reports.begin(), reports.end(), [](double p) { return p >= 0.85; });
    // The next check looks at the report before this one, which must therefore exist.
    ASSERT_NE(decodingEnd, reports.begin());
    // The last buffer starts just before the end: decoding got close to its 0.85.
    EXPECT_GT(*(decodingEnd - 1), 0.84);
    EXPECT_EQ(*decodingEnd, 0.85);
}

TEST(AudioWaveformAnalyzer, TenSecondToneLeavesOnlyTheEdgeFramesEmpty) {
    QTemporaryDir folder;
    const QString path = makeAudioMovie(folder, "ten.mov",
                                        toneInput(kSine1k.arg(0.5), 2, 48000, 10) +
                                            QStringList{"-c:a", "pcm_s24le"});
    const WaveformAnalysisData data = analyzedOrThrow(path);
    // ceil(46.875 × 10) + 1 = 470 frames, one every 1024 samples.
    ASSERT_EQ(data.spectralBands.size(), 470u * 24u);
    for (int64_t f = 0; f < 470; ++f) {
        // A frame is filled by the window of 4096 samples centred nearest to it. The first is
        // centred at sample 2048, frame 2. The last that fits into 480000 samples ends at 479232
        // and is centred at 477184, frame 466. Frames 0, 1 and 467 to 469 therefore get none.
        const bool edge = f <= 1 || f >= 467;
        EXPECT_EQ(isSilent(bandFrame(data, f)), edge) << "frame " << f;
    }
}

TEST(AudioWaveformAnalyzer, ToneLevelsAndLayoutsDecideTheBandBytes) {
    QTemporaryDir folder;
    // Twelve digits keep the tiny amplitudes exact, where arg() would give six by default. Float
    // samples matter as well: in 16 bits an amplitude of 0.00025 is only about eight steps, too
    // coarse for a test at the floor.
    const auto movie = [&](const QString& name, double amplitude, int channels) {
        return makeAudioMovie(folder, name,
                              toneInput(kSine1k.arg(amplitude, 0, 'g', 12), channels, 48000, 2) +
                                  QStringList{"-c:a", "pcm_f32le"});
    };
    // 10^(−6/20) and 10^(−73/20); −72 dBFS is 10^(−3.6) rounded up to the next float, so that
    // the stored sample is not a hair below the floor.
    const WaveformAnalysisData loud = analyzedOrThrow(movie("loud.mov", 0.501187233627, 2));
    const WaveformAnalysisData below = analyzedOrThrow(movie("below.mov", 0.000223872113857, 2));
    const WaveformAnalysisData atFloor = analyzedOrThrow(movie("floor.mov", 0.0002511887, 2));

    // Bin 85 (1 kHz × 4096 / 48000 ≈ 85.3) lies in band 12 (bins 77 ..< 99).
    const std::vector<uint8_t> middle = bandFrame(loud, 40);
    EXPECT_GE(middle[12], 250);
    double sumOfSquares = 0;
    // The tone leaks a little into the other bands. The squares of all bytes, taken as parts of
    // 255, still add up to one: a frame is scaled to unit length, and the tolerance covers the
    // rounding to bytes.
    for (size_t b = 0; b < middle.size(); ++b) {
        if (b != 12) {
            EXPECT_LT(middle[b], 40) << "band " << b;
        }
        sumOfSquares += (middle[b] / 255.0) * (middle[b] / 255.0);
    }
    EXPECT_NEAR(sumOfSquares, 1.0, 0.02);

    EXPECT_TRUE(isSilent(below.spectralBands));
    EXPECT_FALSE(isSilent(atFloor.spectralBands));
    // Because of that scaling the level drops out: a tone at the −72 dB floor gives the same bytes
    // as one at −6 dB. Only below the floor does a frame become zero.
    EXPECT_EQ(bandFrame(atFloor, 40), middle);

    // The power is the mean over channels: one channel or two equal ones give the same bytes.
    const WaveformAnalysisData mono = analyzedOrThrow(movie("mono.mov", 0.3, 1));
    const WaveformAnalysisData dual = analyzedOrThrow(movie("dual.mov", 0.3, 2));
    EXPECT_EQ(mono.channelCount, 1);
    EXPECT_EQ(dual.channelCount, 2);
    EXPECT_EQ(mono.spectralBands, dual.spectralBands);
    // Equal channels also give equal peaks, so the buckets do not add the channels up.
    EXPECT_EQ(mono.amplitudeMax, dual.amplitudeMax);
}

TEST(AudioWaveformAnalyzer, FloatSamplesAreLimitedToFullScaleAndAudioPastTheDurationIsIgnored) {
    QTemporaryDir folder;
    // 1.5 for the first half second, −1 for the next, then a loud tone from 1 s on.
    const QString path = makeAudioMovie(
        folder, "levels.mov",
        toneInput("if(lt(t,0.5),1.5,if(lt(t,1),-1,0.8*sin(2*PI*440*t)))", 2, 48000, 2) +
            QStringList{"-c:a", "pcm_f32le"});
    const WaveformAnalysisData whole = analyzedOrThrow(path);
    // Bucket 10 lies at 0.05 s, in the constant 1.5, so both its lowest and its highest value are
    // the limit. Bucket 150 lies at 0.75 s, in the constant −1, which is −32767 and not −32768:
    // the scale is the same on both sides.
    EXPECT_EQ(whole.amplitudeMax[10], 32767);
    EXPECT_EQ(whole.amplitudeMin[10], 32767);
    EXPECT_EQ(whole.amplitudeMin[150], -32767);
    EXPECT_EQ(whole.amplitudeMax[150], -32767);

    // Cut at 1 s: the tone after it reaches neither buckets nor bands. The last window before
    // the cut sees only the constant −1, whose power lies at DC, which no band holds.
    const WaveformAnalysisData cut = analyzedOrThrow(path, MediaTime(1, 1));
    ASSERT_EQ(cut.amplitudeMax.size(), 200u);
    EXPECT_EQ(cut.amplitudeMax.back(), -32767);
    const std::vector<uint8_t> wholeFrames(whole.spectralBands.begin(),
                                           whole.spectralBands.begin() + cut.spectralBands.size());
    // Shows that the cut matters. In the whole movie the window centred at sample 48128, frame 47,
    // takes in the tone that begins at sample 48000; in the cut one it must not.
    EXPECT_NE(wholeFrames, cut.spectralBands);
    // 1 s gives ceil(46.875) + 1 = 48 frames, so this is frame 47.
    const int64_t lastFrame = static_cast<int64_t>(cut.spectralBands.size()) / 24 - 1;
    EXPECT_TRUE(isSilent(bandFrame(cut, lastFrame)));
}

TEST(AudioWaveformAnalyzer, DiscoveryFollowsThePolicyOverTheMoviesAudioTracks) {
    QTemporaryDir folder;
    const QStringList video{"-f", "lavfi", "-i", "color=c=gray:s=64x64:r=25:d=1"};
    // The output's streams follow the order of the maps: the picture is 0, the stereo tone 1 and
    // the mono tone 2. The language goes to the second audio stream, so it must turn up at track
    // 2.
    const QString two =
        makeAudioMovie(folder, "two.mov",
                       video + toneInput(kSine1k.arg(0.5), 2, 48000, 1) +
                           toneInput(kSine1k.arg(0.5), 1, 44100, 1) +
                           QStringList{"-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                                       "-c:a", "pcm_s16le", "-metadata:s:a:1", "language=rus"});

    // The automatic policy takes the first audio track although the picture stands before it.
    const AudioTrackDescriptor first = discovered(two);
    EXPECT_EQ(first.trackID, 1);
    EXPECT_EQ(first.sampleRate, 48000);
    EXPECT_EQ(first.channelCount, 2);
    EXPECT_EQ(first.duration.seconds(), 1.0);
    EXPECT_FALSE(first.displayName.has_value());

    const AudioTrackDescriptor second = discovered(two, AudioSourcePolicy::trackID(2));
    EXPECT_EQ(second.trackID, 2);
    EXPECT_EQ(second.sampleRate, 44100);
    EXPECT_EQ(second.channelCount, 1);
    EXPECT_EQ(second.languageCode, QStringLiteral("rus"));

    // Keeps only the kind of an analysis error. A track that was found gives nothing, so it cannot
    // pass for an expected failure.
    const auto kindOf = [](const QString& path, AudioSourcePolicy policy) -> std::optional<Kind> {
        auto found = AudioWaveformAnalyzer::discoverSource(path, policy).result();
        if (found) {
            return std::nullopt;
        }
        const auto* error = std::get_if<AudioWaveformAnalysisError>(&found.error());
        return error ? std::optional(error->kind) : std::nullopt;
    };
    // The video track is no audio track.
    EXPECT_EQ(kindOf(two, AudioSourcePolicy::trackID(0)), Kind::selectedTrackUnavailable);
    EXPECT_EQ(kindOf(two, AudioSourcePolicy::trackID(7)), Kind::selectedTrackUnavailable);
    const QString silentMovie = TestMovies::path(TestMovies::Kind::nineFrames);
    // A movie without any audio has an error of its own, apart from a chosen track that cannot be
    // used.
    EXPECT_EQ(kindOf(silentMovie, AudioSourcePolicy::automatic()), Kind::noAudioTrack);
    EXPECT_EQ(AudioWaveformAnalyzer::description(
                  AudioWaveformAnalysisError{Kind::noAudioTrack, std::nullopt}),
              QStringLiteral("No audio track"));

    // An analysis of a track the movie no longer has.
    AudioTrackDescriptor gone = first;
    // Only the number is changed, so the rest of the description still fits the movie. The
    // analysis has to look for the track itself and may not rely on an earlier discovery.
    gone.trackID = 5;
    EXPECT_EQ(errorKind(AudioWaveformAnalyzer::analyze(two, MediaTime(1, 1), gone,
                                                       WaveformAnalysisConfiguration::standard(),
                                                       {}, {}, CancellationToken())
                            .result()),
              Kind::selectedTrackUnavailable);
}

TEST(AudioWaveformAnalyzer, UnusableDurationsAreRefusedBeforeAnythingIsSized) {
    QTemporaryDir folder;
    const QString path =
        makeAudioMovie(folder, "short.mov",
                       toneInput(kSine1k.arg(0.5), 2, 48000, 1) + QStringList{"-c:a", "pcm_s16le"});
    // Zero, negative, without an end, one second more than a day, and 2^60 s. At 200 buckets a
    // second the last would overflow a 64-bit count, so the check has to come before any
    // multiplication or allocation.
    const MediaTime cases[] = {MediaTime(0, 1), MediaTime(-1, 1), MediaTime::indefinite(),
                               MediaTime(86'401, 1), MediaTime(int64_t{1} << 60, 1)};
    for (const MediaTime duration : cases) {
        EXPECT_EQ(errorKind(analyzed(path, duration)), Kind::invalidAudioFormat)
            << duration.text().toStdString();
    }
}

TEST(AudioWaveformAnalyzer, CancellingEndsTheDecodeWithinOneBufferAsACancellation) {
    QTemporaryDir folder;
    const QString path = makeAudioMovie(folder, "long.mp4",
                                        toneInput(kSine1k.arg(0.5), 2, 48000, 30) +
                                            QStringList{"-c:a", "aac", "-b:a", "64k"});
    const AudioTrackDescriptor source = discovered(path);
    const CancellationToken token;
    std::atomic<int> reports{0};
    // Two signals in opposite directions: `fifth` tells the test that the decode has got to its
    // fifth report, `cancelled` lets the waiting callback go on.
    std::promise<void> cancelled;
    std::shared_future<void> cancelledSeen = cancelled.get_future().share();
    std::promise<void> fifth;
    // The fifth report holds the analysis until the test has cancelled it, so the decode is
    // surely in the middle of the track.
    auto future = AudioWaveformAnalyzer::analyze(
        path, source.duration, source, WaveformAnalysisConfiguration::standard(),
        [&](double) {
            // fetch_add() gives the count before the addition, hence the + 1. Only the fifth call
            // may set the promise, since a second set_value() would throw.
            if (reports.fetch_add(1) + 1 == 5) {
                fifth.set_value();
                cancelledSeen.wait();
            }
        },
        {}, token, steppingClock());
    fifth.get_future().wait();
    // The order matters: were the callback released first, the decode could take further buffers
    // before it saw the cancel.
    token.cancel();
    cancelled.set_value();
    const auto result = future.result();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<AudioWaveformAnalyzer::Cancelled>(result.error()));
    // Every buffer reports; after the cancel the decode loop stops before the next buffer.
    EXPECT_EQ(reports.load(), 5);

    // A token cancelled beforehand ends in the same kind of result, not in an analysis error.
    const CancellationToken early;
    early.cancel();
    const auto before =
        AudioWaveformAnalyzer::analyze(path, source.duration, source,
                                       WaveformAnalysisConfiguration::standard(), {}, {}, early)
            .result();
    ASSERT_FALSE(before.has_value());
    EXPECT_TRUE(std::holds_alternative<AudioWaveformAnalyzer::Cancelled>(before.error()));
}

TEST(AudioWaveformAnalyzer, DecodingReportsProgressAtMostEveryQuarterSecondOfTheHostClock) {
    QTemporaryDir folder;
    const QString path = makeAudioMovie(folder, "ten.mov",
                                        toneInput(kSine1k.arg(0.5), 2, 48000, 10) +
                                            QStringList{"-c:a", "pcm_s16le"});
    const AudioTrackDescriptor source = discovered(path);
    // How many buffers the track is cut into is up to the reader, so the expected numbers are
    // taken from a run of the same reader over the same track.
    int64_t buffers = 0;
    AudioSampleReader reader(path, source.trackID);
    ASSERT_TRUE(reader.startReading().has_value());
    while (reader.nextBuffer()) {
        ++buffers;
    }
    // With more than ten buffers the three cases expect clearly different counts: 11 buffers would
    // give 1, 4 and 11.
    ASSERT_GT(buffers, 10);

    struct Case {
        const char* name;
        // How far the clock moves at every reading.
        uint64_t stepNanoseconds;
        int64_t expectedReports;
    };
    // Reports come at the first buffer and then whenever at least 0.25 s have passed. At 0.1 s a
    // reading that is after 0.3 s, at buffers 1, 4, 7 and so on, so the division rounds up: 47
    // buffers give 49 / 3 = 16. Exactly 0.25 s is enough.
    const Case cases[] = {
        // Only the first buffer reports.
        {"still clock", 0, 1},
        // 0.1 s a reading: the first buffer, then every third.
        {"0.1 s a buffer", 100'000'000, (buffers + 2) / 3},
        {"0.25 s a buffer", 250'000'000, buffers},
    };
    for (const Case& c : cases) {
        // A new clock for each case. It moves only when it is read, so the counts hold only if
        // decoding reads it once a buffer.
        auto ticks = std::make_shared<uint64_t>(1'000'000'000);
        const HostClock::NowFunction clock = [ticks, step = c.stepNanoseconds] {
            return *ticks += step;
        };
        std::vector<double> reports;
        const auto result =
            AudioWaveformAnalyzer::analyze(
                path, source.duration, source, WaveformAnalysisConfiguration::standard(),
                [&](double p) { reports.push_back(p); }, {}, CancellationToken(), clock)
                .result();
        ASSERT_TRUE(result.has_value()) << c.name;
        // The reports from 0.85 on belong to the steps after decoding and are left out of the
        // count.
        const auto decoding =
            std::count_if(reports.begin(), reports.end(), [](double p) { return p < 0.85; });
        EXPECT_EQ(decoding, c.expectedReports) << c.name;
    }
}

TEST(AudioWaveformAnalyzer, ADecodeErrorEndsTheAnalysisWithTheReadersWords) {
    QTemporaryDir folder;
    const QString path = makeAudioMovie(folder, "damaged.m4a",
                                        toneInput(kSine1k.arg(0.5), 2, 48000, 4) +
                                            QStringList{"-c:a", "aac", "-movflags", "+faststart"});
    // The index stays whole at the front; the middle of the sound becomes noise the decoder
    // refuses.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // A fixed seed damages the file in the same way at every run.
    std::mt19937 generator(3);
    QByteArray noise(3000, Qt::Uninitialized);
    for (char& byte : noise) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    // The noise overwrites bytes in place, so the file keeps its length and the offsets in the
    // index still fit.
    ASSERT_TRUE(file.seek(size / 2));
    ASSERT_EQ(file.write(noise), noise.size());
    // Closing writes out what is buffered, before the analysis opens the file by its path.
    file.close();

    const auto result = analyzed(path);
    // The error must arise while reading: the track was still discovered, and the start of the
    // reader did not fail.
    ASSERT_EQ(errorKind(result), Kind::readerFailed);
    const auto& error = std::get<AudioWaveformAnalysisError>(result.error());
    ASSERT_TRUE(error.payload.has_value());
    // The exact words come from the decoder and are not fixed here. It is enough that there are
    // some and that the description passes them on unchanged.
    EXPECT_EQ(error.description(), *error.payload);
    EXPECT_FALSE(error.payload->isEmpty());
}
