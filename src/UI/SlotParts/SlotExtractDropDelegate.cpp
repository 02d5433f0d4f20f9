/*
 * Works on the drag state shared with the list: a version entering makes the zone the target, and
 * leaving clears the target only while it is still the zone, so another target set meanwhile
 * survives.
 */
#include "UI/SlotParts/SlotExtractDropDelegate.h"

#include "UI/SlotParts/SlotListDragState.h"

#include <utility>

SlotExtractDropDelegate::SlotExtractDropDelegate(QUuid zoneID, SlotListDragState& state,
                                                 Extract extract)
    : m_zoneID(zoneID)
    , m_state(state)
    , m_extract(std::move(extract)) {}

void SlotExtractDropDelegate::dropEntered() {
    if (m_state.drag && m_state.drag->isVersion()) {
        m_state.dropTargetID = m_zoneID;
    }
}

SlotDropProposal SlotExtractDropDelegate::dropUpdated() const {
    return m_state.drag && m_state.drag->isVersion() ? SlotDropProposal::move
                                                     : SlotDropProposal::cancel;
}

void SlotExtractDropDelegate::dropExited() {
    if (m_state.dropTargetID == m_zoneID) {
        m_state.dropTargetID.reset();
    }
}

bool SlotExtractDropDelegate::performDrop() {
    // Copied first because the resets destroy the payload; without a dragged version, the result
    // is false and m_extract isn't called.
    const std::optional<SlotDragPayload> drag = m_state.drag;
    m_state.drag.reset();
    m_state.dropTargetID.reset();
    return drag && drag->isVersion() && m_extract(drag->id);
}
