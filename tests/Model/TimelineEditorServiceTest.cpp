/*
 * Tests what an edit of the picture timeline causes besides the changed slots: its log line, the
 * run of the shared step after an edit (the hub), and what reaches the defaults, the open project,
 * the player, the file accesses and the DAW start field. The first test drives the editor over a
 * small set of parts; the others go through a whole AppModel made by a Harness. Where a test both
 * publishes a timeline and counts signals, the spy is created after publishing, so that the hub
 * run of the set-up is not counted. Inspections of real movies report late, so tests that depend
 * on one drain the background work or wait for it.
 */
#include "Model/AppModel.h"

#include "Model/TimelineEditorParts.h"
#include "Model/TimelineEditorService.h"
#include "Timeline/TimelineDefaults.h"
#include "Timeline/TimelineResolver.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Platform/UuidText.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"
#include "support/TestMovies.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;
using namespace std::chrono_literals;

namespace {

// A version of a real movie: its bookmark finds the file, so an inspection of it runs off the
// main thread and reports later. Until then it carries the builders' picture information.
PictureVersion movieVersion(const QString& name, int64_t seconds = 10) {
    // Each version made here points at the same nine-frame movie, whatever its name and length
    // say. The `seconds` given count until an inspection replaces them with what the file holds.
    const QString path = TestMovies::path(TestMovies::Kind::nineFrames);
    PictureVersion result = inspected(name, FrameRate::fps25(), seconds);
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(path);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function has
    // to return one. The `if` below is therefore needed: a failed bookmark is reported, and the
    // version is still returned with the builder's bookmark.
    EXPECT_TRUE(bookmark.has_value()) << path.toStdString();
    if (bookmark) {
        // The bookmark's bytes and its scope flag come from the same call and have to be set
        // together, since the flag tells how these bytes were made.
        result.bookmark = bookmark->data;
        result.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
    }
    result.lastKnownPath = path;
    return result;
}

// Three slots an hour apart: "a" (10 s), "b" (20 s) and "c", named "Titles" (30 s).
VideoTimeline threeSlots() {
    // At 25 fps the slots start at frames 90000, 180000 and 270000 and run 30 s at most, so none
    // overlaps another and each can be placed. A test that needs overlapping slots has to build
    // its own list.
    VideoTimeline result = timeline({slot("01:00:00:00", {movieVersion("a", 10)}),
                                     slot("02:00:00:00", {movieVersion("b", 20)}),
                                     slot("03:00:00:00", {movieVersion("c", 30)})});
    // The third slot alone gets a name, which gives the tests both kinds: a and b fall back to the
    // movie's name, c has one that can be cleared or compared.
    result.items[2].name = QStringLiteral("Titles");
    return result;
}

// The ids by the slots' letters, taken before an edit, so that a test can still name a slot after
// it was moved or removed.
struct Slots {
    QUuid a, b, c;
    // Names no slot.
    QUuid unknown = QUuid::createUuid();
};

// Needs a timeline of at least three slots. The braces fill a, b and c only, so `unknown` takes
// its default initializer and is a new id on each call.
Slots slotsOf(const VideoTimeline& timeline) {
    return {timeline.items[0].id, timeline.items[1].id, timeline.items[2].id};
}

// The first letters of the slots' movie names in list order: "abc".
QString slotOrder(const VideoTimeline& timeline) {
    // Works through the first version of each slot, so a slot without versions, or one with an
    // empty movie name, must not be passed in.
    QString order;
    for (const PictureSlot& slot : timeline.items) {
        order += slot.versions.front().displayName.front();
    }
    return order;
}

} // namespace

// Alone: an edit ends in the hub, which resolves the timeline, follows the focused picture
// and hands over once; it is stored while no project is open and marks the project while one is.
TEST(TimelineEditorServiceTest, AloneAnEditIsResolvedStoredOrMarksTheOpenProject) {
    // Covers both places an edit can end up in, in one run: first the defaults with no project
    // open, then the project's unsaved mark with the defaults left at their older content.
    TimelineEditorParts a;
    QSignalSpy settled(&a.editor, &TimelineEditorService::timelineChangeSettled);
    const VideoTimeline two =
        timeline({slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)}),
                  slot("02:00:00:00", {inspected("b", FrameRate::fps25(), 20)})});
    // The whole timeline is replaced inside the closure, so the editor sees one edit, not two
    // added slots; that is why a single settled signal is expected below.
    a.editor.edit([&](VideoTimeline& edited) { edited = two; },
                  TimelineEditorService::Persistence::stored);

    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(a.editor.resolvedTimeline(), TimelineResolver::resolve(two));
    ASSERT_TRUE(a.editor.mediaInfo().has_value());
    // No slot has been entered yet, so the picture information is that of the first slot, which
    // stands in as the focused one.
    EXPECT_EQ(a.editor.mediaInfo(), two.items.front().activeVersion()->mediaInfo);
    const std::optional<VideoTimeline> stored = TimelineDefaults::load(a.defaults);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->items.size(), 2u);

    // A project is open: an edit leaves the defaults and marks the project.
    a.document.newProject(AppLanguage::english);
    // As a project's timeline is adopted: nothing marked.
    a.editor.edit([&](VideoTimeline& edited) { edited = two; },
                  TimelineEditorService::Persistence::notStored);
    // Asserted, not expected, because the next line reads the document through an optional that is
    // empty while no project is open.
    ASSERT_TRUE(a.document.isProjectOpen());
    EXPECT_FALSE(a.document.document()->hasUnsavedChanges);
    const QUuid first = a.editor.timeline().items.front().id;
    const QUuid firstVersion = a.editor.timeline().items.front().versions.front().id;
    a.editor.removeSlot(first);
    EXPECT_TRUE(a.document.document()->hasUnsavedChanges);
    // Exactly one id: putting `two` back kept the ids of its versions, so that edit took no
    // version off the books. Only the removal did.
    EXPECT_EQ(a.forgottenVersions, std::vector<QUuid>{firstVersion});
    EXPECT_EQ(a.editor.timeline().items.size(), 1u);
    // The defaults still hold the two slots stored before the project was opened, while the editor
    // is down to one. This difference shows that the removal did not write them.
    EXPECT_EQ(TimelineDefaults::load(a.defaults)->items.size(), 2u);
    // With the first slot gone, the former second one is first and its picture information is
    // followed.
    EXPECT_EQ(a.editor.mediaInfo(), a.editor.timeline().items.front().activeVersion()->mediaInfo);
}

// A table of edits, each checked for three things at once: the log, the number of hub runs and the
// resulting timeline. The rows with an unknown slot or an unchanged name record which calls return
// early and which still count as an edit.
TEST(TimelineEditorServiceTest, EachSlotEditLogsItsLineAndRunsTheHubOnce) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, const Slots&)> edit;
        // A function and not a fixed list, because it is called after the edit: the id of a
        // duplicated slot does not exist before then.
        std::function<QStringList(const AppModel&, const Slots&)> lines;
        // How often the resolved timeline is announced: 1 for a call that counts as an edit, even
        // if nothing changed in the end, and 0 for one that returns before the edit.
        int hubRuns;
        // The timeline after the edit, and before it.
        std::function<bool(const VideoTimeline&, const VideoTimeline&)> holds;
    };
    const auto noLines = [](const AppModel&, const Slots&) { return QStringList{}; };
    // Compares the whole timelines, so a change to the rate or to another slot would fail the case
    // as well.
    const auto unchanged = [](const VideoTimeline& after, const VideoTimeline& before) {
        return after == before;
    };
    const std::vector<Case> cases{
        {"start timecode",
         [](AppModel& m, const Slots& s) {
             // The mask drops "ab", keeps the first eight of the nine digits, 12345678, and sets
             // them in pairs: 12:34:56:78. Typing a start also ends the automatic one.
             m.timelineEditor().setStartTimecode("ab123456789", s.b);
         },
         noLines, 1,
         [](const VideoTimeline& after, const VideoTimeline&) {
             return after.items[1].startTimecode == "12:34:56:78" &&
                    !after.items[1].isStartTimecodeAutomatic;
         }},
        {"start timecode of no slot",
         [](AppModel& m, const Slots& s) {
             // No slot takes the start, yet the edit runs through: the hub runs once over a
             // timeline that stayed the same, and no line is logged.
             m.timelineEditor().setStartTimecode("05:00:00:00", s.unknown);
         },
         noLines, 1, unchanged},
        {"disabled",
         [](AppModel& m, const Slots& s) { m.timelineEditor().setSlotEnabled(false, s.c); },
         [](const AppModel&, const Slots& s) {
             return QStringList{"timeline slot enabled=false id=" + uuidText(s.c)};
         },
         1,
         [](const VideoTimeline& after, const VideoTimeline&) {
             return !after.items[2].isEnabled && after.items[1].isEnabled;
         }},
        {"enabled, no slot",
         [](AppModel& m, const Slots& s) { m.timelineEditor().setSlotEnabled(true, s.unknown); },
         [](const AppModel&, const Slots& s) {
             // The line is logged with the id as given, whether or not a slot has it. A log line
             // of this kind is therefore no proof that a slot was changed.
             return QStringList{"timeline slot enabled=true id=" + uuidText(s.unknown)};
         },
         1, unchanged},
        {"removed", [](AppModel& m, const Slots& s) { m.timelineEditor().removeSlot(s.b); },
         [](const AppModel&, const Slots& s) {
             // The count is taken after the removal: three slots less one.
             return QStringList{"timeline slot removed id=" + uuidText(s.b) + " slots=2"};
         },
         1,
         [](const VideoTimeline& after, const VideoTimeline& before) {
             // The neighbours have to be equal in full, so the removal may not shift the start of
             // the slot that followed.
             return after.items.size() == 2 && after.items[0] == before.items[0] &&
                    after.items[1] == before.items[2];
         }},
        // The count is the unchanged one.
        {"removed, no slot",
         [](AppModel& m, const Slots& s) { m.timelineEditor().removeSlot(s.unknown); },
         [](const AppModel&, const Slots& s) {
             return QStringList{"timeline slot removed id=" + uuidText(s.unknown) + " slots=3"};
         },
         1, unchanged},
        {"duplicated", [](AppModel& m, const Slots& s) { m.timelineEditor().duplicateSlot(s.a); },
         [](const AppModel& m, const Slots& s) {
             // The copy is looked up at index 1, directly after its source at index 0; its id is
             // read from the model because it is made during the edit.
             return QStringList{"timeline slot duplicated id=" + uuidText(s.a) +
                                " copy=" + uuidText(m.timelineEditor().timeline().items[1].id)};
         },
         1,
         [](const VideoTimeline& after, const VideoTimeline& before) {
             // The source stays first and the old second slot moves to index 2, one place on. The
             // copy itself is examined in the test of duplicating further down.
             return after.items.size() == 4 && after.items[0] == before.items[0] &&
                    after.items[2] == before.items[1];
         }},
        {"duplicated, no slot",
         [](AppModel& m, const Slots& s) { m.timelineEditor().duplicateSlot(s.unknown); }, noLines,
         0, unchanged},
        {"reordered", [](AppModel& m, const Slots&) { m.timelineEditor().moveSlots({0}, 3); },
         [](const AppModel&, const Slots&) { return QStringList{"timeline reordered slots=3"}; }, 1,
         [](const VideoTimeline& after, const VideoTimeline& before) {
             // Slot 0 goes to destination 3, which is counted in the list of three before the move
             // and so means its end: a, b, c becomes b, c, a.
             return after.items ==
                    std::vector<PictureSlot>{before.items[1], before.items[2], before.items[0]};
         }},
        {"cleared", [](AppModel& m, const Slots&) { m.timelineEditor().clearTimeline(); },
         [](const AppModel&, const Slots&) { return QStringList{"timeline cleared"}; }, 1,
         [](const VideoTimeline& after, const VideoTimeline&) { return after.items.empty(); }},
        // Trimmed at both ends.
        {"named",
         [](AppModel& m, const Slots& s) {
             // Blanks and the line break at the ends go, the blank inside stays: " Reel 2 \n" is
             // stored and logged as "Reel 2".
             m.timelineEditor().setSlotName(QStringLiteral(" Reel 2 \n"), s.b);
         },
         [](const AppModel&, const Slots& s) {
             return QStringList{"slot renamed id=" + uuidText(s.b) + " name=Reel 2"};
         },
         1,
         [](const VideoTimeline& after, const VideoTimeline&) {
             return after.items[1].name == QStringLiteral("Reel 2");
         }},
        {"a name of blanks clears it",
         [](AppModel& m, const Slots& s) {
             // Nothing is left after trimming, so the name is removed, not stored as an empty
             // text. The log then says "(file name)" in place of a name.
             m.timelineEditor().setSlotName(QStringLiteral("  \t"), s.c);
         },
         [](const AppModel&, const Slots& s) {
             return QStringList{"slot renamed id=" + uuidText(s.c) + " name=(file name)"};
         },
         1, [](const VideoTimeline& after, const VideoTimeline&) { return !after.items[2].name; }},
        {"the same name after trimming",
         [](AppModel& m, const Slots& s) {
             // Trimming comes before the comparison with the present name: " Titles " becomes
             // "Titles", which slot c already has, so the call ends without a log line or a hub
             // run.
             m.timelineEditor().setSlotName(QStringLiteral(" Titles "), s.c);
         },
         noLines, 0, unchanged},
        {"no name for a slot without one",
         [](AppModel& m, const Slots& s) {
             // Blanks mean no name, and slot a has none, so this too is no change.
             m.timelineEditor().setSlotName(QStringLiteral(" "), s.a);
         },
         noLines, 0, unchanged},
        {"no name for no slot",
         [](AppModel& m, const Slots& s) {
             // A slot that is not found counts as having no name. Asking for none is then no
             // change and ends early, unlike the next case, which asks for a real name.
             m.timelineEditor().setSlotName(std::nullopt, s.unknown);
         },
         noLines, 0, unchanged},
        {"a name for no slot",
         [](AppModel& m, const Slots& s) {
             // A name differs from the missing one of an unknown slot, so the call is logged and
             // runs the hub although no slot takes the name.
             m.timelineEditor().setSlotName(QStringLiteral("Reel"), s.unknown);
         },
         [](const AppModel&, const Slots& s) {
             return QStringList{"slot renamed id=" + uuidText(s.unknown) + " name=Reel"};
         },
         1, unchanged},
    };
    for (const Case& c : cases) {
        // Each case gets its own harness, so that neither log lines nor stored defaults of one
        // case reach the next.
        Harness h;
        AppModel& model = h.make();
        const VideoTimeline before = threeSlots();
        const Slots s = slotsOf(before);
        publishTimeline(model, before);
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);

        c.edit(model, s);
        // The expected lines are worked out here, after the edit, and compared with the full log:
        // an extra line fails the case as much as a missing one.
        EXPECT_EQ(h.logLines(), c.lines(model, s)) << c.name;
        EXPECT_EQ(hubRuns.count(), c.hubRuns) << c.name;
        EXPECT_TRUE(c.holds(model.timelineEditor().timeline(), before)) << c.name;
        // Duplicating starts an inspection off the main thread. It is let finish while this case's
        // model still exists, and after the checks, so that a hub run caused by its result does
        // not enter the count.
        AppModelMovieFiles::finishBackgroundWork();
    }
}

// Walks through the three answers in turn: none for an empty timeline, the first slot while none
// is active, and the active slot once one was entered.
TEST(TimelineEditorServiceTest, TheFocusedSlotIsTheActiveSlotElseTheFirstSlot) {
    Harness h;
    AppModel& model = h.make();
    EXPECT_EQ(model.timelineEditor().focusedSlotID(), std::nullopt);
    const VideoTimeline before = threeSlots();
    const Slots s = slotsOf(before);
    publishTimeline(model, before);
    EXPECT_EQ(model.timelineEditor().focusedSlotID(), s.a);
    model.timelineEditor().noteActiveSlotChanged(s.c);
    EXPECT_EQ(model.timelineEditor().focusedSlotID(), s.c);
    // Given as the sync controller reported it, without looking it up.
    model.timelineEditor().noteActiveSlotChanged(s.unknown);
    EXPECT_EQ(model.timelineEditor().focusedSlotID(), s.unknown);
}

// Two rules in one table: the typed text is stored after masking even when it is no valid
// timecode, and the DAW field follows the focused slot, which need not be the edited one.
TEST(TimelineEditorServiceTest, AStartIsStoredAsMaskedAndShownInTheFieldOnlyForTheFocusedSlot) {
    struct Case {
        const char* name;
        bool secondSlotActive;
        size_t slotIndex;
        QString typed;
        QString stored;
        // What the field shows after the edit. When another slot was edited, it still shows the
        // focused slot's start, such as 01:00:00:00 for the first.
        QString field;
        // Whether the slot has a placement afterwards. "10:00:00:0", from seven typed digits, is
        // incomplete, and frame 30 does not exist at 25 fps; both are stored, and both leave the
        // slot out of the resolved timeline.
        bool placed;
    };
    const std::vector<Case> cases{
        // Letters go, digits beyond the eighth too.
        // Stored although frame 78 does not exist at 25 fps; the slot is then not placed.
        {"the first slot", false, 0, "ab123456789", "12:34:56:78", "12:34:56:78", false},
        {"another slot", false, 1, "01:02:03:04", "01:02:03:04", "01:00:00:00", true},
        {"the active slot", true, 1, "1000000", "10:00:00:0", "10:00:00:0", false},
        {"the first slot while another is active", true, 0, "01:00:00:30", "01:00:00:30",
         "02:00:00:00", false},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        VideoTimeline before = threeSlots();
        for (PictureSlot& slot : before.items) {
            // Set beforehand so that the check further down shows the edit clearing the flag,
            // instead of finding it clear from the start.
            slot.isStartTimecodeAutomatic = true;
        }
        const Slots s = slotsOf(before);
        publishTimeline(model, before);
        if (c.secondSlotActive) {
            // Moves the focus from the first slot to the second, and with it the slot that the
            // field follows.
            model.timelineEditor().noteActiveSlotChanged(s.b);
        }
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);

        const QUuid slotID = before.items[c.slotIndex].id;
        model.timelineEditor().setStartTimecode(c.typed, slotID);
        // Refers into the editor's own list, so it is good only until the next edit of the
        // timeline; nothing here edits after it is taken.
        const PictureSlot& edited = model.timelineEditor().timeline().items[c.slotIndex];
        EXPECT_EQ(edited.startTimecode, c.stored) << c.name;
        EXPECT_FALSE(edited.isStartTimecodeAutomatic) << c.name;
        EXPECT_EQ(model.dawInput().videoStartTCText(), c.field) << c.name;
        EXPECT_EQ(hubRuns.count(), 1) << c.name;
        const auto& placements = model.timelineEditor().resolvedTimeline().placements();
        // A placement carries the id of its slot. A slot whose start cannot be read has none,
        // which is why presence is tested and not a position.
        EXPECT_EQ(std::any_of(placements.begin(), placements.end(),
                              [&](const TimelinePlacement& p) { return p.id == slotID; }),
                  c.placed)
            << c.name;
        AppModelMovieFiles::finishBackgroundWork();
    }
}

TEST(TimelineEditorServiceTest,
     ANavigatorDragStoresTheSnappedStartOnlyWhenItMovedTheSlotInTheStrip) {
    struct Case {
        const char* name;
        int64_t snappedFrame;
        bool insideStrip;
        bool cancelled;
        // The start expected in the slot and in the log line; none means that the drag must leave
        // the timeline, the log and the hub untouched.
        std::optional<QString> stored;
    };
    // The slot starts at 02:00:00:00, frame 180000 at 25 fps.
    const std::vector<Case> cases{
        {"to frame 90000", 90000, true, false, "01:00:00:00"},
        {"to the last frame under 100 hours", 8'999'999, true, false, "99:59:59:24"},
        {"back to where it began", 180000, true, false, std::nullopt},
        {"released outside the strip", 90000, false, false, std::nullopt},
        {"cancelled", 90000, true, true, std::nullopt},
        // 100:00:00:00 has no timecode.
        {"to 100 hours", 9'000'000, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        VideoTimeline before = threeSlots();
        // Lets the case see that a finished drag turns an automatic start into a fixed one, and
        // that a refused drag leaves the flag alone through the comparison with `before`.
        before.items[1].isStartTimecodeAutomatic = true;
        const Slots s = slotsOf(before);
        publishTimeline(model, before);
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);

        PictureNavigatorDragSession session = PictureNavigatorDragSession::starting(
            s.b, 180000, 500, PictureNavigatorSnap::oneHour, FrameRate::fps25());
        // The end of the drag is written into the session directly, without pointer moves. What is
        // tested is how the editor judges a finished session: 8,999,999 is the last frame before
        // 100 × 3600 × 25 = 9,000,000 and still has a timecode.
        session.snappedFrame = c.snappedFrame;
        session.isPointerInsideStrip = c.insideStrip;
        session.isCancelled = c.cancelled;
        model.timelineEditor().moveSlot(session);

        const PictureSlot& moved = model.timelineEditor().timeline().items[1];
        if (c.stored) {
            EXPECT_EQ(h.logLines(), QStringList{"navigator slot moved id=" + uuidText(s.b) +
                                                " start_tc=" + *c.stored})
                << c.name;
            EXPECT_EQ(moved.startTimecode, *c.stored) << c.name;
            EXPECT_FALSE(moved.isStartTimecodeAutomatic) << c.name;
            EXPECT_EQ(hubRuns.count(), 1) << c.name;
        } else {
            // A refused drag logs nothing at all, so the log cannot be used to tell why it was
            // refused.
            EXPECT_TRUE(h.logLines().isEmpty()) << c.name;
            EXPECT_EQ(model.timelineEditor().timeline(), before) << c.name;
            EXPECT_EQ(hubRuns.count(), 0) << c.name;
        }
    }
}

// Covers single and several moved slots, in both directions. Moved slots keep their order from the
// list, not the order in which their indices are given: {3, 1} to 0 gives "bdace", with b before
// d.
TEST(TimelineEditorServiceTest, MovedSlotsLandBeforeTheSlotThatStoodAtTheDestination) {
    struct Case {
        std::vector<int> from;
        int to;
        QString order;
    };
    // The destination counts in the list before the move: the moved slots' new first index
    // is the destination less the moved slots that stood before it.
    const std::vector<Case> cases{
        {{0}, 3, "bcade"},    {{4}, 0, "eabcd"}, {{3, 1}, 0, "bdace"}, {{1, 3}, 5, "acebd"},
        {{0, 4}, 2, "baecd"}, {{2}, 2, "abcde"}, {{2}, 3, "abcde"},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        std::vector<PictureSlot> slotList;
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            // The same start for all five, so that they overlap fully and the order of the list
            // alone decides which one plays.
            slotList.push_back(slot("01:00:00:00", {inspected(name, FrameRate::fps25(), 10)}));
        }
        publishTimeline(model, timeline(std::move(slotList)));
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);

        // For {0, 4} to 2, a stood before the destination and e did not, so the pair lands at
        // index 2 − 1 = 1 of the remaining b, c, d: "baecd".
        model.timelineEditor().moveSlots(c.from, c.to);
        EXPECT_EQ(slotOrder(model.timelineEditor().timeline()), c.order) << c.order.toStdString();
        // Logged and run through the hub even for {2} to 2 and {2} to 3, where the order comes out
        // as it was.
        EXPECT_EQ(h.logLines(), QStringList{"timeline reordered slots=5"});
        EXPECT_EQ(hubRuns.count(), 1);
        // Where slots overlap, the earlier one in the list plays.
        EXPECT_EQ(model.timelineEditor().resolvedTimeline().firstPlacement(0)->id,
                  model.timelineEditor().timeline().items.front().id);
    }
}

// A selection is a toggle, so the result depends on how often the same slot is given: two calls
// leave nothing selected, three leave it selected.
TEST(TimelineEditorServiceTest, SelectingTheSelectedSlotAgainDeselectsIt) {
    struct Case {
        const char* name;
        std::vector<std::optional<size_t>> selections;
        std::optional<size_t> selected;
    };
    const std::vector<Case> cases{
        {"a twice", {0, 0}, std::nullopt},
        {"a then b", {0, 1}, 1},
        {"a then nothing", {0, std::nullopt}, std::nullopt},
        {"a three times", {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        const VideoTimeline before = threeSlots();
        publishTimeline(model, before);
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);
        for (const auto& index : c.selections) {
            // None is passed on as it is and clears the selection whatever was selected before.
            model.timelineEditor().selectSlot(index ? std::optional<QUuid>(before.items[*index].id)
                                                    : std::nullopt);
        }
        EXPECT_EQ(model.timelineEditor().selectedSlotID(),
                  c.selected ? std::optional<QUuid>(before.items[*c.selected].id) : std::nullopt)
            << c.name;
        // Selecting is no edit of the timeline: the hub does not run and nothing is logged.
        EXPECT_EQ(hubRuns.count(), 0) << c.name;
        EXPECT_TRUE(h.logLines().isEmpty()) << c.name;
    }
}

// The setting takes effect at once in both cases; where it is kept depends on whether a project is
// open.
TEST(TimelineEditorServiceTest, TheSnapStepGoesToTheDefaultsOrMarksTheOpenProjectChanged) {
    for (const bool projectOpen : {false, true}) {
        Harness h;
        AppModel& model = h.make();
        if (projectOpen) {
            openProject(model);
        }
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneHour);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
        // With a project open the key stays unwritten, so the step chosen for the project does not
        // become the one in the defaults.
        EXPECT_EQ(h.defaults.stringValue("PictureNavigatorSnap"),
                  projectOpen ? std::nullopt : std::optional<QString>("oneHour"))
            << projectOpen;
        // The document exists only with a project open, so its presence is tested first; without
        // one the whole expression is false, as expected.
        EXPECT_EQ(model.projectDocument().document().has_value() &&
                      model.projectDocument().document()->hasUnsavedChanges,
                  projectOpen);
        EXPECT_EQ(model.projectDocument().autosave().hasChangesToRecover, projectOpen);
        EXPECT_EQ(hubRuns.count(), 0);
    }
}

// Two removals: one of a slot whose movie is being read at that moment, and one of the active
// slot. Each has to give up the file access of its own version and no other.
TEST(TimelineEditorServiceTest, RemovingASlotEndsItsFileAccessAndDropsItsRunningInspection) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline before = threeSlots();
    const Slots s = slotsOf(before);
    publishTimeline(model, before);
    const QUuid va = before.items[0].versions[0].id;
    const QUuid vb = before.items[1].versions[0].id;
    const QUuid vc = before.items[2].versions[0].id;
    for (const QUuid& version : {va, vb, vc}) {
        model.movieIntake().inspect(version);
    }
    AppModelMovieFiles::finishBackgroundWork();
    // Three accesses for three versions, although they share one file: access is held by version
    // id, not by path.
    ASSERT_EQ(model.videoStore().accessedURLs().size(), 3u);
    model.timelineEditor().noteActiveSlotChanged(s.b);
    h.clearLog();

    // Removed while its movie is being read again: that result no longer counts.
    model.movieIntake().inspect(vc);
    model.timelineEditor().removeSlot(s.c);
    // Created after the removal, which ran the hub itself. A count of 0 after the background work
    // therefore speaks for the late result alone.
    QSignalSpy hubRuns(&model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged);
    AppModelMovieFiles::finishBackgroundWork();
    EXPECT_EQ(hubRuns.count(), 0);
    EXPECT_TRUE(h.logLinesStartingWith("media inspection").isEmpty());
    // Removing c leaves the active slot b as it was, since b still exists.
    EXPECT_EQ(model.timelineEditor().activeSlotID(), s.b);
    EXPECT_FALSE(model.videoStore().accessedURLs().contains(vc));

    model.timelineEditor().removeSlot(s.b);
    // Now the active slot itself goes, and no other becomes active. The first slot is merely
    // focused, which is what the field and the picture information show below.
    EXPECT_EQ(model.timelineEditor().activeSlotID(), std::nullopt);
    EXPECT_EQ(model.videoStore().accessedURLs().size(), 1u);
    EXPECT_TRUE(model.videoStore().accessedURLs().contains(va));
    EXPECT_EQ(h.logLines(),
              (QStringList{"timeline slot removed id=" + uuidText(s.c) + " slots=2",
                           "timeline slot removed id=" + uuidText(s.b) + " slots=1"}));
    // The first slot is focused now.
    EXPECT_EQ(model.dawInput().videoStartTCText(), "01:00:00:00");
    EXPECT_EQ(model.timelineEditor().mediaInfo(),
              model.timelineEditor().timeline().items[0].versions[0].mediaInfo);
}

// Uses the last slot, so the copy lands at index 3, and one with a name, so that the copied name
// can be checked.
TEST(TimelineEditorServiceTest, DuplicatingPlacesTheCopyAfterItsSourceAndInspectsItsMovie) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline before = threeSlots();
    const Slots s = slotsOf(before);
    publishTimeline(model, before);

    model.timelineEditor().duplicateSlot(s.c);
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 4u);
    // Refers into the editor's list and is read before the wait below, during which the
    // inspection's result edits the timeline. For the same reason the version's id is copied out
    // first.
    const PictureSlot& copy = model.timelineEditor().timeline().items[3];
    const PictureVersion& source = before.items[2].versions[0];
    EXPECT_NE(copy.id, s.c);
    EXPECT_EQ(copy.name, "Titles");
    // The source runs 30 s from 03:00:00:00.
    EXPECT_EQ(copy.startTimecode, "03:00:30:00");
    ASSERT_EQ(copy.versions.size(), 1u);
    // A new version id keeps the copy's inspection and file access apart from those of the source,
    // while the path stays the same.
    EXPECT_NE(copy.versions[0].id, source.id);
    EXPECT_EQ(copy.versions[0].lastKnownPath, source.lastKnownPath);

    // The copy's movie is read: nine frames of 64 × 64.
    const QUuid copyVersion = copy.versions[0].id;
    // The versions built here carry picture information from the start, so its presence alone
    // would prove nothing. The width of 64 shows that the file was read. The slot is looked up
    // again on each try, by the id of its version.
    ASSERT_TRUE(waitUntil([&] {
        const PictureSlot* found = model.timelineEditor().timeline().slot(copyVersion);
        return found && found->versions[0].mediaInfo && found->versions[0].mediaInfo->width == 64;
    }));
    // One line only: the copy's movie is inspected, the source's is not read again.
    EXPECT_EQ(h.logLinesStartingWith("media inspection file=").size(), 1);
}

// Brings every part that clearing touches into use first: file accesses, an active and a standby
// player lane, a selection, an active slot and two running inspections.
TEST(TimelineEditorServiceTest, ClearingKeepsTheRateUnloadsThePlayerAndForgetsEveryInspection) {
    Harness h;
    AppModel& model = h.make();
    VideoTimeline before = timeline(
        {slot("04:00:00:00", {movieVersion("a")}), slot("05:00:00:00", {movieVersion("b")})},
        FrameRate::fps24());
    const QUuid a = before.items[0].id;
    const QUuid b = before.items[1].id;
    publishTimeline(model, before);
    for (const PictureSlot& slot : before.items) {
        model.movieIntake().inspect(slot.versions[0].id);
    }
    // Both accesses are already held although no result has been waited for: access begins as an
    // inspection is started.
    ASSERT_EQ(model.videoStore().accessedURLs().size(), 2u);
    model.playerEngine().activate(a, QStringLiteral("/movies/a.mov"), FrameRate::fps24());
    // A second lane beside the playing one, so the test can see that clearing drops the standby as
    // well and not just the shown movie.
    model.playerEngine().prepareStandby(b, QStringLiteral("/movies/b.mov"), MediaTime::zero(),
                                        FrameRate::fps24());
    ASSERT_TRUE(model.playerEngine().player().hasItem());
    model.timelineEditor().selectSlot(b);
    model.timelineEditor().noteActiveSlotChanged(a);
    ASSERT_EQ(model.dawInput().videoStartTCText(), "04:00:00:00");
    h.clearLog();
    QSignalSpy hubRuns(&model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged);

    model.timelineEditor().clearTimeline();
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
    // The rate outlives the slots, and so does the mark that it was established; a movie added
    // later finds a timeline with a settled rate of 24 fps.
    EXPECT_EQ(model.timelineEditor().timeline().frameRate, FrameRate::fps24());
    EXPECT_TRUE(model.timelineEditor().timeline().isFrameRateEstablished);
    EXPECT_FALSE(model.playerEngine().player().hasItem());
    EXPECT_EQ(model.playerEngine().standbyLane(), nullptr);
    EXPECT_TRUE(model.videoStore().accessedURLs().empty());
    EXPECT_EQ(model.timelineEditor().activeSlotID(), std::nullopt);
    EXPECT_EQ(model.timelineEditor().selectedSlotID(), std::nullopt);
    // With no slot left there is no start to show, so the field keeps its last text instead of
    // being emptied.
    EXPECT_EQ(model.dawInput().videoStartTCText(), "04:00:00:00");
    EXPECT_EQ(model.timelineEditor().mediaInfo(), std::nullopt);
    EXPECT_TRUE(model.timelineEditor().resolvedTimeline().placements().empty());
    EXPECT_EQ(h.logLines(), QStringList{"timeline cleared"});
    EXPECT_EQ(hubRuns.count(), 1);

    // The inspections still running then report into nothing.
    AppModelMovieFiles::finishBackgroundWork();
    // Still the one run of the clearing: results for versions that are gone neither edit the
    // timeline nor run the hub.
    EXPECT_EQ(hubRuns.count(), 1);
    EXPECT_FALSE(model.movieIntake().isInspectingMedia());
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
}

// The full timeline is stored after each user edit, an empty one included. The older keys can
// describe one movie only, so they are filled just for a timeline of one slot.
TEST(TimelineEditorServiceTest, UserEditsStoreTheTimelineAndMirrorAOneSlotTimelineInTheOlderKeys) {
    struct Case {
        const char* name;
        std::vector<QString> starts;
        // The text "VideoStartTimecode" holds afterwards; none: never written.
        std::optional<QString> mirroredStart;
        // Tells whether the two keys for the movie, its bookmark and the scope flag, are written.
        // They do not depend on the start: at frame 30 the start is left out and the movie is
        // mirrored.
        bool bookmarkMirrored;
    };
    const std::vector<Case> cases{
        {"one slot", {"02:00:00:00"}, "02:00:00:00", true},
        // A start that does not parse is not mirrored; the movie still is.
        {"one slot at frame 30", {"02:00:00:30"}, std::nullopt, true},
        {"two slots", {"02:00:00:00", "03:00:00:00"}, std::nullopt, false},
        {"no slot", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        std::vector<PictureSlot> slotList;
        for (const QString& start : c.starts) {
            PictureVersion version = inspected("reel", FrameRate::fps25(), 10);
            // Set to true so that the mirrored flag has to come from this version; the builder's
            // own value is false, as the next test shows.
            version.bookmarkUsesSecurityScope = true;
            slotList.push_back(slot(start, {version}));
        }
        publishTimeline(model, timeline(std::move(slotList)));
        // Publishing the timeline stores nothing, so what is found after the rename was written by
        // that edit.
        ASSERT_FALSE(h.defaults.contains("VideoTimeline"));

        // Without slots a made-up id is used. Giving it a name still counts as an edit, and that
        // is what stores the empty timeline.
        model.timelineEditor().setSlotName(QStringLiteral("Reel 1"),
                                           model.timelineEditor().timeline().items.empty()
                                               ? QUuid::createUuid()
                                               : model.timelineEditor().timeline().items[0].id);
        const std::optional<VideoTimeline> stored = model.settingsStore().videoTimeline();
        ASSERT_TRUE(stored.has_value()) << c.name;
        ASSERT_EQ(stored->items.size(), c.starts.size()) << c.name;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(stored->items[i].id, model.timelineEditor().timeline().items[i].id) << c.name;
            EXPECT_EQ(stored->items[i].startTimecode, c.starts[i]) << c.name;
        }
        // Compared as an optional, so a case without a mirrored start expects the key to be
        // missing, not to hold an empty text.
        EXPECT_EQ(h.defaults.stringValue("VideoStartTimecode"), c.mirroredStart) << c.name;
        EXPECT_EQ(h.defaults.dataValue("SelectedVideoSecurityScopedBookmark"),
                  c.bookmarkMirrored ? std::optional<QByteArray>("bookmark of reel") : std::nullopt)
            << c.name;
        EXPECT_EQ(h.defaults.boolValue("SelectedVideoBookmarkUsesSecurityScope"),
                  c.bookmarkMirrored ? std::optional<bool>(true) : std::nullopt)
            << c.name;
    }
}

// The open project takes over the timeline and the start, so these keys stay absent from the
// defaults. The movie's bookmark and flag are mirrored there all the same.
TEST(TimelineEditorServiceTest, WithAProjectOpenEditsMarkItChangedAndMirrorOnlyTheMovie) {
    Harness h;
    AppModel& model = h.make();
    openProject(model);
    publishTimeline(model,
                    timeline({slot("02:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})}));
    // Listens after the project was opened and the timeline published, so it counts only what the
    // two edits below cause.
    QSignalSpy documents(&model.projectDocument(), &ProjectDocumentService::documentChanged);

    model.timelineEditor().setSlotEnabled(false, model.timelineEditor().timeline().items[0].id);
    model.timelineEditor().setStartTimecode("03:00:00:00",
                                            model.timelineEditor().timeline().items[0].id);
    EXPECT_FALSE(h.defaults.contains("VideoTimeline"));
    EXPECT_FALSE(h.defaults.contains("VideoStartTimecode"));
    EXPECT_EQ(h.defaults.dataValue("SelectedVideoSecurityScopedBookmark"),
              QByteArray("bookmark of reel"));
    EXPECT_EQ(h.defaults.boolValue("SelectedVideoBookmarkUsesSecurityScope"), false);
    ASSERT_TRUE(model.projectDocument().document().has_value());
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_TRUE(model.projectDocument().autosave().hasChangesToRecover);
    // Marked once; further edits find it marked.
    EXPECT_EQ(documents.count(), 1);
}

// Active and selected slots are held as ids that may outlive their slots. Each hub run compares
// them with the list, so an edit of some other slot is enough to let them go.
TEST(TimelineEditorServiceTest, TheHubLetsGoOfActiveAndSelectedSlotsThatAreGone) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline before = threeSlots();
    const Slots s = slotsOf(before);
    publishTimeline(model, before);

    // The sync controller still plays a slot that is no longer there; the list selected
    // another such slot.
    model.timelineEditor().noteActiveSlotChanged(s.unknown);
    model.timelineEditor().selectSlot(QUuid::createUuid());
    ASSERT_TRUE(model.timelineEditor().selectedSlotID().has_value());
    QSignalSpy actives(&model.timelineEditor(), &TimelineEditorService::activeSlotIDChanged);
    QSignalSpy selections(&model.timelineEditor(), &TimelineEditorService::selectedSlotIDChanged);
    // The edited slot is neither the active nor the selected one; the ids are dropped by the check
    // after the edit, each with one signal.
    model.timelineEditor().setSlotEnabled(false, s.c);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), std::nullopt);
    EXPECT_EQ(model.timelineEditor().selectedSlotID(), std::nullopt);
    EXPECT_EQ(actives.count(), 1);
    EXPECT_EQ(selections.count(), 1);

    // Slots that exist are kept; removing the selected one lets the selection go.
    model.timelineEditor().noteActiveSlotChanged(s.c);
    model.timelineEditor().selectSlot(s.b);
    // The same hub run with ids that exist: both stay, and the field shows the start of c, the
    // active slot.
    model.timelineEditor().setSlotEnabled(true, s.c);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), s.c);
    EXPECT_EQ(model.timelineEditor().selectedSlotID(), s.b);
    EXPECT_EQ(model.dawInput().videoStartTCText(), "03:00:00:00");
    // Active and selected slot are judged separately: removing the selected b clears the selection
    // and leaves c active.
    model.timelineEditor().removeSlot(s.b);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), s.c);
    EXPECT_EQ(model.timelineEditor().selectedSlotID(), std::nullopt);

    // Removing the slot under the playhead hands the focus to the first slot.
    model.timelineEditor().removeSlot(s.c);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), std::nullopt);
    EXPECT_EQ(model.dawInput().videoStartTCText(), "01:00:00:00");
    EXPECT_EQ(model.timelineEditor().mediaInfo(), before.items[0].versions[0].mediaInfo);
}

// The clock is a scheduler moved by hand. The first name is due to go at 2.5 s; the second slot is
// entered at 1 s, so its name is due to go at 3.5 s.
TEST(TimelineEditorServiceTest, AnEnteredSlotIsNamedForTwoAndAHalfSecondsAfterTheLastEntry) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline before = threeSlots();
    const Slots s = slotsOf(before);
    publishTimeline(model, before);
    QSignalSpy messages(&model.timelineEditor(), &TimelineEditorService::activeSlotMessageChanged);

    // Unnamed: the movie's name; named: the name.
    model.timelineEditor().noteActiveSlotChanged(s.a);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), "a.mov");
    EXPECT_EQ(model.timelineEditor().activeSlotID(), s.a);
    EXPECT_EQ(model.timelineEditor().mediaInfo(), before.items[0].versions[0].mediaInfo);
    h.scheduler->advance(1s);
    model.timelineEditor().noteActiveSlotChanged(s.c);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), "Titles");
    EXPECT_EQ(model.timelineEditor().mediaInfo(), before.items[2].versions[0].mediaInfo);
    EXPECT_EQ(model.dawInput().videoStartTCText(), "03:00:00:00");

    // The first message's clear comes and finds a newer message.
    h.scheduler->advance(1500ms);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), "Titles");
    // Brings the clock from 2.5 s to one nanosecond before 3.5 s, then the next step lands on it
    // exactly: the name stays for the full time and goes on the instant.
    h.scheduler->advance(1s - 1ns);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), "Titles");
    h.scheduler->advance(1ns);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), std::nullopt);
    // Three changes: "a.mov", "Titles" and none. The first clear, which found the newer name,
    // announced nothing.
    EXPECT_EQ(messages.count(), 3);
    // Each entry asks for its own delay of 2.5 s; the second entry does not extend the first
    // request.
    EXPECT_EQ(h.scheduler->requestedDelays(),
              (std::vector<std::chrono::nanoseconds>{2500ms, 2500ms}));
}

// A name helps to tell slots apart, so with a single slot none is shown, while the active slot and
// its picture information are still set.
TEST(TimelineEditorServiceTest, EnteringTheOnlySlotShowsNoName) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline one =
        timeline({slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})});
    publishTimeline(model, one);
    model.timelineEditor().noteActiveSlotChanged(one.items[0].id);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), one.items[0].id);
    EXPECT_EQ(model.timelineEditor().mediaInfo(), one.items[0].versions[0].mediaInfo);
    EXPECT_EQ(model.timelineEditor().activeSlotMessage(), std::nullopt);
    // No message also means that no clear is waiting in the scheduler.
    EXPECT_EQ(h.scheduler->pendingCount(), 0u);
}

// Sets up a timeline whose rate is still open and whose third slot alone can supply one, then
// makes two edits: the first adopts 24 fps, the second finds the rate settled.
TEST(TimelineEditorServiceTest, AnEditAdoptsTheRateOfTheFirstInspectedSlotOnce) {
    Harness h;
    AppModel& model = h.make();
    VideoTimeline before =
        timeline({slot("01:00:00:00", {version("a")}), slot("02:00:00:00", {version("b")}),
                  slot("03:00:00:00", {inspected("c", FrameRate::fps24(), 10)})});
    before.items[2].name = QStringLiteral("Titles");
    before.isFrameRateEstablished = false;
    // Slot c's inspection result is taken in ahead of its hub, as a movie's place is as its
    // reading starts: the next edit's hub run adopts its rate.
    VideoTimeline uninspected = before;
    // Taken out before publishing, because the hub run that publishing causes would otherwise
    // adopt the rate before the test begins.
    uninspected.items[2].versions[0].mediaInfo.reset();
    publishTimeline(model, uninspected);
    // Changes the timeline without running the hub. The assertion below depends on this: the rate
    // is known to slot c and not yet adopted.
    model.timelineEditor().editAheadOfItsHub([&](VideoTimeline& timeline) {
        timeline.items[2].versions[0].mediaInfo = before.items[2].versions[0].mediaInfo;
    });
    ASSERT_FALSE(model.timelineEditor().timeline().isFrameRateEstablished);
    h.clearLog();

    model.timelineEditor().setSlotEnabled(true, before.items[0].id);
    model.timelineEditor().setSlotEnabled(true, before.items[1].id);
    EXPECT_EQ(model.timelineEditor().timeline().frameRate, FrameRate::fps24());
    EXPECT_TRUE(model.timelineEditor().timeline().isFrameRateEstablished);
    EXPECT_EQ(model.timelineEditor().resolvedTimeline().frameRate(), FrameRate::fps24());
    // The order matters: the edit logs its own line first, then its hub run logs the adoption,
    // naming the slot it came from by its name. The second edit adds its line and no adoption.
    EXPECT_EQ(h.logLines(),
              (QStringList{"timeline slot enabled=true id=" + uuidText(before.items[0].id),
                           "timeline frame rate adopted fps=24 fps from=Titles",
                           "timeline slot enabled=true id=" + uuidText(before.items[1].id)}));
}

// The editor reports an active id that matches no version and leaves it in place, so the report
// comes back with each edit and is not given once only.
TEST(TimelineEditorServiceTest, ASlotWhoseActiveIdNamesNoVersionIsReportedOnEveryEdit) {
    Harness h;
    AppModel& model = h.make();
    VideoTimeline before = threeSlots();
    // A second version, so that showing the first one is a real choice and the report counts two.
    before.items[1].versions.push_back(inspected("b2", FrameRate::fps25(), 10));
    const QUuid detached = QUuid::createUuid();
    before.items[1].activeVersionID = detached;
    publishTimeline(model, before);
    // Taking the timeline in ran the hub once already.
    h.clearLog();

    model.timelineEditor().setSlotName(QStringLiteral("Reel"), before.items[0].id);
    // A different name from the line before, since the same name again would be no edit and would
    // bring no second report.
    model.timelineEditor().setSlotName(QStringLiteral("Reel 1"), before.items[0].id);
    const QString report = "slot active version detached slot=" + uuidText(before.items[1].id) +
                           " active=" + uuidText(detached) +
                           " versions=2 — showing the first version";
    EXPECT_EQ(h.logLinesStartingWith("slot active version detached"),
              (QStringList{report, report}));
    // Shown with its first version, and left as it was.
    EXPECT_EQ(model.timelineEditor().timeline().items[1].activeVersionID, detached);
    // Entering the slot shows how the unmatched id is dealt with: the picture information is taken
    // from the first version.
    model.timelineEditor().noteActiveSlotChanged(before.items[1].id);
    EXPECT_EQ(model.timelineEditor().mediaInfo(), before.items[1].versions[0].mediaInfo);
}

// The playhead counts frames at its own copy of the rate, so the same clock position has to give
// another frame once the timeline's rate has changed.
TEST(TimelineEditorServiceTest, TheNavigatorPlayheadFollowsTheTimelinesRateAfterEveryChange) {
    Harness h;
    AppModel& model = h.make();
    PictureNavigatorPlayhead& playhead = model.pictureNavigatorPlayhead();
    // Asking twice gives the same object, so the reference held here goes on showing the model's
    // playhead after the timeline is replaced.
    EXPECT_EQ(&playhead, &model.pictureNavigatorPlayhead());
    EXPECT_EQ(playhead.frameRate(), model.timelineEditor().timeline().frameRate);
    playhead.setVisible(true);
    model.visualTimelineProvider().setSnapshot(
        VisualTimelineSnapshot::positioned(59, MediaTime(59, 24)));
    // The position is 59/24 s, about 2.46 s. The expected 50 is 2 whole seconds at 25 fps, and the
    // 48 at the end is the same 2 seconds at 24 fps.
    EXPECT_EQ(playhead.timelineFrame(), 50);

    publishTimeline(model, timeline({slot("01:00:00:00", {inspected("a", FrameRate::fps24(), 10)})},
                                    FrameRate::fps24()));
    EXPECT_EQ(playhead.frameRate(), FrameRate::fps24());
    // The sync set-up that the change ran has written the clock; a standing DAW shows again.
    model.visualTimelineProvider().setSnapshot(
        VisualTimelineSnapshot::positioned(59, MediaTime(59, 24)));
    EXPECT_EQ(playhead.timelineFrame(), 48);
}
