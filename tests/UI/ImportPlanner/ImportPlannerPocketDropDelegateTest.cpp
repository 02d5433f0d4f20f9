/*
 * Checks how a slot in the planner takes a drop and how it marks itself as the target. The
 * delegates work on one shared drag state, which holds both the payload and the marked slot, so
 * neighbouring slots can affect each other's mark. The plan is compared before and after a drop,
 * because a drop that is taken need not change it.
 */
#include "UI/ImportPlanner/ImportPlannerPocketDropDelegate.h"

#include "ImportPlannerTestPlans.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;

TEST(ImportPlannerPocketDropDelegateTest, ADropReportsWhetherItWasTakenAndAlwaysClearsTheState) {
    using Pick = std::function<std::optional<SlotDragPayload>(Shaped&)>;
    struct Case {
        const char* what;
        Pick drag;
        const char* targetFile;
        bool taken;
        bool changesPlan;
    };
    const std::vector<Case> cases{
        {"a slot on itself", [](Shaped& s) { return SlotDragPayload::slot(s.slotOf("a.mov")); },
         "a.mov", false, false},
        // The move is asked for; the plan itself refuses it.
        {"a file on its own slot",
         [](Shaped& s) { return SlotDragPayload::version(s.fileID("c.mov")); }, "b.mov", true,
         false},
        {"nothing dragged from the planner", [](Shaped&) { return std::nullopt; }, "b.mov", false,
         false},
        {"a slot on another", [](Shaped& s) { return SlotDragPayload::slot(s.slotOf("a.mov")); },
         "b.mov", true, true},
    };
    for (const Case& c : cases) {
        Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
        const QUuid target = s.slotOf(c.targetFile);
        SlotListDragState state;
        // Picked only now, since the ids exist once this case's plan has been made.
        state.drag = c.drag(s);
        // Marked in advance, so the check for an empty state shows that a refused drop clears the
        // mark too.
        state.dropTargetID = target;
        const std::vector<ImportPlanSlot> before = s->planSlots();
        ImportPlannerPocketDropDelegate delegate(target, state, *s);
        EXPECT_EQ(delegate.performDrop(), c.taken) << c.what;
        EXPECT_EQ(state, SlotListDragState{}) << c.what;
        EXPECT_EQ(s->planSlots() != before, c.changesPlan) << c.what;
    }
}

TEST(ImportPlannerPocketDropDelegateTest, EnteringTheNextPocketBeforeLeavingTheLastKeepsItMarked) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov")})});
    const QUuid a = s.slotOf("a.mov");
    const QUuid b = s.slotOf("b.mov");
    SlotListDragState state;
    ImportPlannerPocketDropDelegate pocketA(a, state, *s);
    ImportPlannerPocketDropDelegate pocketB(b, state, *s);

    pocketA.dropEntered();
    EXPECT_EQ(state.dropTargetID, std::nullopt) << "nothing planned is dragged";
    EXPECT_EQ(pocketA.dropUpdated(), SlotDropProposal::cancel);

    state.drag = SlotDragPayload::version(s.fileID("a.mov"));
    pocketA.dropEntered();
    EXPECT_EQ(state.dropTargetID, a);
    EXPECT_EQ(pocketA.dropUpdated(), SlotDropProposal::move);
    pocketB.dropEntered();
    // By now the mark belongs to b, so the late leave from a must compare it with its own id
    // before clearing; otherwise the highlight would vanish under the pointer.
    pocketA.dropExited();
    EXPECT_EQ(state.dropTargetID, b);
    pocketB.dropExited();
    EXPECT_EQ(state.dropTargetID, std::nullopt);
}
