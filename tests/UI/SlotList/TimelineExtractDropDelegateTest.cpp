/*
 * Follows a drag over the zone that splits a version off into a slot of its own, calling the
 * delegate's enter, update, exit and drop steps by hand. The payload in the shared
 * SlotListDragState decides what is accepted, and performDrop clears that state whether or not it
 * succeeds.
 */
#include "UI/SlotList/TimelineExtractDropDelegate.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

TEST(TimelineExtractDropDelegateTest, OnlyAVersionOfASlotOfSeveralBecomesASlotOfItsOwn) {
    Harness h;
    AppModel& model = h.make();
    const FrameRate& rate = FrameRate::fps25();
    AppModelTestAccess::publishTimeline(
        model,
        timeline({slot("01:00:00:00", {inspected("a", rate, 10)}),
                  slot("02:00:00:00", {inspected("b1", rate, 10), inspected("b2", rate, 10)})}));
    const std::unique_ptr<SlotListModel> operations = SlotListModel::over(model);
    const QUuid zone = QUuid::createUuid();
    SlotListDragState state;
    TimelineExtractDropDelegate extract(zone, state, *operations);

    // Outside files and dragged slots are refused and never mark the zone.
    for (const std::optional<SlotDragPayload>& drag :
         {std::optional<SlotDragPayload>{},
          std::optional{SlotDragPayload::slot(model.timelineEditor().timeline().items[0].id)}}) {
        // The delegate works on this same object, so assigning the whole state gives each round a
        // fresh start.
        state = {drag, std::nullopt, false};
        extract.dropEntered();
        EXPECT_EQ(state.dropTargetID, std::nullopt);
        EXPECT_EQ(extract.dropUpdated(), SlotDropProposal::cancel);
        EXPECT_FALSE(extract.performDrop());
        EXPECT_EQ(state, SlotListDragState{});
    }

    // The only version of a slot stays where it is.
    state.drag =
        SlotDragPayload::version(model.timelineEditor().timeline().items[0].versions[0].id);
    extract.dropEntered();
    // Entering does not check how many versions the slot has, so even a lone version marks the
    // zone and is offered a move; the refusal comes at the drop.
    EXPECT_EQ(state.dropTargetID, zone);
    EXPECT_EQ(extract.dropUpdated(), SlotDropProposal::move);
    EXPECT_FALSE(extract.performDrop());
    EXPECT_EQ(model.timelineEditor().timeline().items.size(), 2u);

    const QUuid b2 = model.timelineEditor().timeline().items[1].versions[1].id;
    state.drag = SlotDragPayload::version(b2);
    extract.dropEntered();
    // Leaving removes the mark but not the payload, so the drop still goes through and b2 becomes
    // a third slot.
    extract.dropExited();
    EXPECT_EQ(state.dropTargetID, std::nullopt);
    EXPECT_TRUE(extract.performDrop());
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 3u);
    EXPECT_EQ(model.timelineEditor().timeline().items[2].versions.front().id, b2);
    EXPECT_EQ(state, SlotListDragState{});
}
