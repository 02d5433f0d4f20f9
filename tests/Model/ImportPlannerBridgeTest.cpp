/*
 * These tests follow movie files from being opened or dropped, through an import plan shown in a
 * planner window, to the plan being installed in the timeline or cancelled. A scripted window
 * takes the place of the user: it owns the open plan and its finish callback, and a test edits the
 * plan, then confirms or cancels. The window has to be handed to the bridge before files are
 * opened. File inspections report later, so a test that needs their results waits until no row is
 * pending. Stored defaults and log lines serve as evidence of what the bridge did. The last test
 * runs the bridge without the whole application model.
 */
#include "Model/ImportPlannerBridge.h"
#include "AppModelDebugChannel.h"
#include "AppModelMovieFiles.h"
#include "AppModelTestSupport.h"
#include "Import/ImportFileAccess.h"
#include "Model/ImportPlannerWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorParts.h"
#include "support/EventLoopWaiting.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

namespace {

// The planner window as far as the model sees it: it holds the plan shown, and the test
// presses its confirm and cancel buttons.
class ScriptedPlannerWindow : public ImportPlannerWindowService {
public:
    // Takes ownership of the plan and keeps the callback until the plan is finished, so each plan
    // shown ends as either applied or cancelled. The counts and languages are collected for the
    // tests to compare.
    void show(std::unique_ptr<ImportPlanModel> plan, int fileCount, AppLanguage language,
              Finish onFinish) override {
        // The earlier plan has to be finished before the members are overwritten. Otherwise it
        // would be destroyed without its callback running, and the bridge would never hear that it
        // was cancelled.
        if (m_plan) {
            finish(/*applied=*/false);
        }
        m_plan = std::move(plan);
        m_finish = std::move(onFinish);
        shownFileCounts.push_back(fileCount);
        languages.push_back(language);
    }
    // The window keeps ownership. The pointer is null while no plan is open, and one obtained
    // earlier dangles after confirm, cancel or another show.
    ImportPlanModel* plan() const override { return m_plan.get(); }

    // On failure the window stays open with the plan.
    bool confirm() override {
        // A failed apply leaves before finish(), so the plan and its callback both stay in place
        // and the user could try again. With no plan open the answer is also false.
        if (!m_plan || !m_plan->apply()) {
            return false;
        }
        finish(/*applied=*/true);
        return true;
    }
    void cancel() override { finish(/*applied=*/false); }
    // Only records the request and gives the prepared answer. The plan is not changed, so a test
    // can tell a forwarded command from one that had an effect.
    bool dropFirstVersionIntoTimelineSlot(int index) override {
        dropIndexes.push_back(index);
        return dropAnswer;
    }

    std::vector<int> shownFileCounts;
    std::vector<int> dropIndexes;
    bool dropAnswer = true;
    std::vector<AppLanguage> languages;

private:
    void finish(bool applied) {
        // Plan and callback are moved into locals first, so plan() already answers null while the
        // callback runs, and a plan shown from inside it would not be overwritten afterwards. The
        // callback gets a reference that is valid only during the call: the plan is destroyed when
        // this function returns.
        const std::unique_ptr<ImportPlanModel> plan = std::move(m_plan);
        const Finish onFinish = std::move(m_finish);
        // A plan may be shown without a callback, as the back-to-back test does with an empty one.
        if (onFinish) {
            onFinish(*plan, applied);
        }
    }

    std::unique_ptr<ImportPlanModel> m_plan;
    Finish m_finish;
};

// A slot from frame 0 whose movie is `frames` long at 25 fps.
PictureSlot slotEndingAt(int64_t frames) {
    // The length comes from the information set below, not from reading the file. As the slot
    // starts at zero, the frame count is also its exclusive end: 250 frames at 25 fps end at
    // 00:00:10:00.
    PictureVersion version = PictureVersion::forMovieFile("/m/reel.mov", QByteArray("b"), false);
    MediaInfo info;
    info.frameRate = FrameRate::fps25();
    info.duration = MediaTime(frames, 25);
    version.mediaInfo = info;
    return PictureSlot::make(std::nullopt, std::nullopt, "00:00:00:00", true, false, false,
                             {version});
}

// Marks the rate as established without assigning one, so the timeline keeps its default rate. The
// frame numbers in the tests that use this helper are worked out at 25 fps.
VideoTimeline timelineOf(std::vector<PictureSlot> slotList) {
    VideoTimeline timeline;
    timeline.items = std::move(slotList);
    timeline.isFrameRateEstablished = true;
    return timeline;
}

// Unreadable files and files that are not videos count as inspected too, so waiting on this ends
// even when an inspection fails. A plan without rows passes at once.
bool everyRowInspected(const ImportPlanModel& plan) {
    return std::ranges::none_of(plan.allRows(), [](const ImportPlanRow& row) {
        return row.inspection.kind == ImportPlanRow::Inspection::Kind::pending;
    });
}

// The order of the members matters. The model is made by the harness, so the harness comes first;
// the window is destroyed before the harness, so a plan still open goes away while its host, the
// model's planner bridge, still exists.
struct PlannerFixture {
    Harness h;
    ScriptedPlannerWindow window;
    AppModel& model;

    PlannerFixture()
        : model(h.make()) {
        model.importPlanner().setImportPlannerWindow(&window);
    }
    // The body of the destructor runs before any member is destroyed, so background inspections
    // end while the plan and the model they report to are still there.
    ~PlannerFixture() { finishBackgroundWork(); }
    // Dereferences the window's pointer, so call it only while a plan is open.
    ImportPlanModel& plan() { return *window.plan(); }
    // An absent key reads as "none", which keeps it apart from every value the tests expect.
    QString stored(const char* key) {
        return h.defaults.stringValue(QString::fromLatin1(key)).value_or(QStringLiteral("none"));
    }
};

} // namespace

// The stored scheme and start differ on purpose from what is expected: with an empty timeline the
// plan must open on the hour grid from 01:00:00:00 and ignore both.
TEST(ImportPlannerBridgeTest, TwoFilesOnAnEmptyTimelineOpenOnTheHourGrid) {
    PlannerFixture f;
    (void)f.h.defaults.set(QStringLiteral("ImportSchemeKind"), QStringLiteral("backToBack"));
    (void)f.h.defaults.set(QStringLiteral("ImportSchemeStart"), QStringLiteral("05:00:00:00"));
    // The test creates neither file. The plan is shown within this call, before any inspection has
    // to succeed, so the checks below need no waiting.
    f.model.movieIntake().openVideos({f.h.dir.filePath("a.mov"), f.h.dir.filePath("b.mov")},
                                     AppLanguage::russian);
    ASSERT_NE(f.window.plan(), nullptr);
    EXPECT_EQ(f.plan().schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(f.plan().gridStartText(), "01:00:00:00");
    EXPECT_EQ(f.plan().gridStepText(), "01:00:00:00");
    EXPECT_EQ(f.plan().host(), &f.model.importPlanner());
    EXPECT_EQ(f.window.shownFileCounts, std::vector<int>{2});
    EXPECT_EQ(f.window.languages, std::vector<AppLanguage>{AppLanguage::russian});
    EXPECT_EQ(f.h.logLinesStartingWith("import planner"),
              QStringList{"import planner opened files=2 destination=new scheme=hourGrid"});
}

TEST(ImportPlannerBridgeTest, FilesDroppedOnASlotOpenAPlanAimedAtIt) {
    PlannerFixture f;
    (void)f.h.defaults.set(QStringLiteral("ImportSchemeKind"), QStringLiteral("backToBack"));
    const VideoTimeline timeline = timelineOf({slotEndingAt(250)});
    publishTimeline(f.model, timeline);
    // The files become versions of the existing slot, not slots of their own, hence three new
    // versions and the destination "version" in the log. As the timeline is occupied, the stored
    // back-to-back scheme is used this time.
    f.model.movieIntake().addPictureVersions(
        timeline.items[0].id,
        {f.h.dir.filePath("a.mov"), f.h.dir.filePath("b.mov"), f.h.dir.filePath("c.mov")},
        AppLanguage::english);
    ASSERT_NE(f.window.plan(), nullptr);
    EXPECT_EQ(f.plan().schemeKind(), ImportSchemeKind::backToBack);
    EXPECT_EQ(f.plan().newVersionCount(), 3);
    EXPECT_EQ(f.h.logLinesStartingWith("import planner"),
              QStringList{"import planner opened files=3 destination=version scheme=backToBack"});

    // A second opening finishes the first as cancelled when it shows its plan.
    f.model.movieIntake().openVideos({f.h.dir.filePath("d.mov")}, AppLanguage::english);
    // mid(1) skips the line of the first opening. The new "opened" line precedes "cancelled"
    // because the bridge logs the opening before it calls show(), and only show() finishes the
    // earlier plan.
    EXPECT_EQ(f.h.logLinesStartingWith("import planner").mid(1),
              (QStringList{"import planner opened files=1 destination=new scheme=backToBack",
                           "import planner cancelled"}));
}

// The stored start moves on by whole steps until it no longer lies before the end of the timeline.
// At 25 fps one hour is 90,000 frames: an end at 124,755 or 90,001 leads to 180,000, which is
// 02:00:00:00, while an end at exactly 90,000 changes nothing because ends are exclusive. A step
// that is zero or does not parse cannot advance the start, so the result is then 01:00:00:00.
TEST(ImportPlannerBridgeTest, TheGridStartMovesPastTheOccupiedTimeline) {
    struct Case {
        const char* what;
        std::optional<int64_t> endFrame;
        QString step;
        QString start;
    };
    // 01:23:10:05 at 25 fps is (3600 + 23 × 60 + 10) × 25 + 5 = 124 755 frames.
    const std::vector<Case> cases{
        {"ending inside the first hour", 124'755, "01:00:00:00", "02:00:00:00"},
        {"ending exactly on the start", 90'000, "01:00:00:00", "01:00:00:00"},
        {"ending one frame later", 90'001, "01:00:00:00", "02:00:00:00"},
        {"a zero step", 124'755, "00:00:00:00", "01:00:00:00"},
        {"a half-typed step", 124'755, "00:3", "01:00:00:00"},
        {"an empty timeline", std::nullopt, "01:00:00:00", "01:00:00:00"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the settings and the timeline of one case out of the
        // next.
        PlannerFixture f;
        (void)f.h.defaults.set(QStringLiteral("ImportSchemeStart"), QStringLiteral("01:00:00:00"));
        (void)f.h.defaults.set(QStringLiteral("ImportSchemeStep"), c.step);
        publishTimeline(f.model,
                        c.endFrame ? timelineOf({slotEndingAt(*c.endFrame)}) : VideoTimeline{});
        EXPECT_EQ(f.model.importPlanner().plannerGridStart(), c.start) << c.what;
    }
}

TEST(ImportPlannerBridgeTest, InspectionsReportToThePlanOnTheMainThread) {
    PlannerFixture f;
    const QString short1 = movieNamed(f.h.dir, TestMovies::Kind::nineFrames, "Cut 1.mov");
    const QString vfr = movieNamed(f.h.dir, TestMovies::Kind::variableFrameRate, "Cut 2.mov");
    const QString tone = movieNamed(f.h.dir, TestMovies::Kind::h264Mov25, "Cut 3.mov");
    // This file has a movie's suffix but holds text, so it passes as a video by name and fails
    // when read. That separates "unreadable" from "not a video", which notes.txt stands for.
    const QString broken = f.h.dir.filePath("Cut 4.mov");
    QFile text(broken);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie");
    text.close();

    f.model.movieIntake().openVideos({broken, tone, vfr, short1, f.h.dir.filePath("notes.txt")},
                                     AppLanguage::english);
    bool offMainThread = false;
    // A lambda connected without a context object runs in the thread that emits the signal, so
    // currentThread() shows where the plan was changed. With a context object living on the main
    // thread Qt would queue the call there and hide a wrong thread.
    QObject::connect(f.window.plan(), &ImportPlanModel::planSlotsChanged, [&] {
        offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
    });
    ASSERT_TRUE(waitUntil([&] { return everyRowInspected(f.plan()); }));
    EXPECT_FALSE(offMainThread);

    // Keyed by file name, so neither the order of the rows nor the order in which inspections end
    // affects the comparison.
    std::map<QString, std::pair<ImportPlanRow::Inspection::Kind, bool>> results;
    for (const ImportPlanRow& row : f.plan().allRows()) {
        results[row.fileName()] = {row.inspection.kind, row.inspection.hasAudio};
    }
    using K = ImportPlanRow::Inspection::Kind;
    EXPECT_EQ(results,
              (std::map<QString, std::pair<K, bool>>{{"Cut 1.mov", {K::ready, false}},
                                                     {"Cut 2.mov", {K::ready, false}},
                                                     {"Cut 3.mov", {K::ready, true}},
                                                     {"Cut 4.mov", {K::unreadable, false}},
                                                     {"notes.txt", {K::notAVideo, false}}}));
}

TEST(ImportPlannerBridgeTest, ApplyingInstallsTheTimelineOnceAndInspectsWhatItLacks) {
    PlannerFixture f;
    // A slot whose picture information the plan's copy of the timeline lacks.
    const QString reel = movieNamed(f.h.dir, TestMovies::Kind::nineFrames, "Reel.mov");
    // The version carries a real bookmark but no media information, so it can be read later, once
    // the plan has been applied.
    PictureVersion reelVersion = PictureVersion::forMovieFile(
        reel, SecurityScopedVideoStore::makeBookmark(reel)->data, true);
    publishTimeline(f.model,
                    timelineOf({PictureSlot::make(std::nullopt, std::nullopt, "00:00:00:00", true,
                                                  false, false, {reelVersion})}));
    const QString first = movieNamed(f.h.dir, TestMovies::Kind::nineFrames, "Alpha.mov");
    const QString second = movieNamed(f.h.dir, TestMovies::Kind::variableFrameRate, "Beta.mov");
    f.model.movieIntake().openVideos({first, second}, AppLanguage::english);
    ASSERT_TRUE(waitUntil([&] { return everyRowInspected(f.plan()); }));
    // A copy, because confirming destroys the plan. The ids in it are compared with the installed
    // slots below.
    const std::vector<ImportPlanSlot> planned = f.plan().newSlots();
    ASSERT_EQ(planned.size(), 2U);

    std::vector<size_t> publishedSlotCounts;
    // Connected only after planning is done, so the list holds nothing but what confirming
    // publishes. The first entry must already be complete: one slot that was there plus two new
    // ones.
    QObject::connect(&f.model.timelineEditor(), &TimelineEditorService::timelineChanged,
                     [&](const VideoTimeline& timeline) {
                         publishedSlotCounts.push_back(timeline.items.size());
                     });
    QSignalSpy resolutions(&f.model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);
    f.h.clearLog();
    ASSERT_TRUE(f.window.confirm());
    // One replacement and one run of the hub; the inspections started then only refresh the
    // versions' file names and paths.
    ASSERT_FALSE(publishedSlotCounts.empty());
    EXPECT_EQ(publishedSlotCounts.front(), 3U);
    EXPECT_EQ(resolutions.count(), 1);
    const VideoTimeline& installed = f.model.timelineEditor().timeline();
    ASSERT_EQ(installed.items.size(), 3U);
    // The new slots follow the existing one and keep the ids they had in the plan.
    EXPECT_EQ(installed.items[1].id, planned[0].id);
    EXPECT_EQ(installed.items[2].id, planned[1].id);
    EXPECT_EQ(f.h.logLinesStartingWith("import planner"),
              QStringList{"import planner applied slots=2 versions=0 total_slots=3"});
    // The plan is gone by now, so access to its files must have passed to the video store, under
    // the ids of the versions.
    for (const PictureSlot& slot : {installed.items[1], installed.items[2]}) {
        EXPECT_TRUE(f.model.videoStore().accessedURLs().contains(slot.versions[0].id));
    }

    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::all_of(
            f.model.timelineEditor().timeline().items,
            [](const PictureSlot& slot) { return slot.activeVersion()->mediaInfo.has_value(); });
    })) << "the added versions and the one the plan's copy lacked are read";
    // The test stored no scheme itself, so both values were written when the plan was applied.
    EXPECT_EQ(f.stored("ImportSchemeKind"), "hourGrid");
    EXPECT_EQ(f.stored("ImportSchemeStart"), "01:00:00:00");
}

// Reels planned back to back while the timeline has not yet adopted its rate: a movie of one of
// its slots, read meanwhile at another rate than the reels', gives it that rate. However the
// reading falls among the plan's own inspections, the installed reels end where the next
// begins, at the rate the timeline adopted, and the plan showed their starts at that rate
// before it was confirmed.
TEST(ImportPlannerBridgeTest, BackToBackReelsStayAdjacentWhenTheTimelineAdoptsARateMeanwhile) {
    // Says when the timeline gets its rate: before the first reel is inspected, between the first
    // and the second, or after the third.
    enum class Adopted { beforeInspections, duringInspections, afterInspections };
    const FrameRate rates[] = {FrameRate::fps23_976(), FrameRate::fps25(), FrameRate::fps29_97()};
    // About twenty minutes each, in milliseconds, none a whole number of frames at any rate.
    const int64_t reelMilliseconds[] = {1'200'517, 1'199'283, 1'201'701};
    // Three timeline rates with two differing reel rates each, in three orders, make 18 runs.
    // Equal rates are skipped because adopting one would then convert nothing.
    for (const FrameRate& timelineRate : rates) {
        for (const FrameRate& reelRate : rates) {
            if (timelineRate == reelRate) {
                continue;
            }
            for (const Adopted adopted : {Adopted::beforeInspections, Adopted::duringInspections,
                                          Adopted::afterInspections}) {
                SCOPED_TRACE(timelineRate.description().toStdString() + " timeline, " +
                             reelRate.description().toStdString() + " reels, adopted " +
                             std::to_string(static_cast<int>(adopted)));
                PlannerFixture f;
                // A slot whose movie has not been read yet: the timeline's rate is a placeholder.
                PictureVersion unread =
                    PictureVersion::forMovieFile("/m/opening.mov", QByteArray("b"), false);
                VideoTimeline live;
                live.items = {PictureSlot::make(std::nullopt, std::nullopt, "00:00:00:00", true,
                                                false, false, {unread})};
                // Leaves the rate open, so the first movie read in this timeline can still set it.
                live.isFrameRateEstablished = false;
                publishTimeline(f.model, live);
                ASSERT_FALSE(f.model.timelineEditor().timeline().isFrameRateEstablished);

                // The plan is built by hand instead of through the movie intake, so the test can
                // report each inspection itself and place the adoption of the rate exactly between
                // them.
                f.window.show(
                    std::make_unique<ImportPlanModel>(
                        ImportPlanOpening::of({QUrl::fromLocalFile("/m/Reel 1.mov"),
                                               QUrl::fromLocalFile("/m/Reel 2.mov"),
                                               QUrl::fromLocalFile("/m/Reel 3.mov")},
                                              f.model.timelineEditor().timeline(), std::nullopt),
                        f.model.timelineEditor().timeline(), &f.model.importPlanner(),
                        std::make_shared<ImportFileAccess>(), std::nullopt,
                        ImportSchemeKind::backToBack, "01:00:00:00", "01:00:00:00",
                        [](const QUrl& url) {
                            // Answers with the path as bookmark data, so applying the plan does
                            // not depend on the reels existing on disk.
                            return std::expected<SecurityScopedVideoStore::Bookmark,
                                                 FileBookmark::Error>(
                                SecurityScopedVideoStore::Bookmark{url.toLocalFile().toUtf8(),
                                                                   false});
                        }),
                    3, AppLanguage::english, {});
                ImportPlanModel& plan = f.plan();
                ASSERT_EQ(plan.newSlots().size(), 3U);

                // The opening slot's movie is read at the timeline's rate.
                const auto adoptRate = [&] {
                    VideoTimeline read = f.model.timelineEditor().timeline();
                    MediaInfo info;
                    info.frameRate = timelineRate;
                    info.duration = MediaTime(10, 1);
                    read.items[0].versions[0].mediaInfo = info;
                    publishTimeline(f.model, read);
                    // A failed ASSERT inside a lambda leaves only the lambda; the rest of the run
                    // still goes on.
                    ASSERT_TRUE(f.model.timelineEditor().timeline().isFrameRateEstablished);
                    ASSERT_EQ(f.model.timelineEditor().timeline().frameRate, timelineRate);
                };
                const auto inspectReel = [&](size_t index) {
                    // The slots are fetched again on each call and the reel is copied, because
                    // reporting an inspection can change the plan's slots. The result is matched
                    // by version id, not by position.
                    const ImportPlanSlot reel = plan.newSlots()[index];
                    MediaInfo info;
                    info.frameRate = reelRate;
                    // At 25 fps, 1,200,517 ms are 30,012.925 frames, so the end of the reel has to
                    // be rounded. A start worked out at another rate than the end before it would
                    // leave a gap or an overlap.
                    info.duration = MediaTime(reelMilliseconds[index], 1000);
                    plan.setInspection(ImportPlanRow::Inspection::ready(info, true),
                                       reel.versions[0].id);
                };
                if (adopted == Adopted::beforeInspections) {
                    adoptRate();
                }
                inspectReel(0);
                if (adopted == Adopted::duringInspections) {
                    adoptRate();
                }
                inspectReel(1);
                inspectReel(2);
                if (adopted == Adopted::afterInspections) {
                    adoptRate();
                }

                // What the planner shows is what will be installed: starts at the new rate.
                const auto frameOf = [&](const std::optional<QString>& start) -> int64_t {
                    // A text that does not parse at the timeline's rate gives -1, which no reel's
                    // start can equal, so the comparison below fails instead of passing by chance.
                    const auto timecode = SMPTETimecode::parse(start.value_or(""), timelineRate);
                    return timecode ? timecode->absoluteFrames() : -1;
                };
                std::vector<int64_t> shownStarts;
                std::vector<QUuid> reelIDs;
                for (const ImportPlanSlot& reel : plan.newSlots()) {
                    shownStarts.push_back(frameOf(reel.startTimecode));
                    reelIDs.push_back(reel.id);
                }

                // Applied on the plan directly, not through the window's confirm(), so the window
                // does not finish it and the reference stays valid.
                ASSERT_TRUE(plan.apply().has_value());
                const ResolvedTimeline& resolved = f.model.timelineEditor().resolvedTimeline();
                EXPECT_EQ(resolved.frameRate(), timelineRate);
                std::vector<TimelinePlacement> reels;
                for (const QUuid& id : reelIDs) {
                    // Looked up by id because the resolved timeline holds the opening slot as
                    // well.
                    const auto placement = std::ranges::find_if(
                        resolved.placements(),
                        [&](const TimelinePlacement& candidate) { return candidate.id == id; });
                    ASSERT_NE(placement, resolved.placements().end());
                    reels.push_back(*placement);
                }
                // Timecode counts whole frames per second even at fractional rates: one hour is
                // 86,400 frames at 23.976 fps and 90,000 at 25.
                EXPECT_EQ(reels[0].startFrame, 3600 * int64_t{timelineRate.timecodeBase});
                for (size_t k = 0; k < reels.size(); ++k) {
                    EXPECT_EQ(shownStarts[k], reels[k].startFrame) << "reel " << k + 1;
                    if (k + 1 < reels.size()) {
                        EXPECT_EQ(reels[k].endFrameExclusive(), reels[k + 1].startFrame)
                            << "reel " << k + 1 << " ends where reel " << k + 2 << " begins";
                    }
                }
            }
        }
    }
}

TEST(ImportPlannerBridgeTest, CancellingRemembersTheSchemeAndLetsGoOfTheFiles) {
    Harness h;
    std::map<QString, int> starts;
    std::map<QString, int> stops;
    // The bookmark calls must be in the options when the model is constructed, so this test builds
    // its model itself instead of using the fixture.
    AppModel::Options options = h.options();
    options.bookmarkCalls.startAccessing = [&](const QString& path) {
        ++starts[path];
        return true;
    };
    options.bookmarkCalls.stopAccessing = [&](const QString& path) { ++stops[path]; };
    h.model = std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, options);
    ScriptedPlannerWindow window;
    h.model->importPlanner().setImportPlannerWindow(&window);
    publishTimeline(*h.model, timelineOf({slotEndingAt(250)}));
    (void)h.defaults.set(QStringLiteral("ImportSchemeKind"), QStringLiteral("backToBack"));
    (void)h.defaults.set(QStringLiteral("ImportSchemeStart"), QStringLiteral("03:00:00:00"));

    struct Case {
        const char* what;
        std::function<void(ImportPlanModel&)> edit;
        QString kind;
        QString start;
        QString step;
    };
    // The cases share one model and one set of defaults and must run in this order. The second
    // expects the step typed in the first, and the third expects the start typed in the second,
    // because texts that do not parse leave the stored values alone.
    const std::vector<Case> cases{
        {"only the step typed", [](ImportPlanModel& plan) { plan.setGridStepText("00:30:00:00"); },
         "backToBack", "03:00:00:00", "00:30:00:00"},
        {"manual placement is not remembered",
         [](ImportPlanModel& plan) {
             plan.selectScheme(ImportSchemeKind::manual);
             plan.setGridStartText("04:00:00:00");
         },
         "backToBack", "04:00:00:00", "00:30:00:00"},
        {"half-typed texts are not remembered",
         [](ImportPlanModel& plan) {
             plan.selectScheme(ImportSchemeKind::hourGrid);
             plan.setGridStartText("05:0");
             plan.setGridStepText("00:1");
         },
         "hourGrid", "04:00:00:00", "00:30:00:00"},
    };
    for (const Case& c : cases) {
        h.clearLog();
        h.model->movieIntake().openVideos({h.dir.filePath("a.mov"), h.dir.filePath("b.mov")},
                                          AppLanguage::english);
        c.edit(*window.plan());
        window.cancel();
        EXPECT_EQ(h.logLinesStartingWith("import planner").last(), "import planner cancelled")
            << c.what;
        EXPECT_EQ(h.defaults.stringValue("ImportSchemeKind"), c.kind) << c.what;
        EXPECT_EQ(h.defaults.stringValue("ImportSchemeStart"), c.start) << c.what;
        EXPECT_EQ(h.defaults.stringValue("ImportSchemeStep"), c.step) << c.what;
    }
    // Three cases open both files once each, so every path is started three times. Equal stops
    // show that each cancel released what its opening had acquired.
    EXPECT_EQ(starts,
              (std::map<QString, int>{{h.dir.filePath("a.mov"), 3}, {h.dir.filePath("b.mov"), 3}}));
    EXPECT_EQ(stops, starts);
    // Without the fixture's destructor the test has to wait here, before the window and the
    // counters go out of scope.
    finishBackgroundWork();
}

TEST(ImportPlannerBridgeTest, DawTimecodesReachTheOpenPlanWithoutClearingAFailure) {
    PlannerFixture f;
    (void)f.h.defaults.set(QStringLiteral("ImportSchemeKind"), QStringLiteral("fromCurrentTC"));
    // A slot is needed: on an empty timeline the planner would open on the hour grid and ignore
    // the stored scheme.
    publishTimeline(f.model, timelineOf({slotEndingAt(250)}));
    EXPECT_EQ(f.model.importPlanner().incomingTimecodeForPlanner(), std::nullopt);
    f.h.accept(timeDisplay("10:00:00:00"), 10 * s);
    ASSERT_TRUE(f.model.importPlanner().incomingTimecodeForPlanner());

    // The file is gone by the time the user confirms: the apply fails and says so.
    const QString vanishing = movieNamed(f.h.dir, TestMovies::Kind::nineFrames, "a.mov");
    f.model.movieIntake().openVideos({vanishing}, AppLanguage::english);
    // The inspection has to end before the file is removed, so that it is the apply, not the
    // inspection, that meets the missing file.
    ASSERT_TRUE(waitUntil([&] { return everyRowInspected(f.plan()); }));
    EXPECT_EQ(f.plan().schemeKind(), ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(f.plan().newSlots()[0].startTimecode, "10:00:00:00");
    ASSERT_TRUE(QFile::remove(vanishing));
    EXPECT_FALSE(f.window.confirm());
    ASSERT_TRUE(f.plan().applyFailure());

    // The failed confirm left the plan open. A new display still has to move the planned start
    // from ten to eleven hours.
    f.h.accept(timeDisplay("11:00:00:00"), 10 * s + 40 * ms);
    EXPECT_EQ(f.plan().newSlots()[0].startTimecode, "11:00:00:00");
    EXPECT_TRUE(f.plan().applyFailure()) << "the DAW's rolling must not hide the failure";
}

TEST(ImportPlannerBridgeTest, DebugCommandsConfirmAndDropThroughThePlannerWindow) {
    PlannerFixture f;
    // The commands come as a tool sends them, over the model's MIDI input.
    DebugChannel channel(f.h);
    channel.start();
    const auto perform = [&](OrsanDebugCommand command) {
        // Clearing the log first makes each result hold only the lines of its own command.
        f.h.clearLog();
        channel.send(command);
        return f.h.logLinesStartingWith("import planner");
    };
    EXPECT_EQ(perform(OrsanDebugCommand::dropIntoLastTimelineSlot),
              QStringList{"import planner drag requested target=last moved=false"})
        << "no plan open";
    EXPECT_TRUE(f.window.dropIndexes.empty());

    publishTimeline(f.model, timelineOf({slotEndingAt(250), slotEndingAt(250)}));
    const QString movie = movieNamed(f.h.dir, TestMovies::Kind::nineFrames, "a.mov");
    f.model.movieIntake().openVideos({movie}, AppLanguage::english);
    EXPECT_EQ(perform(OrsanDebugCommand::dropIntoFirstTimelineSlot),
              QStringList{"import planner drag requested target=first moved=true"});
    EXPECT_EQ(perform(OrsanDebugCommand::dropIntoLastTimelineSlot),
              QStringList{"import planner drag requested target=last moved=true"});
    // With two slots in the timeline, first and last are indexes 0 and 1. The list was empty after
    // the command sent without a plan, so the bridge had not asked the window then.
    EXPECT_EQ(f.window.dropIndexes, (std::vector<int>{0, 1}));

    const auto confirmed = perform(OrsanDebugCommand::confirmImportPlanner);
    EXPECT_EQ(confirmed.last(), "import planner confirm requested applied=true");
    EXPECT_EQ(f.window.plan(), nullptr);
    // Two slots plus one new one: the scripted window answered that the version moved but left it
    // in the plan, so it is installed as a slot of its own.
    EXPECT_EQ(f.model.timelineEditor().timeline().items.size(), 3U);
    EXPECT_EQ(perform(OrsanDebugCommand::confirmImportPlanner),
              QStringList{"import planner confirm requested applied=false"});
}

namespace {

// The bridge alone: the timeline editor over real small parts, a movie intake over them, and
// the planner window the test drives.
struct BridgeAlone {
    // Each member is built from those above it, so the order must stay. Destruction runs the other
    // way: the window and any open plan go before the bridge.
    TimelineEditorParts parts;
    MovieIntakeService intake{parts.editor, parts.openProject,      parts.videoStore,
                              parts.panels, FileBookmark::system(), ModelLog(parts.logger)};
    ImportPlannerBridge bridge{parts.editor,          intake,         parts.videoStore,
                               parts.store,           parts.defaults, FileBookmark::system(),
                               ModelLog(parts.logger)};
    ScriptedPlannerWindow window;

    BridgeAlone() { bridge.setImportPlannerWindow(&window); }

    // As the DAW's time display "HH:MM:SS:FF" reaches the bridge.
    static HUITimeDisplay display(const QString& text) {
        HUITimeDisplay result;
        const QString plain = QString(text).remove(QLatin1Char(':'));
        for (std::size_t slot = 0; slot < result.digits.size(); ++slot) {
            // The display numbers its digits from the right. For "01:02:03:04" the plain text is
            // "01020304", so digit 0 is '4' and digit 2 is '3'. The text must supply at least as
            // many digits as the display has, or at() would read past its end.
            result.digits[slot] =
                plain.at(static_cast<qsizetype>(result.digits.size() - 1 - slot)).toLatin1();
        }
        return result;
    }
};

// Alone: an empty timeline opens on the hour grid; a timeline with slots opens on the stored
// scheme with its grid start moved past them. The DAW's last display is read at the timeline's
// rate until the DAW goes silent.
TEST(ImportPlannerBridgeTest, AloneTheOpeningFollowsTheTimelineAndTheDawsLastDisplay) {
    BridgeAlone a;
    EXPECT_EQ(a.bridge.plannerOpening(),
              (ImportPlannerBridge::PlannerOpening{ImportSchemeKind::hourGrid, "01:00:00:00",
                                                   "01:00:00:00"}));

    ASSERT_TRUE(a.parts.defaults.set("ImportSchemeStart", "01:00:00:00"));
    ASSERT_TRUE(a.parts.defaults.set("ImportSchemeStep", "00:00:05:00"));
    // 250 frames at 25 fps from 01:00:00:00: the next five-second point is 01:00:10:00.
    a.parts.editor.edit(
        [](VideoTimeline& edited) {
            edited = timelineOf({slotEndingAt(250)});
            edited.items.front().startTimecode = QStringLiteral("01:00:00:00");
        },
        TimelineEditorService::Persistence::notStored);
    // The slot ends at 90,000 + 250 = 90,250 frames. Steps of 125 frames from 90,000 reach exactly
    // that, and a start equal to the exclusive end is free.
    EXPECT_EQ(a.bridge.plannerOpening().gridStart, QStringLiteral("01:00:10:00"));
    EXPECT_EQ(a.bridge.plannerOpening().gridStep, QStringLiteral("00:00:05:00"));

    EXPECT_EQ(a.bridge.incomingTimecodeForPlanner(), std::nullopt);
    a.bridge.followIncomingTimecode(BridgeAlone::display("01:02:03:04"));
    ASSERT_TRUE(a.bridge.incomingTimecodeForPlanner().has_value());
    EXPECT_EQ(a.bridge.incomingTimecodeForPlanner()->description(), QStringLiteral("01:02:03:04"));
    // Frames beyond the rate are shown by the DAW but not taken.
    a.bridge.followIncomingTimecode(BridgeAlone::display("01:02:03:29"));
    // The valid display from before is not kept as a fallback: a display that cannot be read at 25
    // fps leaves the planner with no timecode.
    EXPECT_EQ(a.bridge.incomingTimecodeForPlanner(), std::nullopt);
    // A valid display comes first again, so that the empty answer below is due to forgetting and
    // not left over from frame 29.
    a.bridge.followIncomingTimecode(BridgeAlone::display("01:02:03:04"));
    a.bridge.forgetIncomingTimecode();
    EXPECT_EQ(a.bridge.incomingTimecodeForPlanner(), std::nullopt);
}

} // namespace
