#pragma once

#include "UI/SlotParts/SlotDropProposal.h"

#include <QUuid>
#include <functional>

struct SlotListDragState;

// The drop rules of the extract zone under a slot list: only a version dragged from the list is
// offered the zone, and dropped there it leaves its slot for a slot of its own; a dragged slot or
// anything from outside is never taken.
class SlotExtractDropDelegate {
public:
    // Takes the version out of its slot into a slot of its own; whether it did.
    using Extract = std::function<bool(const QUuid& versionID)>;

    SlotExtractDropDelegate(QUuid zoneID, SlotListDragState& state, Extract extract);

    void dropEntered();
    SlotDropProposal dropUpdated() const;
    void dropExited();
    // Whether the drop was taken. The drag state is cleared whatever the outcome, before the
    // version leaves its slot.
    bool performDrop();

private:
    QUuid m_zoneID;
    SlotListDragState& m_state;
    Extract m_extract;
};
