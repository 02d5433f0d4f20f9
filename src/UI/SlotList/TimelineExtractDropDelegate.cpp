/*
 * Turns a version dropped on the zone into a call to the model, working on the drag state it
 * shares with the pockets. Entering marks the zone, leaving unmarks it, and a drop ends the drag.
 */
#include "UI/SlotList/TimelineExtractDropDelegate.h"

#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotParts/SlotListDragState.h"

TimelineExtractDropDelegate::TimelineExtractDropDelegate(QUuid zoneID, SlotListDragState& state,
                                                         SlotListModel& model)
    : m_zoneID(zoneID)
    , m_state(state)
    , m_model(model) {}

void TimelineExtractDropDelegate::dropEntered() {
    if (m_state.drag && m_state.drag->isVersion()) {
        m_state.dropTargetID = m_zoneID;
    }
}

SlotDropProposal TimelineExtractDropDelegate::dropUpdated() const {
    return m_state.drag && m_state.drag->isVersion() ? SlotDropProposal::move
                                                     : SlotDropProposal::cancel;
}

void TimelineExtractDropDelegate::dropExited() {
    // Another target may already hold the mark; that one stays.
    if (m_state.dropTargetID == m_zoneID) {
        m_state.dropTargetID.reset();
    }
}

bool TimelineExtractDropDelegate::performDrop() {
    bool result = false;
    if (m_state.drag && m_state.drag->isVersion()) {
        result = m_model.extractVersion(m_state.drag->id);
    }
    // Cleared after the model has read the ID, and after a refused drop too.
    m_state.drag.reset();
    m_state.dropTargetID.reset();
    return result;
}
