/*
 * Checks the search for movies whose files went missing: a folder is searched by file name, the
 * matches are published as candidates, and only applying those candidates relinks versions in the
 * timeline. The tests store a timeline or project whose versions lead nowhere, make real movies in
 * temporary folders, start a model over them and compare both its state and its log lines. A
 * search and the reading of a relinked movie finish later through the event loop, so the tests
 * wait for a log line or a state before they look at results. The last test covers a project
 * folder copied elsewhere, where the movie is found without a search.
 */
#include "Model/AppModel.h"

#include "Model/AppModelTestSupport.h"
#include "Platform/UuidText.h"
#include "Project/MediaFolderSearch.h"
#include "Project/OrsanProjectFile.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// A movie of 64×64 pixels, `frames` frames at 25 fps, no audio, at the path (folders made).
void makeMovie(const QString& path, int frames) {
    // A failed ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded, but the test runs on without its movie.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The length follows from the frame count: 50 frames give d=2, so a 2 s movie, and -frames:v
    // caps the output at exactly that count.
    const QString error = TestMovies::runFfmpeg(
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         QStringLiteral("color=c=gray:s=64x64:r=25:d=%1").arg(frames / 25.0), "-frames:v",
         QString::number(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mov", path});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

// A file named like a movie that no demuxer reads.
void makeUnreadableFile(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has content, so reading it fails on what is in it and not on an empty file.
    file.write(QByteArray(4096, 'x'));
}

// A version whose movie was moved away: its bookmark leads nowhere and it knows no path, so
// the model's inspection finds nothing.
PictureVersion movedVersion(const QString& fileName,
                            std::optional<double> storedDurationSeconds = std::nullopt) {
    PictureVersion version = TimelineTestSupport::version(QFileInfo(fileName).completeBaseName());
    version.displayName = fileName;
    // The label differs from the display name on purpose. The relinking test can then tell whether
    // only the file's names were replaced or the label was overwritten too.
    version.label = QStringLiteral("cut of ") + fileName;
    version.storedDurationSeconds = storedDurationSeconds;
    return version;
}

// One slot per version, an hour apart.
VideoTimeline oneSlotPerVersion(const std::vector<PictureVersion>& versions) {
    std::vector<PictureSlot> slotList;
    for (size_t i = 0; i < versions.size(); ++i) {
        // The slot number is padded to two digits and becomes the hour: index 0 starts at
        // 01:00:00:00, index 2 at 03:00:00:00. The movies here last a few seconds, so their slots
        // cannot overlap.
        slotList.push_back(TimelineTestSupport::slot(
            QStringLiteral("%1:00:00:00").arg(i + 1, 2, 10, QChar('0')), {versions[i]}));
    }
    return TimelineTestSupport::timeline(std::move(slotList));
}

// The model as a restart finds the stored timeline: every version looked for and missing.
AppModel& makeWithStoredTimeline(Harness& h, const std::vector<PictureVersion>& versions) {
    // The timeline has to be in the settings before start(), which restores it.
    AppSettingsStore(h.defaults).setVideoTimeline(oneSlotPerVersion(versions));
    AppModel& model = h.make();
    model.start();
    return model;
}

// Searches the folder and waits for the search's one published result.
void search(Harness& h, AppModel& model, const QString& folder) {
    // The wait is for one line more than before. A line left by an earlier search would otherwise
    // end it at once.
    const qsizetype before = h.logLinesStartingWith("media search folder=").size();
    model.movieIntake().searchForMissingMedia(folder);
    ASSERT_TRUE(
        waitUntil([&] { return h.logLinesStartingWith("media search folder=").size() > before; }));
}

// The three counts are the versions without a file, those among them offered a file, and the
// offered ones whose length differs too much.
QString searchLine(const QString& folder, int missing, int found, int mismatched) {
    return QStringLiteral("media search folder=%1 missing=%2 found=%3 mismatched=%4")
        .arg(folder)
        .arg(missing)
        .arg(found)
        .arg(mismatched);
}

// Null when no slot holds the version. The pointer leads into the model's timeline, so look the
// version up again after anything that may change it, as the tests do after each wait.
const PictureVersion* versionIn(const AppModel& model, const QUuid& id) {
    for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
        for (const PictureVersion& version : slot.versions) {
            if (version.id == id) {
                return &version;
            }
        }
    }
    return nullptr;
}

} // namespace

TEST(MovieIntakeServiceMediaSearchTest, EveryVersionOfANameIsOfferedTheFirstFileListedUnderIt) {
    QTemporaryDir media;
    // Two files of one name and different lengths, so that the offered length shows which one
    // was taken.
    makeMovie(media.filePath("day 1/reel.mov"), 50);
    makeMovie(media.filePath("day 2/reel.mov"), 100);
    makeMovie(media.filePath("day 2/other.mov"), 25);
    QString firstListed;
    // The expected file comes from the listing function itself, because the order in which a file
    // system lists two folders is not fixed.
    for (const QString& path : MediaFolderSearch::listRegularFiles(media.path())) {
        if (QFileInfo(path).fileName() == "reel.mov") {
            firstListed = path;
            break;
        }
    }
    ASSERT_FALSE(firstListed.isEmpty());
    // At 25 fps the 50 frames of day 1 last 2 s and the 100 frames of day 2 last 4 s.
    const double firstLength = firstListed.contains("day 1") ? 2.0 : 4.0;

    Harness h;
    const PictureVersion early = movedVersion("reel.mov");
    // The version without a match stands between the two others, so an entry wrongly made for it
    // would shift the second candidate.
    const PictureVersion absent = movedVersion("absent.mov");
    const PictureVersion late = movedVersion("reel.mov");
    AppModel& model = makeWithStoredTimeline(h, {early, absent, late});
    ASSERT_EQ(model.movieIntake().versionsWithMissingMedia().size(), 3u);
    // Attached after the model has started, so that only signals from the search are counted.
    QSignalSpy published(&model.movieIntake(), &MovieIntakeService::mediaSearchCandidatesChanged);

    search(h, model, media.path());

    const std::vector<MediaSearchCandidate>& offered = model.movieIntake().mediaSearchCandidates();
    ASSERT_EQ(offered.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Candidates come in timeline order, with the unmatched version left out: index 1 is the
        // third version, not the second.
        const QUuid expected = i == 0 ? early.id : late.id;
        EXPECT_EQ(offered[i].versionID, expected) << i;
        EXPECT_EQ(offered[i].displayName, "reel.mov");
        EXPECT_EQ(offered[i].url, firstListed);
        EXPECT_EQ(offered[i].storedDurationSeconds, std::nullopt);
        ASSERT_TRUE(offered[i].foundDurationSeconds.has_value());
        // The tolerance is a little more than one frame, which lasts 0.04 s at 25 fps.
        EXPECT_NEAR(*offered[i].foundDurationSeconds, firstLength, 0.05);
        // With no stored length there is nothing to compare, which counts as no mismatch.
        EXPECT_FALSE(offered[i].hasDurationMismatch());
    }
    // Published once, complete.
    EXPECT_EQ(published.count(), 1);
    // The absent version counts as missing but not as found, hence 3 and 2.
    EXPECT_EQ(h.logLinesStartingWith("media search"),
              QStringList{searchLine(media.path(), 3, 2, 0)});
}

TEST(MovieIntakeServiceMediaSearchTest, AStoredLengthMoreThanASecondOffTheFoundFileIsAMismatch) {
    QTemporaryDir media;
    // 2 s.
    makeMovie(media.filePath("reel.mov"), 50);
    struct Case {
        std::optional<double> stored;
        bool mismatch;
    };
    const std::vector<Case> cases{
        {3.5, true},  // 1.5 s longer
        {0.5, true},  // 1.5 s shorter
        {2.5, false}, // 0.5 s longer
        {1.5, false}, // 0.5 s shorter
        {std::nullopt, false},
    };
    // Versions of one name all meet the same file.
    std::vector<PictureVersion> versions;
    // One version per case in the same order, so that index i means the same case in cases,
    // versions and offered.
    for (const Case& c : cases) {
        versions.push_back(movedVersion("reel.mov", c.stored));
    }
    Harness h;
    AppModel& model = makeWithStoredTimeline(h, versions);

    search(h, model, media.path());

    const std::vector<MediaSearchCandidate>& offered = model.movieIntake().mediaSearchCandidates();
    ASSERT_EQ(offered.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(offered[i].versionID, versions[i].id);
        EXPECT_EQ(offered[i].storedDurationSeconds, cases[i].stored);
        ASSERT_TRUE(offered[i].foundDurationSeconds.has_value());
        EXPECT_NEAR(*offered[i].foundDurationSeconds, 2.0, 0.05);
        // The file lasts 2 s: a stored 3.5 or 0.5 is 1.5 s off and flagged, while 2.5 or 1.5 is
        // 0.5 s off and passes. In the failure text, -1 stands for no stored length.
        EXPECT_EQ(offered[i].hasDurationMismatch(), cases[i].mismatch)
            << cases[i].stored.value_or(-1);
    }
    // A mismatch is only a flag: all five are found and offered, and two of them are marked.
    EXPECT_EQ(h.logLinesStartingWith("media search"),
              QStringList{searchLine(media.path(), 5, 5, 2)});
}

TEST(MovieIntakeServiceMediaSearchTest, ConfirmedFilesAreRelinkedAndReadAgain) {
    QTemporaryDir media;
    // One file for each outcome of a confirmation: a movie that can be read, a file that can be
    // linked but not read, and a movie deleted before it is confirmed.
    makeMovie(media.filePath("found/reel.mov"), 50);
    makeUnreadableFile(media.filePath("found/broken.mov"));
    makeMovie(media.filePath("found/gone.mov"), 25);
    const QString reelPath = media.filePath("found/reel.mov");
    const QString brokenPath = media.filePath("found/broken.mov");
    const QString gonePath = media.filePath("found/gone.mov");

    Harness h;
    const PictureVersion reel = movedVersion("reel.mov", 2.0);
    const PictureVersion broken = movedVersion("broken.mov", 3.0);
    const PictureVersion gone = movedVersion("gone.mov");
    AppModel& model = makeWithStoredTimeline(h, {reel, broken, gone});

    search(h, model, media.path());
    // A copy, because applying candidates empties the model's own list while this test goes on
    // using what was offered.
    const std::vector<MediaSearchCandidate> offered = model.movieIntake().mediaSearchCandidates();
    ASSERT_EQ(offered.size(), 3u);
    // A file whose length cannot be read is offered all the same, with no length to compare.
    EXPECT_EQ(offered[1].url, brokenPath);
    EXPECT_EQ(offered[1].storedDurationSeconds, 3.0);
    EXPECT_EQ(offered[1].foundDurationSeconds, std::nullopt);
    EXPECT_FALSE(offered[1].hasDurationMismatch());
    EXPECT_EQ(h.logLinesStartingWith("media search"),
              QStringList{searchLine(media.path(), 3, 3, 0)});

    // A file removed before the user confirms cannot be referenced; the others still are.
    ASSERT_TRUE(QFile::remove(gonePath));
    // Drops the search's line, so the list compared below holds only what applying wrote.
    h.clearLog();
    model.movieIntake().applyMediaSearchCandidates(offered);

    // The whole list is compared, so the order counts too: candidates are applied in the order
    // given, and the failure of the last one does not undo the two before it.
    EXPECT_EQ(h.logLinesStartingWith("media search"),
              (QStringList{
                  "media search applied version=" + uuidText(reel.id) + " path=" + reelPath,
                  "media search applied version=" + uuidText(broken.id) + " path=" + brokenPath,
                  "media search bookmark failed path=" + gonePath,
              }));
    EXPECT_TRUE(model.movieIntake().mediaSearchCandidates().empty());
    // Each pair holds the version as it was before the search and the path it should now have. The
    // broken file is relinked as well: linking needs a file that exists, not one that can be read.
    for (const auto& [before, path] : {std::pair{reel, reelPath}, std::pair{broken, brokenPath}}) {
        const PictureVersion* relinked = versionIn(model, before.id);
        ASSERT_NE(relinked, nullptr);
        EXPECT_EQ(relinked->displayName, QFileInfo(path).fileName());
        EXPECT_EQ(relinked->lastKnownPath, path);
        EXPECT_NE(relinked->bookmark, before.bookmark);
        // The user's label and the stored length survive relinking; only what identifies the file
        // is replaced.
        EXPECT_EQ(relinked->label, before.label);
        EXPECT_EQ(relinked->storedDurationSeconds, before.storedDurationSeconds);
    }
    EXPECT_EQ(versionIn(model, gone.id)->bookmark, gone.bookmark);

    // The relinked movie is read; the unreadable file and the vanished one stay missing.
    ASSERT_TRUE(waitUntil([&] {
        return versionIn(model, reel.id)->mediaInfo.has_value() &&
               !h.logLinesStartingWith("media inspection failed").isEmpty();
    }));
    EXPECT_EQ(versionIn(model, reel.id)->mediaInfo->duration.seconds(), 2.0);
    std::vector<QUuid> stillMissing;
    for (const PictureVersion& version : model.movieIntake().versionsWithMissingMedia()) {
        stillMissing.push_back(version.id);
    }
    EXPECT_EQ(stillMissing, (std::vector<QUuid>{broken.id, gone.id}));
    EXPECT_EQ(h.logLinesStartingWith("media inspection failed"),
              QStringList{"media inspection failed file=broken.mov"});
    // Without a project the relinked timeline is the stored one.
    const std::optional<VideoTimeline> stored = AppSettingsStore(h.defaults).videoTimeline();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->items.front().versions.front().lastKnownPath, reelPath);
}

TEST(MovieIntakeServiceMediaSearchTest,
     RelinkingMarksTheOpenProjectChangedAndReachesItsFileWhenSaved) {
    QTemporaryDir media;
    makeMovie(media.filePath("reel.mov"), 50);
    Harness h;
    const QString projectPath = h.dir.filePath("feature.orsan");
    const PictureVersion reel = movedVersion("reel.mov", 2.0);
    ProjectSession session;
    // The project file brings its own timeline, so this model needs neither a stored timeline nor
    // start().
    session.timeline = oneSlotPerVersion({reel});
    ASSERT_TRUE(OrsanProjectFile::write(
        OrsanProject::created("feature", session, QDateTime::currentDateTimeUtc()), projectPath));
    AppModel& model = h.make();
    model.projectDocument().openProject(projectPath, AppLanguage::english);
    ASSERT_TRUE(model.projectDocument().document().has_value());
    // The baseline: the document opens unchanged although its movie is missing, so the change seen
    // later comes from relinking.
    ASSERT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    ASSERT_EQ(model.movieIntake().versionsWithMissingMedia().size(), 1u);
    // Reads the file afresh at each call. A file that cannot be opened gives an empty text, on
    // which the check after saving would fail.
    const auto fileText = [&] {
        QFile file(projectPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    search(h, model, media.path());
    // The sheet with every file ticked hands back the published list itself.
    model.movieIntake().applyMediaSearchCandidates(model.movieIntake().mediaSearchCandidates());

    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    // Until the document is saved, the relink exists only in memory; the new path must not have
    // reached the file yet.
    EXPECT_FALSE(fileText().contains(media.filePath("reel.mov")));
    // Waits for the relinked movie to be read before saving, so that the result does not arrive
    // between the save and the check of the unsaved flag.
    ASSERT_TRUE(waitUntil([&] { return model.movieIntake().versionsWithMissingMedia().empty(); }));
    ASSERT_TRUE(model.projectDocument().saveDocument());
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_TRUE(fileText().contains(media.filePath("reel.mov")));

    // The relinked file is held open until its project is replaced.
    EXPECT_EQ(model.videoStore().accessedURLs(),
              (std::map<QUuid, QString>{{reel.id, media.filePath("reel.mov")}}));
    model.projectDocument().newProject(AppLanguage::english);
    EXPECT_TRUE(model.videoStore().accessedURLs().empty());
}

TEST(MovieIntakeServiceMediaSearchTest,
     TheFolderPanelSearchesTheChosenFolderAndACancelDoesNothing) {
    struct Case {
        AppLanguage language;
        QString title;
        QString prompt;
    };
    const std::vector<Case> cases{
        {AppLanguage::english, "Locate Media Folder", "Search"},
        {AppLanguage::russian, "Указать папку с медиа", "Искать"},
    };
    QTemporaryDir media;
    makeMovie(media.filePath("reel.mov"), 25);
    for (const Case& c : cases) {
        // A new harness for each language, so that panels and log lines of the previous case are
        // not counted.
        Harness h;
        const PictureVersion reel = movedVersion("reel.mov");
        AppModel& model = makeWithStoredTimeline(h, {reel});
        // The panel answers are used up in order: the first call is cancelled, the second gets the
        // folder.
        h.panels.folderAnswers = {std::nullopt, media.path()};

        model.movieIntake().locateMediaFolder(c.language);
        model.movieIntake().locateMediaFolder(c.language);

        ASSERT_TRUE(
            waitUntil([&] { return !model.movieIntake().mediaSearchCandidates().empty(); }));
        // Only the chosen folder was searched.
        EXPECT_EQ(h.logLinesStartingWith("media search"),
                  QStringList{searchLine(media.path(), 1, 1, 0)});
        EXPECT_EQ(model.movieIntake().mediaSearchCandidates().front().versionID, reel.id);
        // Two panels were shown but only one search was logged, so the cancelled call did open its
        // panel and then stopped.
        ASSERT_EQ(h.panels.projectFilePanels.size(), 2u);
        for (const ProjectFilePanel& panel : h.panels.projectFilePanels) {
            EXPECT_EQ(panel.title, c.title);
            EXPECT_EQ(panel.prompt, c.prompt);
            EXPECT_EQ(panel.picks, ProjectFilePanel::Picks::folder);
        }
    }
}

// A project folder copied to another place, the original gone: its movie is found beside the
// project's new file, which the open project tells the intake, not where it was saved.
TEST(MovieIntakeServiceMediaSearchTest, AProjectFolderCopiedElsewhereFindsItsMovieBesideIt) {
    QTemporaryDir root;
    const QString saved = root.filePath("Saved");
    makeMovie(saved + "/reel.mov", 50);
    {
        Harness h;
        AppModel& model = h.make();
        model.projectDocument().newProject(AppLanguage::english);
        AppModelTestAccess::appendVideos(model, {saved + "/reel.mov"});
        // The movie has been read before the project is saved, so the saved project describes a
        // movie that was once found.
        ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
        model.projectDocument().saveDocumentAs(saved + "/feature.orsan");
        ASSERT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    }
    const QString copied = root.filePath("Copied");
    ASSERT_TRUE(QDir().mkpath(copied));
    for (const char* name : {"reel.mov", "feature.orsan"}) {
        ASSERT_TRUE(QFile::copy(saved + "/" + name, copied + "/" + name));
    }
    // With the original folder gone, the path the project was saved with leads nowhere, and only
    // the copy beside the project file can be found.
    ASSERT_TRUE(QDir(saved).removeRecursively());

    Harness h;
    AppModel& model = h.make();
    model.projectDocument().openProject(copied + "/feature.orsan", AppLanguage::english);
    ASSERT_TRUE(model.projectDocument().document().has_value());
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    EXPECT_TRUE(model.movieIntake().versionsWithMissingMedia().empty());
    const PictureVersion& version =
        model.timelineEditor().timeline().items.front().versions.front();
    // The file in use is the copy, and it is the only one held open.
    EXPECT_EQ(model.videoStore().accessedURLs(),
              (std::map<QUuid, QString>{{version.id, copied + "/reel.mov"}}));
}
