/*
 * Covers the changes a user makes to an import plan after it has opened: ticking, typing and
 * pasting starts, moving, merging and splitting files, and finally applying the plan to a
 * timeline. Most edit tests build a plan from hand-made slots, perform one edit and compare the
 * slots as lists of file names. Whether an edit placed the plan again is seen indirectly, by
 * leaving an apply failure behind and looking whether the edit cleared it. The apply tests pass
 * the result to a recording host and check both the returned application and the host's timeline,
 * including changes made there while the plan was open.
 */
#include "Import/ImportPlanModel.h"

#include "ImportPlanModelHarness.h"
#include "Timeline/TimelineResolver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ImportPlanFixtures;
using namespace ImportPlanModelHarness;
using Pasted = ImportPlanner::PastedTimecode;

namespace {

// A plan of the given new slots, then the timeline's slots, placed by hand so that only the
// edits move anything. Its bookmarks fail, so that an apply can leave a failure behind.
struct Shaped {
    // The arrow reaches the model under test, while the dot reaches the helpers of the harness,
    // such as rowNamed and starts. It must be declared before shape, which is initialised from it.
    Plan plan;
    // The slots as they stood at opening. Edits add, remove and reorder slots, so tests take ids
    // from here by the first position and compare them with the plan later.
    std::vector<ImportPlanSlot> shape;

    Shaped(std::vector<ImportPlanSlot> newSlots, const VideoTimeline& timeline = {})
        : Shaped(shapedOpening(std::move(newSlots), timeline), timeline) {}
    // The timeline's slots may hold files of the import already.
    Shaped(ImportPlanOpening opening, const VideoTimeline& timeline)
        : plan(std::move(opening), {.timeline = timeline,
                                    .scheme = ImportSchemeKind::manual,
                                    .makeBookmark = failingBookmarks()})
        , shape(plan->planSlots()) {}
    // Each slot as the names of its files.
    std::vector<std::vector<QString>> layout() const {
        // An empty inner list stands for a slot without files, which is how an emptied timeline
        // slot shows up.
        std::vector<std::vector<QString>> result;
        for (const ImportPlanSlot& slot : plan->planSlots()) {
            result.push_back(names(slot.versions));
        }
        return result;
    }
    QUuid fileID(const QString& name) const { return plan.rowNamed(name).id; }
    // Whether the edit placed the plan again: any re-placement clears the failure an apply
    // left. The plan needs a start on every ticked new slot for the apply to get that far.
    bool failApplyThen(const std::function<void()>& edit) {
        // Leaves a new failure on every call, so several edits can be judged one after another in
        // the same plan. If the apply stops before it reaches a bookmark, there is no failure to
        // clear and the answer says nothing about the edit.
        EXPECT_TRUE(plan.failApply());
        edit();
        return !plan->applyFailure().has_value();
    }
};

using Layout = std::vector<std::vector<QString>>;

ImportPlanRow notAVideo(const QString& name) {
    return row(name, ImportPlanRow::Inspection::notAVideo());
}

// Each call makes new version ids, so a test that compares with the timeline must keep one copy
// and pass that.
VideoTimeline oneSlotTimeline() {
    return timelineOf({timelineSlot("05:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))})});
}

// Receives applied plans, as the application model does.
class RecordingHost : public QObject, public ImportPlanTimelineHost {
public:
    std::vector<ImportPlanApplication> received;
    // The timeline as it is when a plan is applied.
    VideoTimeline current{};
    const VideoTimeline& importPlanTimeline() const override { return current; }
    void applyImportPlan(const ImportPlanApplication& application) override {
        received.push_back(application);
        // Installs the result, so the timeline asked for afterwards is the one the plan produced.
        current = application.timeline;
    }
};

// A bookmark of the file's path, scoped: what a maker that always succeeds would give.
std::expected<SecurityScopedVideoStore::Bookmark, FileBookmark::Error>
bookmarkOfPath(const QUrl& url) {
    // The second value is the scope flag, which the apply test finds again in
    // bookmarkUsesSecurityScope.
    return SecurityScopedVideoStore::Bookmark{url.toLocalFile().toUtf8(), true};
}

} // namespace

// ---- edits ------------------------------------------------------------------------------

TEST(ImportPlanModelEditsTest, OnlyNewSlotsWithAnImportableFileCanBeTicked) {
    // New slots come first and the timeline's slot last, so shape[0] can be imported, shape[1]
    // holds a text file alone, and shape[2] is the existing slot.
    Shaped s({newSlot({row("a.mov")}, true, "01:00:00:00"), newSlot({notAVideo("b.txt")}, false)},
             oneSlotTimeline());
    const QUuid existing = s.shape[2].id;
    EXPECT_TRUE(s.failApplyThen([&] { s.plan->setAllChecked(true); }))
        << "ticking what is ticked still places the plan again";
    struct Case {
        const char* what;
        QUuid slot;
        bool replaces;
    };
    // The checkable slot has to come last. Unticking it leaves nothing to import, and an apply
    // would then stop before the bookmarks and leave no failure for a further case.
    for (const Case& c :
         {Case{"existing", existing, false}, Case{"only not a video", s.shape[1].id, false},
          Case{"unknown", QUuid::createUuid(), false}, Case{"checkable", s.shape[0].id, true}}) {
        EXPECT_EQ(s.failApplyThen([&] { s.plan->setChecked(false, c.slot); }), c.replaces)
            << c.what;
    }
    EXPECT_FALSE(s.plan->planSlots()[0].isChecked);
    EXPECT_FALSE(s.plan->planSlots()[2].isChecked);

    // Ticking all passes over the slot with the text file, which stays unticked.
    s.plan->setAllChecked(true);
    EXPECT_TRUE(s.plan->planSlots()[0].isChecked);
    EXPECT_FALSE(s.plan->planSlots()[1].isChecked);
}

TEST(ImportPlanModelEditsTest, TypingAStartKeepsTheDigitsAndTurnsToManualPlacement) {
    Plan plan(QStringList{"a.mov"},
              {.timeline = oneSlotTimeline(), .makeBookmark = failingBookmarks()});
    ASSERT_TRUE(plan.failApply());
    const QUuid fresh = plan->planSlots()[0].id;
    const QUuid existing = plan->planSlots()[1].id;

    // Ignored as a whole: the scheme stays, and the failure from the apply is still there because
    // nothing was placed again.
    plan->setStartTimecode("05:00:00:00", existing);
    EXPECT_EQ(plan->schemeKind(), ImportSchemeKind::hourGrid) << "an existing slot is not typed";
    EXPECT_EQ(plan->applyFailure(), "disk full");

    // The digits are regrouped in pairs from the left, so 1234 becomes 12:34. Typing a start also
    // ends the hour grid, which would otherwise set the start itself.
    plan->setStartTimecode("1234", fresh);
    EXPECT_EQ(plan->planSlots()[0].startTimecode, "12:34");
    EXPECT_EQ(plan->schemeKind(), ImportSchemeKind::manual);
    EXPECT_EQ(plan->applyFailure(), none);
    // Half typed, it does not yet read as a start.
    EXPECT_EQ(slotIDs(plan->slotsAwaitingTimecode()), std::vector<QUuid>{fresh});
    // Characters other than digits are dropped before grouping: 0200x0000 leaves 02000000, which
    // reads as 02:00:00:00.
    plan->setStartTimecode("0200x0000", fresh);
    EXPECT_EQ(plan->planSlots()[0].startTimecode, "02:00:00:00");
    EXPECT_TRUE(plan->slotsAwaitingTimecode().empty());
}

TEST(ImportPlanModelEditsTest, MovingAFileMakesItTheTargetsActiveFile) {
    Shaped s({newSlot({row("a1.mov"), row("a2.mov")}, true, "01:00:00:00"),
              newSlot({row("b.mov")}, true, "02:00:00:00")},
             oneSlotTimeline());
    const QUuid a = s.shape[0].id;
    const QUuid existing = s.shape[2].id;

    // A move to the slot the file is already in, and a move of an unknown file, must leave the
    // plan as it is, its failure included.
    EXPECT_FALSE(s.failApplyThen([&] { s.plan->moveVersion(s.fileID("a1.mov"), a); }))
        << "onto its own slot";
    EXPECT_FALSE(s.failApplyThen([&] { s.plan->moveVersion(QUuid::createUuid(), a); }));

    // The last file out of a new slot: the slot goes.
    s.plan->moveVersion(s.fileID("b.mov"), existing);
    EXPECT_EQ(s.layout(), (Layout{{"a1.mov", "a2.mov"}, {"b.mov"}}));
    // The last file out of an existing slot: the slot stays, empty.
    s.plan->moveVersion(s.fileID("b.mov"), a);
    EXPECT_EQ(s.layout(), (Layout{{"a1.mov", "a2.mov", "b.mov"}, {}}));
    // The file moved in becomes active, and a2.mov, the last of the files already there, is the
    // one it is compared with.
    EXPECT_EQ(s.plan->planSlots()[0].activeVersionID, s.fileID("b.mov"));
    EXPECT_EQ(s.plan->planSlots()[0].compareVersionID, s.fileID("a2.mov"));
}

TEST(ImportPlanModelEditsTest, MergingASlotMovesOnlyItsImportableFiles) {
    // One slot for each situation: importable files alone, a mixture, a text file alone, and the
    // timeline's slot, which is empty in the plan.
    Shaped s({newSlot({row("a.mov")}, true, "01:00:00:00"),
              newSlot({row("b1.mov"), notAVideo("b2.txt")}, true, "02:00:00:00"),
              newSlot({notAVideo("c.txt")})},
             oneSlotTimeline());
    const QUuid a = s.shape[0].id;
    const QUuid b = s.shape[1].id;
    const QUuid c = s.shape[2].id;
    const QUuid existing = s.shape[3].id;
    // Refused in turn: a timeline slot as the source, a slot merged into itself, a source with no
    // importable file, and an unknown source.
    for (const auto& [source, target] : std::vector<std::pair<QUuid, QUuid>>{
             {existing, a}, {b, b}, {c, a}, {QUuid::createUuid(), a}}) {
        EXPECT_FALSE(s.failApplyThen([&] { s.plan->mergeSlot(source, target); }));
    }
    // The text file stays behind, and because of it slot b survives the merge.
    s.plan->mergeSlot(b, existing);
    EXPECT_EQ(s.layout(), (Layout{{"a.mov"}, {"b2.txt"}, {"c.txt"}, {"b1.mov"}}));
    // Slot a gives up its single file and disappears. Its file goes behind b1.mov, so files gather
    // in the order of the merges.
    s.plan->mergeSlot(a, existing);
    EXPECT_EQ(s.layout(), (Layout{{"b2.txt"}, {"c.txt"}, {"b1.mov", "a.mov"}}));
}

TEST(ImportPlanModelEditsTest, SplitFilesLandBehindTheOneFileSlotsThatFollow) {
    struct Case {
        const char* what;
        std::vector<ImportPlanSlot> slotList;
        std::vector<QString> split;
        Layout layout;
    };
    // In the first case a.mov lands directly behind its old slot. When b.mov follows, the next
    // slot is a.mov alone, so b.mov passes it and stops before the slot of d.mov and e.mov. That
    // keeps files split one after another in the order of the splits. A file alone in its slot has
    // nothing to be split from and stays.
    const std::vector<Case> cases{
        {"followed by a two-file slot",
         {newSlot({row("a.mov"), row("b.mov"), row("c.mov")}),
          newSlot({row("d.mov"), row("e.mov")})},
         {"a.mov", "b.mov"},
         {{"c.mov"}, {"a.mov"}, {"b.mov"}, {"d.mov", "e.mov"}}},
        {"followed by a one-file slot",
         {newSlot({row("a.mov"), row("c.mov")}), newSlot({row("d.mov")}),
          newSlot({row("e.mov"), row("f.mov")})},
         {"a.mov"},
         {{"c.mov"}, {"d.mov"}, {"a.mov"}, {"e.mov", "f.mov"}}},
        {"a file alone in its slot", {newSlot({row("a.mov")})}, {"a.mov"}, {{"a.mov"}}},
    };
    for (const Case& c : cases) {
        // A new plan for each case, since the splits of one case would change the slots of the
        // next.
        Shaped s(c.slotList);
        for (const QString& name : c.split) {
            s.plan->splitVersion(s.fileID(name));
        }
        EXPECT_EQ(s.layout(), c.layout) << c.what;
    }

    // A file that is not a video leaves unticked, and an existing slot's file can go too.
    const VideoTimeline timeline = oneSlotTimeline();
    ImportPlanOpening opening = shapedOpening({}, timeline);
    // With no new slots in the opening, index 0 is the timeline's slot. Files are put there before
    // the model is made, as newSlot could not express this.
    opening.slotList[0].versions = {row("x1.mov"), notAVideo("x2.txt")};
    Shaped s(std::move(opening), timeline);
    s.plan->splitVersion(s.fileID("x2.txt"));
    ASSERT_EQ(s.layout(), (Layout{{"x1.mov"}, {"x2.txt"}}));
    EXPECT_TRUE(s.plan->planSlots()[1].isNew());
    EXPECT_FALSE(s.plan->planSlots()[1].isChecked);
}

TEST(ImportPlanModelEditsTest, MergingTheSelectionGathersIntoTheFirstNewSlot) {
    const VideoTimeline timeline = oneSlotTimeline();
    // With files already in the timeline's slot, or without.
    const auto shaped = [&](bool existingFiles = false) {
        // Built anew on each call, because every merge changes the plan it works on. In the
        // opening the timeline's slot is at index 2, behind the two new ones.
        ImportPlanOpening opening =
            shapedOpening({newSlot({row("a.mov")}, true, "01:00:00:00"),
                           newSlot({row("b1.mov"), row("b2.mov")}, true, "02:00:00:00")},
                          timeline);
        if (existingFiles) {
            opening.slotList[2].versions = {row("x.mov"), row("y.mov")};
        }
        // Returned by pointer so that the test can put a fresh plan in the same variable for the
        // next step.
        return std::make_unique<Shaped>(std::move(opening), timeline);
    };

    auto s = shaped(/*existingFiles=*/true);
    // The target is the slot of b2.mov, the first new slot with a chosen file, even though x.mov
    // is named first. b2.mov is already there, x.mov is added behind it and becomes active, and
    // y.mov was not chosen and stays.
    s->plan->mergeSelection({s->fileID("x.mov"), s->fileID("b2.mov")});
    EXPECT_EQ(s->layout(), (Layout{{"a.mov"}, {"b1.mov", "b2.mov", "x.mov"}, {"y.mov"}}));
    EXPECT_EQ(s->plan->planSlots()[1].activeVersionID, s->fileID("x.mov"));

    s = shaped(/*existingFiles=*/true);
    EXPECT_FALSE(s->failApplyThen([&] {
        s->plan->mergeSelection({s->fileID("x.mov"), s->fileID("y.mov")});
    })) << "no new slot to gather in";
    // One file gives nothing to merge, so the plan is not placed again. Below, a single slot id is
    // accepted, because it stands for two files.
    EXPECT_FALSE(s->failApplyThen([&] { s->plan->mergeSelection({s->fileID("a.mov")}); }))
        << "one file";

    // A slot chosen whole brings all its files; the first slot in plan order is the target.
    s = shaped();
    // A selection may mix slot ids and file ids. The order in which they are given does not
    // matter: a.mov's slot comes first in the plan, so it receives the files, and the emptied
    // second slot goes.
    s->plan->mergeSelection({s->shape[1].id, s->fileID("a.mov")});
    EXPECT_EQ(s->layout(), (Layout{{"a.mov", "b1.mov", "b2.mov"}, {}}));

    // Files already in the target stay put, and the plan is still re-placed.
    s = shaped();
    EXPECT_TRUE(s->failApplyThen([&] { s->plan->mergeSelection({s->shape[1].id}); }));
    EXPECT_EQ(s->layout(), (Layout{{"a.mov"}, {"b1.mov", "b2.mov"}, {}}));
}

TEST(ImportPlanModelEditsTest, SplittingAllLeavesOneFilePerNewSlot) {
    Shaped s({newSlot({row("a1.mov"), row("a2.mov"), notAVideo("a3.txt")}),
              newSlot({row("b1.mov"), row("b2.mov")}, /*checked=*/false)},
             oneSlotTimeline());
    // Copied before the split, to show at the end that the timeline's slot is unchanged in every
    // part and not just still present.
    const ImportPlanSlot existing = s.shape[2];
    s.plan->splitAll();
    EXPECT_EQ(s.layout(), (Layout{{"a1.mov"}, {"a2.mov"}, {"a3.txt"}, {"b1.mov"}, {"b2.mov"}, {}}));
    std::vector<bool> ticks;
    for (const ImportPlanSlot& slot : s.plan->planSlots()) {
        ticks.push_back(slot.isChecked);
    }
    // A file takes over the tick of the slot it came from, provided it can be imported. So a1.mov
    // and a2.mov are ticked, a3.txt is not, and the files of the unticked slot stay unticked, as
    // does the timeline's slot.
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(s.plan->planSlots().back(), existing);
    // Even the first file does not keep the id of the old slot, so an id noted before splitting
    // all no longer leads to a new slot.
    EXPECT_NE(s.plan->planSlots()[0].id, s.shape[0].id) << "every new slot is new";
    EXPECT_TRUE(s.plan->automaticallyGroupedSlots().empty());
}

TEST(ImportPlanModelEditsTest, ChoosingTheActiveFileOfAnySlot) {
    Shaped s({newSlot({row("a1.mov"), row("a2.mov"), row("a3.mov")}, true, "01:00:00:00")});
    s.plan->setActiveVersion(s.fileID("a1.mov"));
    EXPECT_EQ(s.plan->planSlots()[0].activeVersionID, s.fileID("a1.mov"));
    // Choosing a1.mov turns the comparison to a3.mov, the last of the other files, and not to its
    // neighbour a2.mov.
    EXPECT_EQ(s.plan->planSlots()[0].compareVersionID, s.fileID("a3.mov"));
    EXPECT_EQ(s.plan->slotID(s.fileID("a2.mov")), s.shape[0].id);
    EXPECT_EQ(s.plan->slot(s.shape[0].id)->versions.size(), 3U);
    // An unknown id gives a null pointer, so callers must test the result before they use it.
    EXPECT_EQ(s.plan->slot(QUuid::createUuid()), nullptr);
    EXPECT_FALSE(s.failApplyThen([&] { s.plan->setActiveVersion(QUuid::createUuid()); }));
}

// ---- timecode fills ---------------------------------------------------------------------

TEST(ImportPlanModelEditsTest, PastedLinesGoToTheTickedNewSlotsInOrder) {
    const auto fiveSlots = [] {
        std::vector<ImportPlanSlot> slotList;
        for (int i = 1; i <= 5; ++i) {
            // The number fills both the name and the hour: 2 gives c2.mov at 02:00:00:00. Distinct
            // starts show which slots a paste left alone.
            slotList.push_back(newSlot({row(QStringLiteral("c%1.mov").arg(i))}, true,
                                       QStringLiteral("0%1:00:00:00").arg(i)));
        }
        return slotList;
    };
    struct Case {
        const char* what;
        QString text;
        std::vector<std::optional<QString>> starts;
        size_t entries;
    };
    // Semicolons are accepted as separators and come out as colons. A line that does not parse
    // still uses up its slot: later takes the second one, which keeps 02:00:00:00, and 12:00:00:00
    // goes to the third rather than moving up.
    const std::vector<Case> cases{
        {"three lines",
         "10:00:00:00\n11;00;00;00\n12:00:00:00",
         {"10:00:00:00", "11:00:00:00", "12:00:00:00", "04:00:00:00", "05:00:00:00"},
         3},
        {"an unparsed middle line",
         "10:00:00:00\nlater\n12:00:00:00",
         {"10:00:00:00", "02:00:00:00", "12:00:00:00", "04:00:00:00", "05:00:00:00"},
         3},
        {"nothing",
         "",
         {"01:00:00:00", "02:00:00:00", "03:00:00:00", "04:00:00:00", "05:00:00:00"},
         0},
    };
    for (const Case& c : cases) {
        Shaped s(fiveSlots());
        // The plan opens with manual placement, so it is switched to the hour grid first;
        // otherwise the turn back to manual would not be visible.
        s.plan->selectScheme(ImportSchemeKind::hourGrid);
        ASSERT_TRUE(s.plan.failApply()) << c.what;
        // The result has one entry per pasted line, parsed or not, and none for empty text.
        EXPECT_EQ(s.plan->pasteTimecodes(c.text).size(), c.entries) << c.what;
        EXPECT_EQ(s.plan.starts(), c.starts) << c.what;
        EXPECT_EQ(s.plan->schemeKind(), ImportSchemeKind::manual) << c.what;
        EXPECT_EQ(s.plan->applyFailure(), none) << c.what;
    }

    // Unticked and unusable slots use up no line; lines beyond the last slot come back.
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov")}, false),
              newSlot({notAVideo("c.txt")}), newSlot({row("d.mov")})},
             oneSlotTimeline());
    // The first line goes to a.mov and the second to d.mov, since b.mov is unticked and c.txt
    // cannot be imported. The third and fourth lines have no slot left but are still returned.
    const std::vector<Pasted> entries =
        s.plan->pasteTimecodes("10:00:00:00\n11:00:00:00\n12:00:00:00\nnope");
    EXPECT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries.back(), Pasted::unparsed("nope"));
    // The last start belongs to the timeline's own slot and is not touched by the paste.
    EXPECT_EQ(s.plan.starts(), (std::vector<std::optional<QString>>{"10:00:00:00", none, none,
                                                                    "11:00:00:00", "05:00:00:00"}));
}

TEST(ImportPlanModelEditsTest, FillingByStepStartsTheGridAtTheFirstSlotsValidStart) {
    // 12:3 does not read as a timecode, so the first fill has no beginning for the grid. It must
    // leave the scheme and both starts alone, and not turn to the second slot, whose start is
    // valid.
    Shaped s({newSlot({row("a.mov")}, true, "12:3"), newSlot({row("b.mov")}, true, "07:00:00:00")});
    s.plan->fillByStepFromFirstSlot();
    EXPECT_EQ(s.plan->schemeKind(), ImportSchemeKind::manual);
    EXPECT_FALSE(s.plan->didSetGridStart());
    EXPECT_EQ(s.plan.starts(), (std::vector<std::optional<QString>>{"12:3", "07:00:00:00"}));

    s.plan->setStartTimecode("10000000", s.shape[0].id);
    // With a step of half an hour and the first slot at 10:00:00:00, the second moves from
    // 07:00:00:00 to 10:30:00:00.
    s.plan->setGridStepText("00:30:00:00");
    s.plan->fillByStepFromFirstSlot();
    EXPECT_EQ(s.plan->schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(s.plan->gridStartText(), "10:00:00:00");
    EXPECT_TRUE(s.plan->didSetGridStart());
    EXPECT_EQ(s.plan.starts(), (std::vector<std::optional<QString>>{"10:00:00:00", "10:30:00:00"}));
}

TEST(ImportPlanModelEditsTest, EpisodeNumbersStartAnHourGrid) {
    // The step of ten minutes is there to be overwritten. The lowest number, 3, sets the grid
    // start to 03:00:00:00, and with a step of one hour episode 4 comes to 04:00:00:00.
    Plan plan(QStringList{"ep4.mov", "ep3.mov"}, {.gridStep = "00:10:00:00"});
    plan->startFromEpisodeNumbers();
    EXPECT_EQ(plan->gridStartText(), "03:00:00:00");
    EXPECT_EQ(plan->gridStepText(), "01:00:00:00");
    EXPECT_TRUE(plan->didSetGridStart());
    EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"03:00:00:00", "04:00:00:00"}));

    // Numbers 3 and 5 are not consecutive, and an even grid would put episode 5 at hour four. The
    // request is therefore ignored, and the scheme stays as it was.
    Plan gap(QStringList{"ep3.mov", "ep5.mov"}, {.scheme = ImportSchemeKind::backToBack});
    gap->startFromEpisodeNumbers();
    EXPECT_EQ(gap->schemeKind(), ImportSchemeKind::backToBack);
    EXPECT_FALSE(gap->didSetGridStart());
}

// ---- applying ---------------------------------------------------------------------------

TEST(ImportPlanModelEditsTest, ApplyingHandsTheGrownTimelineToTheHost) {
    RecordingHost host;
    VideoTimeline timeline = oneSlotTimeline();
    host.current = timeline;
    // Refers to the test's own timeline and not to the host's, which the apply replaces. The ids
    // of the old slot can therefore still be read afterwards.
    const PictureSlot& x = timeline.items[0];
    // Two files added to the timeline's slot, whose version X is active with no compare, and a
    // file that is not a video among Alpha's.
    ImportPlanOpening opening = ImportPlanOpening::of(
        Plan::urlsOf({"Alpha v1.mov", "Alpha v2.mov", "Beta.mov", "Gamma.mov"}), timeline,
        std::nullopt);
    // The back of the list is the timeline's slot and the front is Alpha, because new slots come
    // before existing ones.
    opening.slotList.back().versions = {row("x2.mov"), row("x3.mov")};
    opening.slotList.front().versions.push_back(notAVideo("Alpha notes.txt"));
    Plan plan(std::move(opening),
              {.timeline = timeline, .host = &host, .makeBookmark = bookmarkOfPath});
    // Four files make three new slots, as the two Alpha files share one.
    ASSERT_EQ(plan->newSlots().size(), 3U);
    // Just this file gets an inspection result. The others are still pending, which must not keep
    // them from being imported; they arrive without media information.
    plan->setInspection(ready(30), plan.rowNamed("Alpha v1.mov").id);
    plan->setChecked(false, plan.slotOf("Gamma.mov").id);
    // Copies taken before the apply, so the result is compared with the plan as the user confirmed
    // it.
    const ImportPlanSlot alpha = plan.slotOf("Alpha v1.mov");
    const ImportPlanSlot beta = plan.slotOf("Beta.mov");

    const auto applied = plan->apply();
    ASSERT_TRUE(applied.has_value()) << applied.error().reason.toStdString();
    ASSERT_EQ(host.received.size(), 1U);
    EXPECT_EQ(host.received[0], *applied);
    const VideoTimeline& result = applied->timeline;
    ASSERT_EQ(result.items.size(), 3U);
    EXPECT_EQ(result.frameRate, timeline.frameRate);
    // The plan's slot ids carry over to the timeline, and the new slots follow the existing one in
    // plan order.
    EXPECT_EQ(result.items[1].id, alpha.id);
    EXPECT_EQ(result.items[2].id, beta.id);
    EXPECT_EQ(result.items[1].startTimecode, *alpha.startTimecode);
    EXPECT_EQ(result.items[1].activeVersionID, alpha.activeVersionID);
    EXPECT_EQ(result.items[1].compareVersionID, alpha.compareVersionID);
    EXPECT_EQ(result.items[1].versions.size(), 2U) << "the text file is left out";
    const PictureVersion& v1 = result.items[1].versions[0];
    EXPECT_TRUE(v1.mediaInfo);
    EXPECT_FALSE(result.items[1].versions[1].mediaInfo) << "still being inspected";
    EXPECT_EQ(v1.displayName, "Alpha v1.mov");
    EXPECT_EQ(v1.lastKnownPath, folder + "Alpha v1.mov");
    EXPECT_EQ(v1.bookmark, (folder + "Alpha v1.mov").toUtf8());
    EXPECT_TRUE(v1.bookmarkUsesSecurityScope);
    EXPECT_TRUE(v1.importedAt);

    const PictureSlot& grown = result.items[0];
    ASSERT_EQ(grown.versions.size(), 3U);
    // The last file added becomes active, and the version that was there before becomes the one to
    // compare with.
    EXPECT_EQ(grown.activeVersionID, plan.rowNamed("x3.mov").id);
    EXPECT_EQ(grown.compareVersionID, x.versions[0].id);

    // Alpha and Beta are the two new slots; Gamma was unticked. The version count covers x2.mov
    // and x3.mov alone, which joined an existing slot, while the list of added ids also holds the
    // two Alpha files and Beta: 2 + 1 + 2 = 5.
    EXPECT_EQ(applied->newSlotCount, 2);
    EXPECT_EQ(applied->newVersionCount, 2);
    EXPECT_EQ(applied->addedVersionIDs.size(), 5U);
    for (const QUuid& id : applied->addedVersionIDs) {
        // A version takes over the id of its plan row, so the map leads from each id to itself.
        EXPECT_EQ(applied->versionIDsByRowID.at(id), id);
    }
}

TEST(ImportPlanModelEditsTest, AFailedBookmarkMarksItsFileAndInstallsNothing) {
    RecordingHost host;
    int made = 0;
    QUrl refused;
    const auto failingSecond = [&](const QUrl& url)
        -> std::expected<SecurityScopedVideoStore::Bookmark, FileBookmark::Error> {
        // Refuses the second file asked for, so the first already has its bookmark when the apply
        // fails. That is the case in which a half-finished import could slip through.
        if (++made == 2) {
            refused = url;
            return std::unexpected(FileBookmark::Error{QStringLiteral("The volume is gone.")});
        }
        return SecurityScopedVideoStore::Bookmark{QByteArray("bookmark"), true};
    };
    Plan plan(QStringList{"Alpha v1.mov", "Alpha v2.mov"},
              {.host = &host, .makeBookmark = failingSecond});
    const std::vector<ImportPlanSlot> before = plan->planSlots();

    const auto applied = plan->apply();
    ASSERT_FALSE(applied.has_value());
    const QUuid second = plan.rowNamed("Alpha v2.mov").id;
    EXPECT_EQ(applied.error(), ImportPlanError::row(second, "The volume is gone."));
    EXPECT_EQ(refused.fileName(), "Alpha v2.mov");
    EXPECT_TRUE(host.received.empty());
    EXPECT_EQ(plan->applyFailure(), "The volume is gone.");
    EXPECT_EQ(plan.rowNamed("Alpha v2.mov").applyError, "The volume is gone.");
    EXPECT_EQ(plan.rowNamed("Alpha v1.mov").applyError, none);
    std::vector<ImportPlanSlot> unmarked = plan->planSlots();
    // The error mark is the one change a failed apply may leave in the slots. With it taken off,
    // the slots must equal the copy made before, so the user can correct the cause and apply
    // again.
    unmarked[0].versions[1].applyError.reset();
    EXPECT_EQ(unmarked, before);
}

TEST(ImportPlanModelEditsTest, ApplyingFailsWithoutAnythingToImportOrAnyoneToTakeIt) {
    QTemporaryDir dir;
    // Held by pointer so that it can be destroyed in the middle of the test, while a plan still
    // refers to it.
    auto host = std::make_unique<RecordingHost>();
    // The last argument tells whether the reason should also stay on the model. Having nothing to
    // import is returned to the caller without leaving a failure behind, while a lack of a host is
    // kept.
    const auto fails = [](Plan& plan, const QString& reason, bool marked) {
        const auto applied = plan->apply();
        ASSERT_FALSE(applied.has_value()) << reason.toStdString();
        EXPECT_EQ(applied.error().reason, reason);
        EXPECT_FALSE(plan->slotID(applied.error().id)) << "no file is named";
        EXPECT_EQ(plan->applyFailure(), marked ? std::optional(reason) : none);
    };

    Plan unticked(QStringList{"a.mov"}, {.host = host.get()});
    unticked->setAllChecked(false);
    fails(unticked, "nothing to import", false);

    // 01:0 is no complete timecode, so the grid can give the slot no start. A slot still waiting
    // for one is not imported even when ticked.
    Plan awaiting(QStringList{"a.mov"}, {.gridStart = "01:0", .host = host.get()});
    fails(awaiting, "nothing to import", false);

    // The real maker cannot bookmark a file that is not there; its own text is the reason.
    Plan missing(QList<QUrl>{QUrl::fromLocalFile(dir.filePath("gone.mov"))}, {.host = host.get()});
    const auto applied = missing->apply();
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().id, missing->allRows()[0].id);
    // The expected text comes from the same maker called directly, so the test does not depend on
    // the wording the platform gives.
    EXPECT_EQ(applied.error().reason,
              SecurityScopedVideoStore::makeBookmark(dir.filePath("gone.mov")).error().description);
    EXPECT_FALSE(applied.error().reason.isEmpty());
    EXPECT_EQ(missing->allRows()[0].applyError, applied.error().reason);

    // A host gone before the user confirms: nothing is installed, so nothing is reported done.
    QFile file(dir.filePath("here.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file exists, so its bookmark can be made, and the lack of a host is the reason that
    // remains.
    Plan orphan(QList<QUrl>{QUrl::fromLocalFile(file.fileName())}, {.host = host.get()});
    host.reset();
    // The plan does not keep its host alive; once the host is destroyed, it reports none rather
    // than an old pointer.
    EXPECT_EQ(orphan->host(), nullptr);
    fails(orphan, "no timeline to import into", true);
    Plan hostless(QList<QUrl>{QUrl::fromLocalFile(file.fileName())});
    fails(hostless, "no timeline to import into", true);
}

// ---- applying to the timeline as it is ----------------------------------------------------

TEST(ImportPlanModelEditsTest, BackToBackOnAnEmptyTimelinePlacesAtTheRateTheTimelineAdopts) {
    struct Case {
        const char* name;
        FrameRate rate;
    };
    const Case cases[] = {{"24", FrameRate::fps24()},
                          {"23.976", FrameRate::fps23_976()},
                          {"29.97", FrameRate::fps29_97()},
                          {"50", FrameRate::fps50()}};
    // 10.96 s is not a whole number of frames at 24 or 25 fps; 20 minutes at 23.976 fps is
    // 28 771.2 frames, 29 short of 20 minutes of timecode.
    const double lengths[] = {10.96, 1200.0, 7.5, 1200.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Plan plan(QStringList{"Reel 1.mov", "Reel 2.mov", "Reel 3.mov", "Reel 4.mov"},
                  {.scheme = ImportSchemeKind::backToBack,
                   .host = &host,
                   .makeBookmark = bookmarkOfPath});
        // All four lengths must be known before the plan is applied, because each reel's start
        // depends on the length of those before it.
        for (int reel = 0; reel < 4; ++reel) {
            plan->setInspection(ready(lengths[reel], c.rate),
                                plan.rowNamed(QStringLiteral("Reel %1.mov").arg(reel + 1)).id);
        }
        // The empty timeline has no media to fix its rate, so the plan counts in the rate of its
        // files. If it counted in another, rounding would leave gaps or overlaps once the timeline
        // adopts the rate.
        EXPECT_EQ(plan->planRate(), c.rate);
        const auto applied = plan->apply();
        ASSERT_TRUE(applied.has_value()) << applied.error().reason.toStdString();

        VideoTimeline timeline = applied->timeline;
        // Adoption is done here by hand, because the plan returns the timeline before its rate has
        // been taken from the media.
        ASSERT_TRUE(timeline.adoptFrameRateFromMedia());
        ASSERT_EQ(timeline.frameRate, c.rate);
        const ResolvedTimeline resolved = TimelineResolver::resolve(timeline);
        const auto& placements = resolved.placements();
        ASSERT_EQ(placements.size(), 4U) << "every reel is placed";
        // The same timecode is a different frame at each rate: one hour is 86400 frames at 24 and
        // 180000 at 50. It is therefore parsed at the rate of the case.
        EXPECT_EQ(placements[0].startFrame,
                  SMPTETimecode::parse("01:00:00:00", c.rate)->absoluteFrames());
        // Each end must equal the next start exactly; one frame too few is a gap and one too many
        // an overlap. Comparing i + 1 with the size avoids subtracting from an unsigned number.
        for (size_t i = 0; i + 1 < placements.size(); ++i) {
            EXPECT_EQ(placements[i].startFrame + placements[i].frameSpan,
                      placements[i + 1].startFrame)
                << "reel " << i + 1 << " ends where reel " << i + 2 << " starts";
        }
    }
}

TEST(ImportPlanModelEditsTest, ApplyingKeepsWhatWasDoneToTheTimelineMeanwhile) {
    RecordingHost host;
    VideoTimeline timeline =
        timelineOf({timelineSlot("01:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))}),
                    timelineSlot("02:00:00:00", {timelineVersion(QStringLiteral("/m/y.mov"))}),
                    timelineSlot("03:00:00:00", {timelineVersion(QStringLiteral("/m/z.mov"))})});
    host.current = timeline;
    // The ids are noted now because the positions change below, and the slots can then be told
    // apart by id alone.
    const QUuid x = timeline.items[0].id;
    const QUuid y = timeline.items[1].id;
    const QUuid z = timeline.items[2].id;
    // The files go to the slot Y as further versions.
    Plan plan(QStringList{"y2.mov"},
              {.timeline = timeline, .slotID = y, .host = &host, .makeBookmark = bookmarkOfPath});
    plan->setInspection(ready(30), plan.rowNamed("y2.mov").id);

    // Meanwhile, in the main window: X is removed, Z renamed and moved to the front.
    host.current.items.erase(host.current.items.begin());
    // After the removal the list is Y, Z. Rotating by one position makes it Z, Y, so index 0 is
    // now Z, the slot renamed on the next line.
    std::rotate(host.current.items.begin(), host.current.items.begin() + 1,
                host.current.items.end());
    host.current.items[0].name = QStringLiteral("Renamed");

    const auto applied = plan->apply();
    ASSERT_TRUE(applied.has_value()) << applied.error().reason.toStdString();
    const auto& items = applied->timeline.items;
    // The plan was opened with X, Y, Z, but the apply works on the host's timeline as it is now.
    // Starting from the opening's copy would bring X back and undo both the renaming and the new
    // order.
    ASSERT_EQ(items.size(), 2U) << "the removed slot does not come back";
    EXPECT_EQ(items[0].id, z);
    EXPECT_EQ(items[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(items[1].id, y);
    // The file still finds its slot although that slot has moved from the middle to the end,
    // because it is looked up by id.
    EXPECT_EQ(items[1].versions.size(), 2U);
    EXPECT_FALSE(std::ranges::any_of(items, [&](const PictureSlot& s) { return s.id == x; }));
}

TEST(ImportPlanModelEditsTest, ASlotRemovedMeanwhileFailsTheApplyAndInstallsNothing) {
    RecordingHost host;
    VideoTimeline timeline = oneSlotTimeline();
    const QUuid x = timeline.items[0].id;
    // The file is bound to the slot from the start, so the plan has no other place for it when
    // that slot goes.
    Plan plan(QStringList{"x2.mov"},
              {.timeline = timeline, .slotID = x, .host = &host, .makeBookmark = bookmarkOfPath});
    plan->setInspection(ready(30), plan.rowNamed("x2.mov").id);
    // The slot is removed in the main window while the planner is open.
    host.current = timelineOf({});

    const auto applied = plan->apply();
    ASSERT_FALSE(applied.has_value());
    // The error carries the id of the file that lost its slot, which lets the plan mark that row.
    EXPECT_EQ(applied.error().id, plan.rowNamed("x2.mov").id);
    // The slot has no name of its own, so the message uses the name of its file. The opening's
    // copy has to supply it, as the host's timeline no longer holds the slot.
    EXPECT_EQ(applied.error().reason.toStdString(),
              "the slot \u201Cx.mov\u201D is no longer on the timeline");
    EXPECT_EQ(plan->applyFailure(), applied.error().reason);
    EXPECT_EQ(plan.rowNamed("x2.mov").applyError, applied.error().reason);
    // The host is not called at all, not even with an unchanged timeline.
    EXPECT_TRUE(host.received.empty());
}
