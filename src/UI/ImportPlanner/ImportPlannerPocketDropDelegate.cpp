/*
 * Applies a drag to one planned slot through the shared drag state and the plan model. Entering
 * marks the slot as the target, leaving takes that mark away, and performDrop turns the drag into
 * a merge or a move. Nothing lasting is kept in the object itself, so a fresh one can serve each
 * event.
 */
#include "UI/ImportPlanner/ImportPlannerPocketDropDelegate.h"

#include "Import/ImportPlanModel.h"
#include "UI/SlotParts/SlotListDragState.h"

ImportPlannerPocketDropDelegate::ImportPlannerPocketDropDelegate(QUuid targetSlotID,
                                                                 SlotListDragState& state,
                                                                 ImportPlanModel& model)
    : m_targetSlotID(targetSlotID)
    , m_state(state)
    , m_model(model) {}

void ImportPlannerPocketDropDelegate::dropEntered() {
    if (m_state.drag) {
        m_state.dropTargetID = m_targetSlotID;
    }
}

SlotDropProposal ImportPlannerPocketDropDelegate::dropUpdated() const {
    // A slot over itself is offered a move as well; it is turned down only in performDrop.
    return m_state.drag ? SlotDropProposal::move : SlotDropProposal::cancel;
}

void ImportPlannerPocketDropDelegate::dropExited() {
    // The next pocket may already have been entered; its mark stays.
    if (m_state.dropTargetID == m_targetSlotID) {
        m_state.dropTargetID.reset();
    }
}

bool ImportPlannerPocketDropDelegate::performDrop() {
    // Copied because the state is cleared before the plan changes, so that the change finds no
    // drag under way.
    const std::optional<SlotDragPayload> drag = m_state.drag;
    m_state.drag.reset();
    m_state.dropTargetID.reset();
    if (!drag) {
        return false;
    }
    if (drag->isSlot()) {
        if (drag->id == m_targetSlotID) {
            return false;
        }
        m_model.mergeSlot(drag->id, m_targetSlotID);
        return true;
    }
    // A version dropped on its own slot is also passed to the model and counts as taken.
    m_model.moveVersion(drag->id, m_targetSlotID);
    return true;
}
