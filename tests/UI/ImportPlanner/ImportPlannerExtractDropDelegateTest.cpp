/*
 * Checks the drop zone that takes a file out of its slot and gives it a slot of its own. Each test
 * puts a payload into a drag state, then calls the delegate as a drag would: enter, update and
 * drop, or enter and leave. The delegate changes the state and the plan it was given, so the
 * results are read from those two.
 */
#include "UI/ImportPlanner/ImportPlannerExtractDropDelegate.h"

#include "ImportPlannerTestPlans.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;

TEST(ImportPlannerExtractDropDelegateTest, OnlyADraggedFileIsOfferedTheZoneAndTakenThere) {
    const QUuid zone = ImportPlannerTable::extractZone();
    struct Case {
        const char* what;
        bool dragsFile;
        bool dragsSlot;
        bool taken;
        // The plan starts with one slot, so 2 means the file was split off and 1 that nothing
        // moved.
        size_t slotsAfter;
    };
    const std::vector<Case> cases{
        {"a file of a two-file slot", true, false, true, 2},
        {"the whole slot", false, true, false, 1},
        {"nothing from the planner", false, false, false, 1},
    };
    for (const Case& c : cases) {
        Shaped s({newSlot({row("a.mov"), row("b.mov")})});
        SlotListDragState state;
        if (c.dragsFile) {
            state.drag = SlotDragPayload::version(s.fileID("a.mov"));
        } else if (c.dragsSlot) {
            state.drag = SlotDragPayload::slot(s.slotOf("a.mov"));
        }
        ImportPlannerExtractDropDelegate delegate(zone, state, *s);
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

TEST(ImportPlannerExtractDropDelegateTest, LeavingTheZoneUnmarksOnlyTheZone) {
    Shaped s({newSlot({row("a.mov"), row("b.mov")})});
    SlotListDragState state;
    state.drag = SlotDragPayload::version(s.fileID("a.mov"));
    ImportPlannerExtractDropDelegate delegate(ImportPlannerTable::extractZone(), state, *s);
    // Another slot is marked first: leaving the zone must clear the mark only when it is the
    // zone's own.
    state.dropTargetID = s.slotOf("a.mov");
    delegate.dropExited();
    EXPECT_EQ(state.dropTargetID, s.slotOf("a.mov"));
    delegate.dropEntered();
    delegate.dropExited();
    EXPECT_EQ(state.dropTargetID, std::nullopt);
}
