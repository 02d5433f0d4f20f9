#include "Model/AppModel.h"

#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/FileBookmark.h"
#include "Timeline/TimelineDefaults.h"
#include "support/EventLoopWaiting.h"
#include "support/TestMovies.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;
using namespace std::chrono_literals;

namespace {

const VideoSurfaceState unsupportedMedia =
    VideoSurfaceState::unsupported(QStringLiteral("Unsupported codec or media format"));

} // namespace

TEST(MovieIntakeServiceAddingTest, OneMovieOnAnEmptyTimelineBecomesASlotAtTheFieldsStart) {
    struct Case {
        const char* file;
        // The start-timecode field's text comes from here when the model is made.
        std::optional<QString> storedStart;
        QString start;
    };
    const std::vector<Case> cases{
        // The extension counts in any case.
        {"clip.MOV", std::nullopt, "01:00:00:00"},
        {"clip.mp4", QStringLiteral("02:00:00:00"), "02:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Harness h;
        if (c.storedStart) {
            ASSERT_TRUE(h.defaults.set("VideoStartTimecode", *c.storedStart));
        }
        const QString movie =
            movieNamed(h.dir, TestMovies::Kind::nineFrames, QString::fromLatin1(c.file));
        AppModel& model = h.make();
        model.start();
        h.clearLog();
        QSignalSpy timelines(&model.timelineEditor(), &TimelineEditorService::timelineChanged);

        model.movieIntake().openVideos({movie}, AppLanguage::english);
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
        const PictureSlot& slot = model.timelineEditor().timeline().items.front();
        EXPECT_EQ(slot.startTimecode, c.start);
        EXPECT_TRUE(slot.isEnabled);
        EXPECT_FALSE(slot.isStartTimecodeAutomatic);
        EXPECT_FALSE(slot.awaitsAutomaticPlacement);
        EXPECT_EQ(slot.name, std::nullopt);
        ASSERT_EQ(slot.versions.size(), 1u);
        const PictureVersion& version = slot.versions.front();
        EXPECT_EQ(slot.activeVersionID, version.id);
        EXPECT_EQ(slot.compareVersionID, std::nullopt);
        EXPECT_EQ(version.displayName, c.file);
        EXPECT_EQ(version.lastKnownPath, movie);
        EXPECT_TRUE(version.bookmarkUsesSecurityScope);
        EXPECT_EQ(version.relativePath, std::nullopt);
        EXPECT_EQ(version.label, std::nullopt);
        EXPECT_EQ(version.importedAt, std::nullopt);
        EXPECT_EQ(version.storedDurationSeconds, std::nullopt);
        const auto resolved = FileBookmark::resolve(
            version.bookmark, FileBookmark::ResolutionOption::withSecurityScope);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->path, movie);

        EXPECT_EQ(h.logLinesStartingWith("timeline slot added"),
                  QStringList{"timeline slot added id=" + upperText(slot.id) + " file=" + c.file +
                              " start_TC=" + c.start + " slots=1"});
        // One change of the timeline, then the hub once, then the movie is being read.
        EXPECT_EQ(h.logLinesStartingWith("sync ").size(), 1);
        EXPECT_TRUE(model.movieIntake().isInspectingMedia());
        EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::loading());

        // The edit is stored at once, and its one slot mirrored into the older keys.
        std::optional<VideoTimeline> saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->items.size(), 1u);
        EXPECT_EQ(saved->items.front().id, slot.id);
        EXPECT_FALSE(saved->isFrameRateEstablished);
        EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), c.start);
        EXPECT_EQ(h.defaults.dataValue(SecurityScopedVideoStore::legacyBookmarkKey),
                  version.bookmark);
        EXPECT_EQ(h.defaults.boolValue(SecurityScopedVideoStore::legacyUsesSecurityScopeKey), true);

        // The finished inspection stores the timeline again, with the movie's rate.
        ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(saved->isFrameRateEstablished);
        EXPECT_EQ(
            h.logLinesStartingWith("timeline frame rate adopted"),
            QStringList{QStringLiteral("timeline frame rate adopted fps=25 fps from=") + c.file});

        // A second slot is stored with the first; the older keys keep the single slot.
        const QString other = movieNamed(h.dir, TestMovies::Kind::nineFrames, "other.mov");
        QSignalSpy writes(&h.defaults, &UserDefaults::changed);
        AppModelTestAccess::appendVideos(model, {other});
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 2u);
        saved = storedTimeline(h);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->items.size(), 2u);
        QStringList written;
        for (const QList<QVariant>& signal : writes) {
            written << signal.front().toString();
        }
        EXPECT_EQ(written, QStringList{"VideoTimeline"});
    }
}

TEST(MovieIntakeServiceAddingTest, AFileThatCannotBeAddedChangesNothingOnTheTimeline) {
    struct Case {
        const char* file;
        // Only a refused extension is shown to the user.
        bool shown;
        const char* line;
    };
    const std::vector<Case> cases{
        {"a.mkv", true, "media rejected path=%1 reason=unsupported file extension"},
        {"clip.mov.part", true, "media rejected path=%1 reason=unsupported file extension"},
        // No bookmark can be made of a file that is not there.
        {"gone.mov", false, "bookmark creation failed path=%1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Harness h;
        const QString name = QString::fromLatin1(c.file);
        const QString path = name == "gone.mov"
                                 ? h.dir.filePath(name)
                                 : movieNamed(h.dir, TestMovies::Kind::nineFrames, name);
        AppModel& model = h.make();
        model.start();
        h.clearLog();
        QSignalSpy timelines(&model.timelineEditor(), &TimelineEditorService::timelineChanged);
        QSignalSpy writes(&h.defaults, &UserDefaults::changed);

        model.movieIntake().openVideos({path}, AppLanguage::english);
        EXPECT_EQ(h.logLinesStartingWith(QString::fromLatin1(c.line).section(' ', 0, 1)),
                  QStringList{QString::fromLatin1(c.line).arg(path)});
        EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
        EXPECT_EQ(timelines.count(), 0);
        EXPECT_EQ(writes.count(), 0);
        // The hub did not run.
        EXPECT_TRUE(h.logLinesStartingWith("sync ").isEmpty());
        EXPECT_FALSE(model.movieIntake().isInspectingMedia());
        if (!c.shown) {
            EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::noVideo());
            EXPECT_EQ(h.scheduler->pendingCount(), 0u);
            continue;
        }
        // Shown for three seconds, then what the model shows by itself.
        EXPECT_EQ(model.dawInput().videoSurfaceState(), unsupportedMedia);
        h.scheduler->advance(3s - 1ns);
        EXPECT_EQ(model.dawInput().videoSurfaceState(), unsupportedMedia);
        h.scheduler->advance(1ns);
        EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::noVideo());
    }
}

TEST(MovieIntakeServiceAddingTest, ASecondRefusalWithinThreeSecondsKeepsTheNoticeUpForItsOwnThree) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    model.movieIntake().openVideos({h.dir.filePath("a.mkv")}, AppLanguage::english);
    h.scheduler->advance(2s);
    model.movieIntake().openVideos({h.dir.filePath("b.avi")}, AppLanguage::english);
    EXPECT_EQ(h.logLinesStartingWith("media rejected").size(), 2);
    // The first notice's reset falls due at 3 s and does nothing.
    h.scheduler->advance(3s - 1ns);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), unsupportedMedia);
    h.scheduler->advance(1ns);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::noVideo());
}

TEST(MovieIntakeServiceAddingTest,
     MoviesAddedTogetherComeInTheFileManagersOrderAndTheLaterOnesWait) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("VideoStartTimecode", "02:00:00:00"));
    AppModel& model = h.make();
    model.start();
    h.clearLog();
    QStringList paths;
    for (const char* name : {"Reel 10.mov", "reel 2.mov", "notes.mkv", "Reel 1.mp4"}) {
        paths << movieNamed(h.dir, TestMovies::Kind::nineFrames, QString::fromLatin1(name));
    }
    AppModelTestAccess::appendVideos(model, paths);

    struct Expected {
        QString file;
        bool automatic;
    };
    // The first takes the field's start; the others take the end of what is known (nothing
    // is read yet, so the field's start too) and wait to be placed.
    const std::vector<Expected> expected{
        {"Reel 1.mp4", false}, {"reel 2.mov", true}, {"Reel 10.mov", true}};
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), expected.size());
    QStringList added;
    for (size_t i = 0; i < expected.size(); ++i) {
        const PictureSlot& slot = model.timelineEditor().timeline().items[i];
        EXPECT_EQ(slot.versions.front().displayName, expected[i].file);
        EXPECT_EQ(slot.startTimecode, "02:00:00:00");
        EXPECT_EQ(slot.isStartTimecodeAutomatic, expected[i].automatic) << i;
        EXPECT_EQ(slot.awaitsAutomaticPlacement, expected[i].automatic) << i;
        added << "timeline slot added id=" + upperText(slot.id) + " file=" + expected[i].file +
                     " start_TC=02:00:00:00 slots=" + QString::number(i + 1);
    }
    // The refused file does not stop the others; the hub runs once for the batch.
    EXPECT_EQ(linesStartingWith(h.logLines(), {"media rejected", "timeline slot added"}),
              QStringList{"media rejected path=" + h.dir.filePath("notes.mkv") +
                          " reason=unsupported file extension"} +
                  added);
    EXPECT_EQ(h.logLinesStartingWith("sync ").size(), 1);
    EXPECT_TRUE(model.movieIntake().isInspectingMedia());
    ASSERT_TRUE(waitUntil([&] { return h.logLinesStartingWith("media inspection").size() == 3; }));
}

TEST(MovieIntakeServiceAddingTest, TheMoviePanelOffersMovieFilesInTheChosenLanguage) {
    const QStringList movieTypes{"video/quicktime", "video/mp4"};
    EXPECT_EQ(MovieIntakeService::videoOpenPanel(AppLanguage::english, true),
              (VideoOpenPanel{"Choose Video", "Choose", movieTypes, true}));
    EXPECT_EQ(MovieIntakeService::videoOpenPanel(AppLanguage::russian, false),
              (VideoOpenPanel{"Выберите видео", "Выбрать", movieTypes, false}));

    Harness h;
    AppModel& model = h.make();
    model.movieIntake().chooseVideo(AppLanguage::russian);
    model.movieIntake().chooseFileForSlot(QUuid::createUuid(), AppLanguage::english);
    EXPECT_EQ(h.panels.videoOpenPanels, (std::vector<VideoOpenPanel>{
                                            {"Выберите видео", "Выбрать", movieTypes, true},
                                            {"Choose Video", "Choose", movieTypes, false},
                                        }));
}

TEST(MovieIntakeServiceAddingTest, MoviesChosenInThePanelArriveOnTheNextTurnOfTheEventLoop) {
    Harness h;
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "chosen.mov");
    AppModel& model = h.make();
    model.start();

    model.movieIntake().chooseVideo(AppLanguage::english);
    ASSERT_TRUE(h.panels.cancelVideoOpenPanel());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());

    model.movieIntake().chooseVideo(AppLanguage::english);
    ASSERT_TRUE(h.panels.chooseInVideoOpenPanel({movie}));
    // The panel's answer is handed over, not handled inside the panel's completion.
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().timeline().items.size() == 1; }));
    EXPECT_EQ(model.timelineEditor().timeline().items.front().versions.front().displayName,
              "chosen.mov");

    // A panel that answers once the model is gone changes nothing.
    model.movieIntake().chooseVideo(AppLanguage::english);
    h.model.reset();
    EXPECT_TRUE(h.panels.chooseInVideoOpenPanel({movie}));
    QCoreApplication::processEvents();
}
