/*
 * Drives a drop zone through the enter, update, exit and drop calls a drag makes, with two
 * different actions behind it: taking a version out of a timeline slot and splitting a file off a
 * planned slot. The zone, the test and the delegate share one SlotListDragState, which holds the
 * current drag and the id of the marked target. The kind of payload decides whether the zone is
 * marked and a move is offered; the action given at construction decides at the drop whether
 * anything changes.
 */
#include "UI/SlotParts/SlotExtractDropDelegate.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/ImportPlanner/ImportPlannerTestPlans.h"
#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

namespace {

// The slot list's zone takes versions out through the application model.
SlotExtractDropDelegate slotListZone(QUuid zone, SlotListDragState& state,
                                     SlotListModel& operations) {
    // The action's result becomes the result of performDrop, so a refused extraction is a refused
    // drop. The model is captured by reference and must outlive the delegate.
    return {zone, state,
            [&operations](const QUuid& versionID) { return operations.extractVersion(versionID); }};
}

// The planner's zone splits a planned file off into a slot of its own.
SlotExtractDropDelegate plannerZone(QUuid zone, SlotListDragState& state, ImportPlanModel& plan) {
    // The split reports no outcome here, so the action answers true whenever it runs; a refused
    // drop in the planner comes from the payload check before it.
    return {zone, state, [&plan](const QUuid& versionID) {
                plan.splitVersion(versionID);
                return true;
            }};
}

} // namespace

TEST(SlotExtractDropDelegateTest, OnlyAVersionOfASlotOfSeveralBecomesASlotOfItsOwn) {
    Harness h;
    AppModel& model = h.make();
    const FrameRate& rate = FrameRate::fps25();
    // Item 0 holds a single version and item 1 holds two, so the same drag can fail on one and
    // succeed on the other.
    publishTimeline(
        model,
        timeline({slot("01:00:00:00", {inspected("a", rate, 10)}),
                  slot("02:00:00:00", {inspected("b1", rate, 10), inspected("b2", rate, 10)})}));
    const std::unique_ptr<SlotListModel> operations =
        SlotListModel::over(model.timelineEditor(), model.movieIntake());
    const QUuid zone = QUuid::createUuid();
    SlotListDragState state;
    SlotExtractDropDelegate extract = slotListZone(zone, state, *operations);

    // Outside files and dragged slots are refused and never mark the zone.
    for (const std::optional<SlotDragPayload>& drag :
         {std::optional<SlotDragPayload>{},
          std::optional{SlotDragPayload::slot(model.timelineEditor().timeline().items[0].id)}}) {
        // The state is overwritten in place because the delegate was built on a reference to it
        // and must see the new drag.
        state = {drag, std::nullopt, false};
        extract.dropEntered();
        EXPECT_EQ(state.dropTargetID, std::nullopt);
        EXPECT_EQ(extract.dropUpdated(), SlotDropProposal::cancel);
        EXPECT_FALSE(extract.performDrop());
        // A refused drop still ends the drag: the payload and the mark are both cleared.
        EXPECT_EQ(state, SlotListDragState{});
    }

    // The only version of a slot stays where it is.
    state.drag =
        SlotDragPayload::version(model.timelineEditor().timeline().items[0].versions[0].id);
    // Entering checks the kind of payload, not how many versions the slot has. The zone is
    // therefore marked and offers a move, and the refusal comes from the extraction at the drop.
    extract.dropEntered();
    EXPECT_EQ(state.dropTargetID, zone);
    EXPECT_EQ(extract.dropUpdated(), SlotDropProposal::move);
    EXPECT_FALSE(extract.performDrop());
    EXPECT_EQ(model.timelineEditor().timeline().items.size(), 2u);

    // The id is copied out first, since the extraction changes the list it is read from.
    const QUuid b2 = model.timelineEditor().timeline().items[1].versions[1].id;
    state.drag = SlotDragPayload::version(b2);
    extract.dropEntered();
    // Leaving clears the mark but keeps the payload, so the drop that follows still succeeds: it
    // goes by the drag, not by the mark.
    extract.dropExited();
    EXPECT_EQ(state.dropTargetID, std::nullopt);
    EXPECT_TRUE(extract.performDrop());
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 3u);
    // The new slot is appended: two items become three and b2 stands at index 2.
    EXPECT_EQ(model.timelineEditor().timeline().items[2].versions.front().id, b2);
    EXPECT_EQ(state, SlotListDragState{});
}

TEST(SlotExtractDropDelegateTest, OnlyADraggedFileIsOfferedThePlannersZoneAndTakenThere) {
    using namespace ImportPlannerTestPlans;
    const QUuid zone = ImportPlannerTable::extractZone();
    struct Case {
        const char* what;
        bool dragsFile;
        bool dragsSlot;
        bool taken;
        // Starting from one slot of two files, a split leaves b.mov in the old slot and a.mov in a
        // new one, hence 2; a refusal leaves 1.
        size_t slotsAfter;
    };
    const std::vector<Case> cases{
        {"a file of a two-file slot", true, false, true, 2},
        {"the whole slot", false, true, false, 1},
        {"nothing from the planner", false, false, false, 1},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh plan, because a split in one would change the slot count of the
        // next.
        Shaped s({newSlot({row("a.mov"), row("b.mov")})});
        SlotListDragState state;
        if (c.dragsFile) {
            state.drag = SlotDragPayload::version(s.fileID("a.mov"));
        } else if (c.dragsSlot) {
            state.drag = SlotDragPayload::slot(s.slotOf("a.mov"));
        }
        SlotExtractDropDelegate delegate = plannerZone(zone, state, *s);
        delegate.dropEntered();
        EXPECT_EQ(state.dropTargetID.has_value(), c.dragsFile) << c.what;
        EXPECT_EQ(delegate.dropUpdated(),
                  c.dragsFile ? SlotDropProposal::move : SlotDropProposal::cancel)
            << c.what;
        EXPECT_EQ(delegate.performDrop(), c.taken) << c.what;
        EXPECT_EQ(state, SlotListDragState{}) << c.what;
        EXPECT_EQ(s->newSlots().size(), c.slotsAfter) << c.what;
    }
}

TEST(SlotExtractDropDelegateTest, LeavingTheZoneUnmarksOnlyTheZone) {
    using namespace ImportPlannerTestPlans;
    Shaped s({newSlot({row("a.mov"), row("b.mov")})});
    SlotListDragState state;
    state.drag = SlotDragPayload::version(s.fileID("a.mov"));
    SlotExtractDropDelegate delegate = plannerZone(ImportPlannerTable::extractZone(), state, *s);
    // The mark now belongs to a slot, as if the drag had already entered it. Clearing it on a late
    // exit from the zone would take the highlight off the wrong target.
    state.dropTargetID = s.slotOf("a.mov");
    delegate.dropExited();
    EXPECT_EQ(state.dropTargetID, s.slotOf("a.mov"));
    // Entering replaces the slot's mark with the zone's own, and that one the exit does clear.
    delegate.dropEntered();
    delegate.dropExited();
    EXPECT_EQ(state.dropTargetID, std::nullopt);
}
