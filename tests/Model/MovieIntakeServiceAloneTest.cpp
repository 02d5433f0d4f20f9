#include "Model/MovieIntakeService.h"

#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/TimelineEditorParts.h"
#include "support/EventLoopWaiting.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelMovieFiles;

namespace {

// The movie intake alone over a timeline editor of real small parts, following the editor as
// the model wires it, with the start-timecode field's text the test sets.
struct IntakeAlone {
    TimelineEditorParts parts;
    MovieIntakeService intake{parts.editor, parts.openProject,      parts.videoStore,
                              parts.panels, FileBookmark::system(), ModelLog(parts.logger)};
    QString startText = QStringLiteral("02:00:00:00");
    // The reasons told for refused movies, and the files asked of the import planner.
    std::vector<std::optional<QString>> refusals;
    struct PlannerRequest {
        QStringList paths;
        std::optional<QUuid> slotID;
        AppLanguage language;
    };
    std::vector<PlannerRequest> plannerRequests;

    IntakeAlone() {
        intake.setLinks({
            .currentLanguage = [] { return AppLanguage::english; },
            .videoStartTCText = [this]() -> const QString& { return startText; },
        });
        intake.followTimelineEditor();
        QObject::connect(
            &intake, &MovieIntakeService::unsupportedVideoFound,
            [this](const std::optional<QString>& reason) { refusals.push_back(reason); });
        QObject::connect(&intake, &MovieIntakeService::importPlannerRequested,
                         [this](const QStringList& paths, const std::optional<QUuid>& slotID,
                                AppLanguage language) {
                             plannerRequests.push_back({paths, slotID, language});
                         });
    }
    ~IntakeAlone() { finishBackgroundWork(); }

    const VideoTimeline& timeline() const { return parts.editor.timeline(); }
    const PictureVersion& activeVersion(size_t slot = 0) const {
        return *timeline().items.at(slot).activeVersion();
    }
    bool finishReading() {
        return waitUntil([&] { return !intake.isInspectingMedia(); }) &&
               (finishBackgroundWork(), true);
    }
};

// The duration a movie of the kind is read with.
MediaTime durationOf(TestMovies::Kind kind) {
    const TestMovies::Description d = TestMovies::description(kind);
    return MediaTime(d.frameCount * d.rateDenominator, d.rateNumerator);
}

} // namespace

// Alone: one movie onto an empty timeline becomes a slot at the field's start whose movie is read
// off the main thread: the inspecting flag goes up at once and down once the picture is known,
// and every refresh of the flag is told with what it was before.
TEST(MovieIntakeServiceAloneTest, AMovieOpenedOntoAnEmptyTimelineBecomesASlotWhoseMovieIsRead) {
    IntakeAlone a;
    const QString movie = movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "Reel 1.mov");
    QSignalSpy flags(&a.intake, &MovieIntakeService::isInspectingMediaChanged);
    QSignalSpy refreshes(&a.intake, &MovieIntakeService::inspectionFlagRefreshed);

    a.intake.openVideos({movie}, AppLanguage::english);
    ASSERT_EQ(a.timeline().items.size(), 1u);
    EXPECT_EQ(a.timeline().items.front().startTimecode, "02:00:00:00");
    EXPECT_FALSE(a.timeline().items.front().awaitsAutomaticPlacement);
    EXPECT_EQ(a.activeVersion().lastKnownPath, movie);
    EXPECT_EQ(a.activeVersion().mediaInfo, std::nullopt);
    EXPECT_TRUE(a.intake.isInspectingMedia());
    EXPECT_EQ(flags.count(), 1);
    ASSERT_EQ(refreshes.count(), 1);
    EXPECT_EQ(refreshes.at(0), (QList<QVariant>{true, false}));

    ASSERT_TRUE(a.finishReading());
    ASSERT_TRUE(a.activeVersion().mediaInfo.has_value());
    EXPECT_EQ(a.activeVersion().mediaInfo->duration, durationOf(TestMovies::Kind::nineFrames));
    EXPECT_EQ(a.activeVersion().mediaInfo->frameRate, FrameRate::fps25());
    EXPECT_EQ(a.activeVersion().mediaInfo->width, 64);
    EXPECT_EQ(a.parts.editor.mediaInfo(), a.activeVersion().mediaInfo);
    ASSERT_EQ(flags.count(), 2);
    EXPECT_EQ(flags.at(1).at(0).toBool(), false);
    EXPECT_EQ(refreshes.last(), (QList<QVariant>{false, true}));
    EXPECT_TRUE(a.plannerRequests.empty());

    // One more file joins slots: that is for the import planner, which the intake only asks for.
    const QString second = movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "Reel 2.mov");
    a.intake.openVideos({second}, AppLanguage::russian);
    EXPECT_EQ(a.timeline().items.size(), 1u);
    ASSERT_EQ(a.plannerRequests.size(), 1u);
    EXPECT_EQ(a.plannerRequests[0].paths, QStringList{second});
    EXPECT_EQ(a.plannerRequests[0].slotID, std::nullopt);
    EXPECT_EQ(a.plannerRequests[0].language, AppLanguage::russian);
}

// Alone: a file that is not a movie is refused before it reaches the timeline; a movie file that
// cannot be read keeps its slot without a picture, and the reason is told once it was tried.
TEST(MovieIntakeServiceAloneTest, ARefusedFileIsToldWithItsReason) {
    struct Case {
        const char* name;
        bool isMovieName;
    };
    for (const Case c : {Case{"notes.txt", false}, Case{"broken.mov", true}}) {
        SCOPED_TRACE(c.name);
        IntakeAlone a;
        const QString path = a.parts.dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();

        a.intake.openVideos({path}, AppLanguage::english);
        if (!c.isMovieName) {
            EXPECT_TRUE(a.timeline().items.empty());
            EXPECT_FALSE(a.intake.isInspectingMedia());
        } else {
            ASSERT_EQ(a.timeline().items.size(), 1u);
            // Only once the movie was tried.
            EXPECT_TRUE(a.refusals.empty());
            ASSERT_TRUE(a.finishReading());
            EXPECT_EQ(a.activeVersion().mediaInfo, std::nullopt);
        }
        EXPECT_EQ(a.refusals, (std::vector<std::optional<QString>>{
                                  QStringLiteral("Unsupported codec or media format")}));
    }
}

// Alone: a version replaced through the intake keeps its label, is read, and a clear change of
// the picture's duration is noted for its slot; a change within a second is not. A file that
// is not a movie replaces nothing, and a slot that goes takes its note with it.
TEST(MovieIntakeServiceAloneTest, AReplacedVersionIsReadAndAClearChangeOfDurationNoted) {
    IntakeAlone a;
    a.intake.openVideos({movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "v1.mov")},
                        AppLanguage::english);
    ASSERT_TRUE(a.finishReading());
    const QUuid slotID = a.timeline().items.front().id;
    const QUuid first = a.activeVersion().id;
    a.parts.editor.setVersionLabel(QStringLiteral("picture lock"), first);

    // The same length again.
    a.intake.replaceVersion(first, movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "v2.mov"));
    const QUuid second = a.activeVersion().id;
    ASSERT_NE(second, first);
    EXPECT_EQ(a.timeline().items.front().versions.size(), 1u);
    EXPECT_EQ(a.activeVersion().label, "picture lock");
    EXPECT_EQ(a.parts.forgottenVersions, std::vector<QUuid>{first});
    EXPECT_TRUE(a.intake.isInspectingMedia());
    ASSERT_TRUE(a.finishReading());
    EXPECT_TRUE(a.activeVersion().mediaInfo.has_value());
    EXPECT_EQ(a.intake.replacementDurationNote(slotID), std::nullopt);

    // Four seconds in place of nine frames.
    a.intake.replaceVersion(second,
                            movieNamed(a.parts.dir, TestMovies::Kind::h264Mov720p25, "v3.mov"));
    EXPECT_EQ(a.intake.replacementDurationNote(slotID), std::nullopt);
    ASSERT_TRUE(a.finishReading());
    ASSERT_TRUE(a.activeVersion().mediaInfo.has_value());
    EXPECT_EQ(a.activeVersion().mediaInfo->duration, durationOf(TestMovies::Kind::h264Mov720p25));
    const std::optional<ReplacementDurationNote> note = a.intake.replacementDurationNote(slotID);
    ASSERT_TRUE(note.has_value());
    EXPECT_NEAR(note->deltaSeconds,
                (durationOf(TestMovies::Kind::h264Mov720p25).seconds() -
                 durationOf(TestMovies::Kind::nineFrames).seconds()),
                1e-9);

    const QUuid third = a.activeVersion().id;
    a.intake.replaceVersion(third, a.parts.dir.filePath("notes.txt"));
    EXPECT_EQ(a.refusals, (std::vector<std::optional<QString>>{
                              QStringLiteral("Unsupported codec or media format")}));
    EXPECT_EQ(a.activeVersion().id, third);
    EXPECT_TRUE(a.intake.replacementDurationNote(slotID).has_value());

    a.parts.editor.removeSlot(slotID);
    EXPECT_EQ(a.intake.replacementDurationNote(slotID), std::nullopt);
}

// Alone: a movie whose stored place is gone is found again by its path relative to the open
// project's file, and its version follows it there; without a project file it stays missing.
TEST(MovieIntakeServiceAloneTest, AMissingMovieIsFoundNextToTheOpenProjectsFile) {
    for (const bool hasProjectFile : {false, true}) {
        SCOPED_TRACE(hasProjectFile ? "project file" : "no project file");
        IntakeAlone a;
        const QDir root(a.parts.dir.path());
        ASSERT_TRUE(root.mkpath("Project/Media"));
        ASSERT_TRUE(root.mkpath("Elsewhere"));
        // Where the movie was when its version was made, gone since.
        const QString gone =
            movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "Elsewhere/reel.mov");
        const auto bookmark = SecurityScopedVideoStore::makeBookmark(gone);
        ASSERT_TRUE(bookmark.has_value());
        ASSERT_TRUE(QFile::remove(gone));
        const QString found =
            movieNamed(a.parts.dir, TestMovies::Kind::nineFrames, "Project/Media/reel.mov");
        PictureVersion version = PictureVersion::forMovieFile(gone, bookmark->data, false);
        version.relativePath = QStringLiteral("Media/reel.mov");
        const QUuid versionID = version.id;
        a.parts.editor.edit(
            [&](VideoTimeline& timeline) {
                timeline.items.push_back(PictureSlot::make(
                    std::nullopt, std::nullopt, "01:00:00:00", true, false, false, {version}));
            },
            TimelineEditorService::Persistence::notStored);
        a.parts.openProject.setOpenProject(
            true, hasProjectFile ? std::optional<QString>(root.filePath("Project/cut.orsan"))
                                 : std::nullopt);

        a.intake.inspect(versionID);
        ASSERT_TRUE(a.finishReading());
        ASSERT_EQ(a.activeVersion().id, versionID);
        if (!hasProjectFile) {
            EXPECT_EQ(a.activeVersion().mediaInfo, std::nullopt);
            EXPECT_EQ(a.activeVersion().lastKnownPath, gone);
            EXPECT_EQ(a.intake.versionsWithMissingMedia().size(), 1u);
            continue;
        }
        ASSERT_TRUE(a.activeVersion().mediaInfo.has_value());
        EXPECT_EQ(a.activeVersion().mediaInfo->duration, durationOf(TestMovies::Kind::nineFrames));
        EXPECT_EQ(a.activeVersion().lastKnownPath, found);
        // From now on its bookmark leads there too.
        const auto resolved = SecurityScopedVideoStore::resolve(
            {a.activeVersion().bookmark, a.activeVersion().bookmarkUsesSecurityScope});
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->url, found);
        EXPECT_TRUE(a.intake.versionsWithMissingMedia().empty());
    }
}
