/*
 * Checks how movies enter the timeline and what reading them sets off: restoring a stored
 * timeline, adding and replacing movies, placing slots, typing start times and keeping the picture
 * in place. Each test builds a model over a harness, starts it and lets the background readings
 * come back through the event loop. Each result then goes into the timeline, which is resolved
 * into placements, handed to the sync controller and stored. The tests follow that path through
 * model state, stored settings and the order of log lines. Time limits are driven by the harness's
 * own scheduler, while the last two tests use the real clock and real players.
 */
#include "Model/AppModel.h"

#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/FileBookmark.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineDefaults.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/TestMovies.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;
using namespace std::chrono_literals;

namespace {

const FrameRate fps25 = FrameRate::fps25();

// value() throws on a text that is no timecode at 25 fps, so pass only literals that parse, with
// frames from 00 to 24.
SMPTETimecode at25(const char* text) {
    return SMPTETimecode::parse(QString::fromLatin1(text), fps25).value();
}

// The timeline as the settings keep it between runs: one slot naming the movie through its
// bookmark, at a rate that is only a placeholder.
VideoTimeline storedOneSlotTimeline(const QString& movie, const QString& start,
                                    const FrameRate& placeholder) {
    // The bookmark is made from the file itself, so the movie must already exist. On failure the
    // check is recorded and the version gets an empty bookmark, because ASSERT cannot be used in a
    // function that returns a value.
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(movie);
    EXPECT_TRUE(bookmark.has_value()) << movie.toStdString();
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.bookmark = bookmark ? bookmark->data : QByteArray();
    version.bookmarkUsesSecurityScope = bookmark && bookmark->usesSecurityScope;
    // The names of an earlier run; inspection takes those of the file it finds.
    version.displayName = QStringLiteral("earlier name.mov");
    version.lastKnownPath = QStringLiteral("/earlier/folder/earlier name.mov");
    VideoTimeline timeline;
    timeline.items.push_back(
        PictureSlot::make(std::nullopt, std::nullopt, start, true, false, false, {version}));
    timeline.frameRate = placeholder;
    // Not established means that the first movie read may replace the rate. With true here, the
    // placeholder would count as the timeline's real rate.
    timeline.isFrameRateEstablished = false;
    return timeline;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A started model over a stored one-slot timeline of the movie, once the movie is read.
AppModel& startWithRestoredMovie(Harness& h, const QString& movie, const QString& start) {
    // These checks are EXPECT because the function returns a value, so a failure does not stop the
    // caller. Tests that depend on the movie having been read assert it again.
    EXPECT_TRUE(TimelineDefaults::store(h.defaults, storedOneSlotTimeline(movie, start, fps25)));
    AppModel& model = h.make();
    model.start();
    EXPECT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    return model;
}

// The first version of the first slot, with no check that either exists: call it only on a
// timeline known to hold one. The reference leads into the model's timeline, so take it anew after
// a change.
const PictureVersion& onlyVersion(const AppModel& model) {
    return model.timelineEditor().timeline().items.front().versions.front();
}

} // namespace

TEST(MovieIntakeServiceTest, AStoredTimelineIsRestoredAtStartAndItsMovieReadOffTheMainThread) {
    // The stored rate is a placeholder either way: the movie's own rate is adopted.
    for (const FrameRate& placeholder : {FrameRate::fps25(), FrameRate::fps30()}) {
        SCOPED_TRACE(placeholder.description().toStdString());
        Harness h;
        const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "reel.mov");
        const VideoTimeline stored = storedOneSlotTimeline(movie, "02:00:00:00", placeholder);
        ASSERT_TRUE(TimelineDefaults::store(h.defaults, stored));
        // The older single-video keys name another movie: with a stored timeline they are
        // not read.
        const QString older = movieNamed(h.dir, TestMovies::Kind::nineFrames, "older.mov");
        ASSERT_TRUE(h.defaults.set(SecurityScopedVideoStore::legacyBookmarkKey,
                                   FileBookmark::create(older, FileBookmark::CreationOption::none)
                                       .value_or(QByteArray())));
        ASSERT_TRUE(h.defaults.set("VideoStartTimecode", "05:00:00:00"));
        AppModel& model = h.make();
        // Taken after the model is built and before start(), so that the comparison and the spy
        // below cover only what starting writes.
        const QByteArray settingsBefore = fileBytes(h.defaults.filePath());
        QSignalSpy writes(&h.defaults, &UserDefaults::changed);

        model.start();
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
        // The same slot id shows that the stored timeline was restored and not rebuilt from the
        // older keys.
        EXPECT_EQ(model.timelineEditor().timeline().items.front().id, stored.items.front().id);
        EXPECT_EQ(model.dawInput().videoStartTCText(), "02:00:00:00");
        // start() returns before the movie is read: the result comes back through the event
        // loop.
        EXPECT_EQ(onlyVersion(model).mediaInfo, std::nullopt);
        EXPECT_TRUE(model.movieIntake().isInspectingMedia());
        EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::loading());
        // The restore itself writes nothing back.
        EXPECT_EQ(writes.count(), 0);
        EXPECT_EQ(fileBytes(h.defaults.filePath()), settingsBefore);

        ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        const QString storedRate = QString::number(placeholder.numerator);
        // Only the beginnings are compared, but in order: restore, a first configuration without
        // items, reading, adopting the rate, second configuration. The length 4608/12800 is 0.36
        // s, nine frames of 0.04 s. The end 02:00:00:08 names the last frame itself, since nine
        // frames from :00 run to :08.
        expectLinesBeginWith(
            linesStartingWith(h.logLines(), {"timeline ", "media inspection", "sync "}),
            {"timeline restored slots=1 fps=" + placeholder.description(),
             // Nothing is placed before the movie's length is known.
             "sync configured fps=" + storedRate + " items=0 timeline_start=n/a timeline_end=n/a",
             // Nine frames are too few to verify the timing sample by sample.
             "media inspection file=reel.mov fps=25 fps nominal=25.0 duration=4608/12800 "
             "timescale=12800 resolution=64 × 64 codec=avc1 reliability=metadataOnly",
             "timeline frame rate adopted fps=25 fps from=reel.mov",
             "sync configured fps=25 items=1 timeline_start=02:00:00:00 "
             "timeline_end=02:00:00:08 overlap=false "});
        // The comparison above accepts any ending, so these two lines are also looked up whole.
        EXPECT_TRUE(
            h.logLines().contains("timeline restored slots=1 fps=" + placeholder.description()));
        EXPECT_TRUE(h.logLines().contains("timeline frame rate adopted fps=25 fps from=reel.mov"));
        // The version now carries the names of the file found and what was read from it.
        const PictureVersion& version = onlyVersion(model);
        EXPECT_EQ(version.displayName, "reel.mov");
        EXPECT_EQ(version.lastKnownPath, movie);
        ASSERT_TRUE(version.mediaInfo.has_value());
        EXPECT_EQ(version.mediaInfo->url, movie);
        EXPECT_EQ(version.mediaInfo->frameRate, fps25);
        EXPECT_EQ(model.timelineEditor().mediaInfo(), version.mediaInfo);
        EXPECT_EQ(model.timelineEditor().timeline().frameRate, fps25);
        EXPECT_TRUE(model.timelineEditor().timeline().isFrameRateEstablished);
        EXPECT_FALSE(model.movieIntake().isInspectingMedia());
        ASSERT_EQ(model.timelineEditor().resolvedTimeline().placements().size(), 1u);
        // The sync controller must hold the same resolved timeline as the editor, or the picture
        // would follow placements that the editor no longer shows.
        EXPECT_EQ(model.playback().syncController().timeline(),
                  model.timelineEditor().resolvedTimeline());

        // The finished inspection stores the timeline and mirrors its one slot into the older
        // keys.
        const std::optional<VideoTimeline> saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->items.size(), 1u);
        EXPECT_EQ(saved->items.front().id, stored.items.front().id);
        EXPECT_EQ(saved->frameRate, fps25);
        EXPECT_TRUE(saved->isFrameRateEstablished);
        EXPECT_EQ(saved->items.front().versions.front().displayName, "reel.mov");
        EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), "02:00:00:00");
        EXPECT_EQ(h.defaults.dataValue(SecurityScopedVideoStore::legacyBookmarkKey),
                  version.bookmark);
        EXPECT_EQ(h.defaults.boolValue(SecurityScopedVideoStore::legacyUsesSecurityScopeKey),
                  version.bookmarkUsesSecurityScope);

        // The DAW's time displays now reach the sync controller with their packet's host time.
        h.accept(timeDisplay("02:00:00:05"), 2000 * s);
        std::optional<HUIPositionEvent> event = model.playback().syncController().latestEvent();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->timecode, at25("02:00:00:05"));
        EXPECT_EQ(event->hostTimeNanoseconds, 2000 * s);
        EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::ready());
        // Frame 29 does not exist at 25 fps: shown, not handed over.
        h.accept(timeDisplay("01:00:00:29"), 2001 * s);
        EXPECT_EQ(model.dawInput().timecode(), "01:00:00:29");
        // The latest event is still the one from before, timecode and host time alike: the
        // impossible frame neither replaced nor cleared it.
        event = model.playback().syncController().latestEvent();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->timecode, at25("02:00:00:05"));
        EXPECT_EQ(event->hostTimeNanoseconds, 2000 * s);
    }
}

// The older keys know only one bookmark, one access flag and one start text. The cases cover a
// full set, a set without a start, which falls back to 01:00:00:00, and a bookmark whose file is
// gone.
TEST(MovieIntakeServiceTest, OnlyTheOlderSingleVideoKeysBecomeOneSlotAtTheirStart) {
    struct Case {
        const char* name;
        std::optional<QString> storedStart;
        bool usesSecurityScope;
        bool movieGone;
        QString start;
        QString displayName;
    };
    const std::vector<Case> cases{
        {"stored start", QStringLiteral("03:00:00:00"), true, false, "03:00:00:00", "legacy.mov"},
        {"no stored start", std::nullopt, false, false, "01:00:00:00", "legacy.mov"},
        // The bookmark no longer finds its file: the slot is kept under the standard name and
        // reported unavailable.
        {"movie gone", std::nullopt, false, true, "01:00:00:00", "Video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // A folder of its own: once it is gone, no other file can take the movie's place.
        QTemporaryDir movies;
        const QString movie = movieNamed(movies, TestMovies::Kind::nineFrames, "legacy.mov");
        // The kind of bookmark has to agree with the access flag that is stored beside it.
        const QByteArray bookmark =
            FileBookmark::create(movie, c.usesSecurityScope
                                            ? FileBookmark::CreationOption::withSecurityScope
                                            : FileBookmark::CreationOption::none)
                .value_or(QByteArray());
        ASSERT_FALSE(bookmark.isEmpty());
        ASSERT_TRUE(h.defaults.set(SecurityScopedVideoStore::legacyBookmarkKey, bookmark));
        // The flag is written only when it is true. In the other cases the key is absent, and the
        // migrated version must then read as not using security scope.
        if (c.usesSecurityScope) {
            ASSERT_TRUE(h.defaults.set(SecurityScopedVideoStore::legacyUsesSecurityScopeKey, true));
        }
        if (c.storedStart) {
            ASSERT_TRUE(h.defaults.set("VideoStartTimecode", *c.storedStart));
        }
        // The movie goes before the model is built but after its bookmark was stored, so the
        // settings still name a file that no longer exists.
        if (c.movieGone) {
            ASSERT_TRUE(movies.remove());
        }
        AppModel& model = h.make();
        QSignalSpy writes(&h.defaults, &UserDefaults::changed);

        model.start();
        // The restore itself stores nothing; every inspection, also of a movie that cannot be
        // found, finishes on a later turn of the event loop.
        EXPECT_FALSE(storedTimeline(h).has_value());
        EXPECT_EQ(writes.count(), 0);
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
        const PictureSlot& slot = model.timelineEditor().timeline().items.front();
        EXPECT_EQ(slot.startTimecode, c.start);
        ASSERT_EQ(slot.versions.size(), 1u);
        // The bookmark is carried over byte for byte; migration does not make a new one.
        EXPECT_EQ(slot.versions.front().bookmark, bookmark);
        EXPECT_EQ(slot.versions.front().bookmarkUsesSecurityScope, c.usesSecurityScope);
        EXPECT_EQ(slot.versions.front().displayName, c.displayName);
        EXPECT_EQ(h.logLinesStartingWith("timeline "),
                  QStringList{"timeline migrated from 0.5.x bookmark start_TC=" + c.start});

        if (c.movieGone) {
            // Nothing to read: the inspection finishes at the next turn and stores the timeline.
            ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
            EXPECT_TRUE(storedTimeline(h).has_value());
            // The older keys hold no path, so the last path is reported as unknown.
            EXPECT_EQ(h.logLinesStartingWith("slot picture unavailable"),
                      QStringList{"slot picture unavailable slot=" + upperText(slot.id) +
                                  " version=" + upperText(slot.versions.front().id) +
                                  " name=Video last_path=unknown"});
            EXPECT_EQ(model.timelineEditor().mediaInfo(), std::nullopt);
            EXPECT_FALSE(model.timelineEditor().timeline().isFrameRateEstablished);
            // The checks below need a movie that was read, which this case never gets.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        EXPECT_TRUE(model.timelineEditor().timeline().isFrameRateEstablished);
        ASSERT_EQ(model.timelineEditor().resolvedTimeline().placements().size(), 1u);
        // Compared as a frame count from midnight: 01:00:00:00 at 25 fps is 3600 × 25 = 90000.
        EXPECT_EQ(model.timelineEditor().resolvedTimeline().firstStartFrame(),
                  at25(qPrintable(c.start)).absoluteFrames());
        // From then on the timeline is kept in its own key.
        const std::optional<VideoTimeline> saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->items.front().startTimecode, c.start);
        EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), c.start);
    }
}

TEST(MovieIntakeServiceTest, MoviesAddedTogetherArePlacedOnceAfterTheLastIsRead) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    QStringList movies;
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) {
        movies << movieNamed(h.dir, TestMovies::Kind::nineFrames, QString::fromLatin1(name));
    }
    // All three are added in one call, so all three are still unread when the call returns.
    AppModelTestAccess::appendVideos(model, movies);
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 3u);
    // The ids are noted before anything is placed. Placement changes the start of a slot but keeps
    // its id, so the log lines can be matched to them.
    const QUuid b = model.timelineEditor().timeline().items[1].id;
    const QUuid c = model.timelineEditor().timeline().items[2].id;

    // The third result is the one that triggers placement, so waiting for three lines is enough to
    // see the finished timeline.
    ASSERT_TRUE(waitUntil([&] { return h.logLinesStartingWith("media inspection").size() == 3; }));
    // Each movie runs nine frames; the later two follow on, whichever was read first.
    expectLinesBeginWith(
        linesStartingWith(h.logLines(), {"media inspection", "timeline slot placed"}),
        {"media inspection file=", "media inspection file=", "media inspection file=",
         "timeline slot placed automatically id=" + upperText(b) + " start_TC=01:00:00:09",
         "timeline slot placed automatically id=" + upperText(c) + " start_TC=01:00:00:18"});
    // The first slot already stands at its start and is not placed again, so three movies give two
    // lines.
    EXPECT_EQ(h.logLinesStartingWith("timeline slot placed").size(), 2);
    QStringList starts;
    for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
        starts << slot.startTimecode;
        // A slot that went on waiting for automatic placement could be moved again by a later
        // reading.
        EXPECT_FALSE(slot.awaitsAutomaticPlacement);
    }
    EXPECT_EQ(starts, (QStringList{"01:00:00:00", "01:00:00:09", "01:00:00:18"}));
    EXPECT_EQ(model.timelineEditor().resolvedTimeline().placements().size(), 3u);
    const std::optional<VideoTimeline> saved = storedTimeline(h);
    ASSERT_TRUE(saved.has_value());
    // The placed starts are stored too, not only the ones from the moment of adding.
    EXPECT_EQ(saved->items[2].startTimecode, "01:00:00:18");
}

TEST(MovieIntakeServiceTest, FreeRunOnLaunchStartsAtTwelveSecondsOnceAMovieIsRead) {
    struct Case {
        const char* name;
        bool storedTimeline;
        // The movie is read before the twelve seconds are up.
        bool readInTime;
        // Whether free run is expected after twelve seconds; it needs both a restored movie and a
        // reading finished by then.
        bool freeRunning;
    };
    const std::vector<Case> cases{
        {"movie read in time", true, true, true},
        {"movie still being read", true, false, false},
        {"nothing to restore", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The switch is set in the standard settings, apart from the ones that hold the timeline,
        // and before the model is built.
        ASSERT_TRUE(h.standard.set("OrsanFreeRunOnLaunch", true));
        if (c.storedTimeline) {
            const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "reel.mov");
            ASSERT_TRUE(TimelineDefaults::store(
                h.defaults, storedOneSlotTimeline(movie, "01:00:00:00", fps25)));
        }
        AppModel& model = h.make();
        model.start();
        // When the movie is not to be read in time, the event loop is not run here. The result of
        // a reading arrives only through that loop, so it stays outstanding while the scheduler is
        // moved forward.
        if (c.storedTimeline && c.readInTime) {
            ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        }
        // Stopping one nanosecond short and then adding it pins the moment to exactly twelve
        // seconds.
        h.scheduler->advance(12s - 1ns);
        EXPECT_FALSE(model.dawInput().isFreeRunning());
        h.scheduler->advance(1ns);
        EXPECT_EQ(model.dawInput().isFreeRunning(), c.freeRunning);
        EXPECT_EQ(h.logLinesStartingWith("free run started").size(), c.freeRunning ? 1 : 0);
        // A movie read after the twelve seconds starts nothing.
        finishBackgroundWork();
        EXPECT_EQ(model.dawInput().isFreeRunning(), c.freeRunning);
    }
}

// A reading that is under way cannot be counted on to stop, so its result must be recognised as
// outdated when it comes back. Each case makes it outdated in another way before the event loop
// runs again.
TEST(MovieIntakeServiceTest, AResultOvertakenByANewerInspectionOrARemovalIsDropped) {
    enum class Step { inspectAgain, removeVersion, removeSlot };
    struct Case {
        const char* name;
        Step step;
        // Results applied to the overtaken version: the newer inspection's, or none once it
        // is removed.
        qsizetype appliedResults;
    };
    const std::vector<Case> cases{
        {"inspected again", Step::inspectAgain, 1},
        {"version removed", Step::removeVersion, 0},
        {"slot removed", Step::removeSlot, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AppModel& model = h.make();
        model.start();
        const QString first = movieNamed(h.dir, TestMovies::Kind::nineFrames, "first.mov");
        const QString second = movieNamed(h.dir, TestMovies::Kind::nineFrames, "second.mov");
        model.movieIntake().openVideos({first}, AppLanguage::english);
        const QUuid slotID = model.timelineEditor().timeline().items.front().id;
        // To remove a version and keep its slot, the slot needs a second one. The first movie is
        // read to the end beforehand, so that only the second movie's result is outstanding.
        if (c.step == Step::removeVersion) {
            ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
            model.movieIntake().addPictureVersion(slotID, second);
        }
        // The version whose result will be overtaken: after the step above it is the newly added
        // one, otherwise the slot's first.
        const QUuid overtaken = model.timelineEditor().timeline().items.front().activeVersionID;
        const QString file = c.step == Step::removeVersion ? "second.mov" : "first.mov";
        // Guards the premise. If the result had already been applied, the step below would
        // overtake nothing and the test would pass without proving anything.
        ASSERT_TRUE(h.logLinesStartingWith("media inspection file=" + file).isEmpty());

        switch (c.step) {
        case Step::inspectAgain:
            model.movieIntake().inspect(overtaken);
            break;
        case Step::removeVersion:
            model.timelineEditor().removeVersion(overtaken);
            break;
        case Step::removeSlot:
            model.timelineEditor().removeSlot(slotID);
            break;
        }
        // Counted after the step, because a removal changes the timeline and may configure the
        // sync on its own. Only runs caused by a returning result should make a difference from
        // here on.
        const qsizetype hubRuns = h.logLinesStartingWith("sync ").size();
        finishBackgroundWork();
        if (c.step == Step::inspectAgain) {
            ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        }
        // One line for the newer inspection although two were started, and none for a version that
        // is gone.
        EXPECT_EQ(h.logLinesStartingWith("media inspection file=" + file).size(), c.appliedResults);
        // The newer inspection's result runs the hub once; a dropped one never does.
        EXPECT_EQ(h.logLinesStartingWith("sync ").size(), hubRuns + c.appliedResults);
        // A dropped result must still end the inspection, or the model would report itself busy
        // for good.
        EXPECT_FALSE(model.movieIntake().isInspectingMedia());
        if (c.step != Step::inspectAgain) {
            EXPECT_EQ(model.timelineEditor().timeline().slot(overtaken), nullptr);
        }
    }
}

TEST(MovieIntakeServiceTest, AMovieThatCannotBeReadShowsUnsupportedForThreeSeconds) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    // A ".mov" that holds no movie.
    const QString broken = h.dir.filePath("broken.mov");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie");
    }
    model.movieIntake().openVideos({broken}, AppLanguage::english);
    // Between opening and the result the surface shows loading; the unsupported notice must come
    // from the finished reading, not from the call that opened the file.
    ASSERT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::loading());
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));

    EXPECT_EQ(h.logLinesStartingWith("media inspection"),
              QStringList{"media inspection failed file=broken.mov"});
    EXPECT_EQ(model.dawInput().videoSurfaceState(),
              VideoSurfaceState::unsupported(QStringLiteral("Unsupported codec or media format")));
    // The slot stays, with nothing read from its movie and nothing placed.
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
    EXPECT_EQ(onlyVersion(model).mediaInfo, std::nullopt);
    EXPECT_TRUE(model.timelineEditor().resolvedTimeline().placements().empty());
    // Just before three seconds the notice still stands, and with the last nanosecond it gives way
    // to the gap state, since nothing is placed under the display.
    h.scheduler->advance(3s - 1ns);
    EXPECT_EQ(model.dawInput().videoSurfaceState().kind, VideoSurfaceState::Kind::unsupported);
    h.scheduler->advance(1ns);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::gap());
}

TEST(MovieIntakeServiceTest, AReplacementNoticeablyLongerOrShorterLeavesANoteOnItsSlot) {
    // sixThousandFrames runs 240 s, nineFrames 0.36 s.
    Harness h;
    AppModel& model = h.make();
    model.start();
    const QString shortMovie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "short.mov");
    const QString longMovie = movieNamed(h.dir, TestMovies::Kind::sixThousandFrames, "long.mov");
    const QString shortAgain = movieNamed(h.dir, TestMovies::Kind::nineFrames, "short again.mov");
    // The short movie is read first, so that its length is known when the next one is compared
    // with it.
    model.movieIntake().openVideos({shortMovie}, AppLanguage::english);
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    const QUuid slotID = model.timelineEditor().timeline().items.front().id;
    // The first movie of a slot follows nothing.
    EXPECT_EQ(model.movieIntake().replacementDurationNote(slotID), std::nullopt);

    // Added as a new version: compared with the slot's active version before it.
    model.movieIntake().addPictureVersion(slotID, longMovie);
    // The added version becomes the active one at once, before its movie has been read.
    const QUuid longID = model.timelineEditor().timeline().items.front().activeVersionID;
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    std::optional<ReplacementDurationNote> note =
        model.movieIntake().replacementDurationNote(slotID);
    ASSERT_TRUE(note.has_value());
    // The difference is new minus old: 240 − 0.36 = 239.64. A positive value means that the
    // replacement is longer.
    EXPECT_NEAR(note->deltaSeconds, 239.64, 1e-9);
    // The text shows whole seconds: 239.64 is rounded to 240, which reads as 4:00. The log line
    // below keeps three decimals.
    EXPECT_EQ(note->text(AppLanguage::english), "4:00 longer than the previous picture");
    EXPECT_EQ(note->text(AppLanguage::russian), "на 4:00 длиннее прежней картинки");
    EXPECT_EQ(h.logLinesStartingWith("slot picture duration changed"),
              QStringList{"slot picture duration changed slot=" + upperText(slotID) +
                          " version=" + upperText(longID) + " delta_s=239.640"});

    // Replacing that version: compared with the replaced one. The old note goes at once.
    model.movieIntake().replaceVersion(longID, shortAgain);
    // Checked before the event loop runs: the old note spoke of a movie that is no longer in the
    // slot, so it must not stay up until the new one is read.
    EXPECT_EQ(model.movieIntake().replacementDurationNote(slotID), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    note = model.movieIntake().replacementDurationNote(slotID);
    ASSERT_TRUE(note.has_value());
    // The same two lengths the other way round, 0.36 − 240. The sign now chooses the word shorter,
    // while the time in the text stays positive.
    EXPECT_NEAR(note->deltaSeconds, -239.64, 1e-9);
    EXPECT_EQ(note->text(AppLanguage::english), "4:00 shorter than the previous picture");
}

TEST(MovieIntakeServiceTest, OnlyADifferenceOfMoreThanASecondIsNoted) {
    // The replacing movie runs exactly 240 s; the replaced one ran as long as each case says.
    struct Case {
        const char* name;
        std::optional<MediaTime> replacedDuration;
        std::optional<double> delta;
    };
    // Each delta is 240 minus the replaced length. 238 gives 2 and a note; 240.8 gives −0.8 and
    // none; 239 gives exactly 1, which is not more than a second; 241.04 gives −1.04 and a note.
    // Without a known length there is nothing to subtract.
    const std::vector<Case> cases{
        // As a 9:58 cut replaced by a 10:00 one.
        {"two seconds longer", MediaTime(238, 1), 2.0},
        // As a 10:00.8 cut replaced by a 10:00 one.
        {"0.8 s shorter", MediaTime(2408, 10), std::nullopt},
        {"exactly a second longer", MediaTime(239, 1), std::nullopt},
        {"just over a second shorter", MediaTime(24104, 100), -1.04},
        {"replaced movie never read", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AppModel& model = h.make();
        model.start();
        const QString replacement =
            movieNamed(h.dir, TestMovies::Kind::sixThousandFrames, "replacement.mov");
        // The replaced movie exists only as media information with the wanted length, so no files
        // of 238 s or 241.04 s have to be made.
        std::optional<MediaInfo> replacedInfo;
        if (c.replacedDuration) {
            replacedInfo = TimelineTestSupport::mediaInfo(fps25, *c.replacedDuration);
        }
        using TimelineTestSupport::slot;
        using TimelineTestSupport::timeline;
        using TimelineTestSupport::version;
        publishTimeline(model,
                        timeline({slot("01:00:00:00", {version("replaced", replacedInfo)})}));
        const QUuid slotID = model.timelineEditor().timeline().items.front().id;

        model.movieIntake().replaceVersion(
            model.timelineEditor().timeline().items.front().activeVersionID, replacement);
        // The log line marks the end of the reading. Media info alone would be a poor sign here,
        // because in the cases with a length the slot held some before the replacement.
        ASSERT_TRUE(
            waitUntil([&] { return !h.logLinesStartingWith("media inspection").isEmpty(); }));
        const std::optional<ReplacementDurationNote> note =
            model.movieIntake().replacementDurationNote(slotID);
        // Checked before the values are compared, so a note that is missing or not expected fails
        // here instead of being skipped by the condition below.
        EXPECT_EQ(note.has_value(), c.delta.has_value());
        if (note && c.delta) {
            EXPECT_NEAR(note->deltaSeconds, *c.delta, 1e-9);
        }
        EXPECT_EQ(h.logLinesStartingWith("slot picture duration changed").size(), c.delta ? 1 : 0);
    }
}

TEST(MovieIntakeServiceTest, TheStartTimecodeFieldStoresWhatIsTypedAndExplainsWhatDoesNotParse) {
    Harness h;
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "reel.mov");
    AppModel& model = startWithRestoredMovie(h, movie, "02:00:00:00");
    // The helper only records a failed wait, so the test stops here if the movie was not read.
    ASSERT_TRUE(model.timelineEditor().mediaInfo().has_value());
    ASSERT_EQ(h.defaults.stringValue("VideoStartTimecode"), "02:00:00:00");
    // The DAW stands three frames into the hour that the last case types.
    h.accept(timeDisplay("03:00:00:03"), 2000 * s);

    struct Case {
        QString typed;
        QString shown;
        std::optional<QString> error;
        // The text the single-video key mirrors: only a start that parses.
        QString mirrored;
    };
    // The field keeps the digits, at most eight, and groups them in pairs. "1:00:00:00" has seven
    // digits and becomes 10:00:00:0, which lacks one; "ab123456789" loses its letters and its
    // ninth digit and becomes 12:34:56:78, whose frame 78 is beyond 24. The order matters: the
    // first three cases fail, so the mirrored text stays at the restored start until the last one
    // parses.
    const std::vector<Case> cases{
        {"01:00:00:30", "01:00:00:30", QStringLiteral("Frames must be between 00 and 24."),
         "02:00:00:00"},
        {"1:00:00:00", "10:00:00:0", QStringLiteral("Use HH:MM:SS:FF."), "02:00:00:00"},
        {"ab123456789", "12:34:56:78", QStringLiteral("Frames must be between 00 and 24."),
         "02:00:00:00"},
        {"03:00:00:00", "03:00:00:00", std::nullopt, "03:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Later than the packet's 2000 s, so the time of the event at the end shows whether it
        // came from the packet or from the configuration.
        h.setClock(3000 * s);
        model.dawInput().setVideoStartTC(c.typed);
        EXPECT_EQ(model.dawInput().videoStartTCText(), c.shown);
        EXPECT_EQ(model.dawInput().videoStartTCError(), c.error);
        // Stored as typed, also when it does not parse.
        EXPECT_EQ(model.timelineEditor().timeline().items.front().startTimecode, c.shown);
        const std::optional<VideoTimeline> saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->items.front().startTimecode, c.shown);
        EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), c.mirrored);
        // A start that does not parse leaves the slot in the timeline but without a placement, so
        // the sync controller gets an empty timeline.
        EXPECT_EQ(model.timelineEditor().resolvedTimeline().placements().size(), c.error ? 0u : 1u);
        EXPECT_EQ(model.playback().syncController().timeline(),
                  model.timelineEditor().resolvedTimeline());
        if (c.error) {
            // Nothing placed: the DAW's position is not handed over.
            EXPECT_FALSE(model.playback().syncController().latestEvent().has_value());
        }
    }
    // The valid start re-positions the picture at once at the DAW's last position, with the
    // time of the configuration.
    const std::optional<HUIPositionEvent> event = model.playback().syncController().latestEvent();
    ASSERT_TRUE(event.has_value());
    // No display was sent after the first one: the model kept 03:00:00:03 through the three
    // invalid starts and handed it over once a slot lay under it.
    EXPECT_EQ(event->timecode, at25("03:00:00:03"));
    EXPECT_EQ(event->hostTimeNanoseconds, 3000 * s);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::ready());
}

TEST(MovieIntakeServiceTest, WithoutASlotTheFieldOnlyMasksWhatIsTyped) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    // The DAW's time is given first, so that the refusal at the end is due to the missing slot and
    // not to a missing time.
    h.accept(timeDisplay("10:00:00:12"), 2000 * s);
    QSignalSpy writes(&h.defaults, &UserDefaults::changed);
    model.dawInput().setVideoStartTC("0200");
    // The four digits are grouped in pairs as they would be with a slot. The text is incomplete,
    // yet no error is shown, because there is no slot whose start it could be.
    EXPECT_EQ(model.dawInput().videoStartTCText(), "02:00");
    EXPECT_EQ(model.dawInput().videoStartTCError(), std::nullopt);
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
    EXPECT_EQ(writes.count(), 0);
    // The one line comes from the start with an empty timeline; typing did not configure the sync
    // again.
    EXPECT_EQ(h.logLinesStartingWith("sync "), QStringList{"sync disabled reason=timeline empty"});
    // A DAW time with no slot to start is no use.
    EXPECT_FALSE(model.dawInput().canSetVideoStartToCurrentTC());
}

TEST(MovieIntakeServiceTest, SetStartToCurrentTCTakesTheDAWsTimeOnlyWhenItParses) {
    Harness h;
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "reel.mov");
    AppModel& model = startWithRestoredMovie(h, movie, "02:00:00:00");
    ASSERT_TRUE(model.timelineEditor().mediaInfo().has_value());
    // Attached after the restored movie was read, so the count starts at zero and covers only what
    // the calls below change.
    QSignalSpy timelines(&model.timelineEditor(), &TimelineEditorService::timelineChanged);

    // Before any time display.
    EXPECT_FALSE(model.dawInput().canSetVideoStartToCurrentTC());
    // Called although it is not offered: the method has to refuse by itself and not rely on a
    // button being disabled.
    model.dawInput().setVideoStartToCurrentTC();
    EXPECT_EQ(model.timelineEditor().timeline().items.front().startTimecode, "02:00:00:00");
    EXPECT_EQ(timelines.count(), 0);

    h.accept(timeDisplay("10:00:00:12"), 2000 * s);
    EXPECT_TRUE(model.dawInput().canSetVideoStartToCurrentTC());
    model.dawInput().setVideoStartToCurrentTC();
    EXPECT_EQ(model.timelineEditor().timeline().items.front().startTimecode, "10:00:00:12");
    EXPECT_EQ(model.dawInput().videoStartTCText(), "10:00:00:12");
    EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), "10:00:00:12");
    // The slot was really moved and placed again, not only given a new text.
    EXPECT_EQ(model.timelineEditor().resolvedTimeline().firstStartFrame(),
              at25("10:00:00:12").absoluteFrames());

    // A display beyond the rate's last frame is no start.
    h.accept(timeDisplay("01:00:00:29"), 2001 * s);
    // The model does have a time from the DAW, but 29 is no frame at 25 fps, so having a time is
    // not enough.
    EXPECT_FALSE(model.dawInput().canSetVideoStartToCurrentTC());
    const qsizetype changes = timelines.count();
    model.dawInput().setVideoStartToCurrentTC();
    EXPECT_EQ(model.timelineEditor().timeline().items.front().startTimecode, "10:00:00:12");
    // No signal at all, which rules out that the old start was simply written once more.
    EXPECT_EQ(timelines.count(), changes);
}

namespace {

// Slots of one version each, laid 10 s apart from one hour, as the settings keep them between
// runs with the rate established.
VideoTimeline storedTimelineOf(const QStringList& movies) {
    VideoTimeline timeline;
    for (qsizetype i = 0; i < movies.size(); ++i) {
        const auto bookmark = SecurityScopedVideoStore::makeBookmark(movies[i]);
        EXPECT_TRUE(bookmark.has_value()) << movies[i].toStdString();
        // Ten seconds are 250 frames at 25 fps: index 2 starts at 01:00:20:00, and index 100 is
        // 25000 frames or 1000 s on, at 01:16:40:00. The nine frames of a movie end long before
        // the next slot.
        const QString start =
            SMPTETimecode::fromAbsoluteFrames(at25("01:00:00:00").absoluteFrames() + i * 250, fps25)
                ->description();
        timeline.items.push_back(PictureSlot::make(
            std::nullopt, std::nullopt, start, true, false, false,
            {PictureVersion::forMovieFile(movies[i], bookmark ? bookmark->data : QByteArray(),
                                          bookmark && bookmark->usesSecurityScope)}));
    }
    timeline.frameRate = fps25;
    // The rate is already settled, so reading the movies adds no change of rate to the changes
    // that these tests count.
    timeline.isFrameRateEstablished = true;
    return timeline;
}

// A model over the stored timeline with the program's own movie players, started.
AppModel& startWithRealPlayers(Harness& h, const QStringList& movies) {
    EXPECT_TRUE(TimelineDefaults::store(h.defaults, storedTimelineOf(movies)));
    // Real players load and seek in real time, so the harness's clock has to run along with them.
    h.followRealClock();
    AppModel::Options options = h.options();
    // An empty player factory makes the model fall back on its own players instead of the
    // harness's.
    options.makePlayer = {};
    h.model = std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, options);
    h.model->start();
    return *h.model;
}

// A slot without an active version counts as unread. An empty timeline counts as read, so use this
// only where slots are known to exist.
bool everyVersionRead(const AppModel& model) {
    return std::ranges::all_of(
        model.timelineEditor().timeline().items, [](const PictureSlot& slot) {
            return slot.activeVersion() && slot.activeVersion()->mediaInfo.has_value();
        });
}

} // namespace

TEST(MovieIntakeServiceTest, ALocateWhileTwoHundredMoviesAreReadIsSoughtOnce) {
    Harness h;
    QStringList movies;
    for (int i = 0; i < 200; ++i) {
        // Numbered with three digits from 001, so index 100 is reel 101.mov.
        movies << movieNamed(h.dir, TestMovies::Kind::nineFrames,
                             QStringLiteral("reel %1.mov").arg(i + 1, 3, 10, QLatin1Char('0')));
    }
    AppModel& model = startWithRealPlayers(h, movies);
    // The DAW locates five frames into the hundred-and-first slot before any movie is read: every
    // inspection that comes back afterwards changes the timeline under the display.
    ASSERT_FALSE(everyVersionRead(model));
    // The slot at index 100 starts 100 × 10 s after one hour, at 01:16:40:00; five frames more
    // gives the display.
    h.accept(timeDisplay("01:16:40:05"), h.now());
    ASSERT_TRUE(waitUntil([&] { return everyVersionRead(model); }, 60'000));
    // Frame 5 counts from the start of the slot's movie. The long limits allow for 200 real
    // readings and a real seek.
    ASSERT_TRUE(waitUntil([&] { return model.playerEngine().lastCompletedFrame() == 5; }, 20'000));
    // More movies read again once the picture stands: each is one more change of the timeline.
    for (const int slot : {0, 150, 199}) {
        const qsizetype read = h.logLinesStartingWith("media inspection").size();
        model.movieIntake().inspect(
            model.timelineEditor().timeline().items[static_cast<size_t>(slot)].activeVersionID);
        ASSERT_TRUE(
            waitUntil([&] { return h.logLinesStartingWith("media inspection").size() > read; }));
    }
    finishBackgroundWork();

    // The slot's movie was loaded once and sought once, when its own inspection placed it; all
    // the other changes kept the picture where it stood.
    EXPECT_EQ(h.logLinesStartingWith("media loaded path=" + movies[100]).size(), 1);
    // The lines are joined, so a second seek would show in the comparison. Frame 5 at 25 fps lies
    // at 0.2 s.
    EXPECT_EQ(h.logLinesStartingWith("seek begin").join('\n'),
              "seek begin frame=5 time=5/25 seconds=0.200000");
    const QStringList completions = h.logLinesStartingWith("seek completion");
    ASSERT_EQ(completions.size(), 1) << completions.join('\n').toStdString();
    EXPECT_TRUE(completions.front().startsWith("seek completion frame=5 finished=true"));
    // The three readings above each keep the position. More lines are possible, because it is not
    // fixed how many of the 200 movies come in after the picture stands.
    EXPECT_GE(h.logLinesStartingWith("sync position kept").size(), 3);
    EXPECT_EQ(model.playerEngine().player().path(), movies[100]);
}

// The counterpart to the test above: the cases separate changes that leave the same frame of the
// same file under the display from changes that put another frame or another file there.
TEST(MovieIntakeServiceTest, ATimelineChangeSeeksAgainOnlyWhenThePictureUnderTheDisplayChanges) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, const QStringList& movies)> change;
        // Whether the change reads a movie, which it waits for.
        bool reads;
        // The frame sought again, of the file; none when the picture stays.
        std::optional<int64_t> frame;
        // The index in the movie list of the file that the player should hold at the end, also
        // when nothing was sought.
        int file;
    };
    const auto slotID = [](AppModel& model, size_t index) {
        return model.timelineEditor().timeline().items[index].id;
    };
    // The three slots start at 01:00:00:00, 01:00:10:00 and 01:00:20:00, and the display stands at
    // 01:00:10:05. Starting the second slot at 01:00:09:23 puts the display 2 + 5 = 7 frames into
    // it, still within its nine. Moving the first slot to 01:00:10:00 lays it over the second: the
    // one earlier in the list wins, so the frame is again 5 but the file is the first.
    const std::vector<Case> cases{
        {"its own movie read again",
         [](AppModel& model, const QStringList&) {
             model.movieIntake().inspect(
                 model.timelineEditor().timeline().items[1].activeVersionID);
         },
         true, std::nullopt, 1},
        {"another slot's movie read again",
         [](AppModel& model, const QStringList&) {
             model.movieIntake().inspect(
                 model.timelineEditor().timeline().items[2].activeVersionID);
         },
         true, std::nullopt, 1},
        {"another slot moved",
         [&](AppModel& model, const QStringList&) {
             model.timelineEditor().setStartTimecode("02:00:00:00", slotID(model, 2));
         },
         false, std::nullopt, 1},
        {"the slot renamed",
         [&](AppModel& model, const QStringList&) {
             model.timelineEditor().setSlotName(QStringLiteral("Reel two"), slotID(model, 1));
         },
         false, std::nullopt, 1},
        {"another slot removed",
         [&](AppModel& model, const QStringList&) {
             model.timelineEditor().removeSlot(slotID(model, 2));
         },
         false, std::nullopt, 1},
        {"the slot moved two frames earlier",
         [&](AppModel& model, const QStringList&) {
             model.timelineEditor().setStartTimecode("01:00:09:23", slotID(model, 1));
         },
         false, 7, 1},
        {"a slot earlier in the list moved over the display",
         [&](AppModel& model, const QStringList&) {
             model.timelineEditor().setStartTimecode("01:00:10:00", slotID(model, 0));
         },
         false, 5, 0},
        {"its movie replaced by another",
         [](AppModel& model, const QStringList& movies) {
             model.movieIntake().replaceVersion(
                 model.timelineEditor().timeline().items[1].activeVersionID, movies[3]);
         },
         true, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        QStringList movies;
        for (const char* name : {"a.mov", "b.mov", "c.mov", "replacement.mov"}) {
            movies << movieNamed(h.dir, TestMovies::Kind::nineFrames, QString::fromLatin1(name));
        }
        // Only the first three go into the timeline; the fourth is kept for the case that replaces
        // a movie.
        AppModel& model = startWithRealPlayers(h, movies.mid(0, 3));
        // All movies are read before the display is sent, so no late reading can mix with the
        // change under test.
        ASSERT_TRUE(waitUntil([&] { return everyVersionRead(model); }, 30'000));
        // Five frames into the second slot.
        h.accept(timeDisplay("01:00:10:05"), h.now());
        ASSERT_TRUE(
            waitUntil([&] { return model.playerEngine().lastCompletedFrame() == 5; }, 20'000));
        // Whatever is still under way is finished before the log is cleared, so the counts below
        // belong to the change alone.
        finishBackgroundWork();
        h.clearLog();

        const qsizetype read = h.logLinesStartingWith("media inspection").size();
        c.change(model, movies);
        if (c.reads) {
            ASSERT_TRUE(waitUntil(
                [&] { return h.logLinesStartingWith("media inspection").size() > read; }));
        }
        // Also needed when no seek is expected: it gives an unwanted one the chance to show in the
        // log.
        finishBackgroundWork();
        if (c.frame) {
            // The seek itself takes time after the change, so its completion at the expected frame
            // is awaited before anything is counted.
            const QString landed =
                QStringLiteral("seek completion frame=%1 finished=true").arg(*c.frame);
            ASSERT_TRUE(waitUntil([&] { return !h.logLinesStartingWith(landed).isEmpty(); }))
                << h.logLines().join('\n').toStdString();
        }
        // Exactly one seek for a changed picture, and none for a kept one: seeking the same frame
        // again would count as a failure too.
        EXPECT_EQ(h.logLinesStartingWith("positioning exact seek").size(), c.frame ? 1 : 0)
            << h.logLines().join('\n').toStdString();
        EXPECT_EQ(h.logLinesStartingWith("seek begin").size(), c.frame ? 1 : 0);
        EXPECT_EQ(model.playerEngine().player().path(), movies[c.file]);
        // With no new seek, the last completed frame is still the 5 from the setup.
        EXPECT_EQ(model.playerEngine().lastCompletedFrame(), c.frame.value_or(5));
    }
}
