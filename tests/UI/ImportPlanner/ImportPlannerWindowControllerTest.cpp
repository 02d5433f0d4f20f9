/*
 * Runs the import planner's window controller at three depths. Planner drives it over a counting
 * host with made-up file paths and stub bookmarks, so confirm, cancel, refusal and window geometry
 * are checked without movies. Harness and OrsanApp tests go through the model or a drop on the
 * main window. PlannerOverTheModel opens the planner over three installed slots, so a test can
 * change the timeline before confirming. Throughout, a plan goes in with show(), ends by confirm,
 * cancel, close or replacement, and is then gone from the controller; a refused confirm leaves it
 * open.
 */
#include "UI/ImportPlanner/ImportPlannerWindowController.h"

#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanWording.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Project/OrsanProjectFile.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindow.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/OrsanApp.h"
#include "support/EventLoopWaiting.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

namespace {

// Stands in for the model: it counts the plans applied to it and installs nothing.
class CountingHost : public QObject, public ImportPlanTimelineHost {
public:
    int applied = 0;
    // Stays an empty timeline in these tests, whatever timeline plan() is given.
    const VideoTimeline& importPlanTimeline() const override { return timeline; }
    VideoTimeline timeline;
    void applyImportPlan(const ImportPlanApplication&) override { ++applied; }
};

// One call of the finish callback. The plan is held as an address for comparison only, because the
// plan itself may be gone by the time a test looks.
struct Finished {
    const ImportPlanModel* plan;
    bool applied;
    bool operator==(const Finished&) const = default;
};

// The members are destroyed in reverse order, so the controller goes first, while the host, the
// defaults and the finishes its plan and callback refer to still exist. Keep the controller last
// and dir ahead of defaults, which lives inside it.
struct Planner {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    CountingHost host;
    bool refuseBookmarks = false;
    std::vector<Finished> finishes;
    ImportPlannerWindowController controller{{&defaults, nullptr}};

    Planner() { (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en")); }

    // Two files on the hour grid, ready to apply unless the bookmarks are refused.
    std::unique_ptr<ImportPlanModel> plan(const VideoTimeline& timeline = {}) {
        // The plan keeps the address of host and the lambda keeps this, so neither may outlive the
        // Planner that made them.
        return std::make_unique<ImportPlanModel>(
            ImportPlanOpening::of(
                {QUrl::fromLocalFile("/m/Alpha.mov"), QUrl::fromLocalFile("/m/Beta.mov")}, timeline,
                std::nullopt),
            timeline, &host, std::make_shared<ImportFileAccess>(), std::nullopt,
            ImportSchemeKind::hourGrid, QStringLiteral("01:00:00:00"),
            QStringLiteral("01:00:00:00"),
            [this](const QUrl& url)
                -> std::expected<SecurityScopedVideoStore::Bookmark, FileBookmark::Error> {
                // Read at every call and not when the plan is made, so a test can refuse a confirm
                // and then let the same plan through.
                if (refuseBookmarks) {
                    return std::unexpected(
                        FileBookmark::Error{QStringLiteral("The volume is gone.")});
                }
                // The bytes are just the path, so no file has to exist under /m.
                return SecurityScopedVideoStore::Bookmark{url.toLocalFile().toUtf8(), true};
            });
    }
    const ImportPlanModel* show() {
        std::unique_ptr<ImportPlanModel> made = plan();
        // Taken before the move, which leaves made empty; the caller needs the address to
        // recognise the plan in finishes.
        const ImportPlanModel* shown = made.get();
        controller.show(std::move(made), 2, AppLanguage::english,
                        [this](ImportPlanModel& finished, bool applied) {
                            finishes.push_back({&finished, applied});
                        });
        return shown;
    }
};

// Carries out the deletions queued by deleteLater(), which otherwise wait for an event loop that
// these tests do not run at this point. The null receiver covers every object.
void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ImportPlannerWindowControllerTest, EveryEndFinishesThePlanExactlyOnce) {
    using End = std::function<void(Planner&)>;
    // The window is left open only by the replacing show, which puts a second plan in place of the
    // first.
    struct Case {
        const char* what;
        End end;
        bool applied;
        bool staysOpen;
    };
    const std::vector<Case> cases{
        {"confirm", [](Planner& p) { p.controller.view()->confirmButton().click(); }, true, false},
        {"Cancel", [](Planner& p) { p.controller.view()->cancelButton().click(); }, false, false},
        {"the close button", [](Planner& p) { p.controller.window()->close(); }, false, false},
        {"Escape", [](Planner& p) { QTest::keyClick(p.controller.window(), Qt::Key_Escape); },
         false, false},
        {"a replacing show", [](Planner& p) { p.show(); }, false, true},
    };
    // A fresh Planner for each case, so finishes and the applied count start from zero.
    for (const Case& c : cases) {
        Planner p;
        const ImportPlanModel* shown = p.show();
        // A QPointer turns null when its object is destroyed, which lets the test see the deletion
        // without touching a dead window.
        QPointer<ImportPlannerWindow> window = p.controller.window();
        ASSERT_TRUE(window) << c.what;
        c.end(p);
        // Comparing the whole list checks three things at once: one report only, for the plan that
        // was shown, with the right applied flag. For the replacing show the entry is the first
        // plan, unapplied; the second has not finished yet.
        EXPECT_EQ(p.finishes, (std::vector<Finished>{{shown, c.applied}})) << c.what;
        EXPECT_EQ(p.host.applied, c.applied ? 1 : 0) << c.what;
        // The old window may still be waiting for its deferred deletion here, so the null check
        // has to come after this.
        settle();
        EXPECT_TRUE(window.isNull()) << c.what;
        EXPECT_EQ(p.controller.plan() != nullptr, c.staysOpen) << c.what;
        // Nothing further is reported by a later close of what is left.
        if (p.controller.window() != nullptr) {
            // Reached only after the replacing show. Its close reports the second plan, which
            // makes two entries: one for each plan and none repeated.
            p.controller.window()->close();
            EXPECT_EQ(p.finishes.size(), 2U) << c.what;
        }
    }
}

// The refusal comes from the bookmark lambda, so the plan fails while it is being applied and not
// because its rows are wrong.
TEST(ImportPlannerWindowControllerTest, AFailedConfirmKeepsTheWindowOpenWithTheFailureInRed) {
    Planner p;
    p.refuseBookmarks = true;
    p.show();
    // Good only while this window is open; the confirm that succeeds further down ends it, so view
    // is not used after that.
    ImportPlannerView& view = *p.controller.view();
    view.confirmButton().click();
    EXPECT_TRUE(p.finishes.empty());
    ASSERT_NE(p.controller.window(), nullptr);
    EXPECT_FALSE(view.statusLabel().isHidden());
    // The volume's own message has to reach the user inside the planner's wording.
    EXPECT_EQ(view.statusLabel().text(),
              ImportPlanWording::applyFailed("The volume is gone.", AppLanguage::english));
    EXPECT_EQ(view.statusLabel().palette().color(QPalette::WindowText), ChromeColors::red());
    EXPECT_EQ(view.statusIcon().property("symbol").toString(), "xmark.octagon");
    // Still refused, so asking again fails again; confirm() returns whether the plan was applied.
    EXPECT_FALSE(p.controller.confirm());

    // The same plan is confirmed once more, which shows that a failure does not use it up. The
    // single finish counted below means the two failed attempts reported nothing.
    p.refuseBookmarks = false;
    EXPECT_TRUE(p.controller.confirm());
    ASSERT_EQ(p.finishes.size(), 1U);
    EXPECT_TRUE(p.finishes.front().applied);
    EXPECT_EQ(p.controller.window(), nullptr);
}

TEST(ImportPlannerWindowControllerTest, TheWindowNeverGetsSmallerThanItsMinimum) {
    struct Case {
        QSize proposed;
        QSize result;
    };
    // Width and height are limited separately: 650 × 600 becomes 700 × 600, with only the width
    // raised, while 650 × 400 is raised on both sides.
    const std::vector<Case> cases{{{650, 400}, {700, 420}},
                                  {{900, 600}, {900, 600}},
                                  {{700, 420}, {700, 420}},
                                  {{650, 600}, {700, 600}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlannerWindowController::constrainedSize(c.proposed), c.result);
    }
    Planner p;
    p.show();
    // The window carries the same limit itself, not only the function that works it out.
    EXPECT_EQ(p.controller.window()->minimumSize(), QSize(700, 420));
}

TEST(ImportPlannerWindowControllerTest, TheFrameIsKeptUnderItsNameAndTheFirstWindowIsCentred) {
    Planner p;
    p.show();
    ImportPlannerWindow& first = *p.controller.window();
    EXPECT_EQ(first.windowTitle(), ImportPlanWording::windowTitle(2, AppLanguage::english));
    // The geometry is read only once the platform has the window up, as its frame is not known
    // before.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&first));
    // 860 × 520 where the screen has room; the test's screen is narrower, and the window takes
    // its width with the frame the platform puts around it.
    const QRect available = first.screen()->availableGeometry();
    // A precondition of the checks below: on a screen 860 or wider the window would not be held to
    // the available width, and the comparison would mean nothing.
    ASSERT_LT(available.width(), 860);
    EXPECT_TRUE(waitUntil([&] { return first.frameGeometry().width() == available.width(); }))
        << first.frameGeometry().width();
    // The height is that of the content, without the frame, whereas the width above includes it.
    EXPECT_EQ(first.height(), 520);
    // Within the rounding of an odd-sized screen.
    EXPECT_LE((first.geometry().center() - available.center()).manhattanLength(), 4);
    // Above the 700 × 420 minimum on both sides, so the limit does not alter it, and away from the
    // centre, so a window that was merely centred again would be noticed.
    first.setGeometry(40, 50, 720, 500);
    // Ending the plan is what has to store the frame; the next show() reads it back from the same
    // defaults.
    p.controller.view()->cancelButton().click();
    settle();
    EXPECT_TRUE(p.defaults.contains(ImportPlannerWindowController::frameName));

    p.show();
    EXPECT_EQ(p.controller.window()->geometry(), QRect(40, 50, 720, 500));
}

// The plan starts with two new slots, one for each file, beside one timeline slot. A successful
// drop takes the last new slot's file away, which leaves one new slot and one version in the
// timeline slot.
TEST(ImportPlannerWindowControllerTest,
     TheDebugDropMovesTheLastNewSlotsFirstFileIntoATimelineSlot) {
    Planner p;
    EXPECT_FALSE(p.controller.dropFirstVersionIntoTimelineSlot(0)) << "no plan open";
    VideoTimeline timeline;
    timeline.items.push_back(
        PictureSlot::make(std::nullopt, std::nullopt, "05:00:00:00", true, false, false, {}));
    timeline.isFrameRateEstablished = true;
    p.controller.show(p.plan(timeline), 2, AppLanguage::english, [](ImportPlanModel&, bool) {});
    // With a single timeline slot only index 0 exists: -1 lies before it and 1 just past it. Both
    // must be refused and leave the plan as it was, or the counts below would be off.
    for (const int index : {-1, 1}) {
        EXPECT_FALSE(p.controller.dropFirstVersionIntoTimelineSlot(index)) << index;
    }
    EXPECT_TRUE(p.controller.dropFirstVersionIntoTimelineSlot(0));
    EXPECT_EQ(p.controller.plan()->newSlots().size(), 1U);
    EXPECT_EQ(p.controller.plan()->timelineSlots().front().versions.size(), 1U);
}

// Here the planner is opened by the model's own intake, and the cancellations are counted in the
// log.
TEST(ImportPlannerWindowControllerTest, ASecondPlannerCancelsTheFirstOnceBeforeItShows) {
    Harness h;
    AppModel& model = h.make();
    ImportPlannerWindowController controller({&h.defaults, nullptr});
    model.importPlanner().setImportPlannerWindow(&controller);
    // None of these files is created; the planner opens on their paths alone.
    model.movieIntake().openVideos({h.dir.filePath("a.mov"), h.dir.filePath("b.mov")},
                                   AppLanguage::english);
    ImportPlannerWindow* first = controller.window();
    ASSERT_NE(first, nullptr);
    // Leaves only what the second opening logs to be counted.
    h.clearLog();
    model.movieIntake().openVideos({h.dir.filePath("c.mov"), h.dir.filePath("d.mov")},
                                   AppLanguage::english);
    EXPECT_EQ(h.logLinesStartingWith("import planner cancelled").size(), 1);
    EXPECT_NE(controller.window(), first);
    controller.view()->cancelButton().click();
    // One for the replaced plan and one for this cancel. A third would mean that the first plan
    // had been finished twice.
    EXPECT_EQ(h.logLinesStartingWith("import planner cancelled").size(), 2);
    finishBackgroundWork();
    // The controller is declared after the harness and so destroyed before it; the model must let
    // go of the pointer first.
    model.importPlanner().setImportPlannerWindow(nullptr);
}

// The whole path with real movies: drop, inspection, the Return key, and the slots on the
// timeline.
TEST(ImportPlannerWindowControllerTest, TwoMoviesDroppedOnTheMainWindowArePlannedAndInstalled) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    OrsanApp app(h.defaults, h.panels, h.motion, h.options());
    app.show();
    const QString first = movieNamed(h.dir, TestMovies::Kind::h264Mov25, "Reel 1.mov");
    const QString second = movieNamed(h.dir, TestMovies::Kind::proResMov25, "Reel 2.mov");
    ASSERT_TRUE(
        app.content().handleDrop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    ImportPlannerWindowController& planner = app.importPlannerWindow();
    ASSERT_NE(planner.window(), nullptr);
    EXPECT_TRUE(planner.window()->isVisible());
    // Inspection runs in the background, so the confirm button is judged only when no row is
    // pending, with up to 30 seconds allowed.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::ranges::none_of(planner.plan()->allRows(), [](const ImportPlanRow& row) {
                return row.inspection.kind == ImportPlanRow::Inspection::Kind::pending;
            });
        },
        30000));
    ImportPlannerView& view = *planner.view();
    ASSERT_TRUE(view.confirmButton().isEnabled()) << view.statusLabel().text().toStdString();
    QTest::keyClick(planner.window(), Qt::Key_Return);
    EXPECT_EQ(planner.window(), nullptr);
    ASSERT_EQ(app.model().timelineEditor().timeline().items.size(), 2U);
    // The hour grid gives each file its own hour in the order of the drop: the first at 01, the
    // second at 02.
    EXPECT_EQ(app.model().timelineEditor().timeline().items[0].startTimecode, "01:00:00:00");
    EXPECT_EQ(app.model().timelineEditor().timeline().items[1].startTimecode, "02:00:00:00");
    finishBackgroundWork();
}

namespace {

// A model holding three slots X, Y and Z of real movies, and the planner open over it with two
// more movies planned as further versions of Y, inspected and ready to confirm.
struct PlannerOverTheModel {
    Harness h;
    AppModel& model = h.make();
    ImportPlannerWindowController controller{{&h.defaults, nullptr}};
    QUuid x;
    QUuid y;
    QUuid z;

    // Goes through the planner twice. The first plan is confirmed to install X, Y and Z; the
    // second, for Y, is left open for the test. The checks are EXPECT because googletest's ASSERT
    // macros cannot be used in a constructor.
    PlannerOverTheModel() {
        EXPECT_TRUE(h.defaults.set("AppLanguage", "en"));
        model.importPlanner().setImportPlannerWindow(&controller);
        model.movieIntake().openVideos({movieNamed(h.dir, TestMovies::Kind::nineFrames, "X.mov"),
                                        movieNamed(h.dir, TestMovies::Kind::nineFrames, "Y.mov"),
                                        movieNamed(h.dir, TestMovies::Kind::nineFrames, "Z.mov")},
                                       AppLanguage::english);
        waitForInspections();
        EXPECT_TRUE(controller.confirm());
        const auto& items = model.timelineEditor().timeline().items;
        EXPECT_EQ(items.size(), 3U);
        // A failed EXPECT does not stop the constructor, so this guards the indexing; the ids then
        // stay null.
        if (items.size() == 3) {
            x = items[0].id;
            y = items[1].id;
            z = items[2].id;
        }
        model.movieIntake().addPictureVersions(
            y,
            {movieNamed(h.dir, TestMovies::Kind::nineFrames, "Y v2.mov"),
             movieNamed(h.dir, TestMovies::Kind::nineFrames, "Y v3.mov")},
            AppLanguage::english);
        waitForInspections();
        // The log now starts with the open plan, so a test counts only what happens to that one.
        h.clearLog();
    }
    // This body runs before any member is destroyed, so the model drops its pointer while the
    // controller still exists.
    ~PlannerOverTheModel() {
        finishBackgroundWork();
        model.importPlanner().setImportPlannerWindow(nullptr);
    }

    void waitForInspections() {
        EXPECT_NE(controller.plan(), nullptr);
        // The wait below dereferences the plan, so without one it must not start.
        if (controller.plan() == nullptr) {
            return;
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::ranges::none_of(
                    controller.plan()->allRows(), [](const ImportPlanRow& row) {
                        return row.inspection.kind == ImportPlanRow::Inspection::Kind::pending;
                    });
            },
            30000));
    }

    std::vector<QUuid> slotIDs() const {
        std::vector<QUuid> ids;
        for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
            ids.push_back(slot.id);
        }
        return ids;
    }
    // Gives 0 both for a slot without versions and for one no longer on the timeline.
    size_t versionCount(const QUuid& slotID) const {
        for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
            if (slot.id == slotID) {
                return slot.versions.size();
            }
        }
        return 0;
    }
};

} // namespace

TEST(ImportPlannerWindowControllerTest, ConfirmKeepsWhatTheMainWindowDidWhileThePlannerWasOpen) {
    // meanwhile changes the timeline behind the open planner; order gives the slots expected after
    // the confirm, as a function because the ids differ for each fixture.
    struct Case {
        const char* what;
        std::function<void(PlannerOverTheModel&)> meanwhile;
        std::function<std::vector<QUuid>(const PlannerOverTheModel&)> order;
    };
    const std::vector<Case> cases{
        {"rename",
         [](PlannerOverTheModel& p) {
             p.model.timelineEditor().setSlotName(QStringLiteral("Renamed"), p.z);
         },
         [](const PlannerOverTheModel& p) {
             return std::vector<QUuid>{p.x, p.y, p.z};
         }},
        {"remove", [](PlannerOverTheModel& p) { p.model.timelineEditor().removeSlot(p.x); },
         [](const PlannerOverTheModel& p) {
             return std::vector<QUuid>{p.y, p.z};
         }},
        {"reorder", [](PlannerOverTheModel& p) { p.model.timelineEditor().moveSlots({2}, 0); },
         [](const PlannerOverTheModel& p) {
             return std::vector<QUuid>{p.z, p.x, p.y};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlannerOverTheModel p;
        c.meanwhile(p);
        ASSERT_NE(p.controller.view(), nullptr);
        p.controller.view()->confirmButton().click();
        EXPECT_EQ(p.controller.window(), nullptr);
        EXPECT_EQ(p.slotIDs(), c.order(p));
        // Y's own movie and the two planned ones make 3, wherever the slot now stands.
        EXPECT_EQ(p.versionCount(p.y), 3U) << "the planned versions join their slot";
        const auto z =
            std::ranges::find(p.model.timelineEditor().timeline().items, p.z, &PictureSlot::id);
        ASSERT_NE(z, p.model.timelineEditor().timeline().items.end());
        // The string_view compares the text; two const char pointers would compare addresses. In
        // the other two cases Z must still have no name.
        EXPECT_EQ(z->name, std::string_view(c.what) == "rename"
                               ? std::optional<QString>(QStringLiteral("Renamed"))
                               : std::nullopt);
    }
}

// Y is the slot the planned versions belong to, so without it the plan has nowhere to put them and
// must be refused as a whole.
TEST(ImportPlannerWindowControllerTest, ASlotRemovedWhileThePlannerWasOpenFailsTheConfirmInIt) {
    PlannerOverTheModel p;
    p.model.timelineEditor().removeSlot(p.y);
    // Taken after the removal, so it holds X and Z; the confirm must neither bring Y back nor add
    // a slot.
    const std::vector<QUuid> before = p.slotIDs();
    p.controller.view()->confirmButton().click();
    ASSERT_NE(p.controller.window(), nullptr) << "the planner stays open";
    ASSERT_TRUE(p.controller.plan()->applyFailure().has_value());
    EXPECT_EQ(*p.controller.plan()->applyFailure(),
              QStringLiteral("the slot \u201CY.mov\u201D is no longer on the timeline"));
    EXPECT_EQ(p.slotIDs(), before) << "nothing is installed";
    EXPECT_TRUE(p.h.logLinesStartingWith("import planner applied").isEmpty());
}

TEST(ImportPlannerWindowControllerTest,
     ReplacingOrClearingTheTimelineFinishesTheOpenPlanUnapplied) {
    // Each operation takes away the timeline the plan was made for.
    struct Case {
        const char* what;
        std::function<void(PlannerOverTheModel&)> operation;
        size_t slotsAfter;
    };
    const std::vector<Case> cases{
        {"New Project",
         [](PlannerOverTheModel& p) { p.model.projectDocument().newProject(AppLanguage::english); },
         0},
        {"Clear Timeline", [](PlannerOverTheModel& p) { p.model.timelineEditor().clearTimeline(); },
         0},
        {"Open Project",
         [](PlannerOverTheModel& p) {
             const QString path = p.h.dir.filePath("Other.orsan");
             // A failed ASSERT returns from this lambda only; the checks in the loop below still
             // run.
             ASSERT_TRUE(OrsanProjectFile::write(
                             OrsanProject::created(QStringLiteral("Other"), ProjectSession{},
                                                   QDateTime::currentDateTimeUtc()),
                             path)
                             .has_value());
             p.model.projectDocument().openProject(path, AppLanguage::english);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlannerOverTheModel p;
        c.operation(p);
        EXPECT_EQ(p.controller.window(), nullptr);
        EXPECT_EQ(p.controller.plan(), nullptr);
        // Exactly one, since the fixture cleared the log after opening this plan.
        EXPECT_EQ(p.h.logLinesStartingWith("import planner cancelled").size(), 1);
        EXPECT_EQ(p.model.timelineEditor().timeline().items.size(), c.slotsAfter);
        EXPECT_EQ(p.versionCount(p.y), 0U);
    }
}
