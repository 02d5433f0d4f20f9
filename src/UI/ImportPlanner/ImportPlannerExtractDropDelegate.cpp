/*
 * Judges a drag over the extract zone by the shared drag state and carries the drop out on the
 * plan model. A version marks the zone as target on entry, is offered a move while it hovers and
 * is split off on the drop; a slot is answered with cancel.
 */
#include "UI/ImportPlanner/ImportPlannerExtractDropDelegate.h"

#include "Import/ImportPlanModel.h"
#include "UI/SlotParts/SlotListDragState.h"

ImportPlannerExtractDropDelegate::ImportPlannerExtractDropDelegate(QUuid zoneID,
                                                                   SlotListDragState& state,
                                                                   ImportPlanModel& model)
    : m_zoneID(zoneID)
    , m_state(state)
    , m_model(model) {}

void ImportPlannerExtractDropDelegate::dropEntered() {
    if (m_state.drag && m_state.drag->isVersion()) {
        m_state.dropTargetID = m_zoneID;
    }
}

SlotDropProposal ImportPlannerExtractDropDelegate::dropUpdated() const {
    return m_state.drag && m_state.drag->isVersion() ? SlotDropProposal::move
                                                     : SlotDropProposal::cancel;
}

void ImportPlannerExtractDropDelegate::dropExited() {
    // Another target may hold the mark by now, so only the zone's own is cleared.
    if (m_state.dropTargetID == m_zoneID) {
        m_state.dropTargetID.reset();
    }
}

bool ImportPlannerExtractDropDelegate::performDrop() {
    // A copy, because the reset below would wipe the id that the split needs.
    const std::optional<SlotDragPayload> drag = m_state.drag;
    m_state.drag.reset();
    m_state.dropTargetID.reset();
    if (!drag || !drag->isVersion()) {
        return false;
    }
    m_model.splitVersion(drag->id);
    return true;
}
