#include "Waveform/WaveformFeatureController.h"

#include "AudioMovieMaker.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/AudioWaveformAnalyzer.h"
#include "Waveform/WaveformAnalysisRun.h"
#include "support/EventLoopWaiting.h"
#include "support/LogLines.h"
#include "support/TestMovies.h"

#include "Media/MovieAsset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <plist/plist.h>

namespace {

constexpr int64_t kFeatureBound = int64_t{512} * 1024 * 1024;

WaveformSettings enabled(bool isEnabled = true) {
    WaveformSettings settings = WaveformSettings::standard();
    settings.isEnabled = isEnabled;
    return settings;
}

// One slot of the test timelines: its active version's movie, placed at a start frame (25 fps).
struct SlotSpec {
    QUuid slotID = QUuid::createUuid();
    QUuid versionID = QUuid::createUuid();
    std::optional<MediaInfo> mediaInfo;
    int64_t startFrame = 0;
};

struct Timeline {
    ResolvedTimeline resolved = ResolvedTimeline::empty();
    std::vector<PictureSlot> pictureSlots;
};

Timeline timeline(const std::vector<SlotSpec>& specs) {
    Timeline result;
    std::vector<TimelinePlacement> placements;
    int64_t index = 0;
    for (const SlotSpec& spec : specs) {
        PictureVersion version;
        version.id = spec.versionID;
        version.mediaInfo = spec.mediaInfo;
        result.pictureSlots.push_back(PictureSlot::make(spec.slotID, std::nullopt, "00:00:00:00",
                                                        true, false, false, {version},
                                                        spec.versionID));
        placements.push_back(
            TimelinePlacement{spec.slotID, index++, spec.startFrame, 125, FrameRate::fps25()});
    }
    std::stable_sort(placements.begin(), placements.end(),
                     [](const TimelinePlacement& a, const TimelinePlacement& b) {
                         return a.startFrame < b.startFrame;
                     });
    result.resolved = ResolvedTimeline(FrameRate::fps25(), placements, {});
    return result;
}

// A controller over a cache in a temporary folder, with its log and its published states
// recorded.
struct Fixture {
    explicit Fixture(WaveformSettings settings = enabled(), QString cacheDirectory = {}) {
        make(settings, cacheDirectory.isEmpty() ? folder.filePath("Waveforms") : cacheDirectory);
    }

    void make(const WaveformSettings& settings, const QString& cacheDirectory) {
        controller = std::make_unique<WaveformFeatureController>(
            settings, WaveformAnalysisConfiguration::standard(),
            std::make_unique<WaveformCache>(cacheDirectory, kFeatureBound));
        controller->setDiagnosticLog([this](const QString& line) { log << line; });
        QObject::connect(controller.get(), &WaveformFeatureController::stateChanged,
                         [this](const WaveformAnalysisState& state) { states.push_back(state); });
        QObject::connect(controller.get(), &WaveformFeatureController::timelineMapChanged,
                         [this](const WaveformTimelineMap&) { ++mapChanges; });
    }

    // A copy of a test movie under its own name, so that log lines tell the versions apart.
    QString movie(const QString& name, TestMovies::Kind kind = TestMovies::Kind::h264Mov25) {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(TestMovies::path(kind), path));
        }
        return path;
    }
    MediaInfo info(const QString& path, MediaTime duration = MediaTime(125, 25)) {
        MediaInfo mediaInfo;
        mediaInfo.url = path;
        mediaInfo.duration = duration;
        return mediaInfo;
    }
    // A tone long enough that its analysis is still going when a test acts on it.
    MediaInfo longTone(const QString& name) {
        return info(makeAudioMovie(folder, name,
                                   toneInput("0.5*sin(2*PI*440*t)", 2, 48000, 240.0) +
                                       QStringList{"-c:a", "pcm_s16le"}),
                    MediaTime(240, 1));
    }

    void show(const Timeline& t) { controller->updateTimeline(t.resolved, t.pictureSlots); }
    int runs() const { return controller->findChildren<WaveformAnalysisRun*>().size(); }
    bool waitForRunsToEnd() {
        return waitUntil([this] { return runs() == 0; }, 60000);
    }
    QStringList lines(const QString& prefix) const { return linesStartingWith(log, {prefix}); }

    QTemporaryDir folder;
    QStringList log;
    std::vector<WaveformAnalysisState> states;
    int mapChanges = 0;
    std::unique_ptr<WaveformFeatureController> controller;
};

TEST(WaveformFeatureControllerTest, AnalysesTheActiveTheNextAndTheCompareVersionInThatOrder) {
    Fixture f;
    std::vector<SlotSpec> specs;
    for (int i = 1; i <= 5; ++i) {
        specs.push_back({QUuid::createUuid(), QUuid::createUuid(),
                         f.info(f.movie(QStringLiteral("reel%1.mov").arg(i))), (i - 1) * 125});
    }
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
    EXPECT_EQ(f.controller->timelineMap(), WaveformTimelineMap::empty());

    // As the model calls them: the active slot, the compare candidate, then the timeline.
    f.controller->setActiveSlot(specs[2].slotID);
    f.controller->setCompareVersion(QUuid::createUuid(), f.info(f.movie("compare.mov")));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
    EXPECT_TRUE(f.log.isEmpty()) << "no placements, nothing analysed";
    f.show(timeline(specs));

    EXPECT_EQ(f.lines("waveform analysis preparation"),
              (QStringList{"waveform analysis preparation file=reel3.mov",
                           "waveform analysis preparation file=reel4.mov",
                           "waveform analysis preparation file=compare.mov"}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::analyzing());
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.lines("waveform ready").size(), 3);
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready());

    // Reel 3 and reel 4 are drawn; the compare version is analysed but not placed.
    const auto& segments = f.controller->timelineMap().segments();
    ASSERT_EQ(segments.size(), 5u);
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].itemID, specs[i].slotID);
        EXPECT_DOUBLE_EQ(segments[i].startSeconds, 5.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(segments[i].durationSeconds, 5.0);
        EXPECT_EQ(segments[i].analysis != nullptr, i == 2 || i == 3) << i;
    }
    ASSERT_NE(segments[2].analysis, nullptr);
    EXPECT_TRUE(segments[2].analysis->hasPrecomputedSpectralColors());
    EXPECT_EQ(segments[2].analysis->amplitudeMax.size(), 1000u);
    // Reports of progress came before the result.
    EXPECT_TRUE(std::any_of(f.states.begin(), f.states.end(), [](const auto& state) {
        return state.isAnalyzing() && state.progress().has_value();
    }));

    // Moving to the last slot lists no next version; what was analysed stays in memory.
    f.log.clear();
    f.controller->setActiveSlot(specs[4].slotID);
    EXPECT_EQ(f.lines("waveform analysis preparation"),
              QStringList{"waveform analysis preparation file=reel5.mov"});
    ASSERT_TRUE(f.waitForRunsToEnd());
}

TEST(WaveformFeatureControllerTest, WithNoActiveSlotTheFirstTwoPlacementsAreAnalysed) {
    Fixture f;
    const SlotSpec first{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("a.mov")), 0};
    const SlotSpec second{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("b.mov")), 125};
    // A slot not yet inspected is not placed.
    const SlotSpec uninspected{QUuid::createUuid(), QUuid::createUuid(), std::nullopt, 250};
    // Given in list order c, b, a: the resolver's order decides.
    f.show(timeline({uninspected, second, first}));
    EXPECT_EQ(f.lines("waveform analysis preparation"),
              (QStringList{"waveform analysis preparation file=a.mov",
                           "waveform analysis preparation file=b.mov"}));
    ASSERT_EQ(f.controller->timelineMap().segments().size(), 2u);
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready());

    // A compare candidate that is the next version already is listed once; the same version
    // with other media information changes nothing.
    f.log.clear();
    f.controller->setCompareVersion(second.versionID, f.info(f.movie("b.mov")));
    f.controller->setCompareVersion(second.versionID, f.info(f.movie("other.mov")));
    EXPECT_TRUE(f.lines("waveform analysis preparation").isEmpty());
}

TEST(WaveformFeatureControllerTest, DisabledSettingsLogAndPublishDisabledOnEveryCall) {
    Fixture f(enabled(false));
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("a.mov")), 0};
    f.show(timeline({slot}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
    EXPECT_EQ(f.controller->timelineMap(), WaveformTimelineMap::empty());
    EXPECT_EQ(f.runs(), 0);

    for (int call = 0; call < 2; ++call) {
        f.states.clear();
        f.mapChanges = 0;
        f.controller->updateSettings(enabled(false));
        EXPECT_EQ(f.states, std::vector{WaveformAnalysisState::disabled()});
        EXPECT_EQ(f.mapChanges, 1);
    }
    EXPECT_EQ(f.log, (QStringList{"waveform disabled", "waveform disabled"}));

    // Turning it on publishes the settings and the state at once; the map waits for a result.
    f.states.clear();
    f.mapChanges = 0;
    f.controller->updateSettings(enabled());
    ASSERT_FALSE(f.states.empty());
    for (const auto& state : f.states) {
        EXPECT_EQ(state, WaveformAnalysisState::analyzing());
    }
    EXPECT_EQ(f.mapChanges, 0);
    ASSERT_TRUE(f.waitForRunsToEnd());
    ASSERT_EQ(f.controller->timelineMap().segments().size(), 1u);
    EXPECT_NE(f.controller->timelineMap().segments()[0].analysis, nullptr);

    // An opacity change publishes only the settings, also when they are equal.
    f.states.clear();
    f.mapChanges = 0;
    int settingsChanges = 0;
    QObject::connect(f.controller.get(), &WaveformFeatureController::settingsChanged,
                     [&](const WaveformSettings&) { ++settingsChanges; });
    WaveformSettings fainter = enabled();
    fainter.opacity = 0.3;
    f.controller->updateSettings(fainter);
    f.controller->updateSettings(fainter);
    EXPECT_EQ(settingsChanges, 2);
    EXPECT_TRUE(f.states.empty());
    EXPECT_EQ(f.mapChanges, 0);
}

TEST(WaveformFeatureControllerTest, AMovieWithoutAudioEndsInNoAudioAndIsRetriedOnlyAfterLeaving) {
    Fixture f;
    const SlotSpec silent{
        QUuid::createUuid(), QUuid::createUuid(),
        f.info(f.movie("silent.mov", TestMovies::Kind::nineFrames), MediaTime(9, 25)), 0};
    const Timeline withSilent = timeline({silent});
    f.show(withSilent);
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::noAudio());
    EXPECT_EQ(f.lines("waveform no audio track").size(), 1);
    ASSERT_EQ(f.controller->timelineMap().segments().size(), 1u);
    EXPECT_EQ(f.controller->timelineMap().segments()[0].analysis, nullptr);

    // Later inputs do not retry it.
    f.show(withSilent);
    f.controller->setActiveSlot(silent.slotID);
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 1);
    EXPECT_EQ(f.runs(), 0);

    // Leaving the timeline and coming back does.
    f.show(timeline({}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
    f.show(withSilent);
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 2);
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::noAudio());
}

TEST(WaveformFeatureControllerTest, AnUnwritableCacheStillGivesReady) {
    QTemporaryDir blocker;
    // A folder cannot be made below a plain file, whoever runs the test.
    const QString plainFile = blocker.filePath("plain");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Fixture f(enabled(), plainFile + "/Waveforms");
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("a.mov")), 0};
    f.show(timeline({slot}));
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready());
    const QStringList failed = f.lines("waveform cache write failed error=");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_GT(failed[0].size(), QString("waveform cache write failed error=").size());
    EXPECT_TRUE(f.lines("waveform cache write key=").isEmpty());
}

TEST(WaveformFeatureControllerTest, ASecondControllerOnTheSameFolderFindsTheAnalysisInTheCache) {
    QTemporaryDir shared;
    const QString cacheDirectory = shared.filePath("Waveforms");
    const QString path = shared.filePath("reel1.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::h264Mov25), path));
    const auto source =
        AudioWaveformAnalyzer::discoverSource(path, AudioSourcePolicy::automatic()).result();
    ASSERT_TRUE(source.has_value());
    const auto fingerprint =
        WaveformCacheFingerprint::make(path, *source, WaveformAnalysisConfiguration::standard());
    ASSERT_TRUE(fingerprint.has_value());
    const QString key = fingerprint->stableKey().left(12);

    std::shared_ptr<const WaveformAnalysisData> first;
    {
        Fixture f(enabled(), cacheDirectory);
        const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.info(path), 0};
        f.show(timeline({slot}));
        ASSERT_TRUE(f.waitForRunsToEnd());
        EXPECT_EQ(f.lines("waveform cache miss key="),
                  QStringList{"waveform cache miss key=" + key});
        EXPECT_EQ(f.lines("waveform cache write key="),
                  QStringList{"waveform cache write key=" + key});
        EXPECT_EQ(f.lines("waveform analysis duration_seconds=").size(), 1);
        first = f.controller->timelineMap().segments().at(0).analysis;
    }
    Fixture f(enabled(), cacheDirectory);
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.info(path), 0};
    f.show(timeline({slot}));
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.log,
              (QStringList{"waveform analysis preparation file=reel1.mov",
                           "waveform audio track selected id=" + QString::number(source->trackID) +
                               " sample_rate=48000 channels=2",
                           "waveform cache hit key=" + key, "waveform ready"}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*f.controller->timelineMap().segments().at(0).analysis, *first);
}

// Where the first click of an analysis lies: the start of the first bucket whose peak passes 0.3
// of full scale.
std::optional<double> firstClickSeconds(const WaveformAnalysisData& analysis) {
    for (size_t i = 0; i < analysis.amplitudeMax.size(); ++i) {
        if (analysis.amplitudeMax[i] > 0.3 * 32767) {
            return static_cast<double>(i) / analysis.amplitudeBucketsPerSecond;
        }
    }
    return std::nullopt;
}

// The record a version of the program that did not yet place a movie's sound by its edit lists
// left in the cache for a movie whose sound begins after an empty edit of half a second: the
// movie's sound analysed at its media's own times (every click half a second early), kept under
// the key and in the record of that version (ten fields, none for where the sound lies).
void writeRecordOfThePreviousRule(const QString& movie, MediaTime duration,
                                  const QString& cacheDirectory) {
    const QTemporaryDir folder;
    const QString unplaced = folder.filePath(QStringLiteral("unplaced.mov"));
    ASSERT_TRUE(TestMovies::copyWithEditLists(movie, {{duration, MediaTime::zero()}}, unplaced));
    const auto unplacedSource =
        AudioWaveformAnalyzer::discoverSource(unplaced, AudioSourcePolicy::automatic()).result();
    ASSERT_TRUE(unplacedSource.has_value());
    const auto stale = AudioWaveformAnalyzer::analyzeHere(
        unplaced, duration, *unplacedSource, WaveformAnalysisConfiguration::standard(), {}, {},
        CancellationToken(), HostClock::system());
    ASSERT_TRUE(stale.has_value());

    const auto source =
        AudioWaveformAnalyzer::discoverSource(movie, AudioSourcePolicy::automatic()).result();
    ASSERT_TRUE(source.has_value());
    const auto fingerprint =
        WaveformCacheFingerprint::make(movie, *source, WaveformAnalysisConfiguration::standard());
    ASSERT_TRUE(fingerprint.has_value());
    const WaveformCache cache(cacheDirectory, kFeatureBound);
    ASSERT_TRUE(cache.storeAndWait(*stale, *fingerprint).has_value());

    QFile file(cache.fileName(*fingerprint));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(file.remove());
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    plist_dict_remove_item(plist_dict_get_item(root, "fingerprint"), "soundPlacement");
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    const QStringList fields = {fingerprint->canonicalPath,
                                QString::number(fingerprint->fileSize),
                                QString::number(fingerprint->modificationTime, 'f', 6),
                                QString::number(fingerprint->audioTrackID),
                                QString::number(fingerprint->audioDurationValue),
                                QString::number(fingerprint->audioDurationTimescale),
                                QString::number(fingerprint->sampleRate, 'f', 6),
                                QString::number(fingerprint->channelCount),
                                QString::number(fingerprint->algorithmVersion),
                                QString::number(fingerprint->colorRenderingVersion)};
    const QString previousKey = QString::fromLatin1(
        QCryptographicHash::hash(fields.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    QFile previous(QDir(cacheDirectory).filePath(previousKey + QStringLiteral(".owfc")));
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write(binary, length);
    plist_to_bin_free(binary);
    plist_free(root);
}

// After an upgrade, the analysis the previous version cached for a movie whose sound begins after
// an empty edit (drawn with every click half a second early) is not reused: the movie is analysed
// anew, and the band's clicks lie where the file presents them.
TEST(WaveformFeatureControllerTest, AnAnalysisOfTheSoundPlacedByAnEarlierRuleIsMadeAnew) {
    QTemporaryDir shared;
    const QString cacheDirectory = shared.filePath("Waveforms");
    TestMovies::EditedMovie edited;
    edited.rateNumerator = 24;
    edited.variant = TestMovies::EditedMovie::Variant::soundOffset;
    const QString movie = shared.filePath("sound-offset.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(edited), movie));
    const TestMovies::Presentation file = TestMovies::presentation(TestMovies::path(edited));
    ASSERT_FALSE(file.clicks.empty());
    const auto asset = MovieAsset::open(movie);
    ASSERT_TRUE(asset.has_value());
    writeRecordOfThePreviousRule(movie, asset->duration(), cacheDirectory);
    ASSERT_EQ(QDir(cacheDirectory).entryList(QDir::Files).size(), 1);

    Fixture f(enabled(), cacheDirectory);
    f.show(timeline(
        {{QUuid::createUuid(), QUuid::createUuid(), f.info(movie, asset->duration()), 0}}));
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_TRUE(f.lines("waveform cache hit").isEmpty()) << f.log.join('\n').toStdString();
    EXPECT_EQ(f.lines("waveform cache miss key=").size(), 1);
    ASSERT_EQ(f.controller->state(), WaveformAnalysisState::ready());
    const auto click = firstClickSeconds(*f.controller->timelineMap().segments().at(0).analysis);
    ASSERT_TRUE(click.has_value());
    const double offsetMilliseconds = (*click - file.clicks.front().seconds()) * 1000.0;
    std::cout << "first click " << *click << " s, the file's " << file.clicks.front().seconds()
              << " s: offset " << offsetMilliseconds << " ms\n";
    // Within the bucket the click starts in.
    EXPECT_LE(offsetMilliseconds, 0.0);
    EXPECT_GT(offsetMilliseconds, -5.0);
}

TEST(WaveformFeatureControllerTest, TurningTheFeatureOffMidAnalysisDropsTheRunQuietly) {
    Fixture f;
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.longTone("long.mov"), 0};
    f.show(timeline({slot}));
    ASSERT_TRUE(waitUntil([&] { return !f.lines("waveform analysis started").isEmpty(); }));
    f.controller->updateSettings(enabled(false));
    f.states.clear();
    ASSERT_TRUE(f.waitForRunsToEnd());

    EXPECT_TRUE(f.lines("waveform ready").isEmpty());
    EXPECT_TRUE(f.lines("waveform cache write").isEmpty());
    EXPECT_TRUE(f.lines("waveform analysis duration_seconds").isEmpty());
    EXPECT_TRUE(f.states.empty());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
    EXPECT_TRUE(QDir(f.folder.filePath("Waveforms")).entryList(QDir::Files).isEmpty());
}

TEST(WaveformFeatureControllerTest, AnOlderRunEndingLateLeavesTheNewerRunCancellable) {
    Fixture f;
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f.longTone("long.mov"), 0};
    // Out and back in at once: the first run is cancelled while it discovers the track, the
    // second starts before the first has ended.
    f.show(timeline({slot}));
    f.show(timeline({}));
    f.show(timeline({slot}));
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 2);
    ASSERT_TRUE(waitUntil([&] { return f.runs() <= 1; }));
    // The first run's ending has been handled; turning the feature off must still reach the
    // second one.
    QCoreApplication::processEvents();
    f.controller->updateSettings(enabled(false));
    const qsizetype readyBefore = f.lines("waveform ready").size();
    f.states.clear();
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.lines("waveform ready").size(), readyBefore);
    EXPECT_TRUE(f.states.empty());
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::disabled());
}

TEST(WaveformFeatureControllerTest, ARunStartedJustBeforeTheControllerGoesDoesNothing) {
    auto f = std::make_unique<Fixture>();
    const SlotSpec slot{QUuid::createUuid(), QUuid::createUuid(), f->info(f->movie("a.mov")), 0};
    f->show(timeline({slot}));
    QStringList log = f->log;
    f->controller.reset();
    // Whatever was queued for it finds nothing to act on.
    QCoreApplication::processEvents();
    EXPECT_EQ(f->log, log);
    EXPECT_EQ(log, QStringList{"waveform analysis preparation file=a.mov"});
}

} // namespace

namespace {

TEST(WaveformFeatureControllerTest, TheActiveSlotAndTheCompareCandidateFollowTheInputs) {
    Fixture f;
    const SlotSpec a{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("a.mov")), 0};
    const SlotSpec b{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("b.mov")), 125};
    const SlotSpec c{QUuid::createUuid(), QUuid::createUuid(), f.info(f.movie("c.mov")), 250};
    f.controller->setActiveSlot(c.slotID);
    f.show(timeline({a, b, c}));
    // Moving away from c while its run goes on leaves that run alone; its result is drawn.
    f.controller->setActiveSlot(a.slotID);
    EXPECT_EQ(f.lines("waveform analysis preparation"),
              (QStringList{"waveform analysis preparation file=c.mov",
                           "waveform analysis preparation file=a.mov",
                           "waveform analysis preparation file=b.mov"}));
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.lines("waveform ready").size(), 3);
    EXPECT_NE(f.controller->timelineMap().segments().at(2).analysis, nullptr);

    // A timeline without the active slot's placement falls back to the first placement; the
    // analyses of what stays are not read again.
    const SlotSpec silent{
        a.slotID, QUuid::createUuid(),
        f.info(f.movie("silent.mov", TestMovies::Kind::nineFrames), MediaTime(9, 25)), 500};
    f.controller->setActiveSlot(b.slotID);
    f.show(timeline({b, c}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready());
    f.show(timeline({silent, c}));
    EXPECT_EQ(f.controller->state(), WaveformAnalysisState::ready())
        << "c, the first placement, is shown";
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 4);

    // A compare version without media information is no candidate: once a timeline update has
    // dropped its analysis, naming it again analyses it again.
    const QUuid compare = QUuid::createUuid();
    f.controller->setCompareVersion(compare, f.info(f.movie("compare.mov")));
    ASSERT_TRUE(f.waitForRunsToEnd());
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 5);
    f.controller->setCompareVersion(compare, std::nullopt);
    f.show(timeline({silent, c}));
    f.controller->setCompareVersion(compare, f.info(f.movie("compare.mov")));
    EXPECT_EQ(f.lines("waveform analysis preparation").size(), 6);
    ASSERT_TRUE(f.waitForRunsToEnd());
}

} // namespace
